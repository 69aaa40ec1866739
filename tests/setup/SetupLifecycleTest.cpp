// Construction, activation, the refresh when shown, closing, the Default button and the
// main window's meters.
#include "setup/BrushSetupWindow.h"
#include "setup/BrushlessSetupWindow.h"
#include "setup/SetupTestSupport.h"
#include "widgets/CheckLed.h"
#include "widgets/NumericEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

using LifecycleTest = SetupWindowTest;

// A new window shows 7000, 1500 and 6.3, hands 1500 to the main window's speed edit and set-point,
// and leaves the same three values in the profile's Restore section.
TEST_F(LifecycleTest, ConstructionTakesTheRememberedLimitsAndScalesTheMeters)
{
    TfrmSetup w(Host, Host);
    EXPECT_EQ(w.pos(), Host.Centre);
    EXPECT_EQ(w.size(), QSize(738, 606));
    EXPECT_EQ(w.windowTitle(), "Rotobench - Setup");
    EXPECT_EQ(w.SpeedLimitEdit->text(), "7000");
    EXPECT_EQ(w.MotorSpeedEdit->text(), "1500");
    EXPECT_EQ(w.CurrentLimitEdit->text(), "6.3");
    EXPECT_EQ(w.SpeedLimit(), 7000);
    EXPECT_EQ(w.ProfilePath(), Host.ProfilePath);
    EXPECT_EQ(Host.SpeedEditText, "1500");
    EXPECT_EQ(Host.Setpoint, 1500);
    EXPECT_TRUE(Host.SetupFormCreated);
    // The speed meter ends at the next whole thousand above the speed limit: 7000 gives 8000, and
    // the cases below fit the same rule (999 gives 1000, 1000 gives 2000).
    EXPECT_EQ(Host.SpeedMeterMax, 8000);
    EXPECT_EQ(Host.Percent1, 18);
    EXPECT_EQ(Host.Percent2, 41);
    // For a current limit of 6.3 each phase meter spans 100 tenths, labelled 10.0, with its middle
    // label at half of that.
    for (const auto& phase : Host.Phases) {
        EXPECT_EQ(phase.MaxTenths, 100);
        EXPECT_EQ(phase.MaxLabel, "10.0");
        EXPECT_EQ(phase.MidLabel, "5.0");
    }
    EXPECT_EQ(Value(Host.ProfilePath, "Restore", "System Speed Limit"), "7000");
    EXPECT_EQ(Value(Host.ProfilePath, "Restore", "Motor Speed"), "1500");
    EXPECT_EQ(Value(Host.ProfilePath, "Restore", "System Current Limit"), "6.3");
}

TEST_F(LifecycleTest, TheBrushWindowIsBuiltLastAndItsSpeedIsShown)
{
    TfrmSetup first(Host, Host);
    // The profile is rewritten after the first window exists, with a Motor Speed of 1200 above its
    // speed limit of 1000.
    WriteFile(Host.ProfilePath, "[Restore]\nMotor Speed=1200\nSystem Speed Limit=1000\nSystem Current Limit=6.3\n");
    // The brush board's connect reads its setup.
    Host.Brush = true;
    Host.ReadSetupAgain();
    TfrmSetup1 second(Host, Host);
    EXPECT_EQ(second.size(), QSize(715, 608));
    EXPECT_EQ(second.MotorTypeEdit->text(), "Brush DC Motor");
    // The set-point is cut from 1200 to the 1000 limit, and the meter for that limit ends at 2000.
    EXPECT_EQ(Host.Setpoint, 1000) << "the set-point is held to the speed limit";
    EXPECT_EQ(Host.SpeedEditText, "1000");
    EXPECT_EQ(Host.SpeedMeterMax, 2000);
}

// MeterCase: the speed limit typed, the set-point before it, and the expected meter end and
// set-point after.
struct MeterCase {
    const char* speedLimit;
    int setpointBefore;
    int meterMax;
    int setpointAfter;
};

class SpeedMeterScaling : public LifecycleTest, public ::testing::WithParamInterface<MeterCase> {};

