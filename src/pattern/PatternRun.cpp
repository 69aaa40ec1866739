// The pattern window's controls: the repeat dialog, Confirm, Run/Stop, Load and Save, and
// the status line and ball of a running pattern.
#include "pattern/PatternWindow.h"

#include "config/ConfigFile.h"
#include "pattern/RepeatDialog.h"
#include "pattern/core/LastPattern.h"
#include "pattern/core/PatternFile.h"
#include "pattern/core/RepeatLine.h"
#include "widgets/Dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <array>
#include <variant>

namespace {

// The caption of every problem box this window shows.
const QString WindowCaption = QStringLiteral("Rotobench - Pattern Window");

// The masked entries show blanks for missing digits ("20 .5"); the value is the rest.
std::string EntryText(const QLineEdit* edit)
{
    // The blanks are removed wherever they stand: "20 .5" gives "20.5", and an all-blank entry
    // gives an empty string for the parser to judge.
    std::string text = edit->text().toStdString();
    std::erase(text, ' ');
    return text;
}

// Right-aligned in the mask's three digits, the point and one decimal: "  1.0".
QString TimeEntryText(int tenths) { return QStringLiteral("%1.%2").arg(tenths / 10, 3).arg(tenths % 10); }

// Lines joined by newlines, with none before the first or after the last: {"a", "b"} gives "a\nb";
// an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

// The profiles the repeat line names; none when it cannot be read.
std::array<bool, ProfileCount> NamedProfiles(const std::string& line)
{
    // Starts all false and stays so when ParseRepeatLine returns an error instead of terms.
    std::array<bool, ProfileCount> named{};
    const auto parsed = ParseRepeatLine(line);
    if (const auto* terms = std::get_if<std::vector<TRepeatTerm>>(&parsed))
        for (const TRepeatTerm& term : *terms)
            named[term.Profile] = true;
    return named;
}

} // namespace

// Runs after the tabs and the repeat line exist, since it adds a corner widget to PageControl1 and
// the dialog writes into Label2.
void TfrmRepeat::BuildPatternFileButtons()
{
    // Beside the profile tabs, where the files they fill come from and go to.
    auto* corner = new QWidget(PageControl1);
    auto* buttons = new QHBoxLayout(corner);
    buttons->setContentsMargins(0, 0, 4, 2);
    LoadButton = new QPushButton(QStringLiteral("Load..."), corner);
    LoadButton->setObjectName(QStringLiteral("LoadButton"));
    SaveButton = new QPushButton(QStringLiteral("Save..."), corner);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    buttons->addWidget(LoadButton);
    buttons->addWidget(SaveButton);
    PageControl1->setCornerWidget(corner, Qt::TopRightCorner);
    connect(LoadButton, &QPushButton::clicked, this, [this] { LoadButtonClick(); });
    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });

    RepeatDialog = new TRepeatDialog(this);
    // An accepted edit only replaces the displayed line; it is checked when Confirm, Run or Save
    // reads it again.
    connect(RepeatDialog, &QDialog::accepted, this, [this] { Label2->setText(RepeatDialog->Line()); });
}

// Reads Label2's trimmed line and all four tabs. A profile is set only when all six of its entries
// parse. Entry faults are reported only for profiles the line names: with "20*P1" and a blank P4
// run time, P4 stays unset and nothing is reported. The pattern is returned even when problems
// were added, so callers check problems first.
TSpeedPattern TfrmRepeat::EnteredPattern(std::vector<std::string>& problems) const
{
    TSpeedPattern pattern;
    pattern.RepeatLine = Label2->text().trimmed().toStdString();
    const std::array<bool, ProfileCount> named = NamedProfiles(pattern.RepeatLine);
    for (int index = 0; index < ProfileCount; ++index) {
        const TProfileEntries& entries = Profiles[index];
        std::vector<std::string> bad;
        // An unreadable entry adds one message naming the profile, the entry, its text without
        // blanks and what was expected, and counts as 0 so the remaining entries are still read.
        auto read = [&](const QLineEdit* edit, const char* entry, auto parse, const char* expected) {
            const std::optional<int> value = parse(EntryText(edit));
            if (!value)
                bad.push_back(ProfileName(index) + " \"" + entry + "\": \"" + EntryText(edit) + "\" is not " +
                              expected);
            return value.value_or(0);
        };
        const char* const speed = "a speed of 0 to 9999 RPM";
        const char* const time = "a time of 0.0 to 999.9 seconds";
        TSpeedProfile profile;
        profile.StartSpeed = read(entries.StartSpeedEdit, ProfileEntry::StartSpeed, ParseSpeed, speed);
        profile.EndSpeed = read(entries.EndSpeedEdit, ProfileEntry::EndSpeed, ParseSpeed, speed);
        profile.AccelerationTenths = read(entries.AccTimeEdit, ProfileEntry::AccelerationTime, ParseSeconds, time);
        profile.DecelerationTenths = read(entries.DecelTimeEdit, ProfileEntry::DecelerationTime, ParseSeconds, time);
        profile.RunTenths = read(entries.RunTimeEdit, ProfileEntry::RunTime, ParseSeconds, time);
        profile.IdleTenths = read(entries.IdleTimeEdit, ProfileEntry::IdleTime, ParseSeconds, time);
        // Index 0 is clockwise; any other index is counter-clockwise.
        profile.Rotation =
            entries.DirectionComboBox->currentIndex() == 0 ? TRotation::Clockwise : TRotation::CounterClockwise;
        if (bad.empty())
            pattern.Profiles[index] = profile;
        else if (named[index])
            problems.insert(problems.end(), bad.begin(), bad.end());
    }
    // A profile the line names with bad entries is reported above; the line's own fault here.
    if (std::holds_alternative<TRepeatLineError>(ParseRepeatLine(pattern.RepeatLine)))
        for (const std::string& problem : CheckRepeatLine(pattern))
            problems.push_back(problem);
    return pattern;
}

