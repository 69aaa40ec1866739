// The pattern window's controls, driven as the operator would: the repeat dialog, Confirm,
// Run/Stop, Load and Save, the remembered pattern and the look of a running pattern.
#include "pattern/PatternWindow.h"
#include "pattern/RepeatDialog.h"
#include "pattern/core/LastPattern.h"
#include "widgets/Dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class PatternControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        Dialogs::SetResponders(
            [this](const Dialogs::MessageRequest& request) {
                boxes.push_back(request.text.toStdString());
                return Dialogs::Answer::Ok;
            },
            [this](const Dialogs::FileRequest& request) {
                fileRequests.push_back(request);
                return chosenFile;
            });
        window.SettingsPath = Path("Rotobench.ini");
    }

    void TearDown() override { Dialogs::SetResponders({}, {}); }

    std::string Path(const char* name) const { return folder.filePath(QString::fromLatin1(name)).toStdString(); }

    void Enter(int profile, const char* start, const char* end, const char* acc, const char* dec, const char* run,
               const char* idle)
    {
        const TfrmRepeat::TProfileEntries& entries = window.Profiles[profile];
        entries.StartSpeedEdit->setText(QString::fromLatin1(start));
        entries.EndSpeedEdit->setText(QString::fromLatin1(end));
        entries.AccTimeEdit->setText(QString::fromLatin1(acc));
        entries.DecelTimeEdit->setText(QString::fromLatin1(dec));
        entries.RunTimeEdit->setText(QString::fromLatin1(run));
        entries.IdleTimeEdit->setText(QString::fromLatin1(idle));
    }

    QTemporaryDir folder;
    TfrmRepeat window;
    std::vector<std::string> boxes;
    std::vector<Dialogs::FileRequest> fileRequests;
    QString chosenFile;
};