TEST_P(SpeedMeterScaling, FollowsAnAcceptedSpeedLimit)
{
    const MeterCase& c = GetParam();
    TfrmSetup w(Host, Host);
    w.RefreshFromProfile();
    // The set-point is placed after the refresh so the limit entry alone decides whether it is
    // cut.
    Host.Setpoint = c.setpointBefore;
    Enter(w.SpeedLimitEdit, QString::fromLatin1(c.speedLimit));
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Host.SpeedMeterMax, c.meterMax);
    EXPECT_EQ(Host.Setpoint, c.setpointAfter);
    EXPECT_EQ(Host.SpeedEditText, QString::number(c.setpointAfter));
}

// The third case cuts a set-point of 3000 to the new 2000 limit; the fourth keeps 1200 because it
// is already below it.
INSTANTIATE_TEST_SUITE_P(Limits, SpeedMeterScaling,
                         ::testing::Values(MeterCase{"999", 0, 1000, 0}, MeterCase{"1000", 0, 2000, 0},
                                           MeterCase{"2000", 3000, 3000, 2000}, MeterCase{"2000", 1200, 3000, 1200}));

TEST_F(LifecycleTest, CurrentMetersFollowAnAcceptedCurrentLimit)
{
    // Raising the current limit's maximum to 20 lets 10.0 pass the range check.
    WriteFile(Host.ProfilePath, "[Data Ranges]\nSystem Current Limit Max_F=20\n");
    TfrmSetup w(Host, Host);
    w.RefreshFromProfile();
    // Below 10 the meters span 100 tenths (10.0, mid 5.0); at 10.0 they double to 200 tenths
    // (20.0, mid 10.0).
    const std::tuple<const char*, int, const char*, const char*> cases[] = {{"9.9", 100, "10.0", "5.0"},
                                                                            {"10.0", 200, "20.0", "10.0"}};
    for (const auto& [limit, tenths, maxLabel, midLabel] : cases) {
        Enter(w.CurrentLimitEdit, QString::fromLatin1(limit));
        for (const auto& phase : Host.Phases) {
            EXPECT_EQ(phase.MaxTenths, tenths) << limit;
            EXPECT_EQ(phase.MaxLabel, maxLabel) << limit;
            EXPECT_EQ(phase.MidLabel, midLabel) << limit;
        }
    }
    EXPECT_TRUE(Messages.empty());
}

TEST_F(LifecycleTest, ActivationWhileRunningLocksTheGroups)
{
    TfrmSetup w(Host, Host);
    // Not editable while connected: activation must lock every listed group, the feedback list
    // included.
    Host.IsSetupEditable = false;
    Host.IsConnected = true;
    w.FormActivate();
    for (QWidget* group :
         std::initializer_list<QWidget*>{w.GroupBox1, w.GroupBox2, w.GroupBox3, w.GroupBox4, w.GroupBox5, w.GroupBox6,
                                         w.SystemLimitsPanel, w.FeedBackTypeCheckListBox})
        EXPECT_FALSE(group->isEnabled()) << group->objectName().toStdString();
    EXPECT_FALSE(w.DownloadButton->isEnabled()) << "inside the locked Settings group";
    EXPECT_FALSE(w.DownloadButton->testAttribute(Qt::WA_ForceDisabled)) << "its own state follows Connected";

    // Under the same host state the brush window locks GroupBox1 but keeps GroupBox4 enabled.
    TfrmSetup1 brush(Host, Host);
    brush.FormActivate();
    EXPECT_FALSE(brush.GroupBox1->isEnabled());
    EXPECT_TRUE(brush.GroupBox4->isEnabled()) << "the brush window leaves its motor group alone";

    // Editable again but disconnected: the groups unlock while Download stays off.
    Host.IsSetupEditable = true;
    Host.IsConnected = false;
    w.FormActivate();
    EXPECT_TRUE(w.GroupBox6->isEnabled());
    EXPECT_FALSE(w.DownloadButton->isEnabled());
}

TEST_F(LifecycleTest, ActivationHandsTheSpeedFormulaToTheMainWindow)
{
    // Optical encoder and Hall sensor both checked, 500 PPR and X2 mode; activation passes formula
    // type 2, PPR 500 and velocity mode 2 to Host.
    WriteFile(Host.ProfilePath,
              "[Restore]\nFeedback Type None=0\nFeedback Type Optical Encoder=1\nFeedback Type Hall Sensor=1\n"
              "Encoder PPR=500\nVelocity Mode X2=1\nVelocity Mode X4=0\n");
    TfrmSetup w(Host, Host);
    w.RefreshFromProfile();
    w.FormActivate();
    EXPECT_EQ(Host.RpmFormulaType, 2);
    EXPECT_EQ(Host.EncoderPPR, 500);
    EXPECT_EQ(Host.VelocityMode, 2);
}

