// The remembered setup in "Restore" and the Download button.
#include "link/SetupBlock.h"
#include "setup/BrushSetupWindow.h"
#include "setup/BrushlessSetupWindow.h"
#include "setup/SetupTestSupport.h"
#include "widgets/CheckLed.h"
#include "widgets/NumericEdit.h"
#include "widgets/TrackBar.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace {

using PersistenceTest = SetupWindowTest;

// Keeps file order and any repeated keys, so tests can check both the count and the position of
// each key.
std::vector<std::string> KeysOf(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::vector<std::string> keys;
    for (const auto& entry : entries)
        keys.push_back(entry.first);
    return keys;
}

// Returns keys.size() when the key is absent, because std::find then yields end(); the tests use
// that to assert a spelling was not written.
size_t PositionOf(const std::vector<std::string>& keys, const std::string& key)
{
    return static_cast<size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
}

TEST_F(PersistenceTest, BrushlessSetupRoundTripsThroughAFile)
{
    TfrmSetup w(Host, Host);
    // RefreshFromProfile reads the fixture's profile path before the controls are changed, so the
    // stored values below are the edited ones.
    w.RefreshFromProfile();
    w.MotorVoltageEdit->setText("230");
    w.MotorFreq50Chk->setChecked(true);
    w.MotorPolesComboBox->setCurrentIndex(3);
    w.FeedBackTypeCheckListBox->item(1)->setCheckState(Qt::Checked);
    w.FeedBackTypeCheckListBox->item(2)->setCheckState(Qt::Checked);
    w.MFMFilterComboBox->setCurrentIndex(2);
    w.PWMfrequencyComboBox->setCurrentIndex(1);
    w.PWMEdgeAlignChk->setChecked(true);
    w.VF_Curve_Button->setEnabled(true);
    w.AclRateLabel->setText("RPM/s");
    // A group locked while the motor runs is not the control's own state.
    Host.IsSetupEditable = false;
    w.FormActivate();

    const std::string file = FilePath("round.rbs");
    w.SetProfilePath(file);
    ASSERT_TRUE(w.StoreSetup());
    const auto keys = KeysOf(Entries(file, "Restore"));
    // The brushless block is written as exactly 60 keys, with "Control Type" first, the checksum
    // last and the V/F curve flag just before it at index 58.
    ASSERT_EQ(keys.size(), 60u);
    EXPECT_EQ(keys.front(), "Control Type");
    EXPECT_EQ(keys.back(), "Downloaded Value CheckSum");
    EXPECT_EQ(keys[58], "V/F Curve Entry Enabled");
    EXPECT_EQ(Value(file, "Restore", "Control Type"), "Brushless Servo");
    EXPECT_EQ(Value(file, "Restore", "Motor Voltage Entry Enabled"), "-1");
    // A pair of exclusive choices is stored as two flags; with 50 Hz checked, the 60 Hz flag is
    // written as 0.
    EXPECT_EQ(Value(file, "Restore", "Motor Frequency 60Hz Selected"), "0");
    // The PWM frequency is stored as the combo index, not as a frequency.
    EXPECT_EQ(Value(file, "Restore", "PWM Frequency"), "1");
    // Nothing has been downloaded yet, so the remembered checksum is 0.
    EXPECT_EQ(Value(file, "Restore", "Downloaded Value CheckSum"), "0");
    // The unit label is written to its own "Data Labels" section, not to "Restore".
    EXPECT_EQ(Value(file, "Data Labels", "System Acceleration Rate Unit"), "RPM/s");

    TfrmSetup other(Host, Host);
    other.SetProfilePath(file);
    // A fresh window restores from the same file. Pole index 3 comes back as 8 poles in its values
    // and in the host, and the restored feedback ticks re-enable the encoder PPR box and the Hall
    // sensor group.
    ASSERT_TRUE(other.RestoreSetup());
    EXPECT_EQ(other.MotorVoltageEdit->text(), "230");
    EXPECT_EQ(other.Values().MotorVoltage, 230);
    EXPECT_TRUE(other.MotorFreq50Chk->isChecked());
    EXPECT_FALSE(other.MotorFreq60Chk->isChecked());
    EXPECT_EQ(other.Values().MotorPoles, 8);
    EXPECT_EQ(Host.MotorPoles, 8);
    EXPECT_TRUE(other.FeedbackChecks().OpticalEncoder && other.FeedbackChecks().HallSensor);
    EXPECT_TRUE(other.EncoderPPREdit->isEnabled());
    EXPECT_TRUE(other.GroupBoxHS->isEnabled());
    EXPECT_EQ(other.MFMFilterComboBox->currentIndex(), 2);
    EXPECT_TRUE(other.PWMEdgeAlignChk->isChecked());
    EXPECT_TRUE(other.VF_Curve_Button->isEnabled());
    // A clean round trip shows no message box.
    EXPECT_TRUE(Messages.empty());
}