TEST_F(PatternControlsTest, EntriesReadAsTheProfilesTheyShow)
{
    window.Label2->setText("2*P1 + 1 * P2");
    Enter(0, "600", "1200", "  1.0", "  1.0", "  2.0", "  0.5");
    window.Profiles[1].DirectionComboBox->setCurrentIndex(1);
    std::vector<std::string> problems;
    const TSpeedPattern pattern = window.EnteredPattern(problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(pattern.RepeatLine, "2*P1 + 1 * P2");
    ASSERT_TRUE(pattern.Profiles[0]);
    EXPECT_EQ(*pattern.Profiles[0], (TSpeedProfile{600, 1200, 10, 10, 20, 5, TRotation::Clockwise}));
    // The initial texts with blanks inside the mask: "20 .5" is 20.5 s.
    ASSERT_TRUE(pattern.Profiles[1]);
    EXPECT_EQ(*pattern.Profiles[1], (TSpeedProfile{1200, 1500, 205, 405, 1005, 105, TRotation::CounterClockwise}));
}

// Lime on black while an entry takes input; locked (a pattern runs) it looks locked.
TEST_F(PatternControlsTest, LockedEntriesLoseTheirEntryColours)
{
    QLineEdit* entry = window.Profiles[0].EndSpeedEdit;
    EXPECT_EQ(entry->palette().color(QPalette::Active, QPalette::Base), QColor(Qt::black));
    EXPECT_EQ(entry->palette().color(QPalette::Active, QPalette::Text), QColor(0, 255, 0));
    EXPECT_NE(entry->palette().color(QPalette::Disabled, QPalette::Base), QColor(Qt::black));
    EXPECT_NE(entry->palette().color(QPalette::Disabled, QPalette::Text), QColor(0, 255, 0));
}

TEST_F(PatternControlsTest, ConfirmNamesEachBadEntryOfTheProfilesTheLineUses)
{
    const struct {
        const char* line;
        int profile;
        const char* start;
        const char* idle;
        std::vector<std::string> expected; // parts of the box's text
    } cases[] = {
        {"1*P1", 0, "", "  0.5", {"P1 \"Start Speed\": \"\" is not a speed"}},
        {"1*P2", 1, "600", "   .", {"P2 \"Idle Time\": \".\" is not a time"}},
        {"1*P1 + 2*P3", 2, "", "   .", {"P3 \"Start Speed\"", "P3 \"Idle Time\""}},
        {"1*P1 + 2*Q3", 0, "600", "  0.5", {"Repeat line, column 10 (\"Q3\")"}},
        {"", 0, "600", "  0.5", {"Repeat line", "empty"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        boxes.clear();
        window.Label2->setText(QString::fromLatin1(c.line));
        Enter(c.profile, c.start, "1200", "  1.0", "  1.0", "  2.0", c.idle);
        window.Button2->click();
        ASSERT_EQ(boxes.size(), 1u);
        for (const std::string& part : c.expected)
            EXPECT_NE(boxes[0].find(part), std::string::npos) << boxes[0];
        EXPECT_TRUE(window.Label56->text().startsWith("Not confirmed: ")) << window.Label56->text().toStdString();
        Enter(c.profile, "600", "1200", "  1.0", "  1.0", "  2.0", "  0.5");
    }
    // A bad profile that the line does not use is no problem.
    window.Label2->setText("1*P1");
    Enter(3, "", "", "", "", "", "");
    boxes.clear();
    window.Button2->click();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(window.Label56->text(), "Confirmed: 1*P1");
}

TEST_F(PatternControlsTest, RepeatDialogAcceptsOnlyAWellFormedLineAndMarksTheFault)
{
    window.Label2->setText("1*P1");
    window.Button1->click();
    TRepeatDialog& dialog = *window.RepeatDialog;
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.RepeatEdit->text(), "1*P1");

    dialog.RepeatEdit->setText("3*P1 + 0*P2");
    dialog.OKButton->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.ErrorLabel->text().startsWith("column 8")) << dialog.ErrorLabel->text().toStdString();
    EXPECT_EQ(dialog.RepeatEdit->selectedText(), "0");
    EXPECT_EQ(window.Label2->text(), "1*P1") << "unchanged until OK takes a good line";

    dialog.RepeatEdit->setText(" 3 * P1 + 2*P2 ");
    dialog.OKButton->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(window.Label2->text(), "3 * P1 + 2*P2");

    window.Button1->click();
    dialog.RepeatEdit->setText("5*P4");
    dialog.CancelButton->click();
    EXPECT_EQ(window.Label2->text(), "3 * P1 + 2*P2");
}

TEST_F(PatternControlsTest, SaveThenLoadGivesBackThePatternAndRemembersTheFile)
{
    window.Label2->setText("2*P1+1*P4");
    Enter(0, "600", "1200", "  1.0", " 12.5", "999.9", "  0.0");
    Enter(3, "100", "9999", "  0.1", "  0.2", "  0.3", "  0.4");
    window.Profiles[3].DirectionComboBox->setCurrentIndex(1);
    // P2 and P3 left blank: unused, so not written.
    Enter(1, "", "", "", "", "", "");
    Enter(2, "", "", "", "", "", "");
    std::vector<std::string> problems;
    const TSpeedPattern saved = window.EnteredPattern(problems);
    ASSERT_TRUE(problems.empty());

    chosenFile = QString::fromStdString(Path("bench.rbp"));
    window.SaveButton->click();
    ASSERT_TRUE(boxes.empty()) << boxes.front();
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_EQ(fileRequests[0].mode, Dialogs::FileMode::Save);
    EXPECT_EQ(fileRequests[0].defaultSuffix, "rbp");
    EXPECT_EQ(LastPattern::Read(window.SettingsPath), Path("bench.rbp"));

    // A new window at the next start shows the remembered pattern.
    TfrmRepeat next;
    next.SettingsPath = window.SettingsPath;
    next.RestoreLastPattern();
    problems.clear();
    const TSpeedPattern loaded = next.EnteredPattern(problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(loaded.RepeatLine, saved.RepeatLine);
    EXPECT_EQ(loaded.Profiles[0], saved.Profiles[0]);
    EXPECT_EQ(loaded.Profiles[3], saved.Profiles[3]);
    // The profiles the file leaves out are blank again.
    EXPECT_FALSE(loaded.Profiles[1]);
    EXPECT_FALSE(loaded.Profiles[2]);
}

TEST_F(PatternControlsTest, HostileOrMissingFilesAreReportedAndChangeNothing)
{
    QFile hostile(QString::fromStdString(Path("hostile.rbp")));
    ASSERT_TRUE(hostile.open(QIODevice::WriteOnly));
    hostile.write("[Pattern]\nRepeat=1*P1\n[P1]\nStart Speed=-5\nEnd Speed=1200\n\x01\xff\n");
    hostile.close();
    const QString lineBefore = window.Label2->text();
    for (const char* name : {"hostile.rbp", "missing.rbp"}) {
        SCOPED_TRACE(name);
        boxes.clear();
        chosenFile = QString::fromStdString(Path(name));
        window.LoadButton->click();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(name), std::string::npos) << boxes[0];
        EXPECT_EQ(window.Label2->text(), lineBefore);
    }
    EXPECT_EQ(LastPattern::Read(window.SettingsPath), "");

    // A remembered file that has gone is said in the status line, with no box at start.
    LastPattern::Write(window.SettingsPath, Path("gone.rbp"));
    boxes.clear();
    window.RestoreLastPattern();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(window.Label56->text().startsWith("The last pattern was not loaded: "))
        << window.Label56->text().toStdString();
}

TEST_F(PatternControlsTest, RunAsksTheOwnerAndShowsWhyItDidNotStart)
{
    window.Label2->setText("1*P1");
    Enter(0, "600", "1200", "  1.0", "  1.0", "  2.0", "  0.5");
    std::vector<TSpeedPattern> runs;
    window.OnRunPattern = [&runs](const TSpeedPattern& pattern) {
        runs.push_back(pattern);
        return std::string("P1 End Speed: 1200 RPM is above the speed limit of 1000 RPM");
    };
    window.RunStopButton->click();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Profiles[0]->EndSpeed, 1200);
    EXPECT_EQ(window.RunRefusal(), "P1 End Speed: 1200 RPM is above the speed limit of 1000 RPM");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("above the speed limit"), std::string::npos);
    EXPECT_TRUE(window.Label56->text().startsWith("Not started: P1 End Speed"));

    // Bad entries never reach the owner.
    window.Profiles[0].RunTimeEdit->setText("");
    window.RunStopButton->click();
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_NE(window.RunRefusal().find("P1 \"Run Time\""), std::string::npos);
}

