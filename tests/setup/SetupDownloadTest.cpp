// What the Download button lets through: stored values are held to their ranges and to what
// their bytes carry, and a setup that was not read whole is never sent.
#include "setup/BrushSetupWindow.h"
#include "setup/BrushlessSetupWindow.h"
#include "setup/SetupTestSupport.h"
#include "widgets/NumericEdit.h"

#include <QComboBox>

#include <algorithm>

namespace {

const std::string Refused = "The setup was not downloaded: ";

class DownloadCheckTest : public SetupWindowTest {
protected:
    // A window of type W after its first refresh from the profile written beforehand.
    template <class W = TfrmSetup>
    W& Window(const std::string& profile)
    {
        WriteFile(Host.ProfilePath, profile);
        auto window = std::make_unique<W>(Host, Host);
        W& w = *window;
        m_Window = std::move(window);
        w.RefreshFromProfile();
        return w;
    }

    // The block reached nothing of the main window.
    void ExpectNothingSent() const
    {
        EXPECT_EQ(Host.DownloadRequests, 0);
        EXPECT_EQ(Host.BlockLength, 0);
        EXPECT_EQ(Host.DownloadedChecksum, 0);
        EXPECT_TRUE(std::all_of(Host.Payload.begin(), Host.Payload.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(Host.StatusText[2], "");
    }

    // Clicks Download; the box it showed, or "" when it started the download.
    std::string Download(TSetupWindowBase& w)
    {
        Messages.clear();
        w.DownloadButtonClick();
        if (Messages.empty())
            return "";
        EXPECT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0].caption, "Download Error");
        EXPECT_EQ(Messages[0].text.toStdString(), w.DownloadRefusal());
        return Messages[0].text.toStdString();
    }

private:
    std::unique_ptr<TSetupWindowBase> m_Window;
};

struct StoredCase {
    const char* name;
    const char* restore; // the "Restore" section's lines
    const char* refusal; // after "The setup was not downloaded: "; nullptr: downloaded
};

void PrintTo(const StoredCase& c, std::ostream* out) { *out << c.name; }

class StoredValue : public DownloadCheckTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredValue, IsHeldToItsRangeBeforeAnythingIsSent)
{
    const StoredCase& c = GetParam();
    TfrmSetup& w = Window(std::string("[Restore]\n") + c.restore);
    ASSERT_TRUE(Messages.empty()) << Messages[0].text.toStdString();
    const std::string shown = Download(w);
    if (!c.refusal) {
        EXPECT_EQ(shown, "");
        EXPECT_EQ(Host.DownloadRequests, 1);
        return;
    }
    EXPECT_EQ(shown, Refused + c.refusal);
    ExpectNothingSent();
}