TEST_F(LifecycleTest, RefreshAndDefaultFillAnEmptyProfileWithEveryKey)
{
    TfrmSetup w(Host, Host);
    w.RefreshFromProfile();
    // Refresh then Default on an empty profile writes the full key set, and the per-section counts
    // pin its size for each window type.
    w.DefaultButtonClick();
    EXPECT_EQ(Entries(Host.ProfilePath, "Data Ranges").size(), 30u);
    EXPECT_EQ(Entries(Host.ProfilePath, "Data Labels").size(), 4u);
    EXPECT_EQ(Entries(Host.ProfilePath, "Default").size(), 58u);
    EXPECT_EQ(Entries(Host.ProfilePath, "Restore").size(), 58u);
    EXPECT_EQ(Value(Host.ProfilePath, "Data Ranges", "Motor Rated Current Min_F"), "0.200000");
    EXPECT_EQ(Value(Host.ProfilePath, "Default", "Hall Sensor Phase Angle 60"), "0");
    // Default and Restore differ for the 60-degree Hall key: Default holds 0 while Restore holds
    // 1.
    EXPECT_EQ(Value(Host.ProfilePath, "Restore", "Hall Sensor Phase Angle 60"), "1");
    EXPECT_EQ(Value(Host.ProfilePath, "Restore", "PWM Frequency"), "4");
    EXPECT_EQ(w.AclRateLabel->text(), "RPS/Sec");

    // The brush window gets its own profile file so its counts are not mixed with the brushless
    // keys already written.
    const std::string brushProfile = FilePath("brush.ini");
    Host.ProfilePath = brushProfile;
    Host.Brush = true;
    Host.ReadSetupAgain();
    TfrmSetup1 brush(Host, Host);
    brush.RefreshFromProfile();
    brush.DefaultButtonClick();
    EXPECT_EQ(Entries(brushProfile, "Data Ranges").size(), 16u);
    EXPECT_EQ(Entries(brushProfile, "Data Labels").size(), 2u);
    EXPECT_EQ(Entries(brushProfile, "Default").size(), 43u);
}

TEST_F(LifecycleTest, RefreshOfAnEmptyProfileShowsTheDefaults)
{
    TfrmSetup w(Host, Host);
    // A changed edit shows that the refresh overwrites what is shown, not only empty boxes.
    w.MotorTypeEdit->setText("changed");
    w.RefreshFromProfile();
    EXPECT_EQ(w.MotorTypeEdit->text(), "Brushless DC Motor");
    EXPECT_TRUE(w.MotorFreq60Chk->isChecked());
    EXPECT_TRUE(w.HallSensor120Phase->isChecked());
    EXPECT_FALSE(w.HallSensor60Phase->isChecked());
    EXPECT_TRUE(w.VelocityModeX4->isChecked());
    EXPECT_TRUE(w.PWMCenterAlignChk->isChecked()) << "the later row of a pair wins";
    EXPECT_FALSE(w.PWMEdgeAlignChk->isChecked());
    EXPECT_TRUE(w.FeedbackChecks().None);
    EXPECT_FALSE(w.VF_Curve_Button->isEnabled());
    EXPECT_FALSE(w.ControlsChanged()) << "the refresh ends unchanged";
    // The refresh also writes Restore keys, such as the voltage entry flag set to 1.
    EXPECT_EQ(Value(Host.ProfilePath, "Restore", "Motor Voltage Entry Enabled"), "1");
}

// DefaultPairCase: the Default section's edge and center values, whether Edge was checked before
// Default, and whether it is checked after.
struct DefaultPairCase {
    int edge, center;
    bool edgeBefore;
    bool edgeAfter;
};

class DefaultAlignment : public LifecycleTest, public ::testing::WithParamInterface<DefaultPairCase> {};