TEST_F(PersistenceTest, BrushSetupWritesItsOwnOrderAndSpelling)
{
    // The host is switched to brush before the brush window is built.
    Host.Brush = true;
    TfrmSetup1 w(Host, Host);
    w.RefreshFromProfile();
    w.PWMDutyCycleBar->setValue(35);
    w.HalfStepBtn->setChecked(true);
    const std::string file = FilePath("brush.rbs");
    w.SetProfilePath(file);
    ASSERT_TRUE(w.StoreSetup());
    const auto keys = KeysOf(Entries(file, "Restore"));
    EXPECT_EQ(keys.front(), "Control Type");
    // The brush window spells the key with a lowercase "cycle"; the checksum and oscillator keys
    // must follow it directly. The capitalised spelling must be absent, which PositionOf reports
    // as keys.size().
    const size_t position = PositionOf(keys, "PWM Duty cycle Slider Bar Position");
    ASSERT_LT(position + 2, keys.size());
    EXPECT_EQ(keys[position + 1], "Downloaded Value CheckSum");
    EXPECT_EQ(keys[position + 2], "Oscillator Frequency Selection Enabled");
    EXPECT_EQ(PositionOf(keys, "PWM Duty Cycle Slider Bar Position"), keys.size());
    // The brush window writes no "Data Labels" section.
    EXPECT_TRUE(Entries(file, "Data Labels").empty());

    TfrmSetup1 other(Host, Host);
    other.SetProfilePath(file);
    ASSERT_TRUE(other.RestoreSetup());
    EXPECT_EQ(other.PWMDutyCycleBar->value(), 35);
    // Restoring the bar position also fills its edit box with the same number.
    EXPECT_EQ(other.PWMDutyCycleEdit->text(), "35");
    EXPECT_TRUE(other.HalfStepBtn->isChecked());
    EXPECT_FALSE(other.FullStepBtn->isChecked());
}

TEST_F(PersistenceTest, FlagsReadAsTrueWhenNotZero)
{
    // Flags read as true for any non-zero number, "-5" included; "yes" is not a number and leaves
    // the speed entry disabled. Position 99 lies beyond the bar, so the box shows the position the
    // bar actually took.
    WriteFile(Host.ProfilePath, "[Restore]\nMotor Voltage Entry Enabled=1\nMotor Current Entry Enabled=-5\n"
                                "Motor Speed Entry Enabled=yes\nPWM Frequency Slider Bar Position=99\n");
    Host.Brush = true;
    TfrmSetup1 w(Host, Host);
    w.RefreshFromProfile();
    EXPECT_TRUE(w.MotorVoltageEdit->isEnabled());
    EXPECT_TRUE(w.MotorCurrentEdit->isEnabled());
    EXPECT_FALSE(w.MotorSpeedEdit->isEnabled());
    EXPECT_EQ(w.PWMFreqEdit->text(), "31") << "a stored position beyond the bar shows the bar's position";
}

TEST_F(PersistenceTest, BothFlagsOfAPairClearedKeepThePreviousChoice)
{
    // With both flags of the pair at 0 neither choice is applied, so the X2 choice made before the
    // refresh survives and the mode stays 2.
    WriteFile(Host.ProfilePath, "[Restore]\nVelocity Mode X2=0\nVelocity Mode X4=0\n");
    TfrmSetup w(Host, Host);
    w.VelocityModeX2->setChecked(true);
    w.RefreshFromProfile();
    EXPECT_TRUE(w.VelocityModeX2->isChecked());
    EXPECT_EQ(w.Values().VelocityMode, 2);
}