INSTANTIATE_TEST_SUITE_P(
    Restore, StoredValue,
    ::testing::Values(
        StoredCase{"RatedSpeedAboveItsMaximum", "Motor Speed=65000\n",
                   "\"Motor Speed\" is 65000, outside its range of 100 to 8000."},
        StoredCase{"CurrentLimitThatWouldWrapItsByte", "System Current Limit=999.9\n",
                   "\"System Current Limit\" is 999.900, outside its range of 0.200 to 6.300. Its bounds follow "
                   "\"Motor Current\"."},
        StoredCase{"EmptyRatedSpeed", "Motor Speed=\n", "\"Motor Speed\" is 0, outside its range of 100 to 8000."},
        StoredCase{"GainAboveItsMaximum", "Speed Loop Kp=1.5\n",
                   "\"Speed Loop Kp\" is 1.500, outside its range of 0.000 to 1.000."},
        // A bound that follows another entry is held by that entry's fixed bounds, and the
        // refusal names the entry it follows.
        StoredCase{"SpeedLimitAboveAnyRatedSpeed", "System Speed Limit=65000\n",
                   "\"System Speed Limit\" is 65000, outside its range of 100 to 12000. Its bounds follow "
                   "\"Motor Speed\"."},
        StoredCase{"VoltagesAboveAnyVoltageLimit", "Motor Voltage=450\nSystem Voltage Limit=450\n",
                   "\"System Voltage Limit\" is 450, outside its range of 100 to 400. Its bounds follow "
                   "\"Motor Voltage\"."},
        // What the entry accepts with the other entries as they stand is sent: here a limit
        // that follows a rating locked below the lowest rating of the ranges.
        StoredCase{"VoltageLimitAboveALockedLowRating",
                   "Motor Voltage Entry Enabled=0\nMotor Voltage=24\nSystem Voltage Limit=50\n", nullptr},
        // The factory setup's speed limit lies above its rated speed times the factor.
        StoredCase{"FactorySpeedLimit", "Motor Speed=1500\nSystem Speed Limit=7000\n", nullptr},
        StoredCase{"EncoderInUse", "Feedback Type None=0\nFeedback Type Optical Encoder=1\nEncoder PPR=1024\n",
                   "\"Encoder PPR\" is 1024, outside its range of 0 to 999."},
        // An entry that is not in use only has to fit its bytes.
        StoredCase{"EncoderNotInUse", "Encoder PPR=1024\n", nullptr},
        StoredCase{"DisabledEntryWithinItsBytes", "Motor Voltage Entry Enabled=0\nMotor Voltage=450\n", nullptr},
        StoredCase{"DisabledEntryBeyondItsBytes", "Motor Voltage Entry Enabled=0\nMotor Voltage=600\n",
                   "\"Motor Voltage\" is 600, outside its range of 1 to 511."},
        StoredCase{"InputVoltageOfItsType", "Input Voltage Type Index=1\nInput Voltage=90\n",
                   "\"Input Voltage\" is 90, outside its range of 100 to 350. Its bounds follow \"Input Voltage "
                   "Type Index\"."},
        StoredCase{"ListShowingNoItem", "MFM Filter Selection Index=12\n",
                   "\"MFM Filter Selection Index\" is -1, outside its range of 0 to 7."}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

TEST_F(DownloadCheckTest, BrushBlockCarriesNoNinthVoltageBit)
{
    Host.Brush = true;
    TfrmSetup1& w = Window<TfrmSetup1>("[Restore]\nMotor Voltage Entry Enabled=0\nMotor Voltage=300\n");
    EXPECT_EQ(Download(w), Refused + "\"Motor Voltage\" is 300, outside its range of 1 to 255.");
    ExpectNothingSent();
}

// Both brush voltages travel in one byte: the entries, the defaults and the download agree.
TEST_F(DownloadCheckTest, BrushVoltagesAreHeldToTheirByteEverywhere)
{
    Host.Brush = true;
    TfrmSetup1& w = Window<TfrmSetup1>("");
    EXPECT_EQ(w.VoltageLimitEdit->text(), "255");
    Enter(w.VoltageLimitEdit, "300");
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].text.toStdString(), "Voltage Limit: Please Enter Data between 200 and 255");
    Enter(w.VoltageLimitEdit, "255");
    EXPECT_EQ(Download(w), "") << "the brush defaults reach the board";
    w.DefaultButtonClick();
    EXPECT_EQ(w.VoltageLimitEdit->text(), "255");
    EXPECT_EQ(Value(Host.ProfilePath, "Default", "System Voltage Limit"), "255");

    // A value stored before the rule is refused with what the block carries.
    Host.Payload = {};
    Host.BlockLength = 0;
    Host.DownloadedChecksum = 0;
    Host.DownloadRequests = 0;
    Host.StatusText[2].clear();
    Host.ReadSetupAgain();
    TfrmSetup1& old = Window<TfrmSetup1>("[Restore]\nSystem Voltage Limit=400\n");
    EXPECT_EQ(Download(old), Refused + "\"System Voltage Limit\" is 400, outside its range of 100 to 255. Its bounds "
                                       "follow \"Motor Voltage\". The block carries it from 1 to 255.");
    ExpectNothingSent();
}

TEST_F(DownloadCheckTest, ValuesLoadedFromASetupFileAreHeldToTheirRanges)
{
    TfrmSetup& w = Window("");
    ChosenFile = FilePath("hot.rbs");
    WriteFile(ChosenFile, "[Restore]\nControl Type=Brushless Servo\nSystem Current Limit=999.9\n");
    w.LoadButtonClick();
    ASSERT_EQ(w.CurrentLimitEdit->text(), "999.9");
    EXPECT_EQ(Download(w), Refused + "\"System Current Limit\" is 999.900, outside its range of 0.200 to 6.300. Its "
                                     "bounds follow \"Motor Current\".");
    ExpectNothingSent();
}

// A setup file that locks its entries skips their entry ranges, but a locked rating of 0 still
// never reaches the board.
TEST_F(DownloadCheckTest, LockedRatingsOfZeroFromASetupFileAreRefused)
{
    TfrmSetup& w = Window("");
    ChosenFile = FilePath("zeros.rbs");
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Motor Voltage", "\"Motor Voltage\" is 0, outside its range of 1 to 511."},
        {"Motor Speed", "\"Motor Speed\" is 0, outside its range of 1 to 15359."},
        {"System Voltage Limit", "\"System Voltage Limit\" is 0, outside its range of 1 to 511."},
        {"System Speed Limit", "\"System Speed Limit\" is 0, outside its range of 1 to 65535."},
    };
    for (const auto& [key, refusal] : cases) {
        WriteFile(ChosenFile, "[Restore]\nControl Type=Brushless Servo\n" + key + " Entry Enabled=0\n" + key + "=0\n");
        w.LoadButtonClick();
        EXPECT_EQ(Download(w), Refused + refusal) << key;
    }
    ExpectNothingSent();
}