TEST_F(PatternControlsTest, RunningPatternMovesTheBallLocksTheEntriesAndEndsWhenClosed)
{
    int stops = 0;
    int closes = 0;
    window.OnStopPattern = [&stops] { ++stops; };
    window.OnClosedWhileRunning = [&closes] { ++closes; };
    window.show();
    const QPoint rest = window.StatusImage->pos();

    std::vector<QPoint> places;
    for (TPatternPhase phase : {TPatternPhase::Start, TPatternPhase::Acceleration, TPatternPhase::Run,
                                TPatternPhase::Deceleration, TPatternPhase::Idle}) {
        window.ShowRunState("1 of 2 * P1   Running   " + PhaseText(phase), phase, true);
        places.push_back(window.StatusImage->pos());
        // On the profile's line: the phase's part of the diagram, left to right.
        EXPECT_TRUE(places.size() == 1 || places.back().x() > places[places.size() - 2].x());
    }
    EXPECT_EQ(places[2].y(), rest.y() + 1) << "on the run segment, as at rest";
    EXPECT_EQ(window.Label56->text(), "1 of 2 * P1   Running   Idle");
    EXPECT_EQ(window.RunStopButton->text(), "Stop Pattern");
    EXPECT_FALSE(window.PageControl1->widget(0)->isEnabled());
    for (QPushButton* button : {window.Button1, window.Button2, window.LoadButton, window.SaveButton})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();

    window.RunStopButton->click();
    EXPECT_EQ(stops, 1);
    window.close();
    EXPECT_EQ(closes, 1);

    window.ShowRunState("Completed", std::nullopt, false);
    EXPECT_EQ(window.StatusImage->pos(), rest);
    EXPECT_EQ(window.RunStopButton->text(), "Run Pattern");
    EXPECT_TRUE(window.PageControl1->widget(0)->isEnabled());
    window.show();
    window.close();
    EXPECT_EQ(closes, 1) << "closing a window without a running pattern ends nothing";
}

} // namespace