// A set profile fills its entries. An unset one blanks its six entries and leaves the direction
// list as it was.
void TfrmRepeat::ShowPattern(const TSpeedPattern& pattern)
{
    Label2->setText(QString::fromStdString(pattern.RepeatLine));
    for (int index = 0; index < ProfileCount; ++index) {
        const TProfileEntries& entries = Profiles[index];
        const std::optional<TSpeedProfile>& profile = pattern.Profiles[index];
        const TSpeedProfile values = profile.value_or(TSpeedProfile{});
        auto speedText = [&profile](int rpm) { return profile ? QString::number(rpm) : QString(); };
        // A time of 205 tenths shows as " 20.5": the whole seconds padded to three places, then
        // the tenths.
        auto timeText = [&profile](int tenths) { return profile ? TimeEntryText(tenths) : QString(); };
        entries.StartSpeedEdit->setText(speedText(values.StartSpeed));
        entries.EndSpeedEdit->setText(speedText(values.EndSpeed));
        entries.AccTimeEdit->setText(timeText(values.AccelerationTenths));
        entries.DecelTimeEdit->setText(timeText(values.DecelerationTenths));
        entries.RunTimeEdit->setText(timeText(values.RunTenths));
        entries.IdleTimeEdit->setText(timeText(values.IdleTenths));
        if (profile)
            entries.DirectionComboBox->setCurrentIndex(profile->Rotation == TRotation::Clockwise ? 0 : 1);
    }
}

// A warning box with OK as its only button.
void TfrmRepeat::ShowProblems(const QString& caption, const std::string& problems)
{
    Dialogs::Message(this,
                     {caption, QString::fromStdString(problems), {}, Dialogs::Icon::Warning, Dialogs::Buttons::Ok});
}

// The dialog opens on the line as displayed now.
void TfrmRepeat::Button1Click() { RepeatDialog->Edit(Label2->text()); }

// On problems the status line shows the first and a box lists them all. On success ShowPattern
// writes the entries back in their fixed form, which also blanks any profile the line does not
// name whose entries are unreadable.
void TfrmRepeat::Button2Click()
{
    std::vector<std::string> problems;
    const TSpeedPattern pattern = EnteredPattern(problems);
    if (!problems.empty()) {
        Label56->setText(QStringLiteral("Not confirmed: ") + QString::fromStdString(problems.front()));
        ShowProblems(WindowCaption, Joined(problems));
        return;
    }
    ShowPattern(pattern);
    Label56->setText(QStringLiteral("Confirmed: ") + Label2->text());
}

// While running, the button only asks to stop; the running flag changes later, through
// ShowRunState.
void TfrmRepeat::RunStopButtonClick()
{
    if (m_running) {
        if (OnStopPattern)
            OnStopPattern();
        return;
    }
    std::vector<std::string> problems;
    const TSpeedPattern pattern = EnteredPattern(problems);
    m_runRefusal = problems.empty() ? std::string() : Joined(problems);
    // An empty answer from OnRunPattern means it started; without a callback the run is always
    // refused.
    if (m_runRefusal.empty())
        m_runRefusal = OnRunPattern ? OnRunPattern(pattern) : std::string("The pattern cannot be run here.");
    if (m_runRefusal.empty())
        return;
    // The status line takes the refusal's first line only; the box shows all of it.
    Label56->setText(QStringLiteral("Not started: ") +
                     QString::fromStdString(m_runRefusal.substr(0, m_runRefusal.find('\n'))));
    ShowProblems(WindowCaption, "The pattern was not started:\n" + m_runRefusal);
}