TEST_F(DownloadCheckTest, FactorySetupIsDownloadedThoughItBreaksEntryRules)
{
    // The factory encoder PPR lies above its maximum (its box is disabled), and the factory
    // speed limit above the rated speed times the factor.
    TfrmSetup& w = Window("");
    w.DefaultButtonClick();
    ASSERT_EQ(w.EncoderPPREdit->text(), "1024");
    ASSERT_EQ(w.SpeedLimitEdit->text(), "7000");
    EXPECT_EQ(Download(w), "");
    EXPECT_EQ(Host.DownloadRequests, 1);
}

TEST_F(DownloadCheckTest, SpeedEntryIsNeverHeldAboveTheHighestSpeedLimit)
{
    WriteFile(Host.ProfilePath, "[Restore]\nSystem Speed Limit=65000\n");
    TfrmSetup w(Host, Host);
    EXPECT_EQ(w.SpeedLimit(), 12000) << "as constructed";
    WriteFile(Host.ProfilePath, "[Restore]\nSystem Speed Limit=65000\n[Data Ranges]\nMotor Rated Speed Max=3000\n");
    w.RefreshFromProfile();
    EXPECT_EQ(w.SpeedLimit(), 4500) << "after the ranges were read";
    Enter(w.SpeedLimitEdit, "2000");
    EXPECT_EQ(w.SpeedLimit(), 2000);
}

// --- A setup that was not read whole ---------------------------------------------------------

TEST_F(DownloadCheckTest, UnreadableStoredValueRefusesTheDownloadUntilEveryValueIsReadOrEntered)
{
    TfrmSetup& w = Window("[Restore]\nSpeed Loop Kp=1e400\n");
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].caption, "Conversion Error") << "the restore reports where it stopped";
    EXPECT_EQ(w.MotorVoltageEdit->text(), "200");
    EXPECT_EQ(Download(w), Refused + "\"Speed Loop Kp\" has not been read, so the window would send a value that it "
                                     "does not show. Enter the value, press Default or load a setup file, then "
                                     "download again.");
    ExpectNothingSent();

    Enter(w.SpeedLoopKPEdit, "0.5");
    EXPECT_NE(Download(w).find("\"Speed Loop Ki\" has not been read"), std::string::npos);
    for (TNumericEdit* edit : {w.SpeedLoopKIEdit, w.SpeedLoopKDEdit, w.CurrentLoopKPEdit, w.CurrentLoopKIEdit,
                               w.CurrentLoopKDEdit, w.AccelRateEdit, w.DecelRateEdit})
        Enter(edit, edit->text());
    EXPECT_NE(Download(w).find("\"Input Voltage\" has not been read"), std::string::npos);
    ExpectNothingSent();
    Enter(w.InputVoltageEdit, "110");
    EXPECT_EQ(Download(w), "");
    EXPECT_EQ(Host.DownloadRequests, 1);
    EXPECT_EQ(Host.Payload[15], 127) << "the gain entered";
    EXPECT_EQ(Host.Payload[2], 200) << "the voltage restored";
}

TEST_F(DownloadCheckTest, MotorPolesOutsideTheListLeaveEveryValueUnread)
{
    TfrmSetup& w = Window("[Restore]\nMotor Poles Selection Index=99\n");
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].caption, "Conversion Error");
    EXPECT_NE(Download(w).find("\"Motor Poles Selection Index\" has not been read"), std::string::npos);
    w.MotorPolesComboBox->setCurrentIndex(1);
    emit w.MotorPolesComboBox->activated(1);
    EXPECT_NE(Download(w).find("\"Motor Voltage\" has not been read"), std::string::npos);
    ExpectNothingSent();

    // Reading the setup whole again frees the download.
    WriteFile(Host.ProfilePath, "[Restore]\nMotor Poles Selection Index=1\n");
    w.RefreshFromProfile();
    EXPECT_EQ(Download(w), "");
    EXPECT_EQ(Host.Payload[7], 4);
    EXPECT_EQ(Host.Payload[2], 200);
}

TEST_F(DownloadCheckTest, WindowThatNeverReadItsSetupSendsNothing)
{
    TfrmSetup w(Host, Host);
    EXPECT_NE(Download(w).find("\"Motor Poles Selection Index\" has not been read"), std::string::npos);
    ExpectNothingSent();
    w.DefaultButtonClick();
    EXPECT_EQ(Download(w), "");
}

} // namespace