TEST_P(DefaultAlignment, PairRulesDecide)
{
    const DefaultPairCase& c = GetParam();
    // Only the alignment pair is in Default; the cases show 1,1 turning Center on, 0,0 keeping
    // whichever was on, and 1,0 turning Edge on.
    WriteFile(Host.ProfilePath, "[Default]\nEdge Algined PWM=" + std::to_string(c.edge) +
                                    "\nCenter Aligned PWM=" + std::to_string(c.center) + "\n");
    TfrmSetup w(Host, Host);
    (c.edgeBefore ? w.PWMEdgeAlignChk : w.PWMCenterAlignChk)->setChecked(true);
    w.SetControlsChanged(false);
    w.DefaultButtonClick();
    EXPECT_EQ(w.PWMEdgeAlignChk->isChecked(), c.edgeAfter);
    EXPECT_EQ(w.PWMCenterAlignChk->isChecked(), !c.edgeAfter);
    EXPECT_TRUE(Messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Pairs, DefaultAlignment,
                         ::testing::Values(DefaultPairCase{1, 1, true, false}, DefaultPairCase{0, 0, true, true},
                                           DefaultPairCase{0, 0, false, false}, DefaultPairCase{1, 0, false, true}));

TEST_F(LifecycleTest, DefaultFillsTheBoxesWithoutRangeChecks)
{
    TfrmSetup w(Host, Host);
    w.RefreshFromProfile();
    // Item 1 is checked by hand so the test can see Default put the feedback checks back to None
    // only.
    w.FeedBackTypeCheckListBox->item(1)->setCheckState(Qt::Checked);
    w.DefaultButtonClick();
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(w.EncoderPPREdit->text(), "1024");
    // Default shows 7000 though the range allows at most 2250, because Default fills boxes without
    // range checks.
    EXPECT_EQ(w.SpeedLimitEdit->text(), "7000");
    EXPECT_EQ(w.Values().SpeedLimit, 7000);
    EXPECT_FALSE(w.EncoderPPREdit->isEnabled()) << "only None is checked by default";
    EXPECT_FALSE(w.MFMFilterComboBox->isEnabled());
    // The range check runs only when the edit emits clicked, and it names the 100 to 2250 range.
    emit w.SpeedLimitEdit->clicked();
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Speed Limit: Please Enter Data between 100 and 2250"});
}

TEST_F(LifecycleTest, ShowingRefreshesAndPromptsOncePerShowing)
{
    // With IsSetupValid false each showing warns that the setup must be downloaded.
    Host.IsSetupValid = false;
    TfrmSetup w(Host, Host);
    // A stray value set before show proves that showing refills the controls from the profile.
    w.MotorVoltageEdit->setText("123");
    w.show();
    // The refresh and the warning come through the event loop, so events are processed before any
    // check.
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].caption, "Setup parameter mismatch Error");
    EXPECT_EQ(Messages[0].text, "Please download the setup parameters to run the motor.");
    EXPECT_EQ(Messages[0].icon, Dialogs::Icon::Warning);
    EXPECT_EQ(w.MotorVoltageEdit->text(), "200") << "the shown window was refilled from the profile";
    // A repaint request must not count as a new showing.
    w.update();
    QApplication::processEvents();
    EXPECT_EQ(Messages.size(), 1u) << "a repaint is no new showing";

    // Closing and showing again is a new showing and warns once more.
    w.close();
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(Messages.size(), 2u);
    w.close();
}

TEST_F(LifecycleTest, ClosingWithChangesAsksToSaveEveryTimeUntilSaved)
{
    TfrmSetup w(Host, Host);
    w.show();
    QApplication::processEvents();
    // The changed flag is set after the show so the close sees unsaved changes.
    w.SetControlsChanged(true);
    Messages.clear();
    // With No the window closes without a file dialog, the host's setup button goes inactive and
    // the flag stays set.
    Answers = {Dialogs::Answer::No};
    w.close();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].caption, "Warning");
    EXPECT_EQ(Messages[0].text, "Controls Changed Save(Y/N)?");
    EXPECT_EQ(Messages[0].buttons, Dialogs::Buttons::YesNo);
    EXPECT_TRUE(FileRequests.empty());
    EXPECT_FALSE(Host.SetupButtonActive);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.ControlsChanged());

    Answers = {Dialogs::Answer::Yes};
    // Yes with a cancelled Save dialog gives one more question and one file request, and the flag
    // is still set, so the next close asks again.
    ChosenFile.clear(); // the save dialog is cancelled
    w.FormClose();
    EXPECT_EQ(Messages.size(), 2u);
    EXPECT_EQ(FileRequests.size(), 1u);
    EXPECT_TRUE(w.ControlsChanged());
}

} // namespace