TEST_F(PersistenceTest, TextThatDoesNotParseStopsTheRestore)
{
    WriteFile(Host.ProfilePath, "[Restore]\nMotor Voltage=2x0\n");
    TfrmSetup w(Host, Host);
    // -1 marks the meter as untouched, so any rescale during the failed restore would overwrite
    // it.
    Host.SpeedMeterMax = -1;
    // "2x0" fails to parse: the restore reports false and shows one "Conversion Error" box, while
    // the controls keep the rows read before it.
    EXPECT_FALSE(w.RestoreSetup());
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].caption, "Conversion Error");
    EXPECT_EQ(w.MotorVoltageEdit->text(), "2x0") << "the controls keep what the rows gave them";
    EXPECT_EQ(Host.SpeedMeterMax, -1) << "the meters are not rescaled";
    // The file is closed again: it can be replaced at once.
    WriteFile(Host.ProfilePath, "[Restore]\nMotor Voltage=210\n");
    EXPECT_TRUE(w.RestoreSetup());
    EXPECT_EQ(w.Values().MotorVoltage, 210);
}

TEST_F(PersistenceTest, DownloadPutsTheBlockIntoTheMainWindowAndAsksForTheDownload)
{
    TfrmSetup w(Host, Host);
    w.RefreshFromProfile();
    // A download with the default values fills the host's payload with one whole block, asks for
    // one download, writes status panel 2 and updates the status bar once.
    w.DownloadButtonClick();
    EXPECT_EQ(Host.BlockLength, SetupBlockLength);
    EXPECT_EQ(Host.DownloadRequests, 1);
    EXPECT_EQ(Host.StatusText[2], "Downloading Setup Parameters...");
    EXPECT_EQ(Host.StatusBarUpdates, 1);
    // The checksum is computed over the payload and stored low byte first in bytes 0 and 1. The
    // window and the host keep the same value, and StoreSetup later writes it in its signed text
    // form.
    const uint16_t checksum = SetupBlockChecksum(Host.Payload.data());
    EXPECT_NE(checksum, 0);
    EXPECT_EQ(Host.Payload[0], checksum & 0xFF);
    EXPECT_EQ(Host.Payload[1], checksum >> 8);
    EXPECT_EQ(static_cast<uint16_t>(Host.DownloadedChecksum), checksum);
    EXPECT_EQ(w.SetupChecksum(), Host.DownloadedChecksum);
    // With the default values, byte 2 holds the voltage 200 and byte 3 holds the current in
    // tenths, 50.
    EXPECT_EQ(Host.Payload[2], 200) << "motor voltage";
    EXPECT_EQ(Host.Payload[3], 50) << "motor current x 10";

    w.SetProfilePath(Host.ProfilePath);
    ASSERT_TRUE(w.StoreSetup());
    EXPECT_EQ(Value(Host.ProfilePath, "Restore", "Downloaded Value CheckSum"), ChecksumText(checksum));
}

TEST_F(PersistenceTest, DownloadIsRefusedWhileARangeErrorIsPending)
{
    TfrmSetup w(Host, Host);
    w.RefreshFromProfile();
    w.MotorVoltageEdit->setText("999");
    // Return runs the range check on 999, which leaves the error pending.
    emit w.MotorVoltageEdit->keyPressed(Qt::Key_Return);
    ASSERT_TRUE(w.RangeErrorPending());
    // While the error is pending the click sends nothing: the request count, block length and
    // remembered checksum all stay 0.
    w.DownloadButtonClick();
    EXPECT_EQ(Host.DownloadRequests, 0);
    EXPECT_EQ(Host.BlockLength, 0);
    EXPECT_EQ(Host.DownloadedChecksum, 0);
}

TEST_F(PersistenceTest, DownloadRunsTheExitCheckOfTheFocusedBoxOnce)
{
    TfrmSetup w(Host, Host);
    w.show();
    QApplication::processEvents();
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    QApplication::processEvents();
    // Without an active window the focused box never gets its exit check, so the test cannot run
    // there.
    if (!w.isActiveWindow())
        GTEST_SKIP() << "this platform gives the window no focus";
    Messages.clear();
    w.MotorSpeedEdit->setFocus();
    w.MotorSpeedEdit->setText("9000");
    w.DownloadButtonClick();
    // The exit check of the focused box runs exactly once: one message, no download, and the focus
    // stays on the box so the value can be corrected.
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Motor Speed: Please Enter Data between 100 and 8000"});
    EXPECT_EQ(Host.DownloadRequests, 0);
    EXPECT_EQ(QApplication::focusWidget(), w.MotorSpeedEdit);
    w.MotorSpeedEdit->setText("1500");
    w.DownloadButtonClick();
    EXPECT_EQ(Host.DownloadRequests, 1);
    w.hide();
}

} // namespace