// Returns the load error, or empty on success. A failed load throws before ShowPattern, so the
// entries stay as they were. Only TPatternFileError is caught here.
std::string TfrmRepeat::LoadPattern(const std::string& path)
{
    try {
        ShowPattern(LoadPatternFile(path));
    } catch (const TPatternFileError& failure) {
        return failure.what();
    }
    Label56->setText(QStringLiteral("Loaded ") + QString::fromStdString(path));
    RememberPattern(path);
    return {};
}

void TfrmRepeat::LoadButtonClick()
{
    const QString path =
        Dialogs::FileName(this, {Dialogs::FileMode::Open, QStringLiteral("Load Pattern"), QString(),
                                 QStringLiteral("Rotobench Pattern files (*.rbp)"), QStringLiteral("rbp")});
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    const std::string error = LoadPattern(path.toStdString());
    if (!error.empty())
        ShowProblems(WindowCaption, error);
}

void TfrmRepeat::SaveButtonClick()
{
    std::vector<std::string> problems;
    // Checked before the file dialog opens, so a pattern with problems never reaches a file.
    const TSpeedPattern pattern = EnteredPattern(problems);
    if (!problems.empty()) {
        ShowProblems(WindowCaption, "The pattern was not saved:\n" + Joined(problems));
        return;
    }
    const QString path =
        Dialogs::FileName(this, {Dialogs::FileMode::Save, QStringLiteral("Save Pattern"), QString(),
                                 QStringLiteral("Rotobench Pattern files (*.rbp)"), QStringLiteral("rbp")});
    if (path.isEmpty())
        return;
    try {
        SavePatternFile(path.toStdString(), pattern);
    } catch (const TPatternFileError& failure) {
        ShowProblems(WindowCaption, failure.what());
        return;
    }
    Label56->setText(QStringLiteral("Saved ") + path);
    RememberPattern(path.toStdString());
}

// Runs after the status line is set, because a write failure is appended to it.
void TfrmRepeat::RememberPattern(const std::string& path)
{
    if (SettingsPath.empty())
        return;
    try {
        LastPattern::Write(SettingsPath, path);
    } catch (const TConfigWriteError& failure) {
        // The pattern itself is fine; only the next start will not show it.
        Label56->setText(Label56->text() + QStringLiteral(" (not remembered: ") + failure.what() + ")");
    }
}

// Called once SettingsPath is set. Read failures and load errors go only to the status line, and
// no box opens.
void TfrmRepeat::RestoreLastPattern()
{
    if (SettingsPath.empty())
        return;
    std::string path;
    try {
        path = LastPattern::Read(SettingsPath);
    } catch (const std::runtime_error& failure) {
        // A settings file that cannot be read or filled: the window keeps its initial pattern.
        Label56->setText(QStringLiteral("The last pattern is not known: ") + failure.what());
        return;
    }
    if (path.empty())
        return;
    const std::string error = LoadPattern(path);
    if (!error.empty())
        Label56->setText(QStringLiteral("The last pattern was not loaded: ") +
                         QString::fromStdString(error.substr(0, error.find('\n'))));
}

// Run, for example: its segment runs from x 160 to 340 at y 50, so the middle is (250, 50), less
// (7, 8) gives (243, 42). Without a phase, or for a value the switch does not list, the ball rests
// at (200, 41), its place at construction.
QPoint TfrmRepeat::BallPosition(std::optional<TPatternPhase> phase)
{
    // The middle of each phase's part of the profile, less half the ball (7, 8).
    if (!phase)
        return {200, 41};
    switch (*phase) {
    case TPatternPhase::Start: return {93, 192};
    case TPatternPhase::Acceleration: return {123, 117};
    case TPatternPhase::Run: return {243, 42};
    case TPatternPhase::Deceleration: return {393, 117};
    case TPatternPhase::Idle: return {513, 192};
    }
    return {200, 41};
}

void TfrmRepeat::ShowRunState(const std::string& statusLine, std::optional<TPatternPhase> phase, bool running)
{
    // RunStopButtonClick and hideEvent both act on this flag.
    m_running = running;
    Label56->setText(QString::fromStdString(statusLine));
    StatusImage->move(BallPosition(phase));
    RunStopButton->setText(running ? QStringLiteral("Stop Pattern") : QStringLiteral("Run Pattern"));
    // Nothing of the pattern changes while it runs.
    for (int tab = 0; tab < PageControl1->count(); ++tab)
        PageControl1->widget(tab)->setEnabled(!running);
    // RunStopButton is left enabled, so a running pattern can still be stopped.
    for (QWidget* control : {static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button2),
                             static_cast<QWidget*>(LoadButton), static_cast<QWidget*>(SaveButton)})
        control->setEnabled(!running);
}

// Closing the window while a pattern runs asks the owner to close the pattern before the window
// hides.
void TfrmRepeat::hideEvent(QHideEvent* event)
{
    if (m_running && OnClosedWhileRunning)
        OnClosedWhileRunning();
    QWidget::hideEvent(event);
}