namespace {

// The captions in the first column of a container's grid, top to bottom.
std::vector<std::string> Captions(QWidget* container)
{
    // Reads column 0 of the container's grid layout; rows without a QLabel there are skipped, and
    // a container without a grid gives an empty list.
    std::vector<std::string> captions;
    auto* grid = qobject_cast<QGridLayout*>(container->layout());
    for (int row = 0; grid && row < grid->rowCount(); ++row)
        if (QLayoutItem* item = grid->itemAtPosition(row, 0))
            if (auto* label = qobject_cast<QLabel*>(item->widget()))
                captions.push_back(label->text().toStdString());
    return captions;
}

TEST_F(LifecycleTest, FormsCarryTheirNumberedCaptionsInOrder)
{
    TfrmSetup w(Host, Host);
    EXPECT_EQ(w.LeftHalfPanel->width(), 353);
    // Captions are compared exactly, spacing included, so any change to their text fails here.
    EXPECT_EQ(Captions(w.GroupBox4),
              (std::vector<std::string>{"1) Motor Type", "2) Motor Voltage", "3) Motor Current", "4) Motor Frequency",
                                        "5) Motor Speed", "6) Motor Poles "}));
    EXPECT_EQ(
        Captions(w.GroupBox5),
        (std::vector<std::string>{"7) Feed back Device", "8) Hall Sensor          Phase Angle", "9.a) Encoder PPR",
                                  "9.b) QEI update mode", "10) MFM Filter        Prescaler"}));
    EXPECT_EQ(Captions(w.SystemLimitsPanel),
              (std::vector<std::string>{"1) Voltage Limit", "2) Current Limit", "3) Speed  Limit"}));
    EXPECT_EQ(Captions(w.GroupBox2),
              (std::vector<std::string>{"4) Current Loop K(P)", "5) Current Loop K(I)", "6) Current Loop K(D)"}));
    EXPECT_EQ(Captions(w.GroupBox3),
              (std::vector<std::string>{"7) Acceleration Rate", "8) Deceleration Rate", "9) Input Voltage",
                                        "10) PWM Frequency", "11) PWM Alignment"}));
    EXPECT_EQ(w.GroupBox6->title(), "Settings");
    std::vector<std::string> buttons;
    // Button texts lose the '&' of their shortcut so only the shown words are compared, in
    // findChildren order.
    for (QPushButton* button : w.GroupBox6->findChildren<QPushButton*>())
        buttons.push_back(button->text().remove(QLatin1Char('&')).toStdString());
    EXPECT_EQ(buttons, (std::vector<std::string>{"Load", "Save", "Default", "Download"}));

    TfrmSetup1 brush(Host, Host);
    // The brush window numbers its captions on its own: "4) Motor Speed" here where the brushless
    // window has "5) Motor Speed".
    EXPECT_EQ(Captions(brush.GroupBox4),
              (std::vector<std::string>{"1) Motor Type", "2) Motor Voltage", "3) Motor Current", "4) Motor Speed",
                                        "5) Steps / Revolution"}));
    EXPECT_EQ(Captions(brush.GroupBox5),
              (std::vector<std::string>{"6) Feed back Device", "7) Hall Sensor          Phase Angle",
                                        "8.a) Encoder PPR", "8.b) QEI update mode"}));
    EXPECT_EQ(Captions(brush.GroupBox1),
              (std::vector<std::string>{"1) Speed Loop K(P)", "2) Speed Loop K(I)", "3) Speed Loop K(D)",
                                        "4) OSC Frequency", "5) PWM Frequency", "6) PWM Duty Cycle"}));
    EXPECT_EQ(Captions(brush.GroupBox2), (std::vector<std::string>{"1) Stepper Mode", "2) Microsteps / Revolution"}));
    EXPECT_TRUE(brush.GroupBox5->isAncestorOf(brush.FeedBackTypeCheckListBox)) << "one list, in the visible place";
}

} // namespace
