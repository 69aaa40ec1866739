// The remembered setup without a window: it must send what the setup window sends, refuse
// what the window refuses, and change the profile all or nothing by the window's entry rules.
#include "setup/SetupDocument.h"
#include "setup/BrushSetupWindow.h"
#include "setup/BrushlessSetupWindow.h"
#include "setup/SetupTestSupport.h"

#include <array>
#include <functional>

namespace {

// Every document here loads the fake host's profile path, the same file the setup windows read and
// write, so a test can set one profile and compare window and document on it.
class SetupDocumentTest : public SetupWindowTest {
protected:
    // Writes the profile first, so the document reads exactly the given text; an empty string
    // gives an empty file and so the defaults.
    TSetupDocument Load(const std::string& profile, bool brush = false)
    {
        WriteFile(Host.ProfilePath, profile);
        TSetupDocument document;
        document.Load(Host.ProfilePath, brush);
        return document;
    }

    // These are the same four timing values the fake host passes to the block builder when a
    // window downloads, so the timing bytes of both blocks come from one source.
    TBlockTiming Timing() const { return {Host.Oscillator, Host.PwmPreScaler, Host.Decimation, Host.Timer5}; }
};

struct AgreementCase {
    const char* name;
    const char* restore; // the "Restore" section's lines
    bool brush;
    // Appended right after the Restore lines, so it must open with its own section header to be
    // read as another section.
    const char* otherSections = ""; // ranges and labels the profile holds besides
};

void PrintTo(const AgreementCase& c, std::ostream* out) { *out << c.name; }

class DocumentAgreesWithWindow : public SetupDocumentTest, public ::testing::WithParamInterface<AgreementCase> {};

// The window is the reference: the same profile gives the same block, or the same refusal.
TEST_P(DocumentAgreesWithWindow, OnTheBlockOrTheRefusal)
{
    const AgreementCase& c = GetParam();
    const std::string profile = std::string("[Restore]\n") + c.restore + c.otherSections;
    TSetupDocument document = Load(profile, c.brush);
    // Timing unlike any default, so that each of its bytes shows where it came from.
    Host.PwmPreScaler = 2;
    Host.Decimation = 3;
    Host.Timer5 = 5;
    std::unique_ptr<TSetupWindowBase> window;
    // Set before the window is made, since the fake host reads the configuration when the setup is
    // first asked for.
    Host.Brush = c.brush;
    if (c.brush)
        window = std::make_unique<TfrmSetup1>(Host, Host);
    else
        window = std::make_unique<TfrmSetup>(Host, Host);
    window->RefreshFromProfile();
    // Cleared after the refresh, so only what the download click produces is left in it.
    Messages.clear();
    // A download the window goes on with ends in the fake host's RequestDownload, which counts the
    // request and, unless building the block refuses, fills Payload and DownloadedChecksum.
    window->DownloadButtonClick();

    std::array<uint8_t, SetupBlockLength> block{};
    uint16_t checksum = 0;
    const std::optional<std::string> refusal = document.BuildBlock(Timing(), block.data(), checksum);
    // No request counted means the window refused, so the document must refuse too, with the very
    // text the window gives.
    if (Host.DownloadRequests == 0) {
        ASSERT_TRUE(refusal.has_value()) << "the window refused: " << window->DownloadRefusal();
        EXPECT_EQ(*refusal, window->DownloadRefusal());
        return;
    }
    ASSERT_FALSE(refusal.has_value()) << *refusal;
    // The fake host keeps the checksum signed, so the document's is cast the same way before
    // comparing.
    EXPECT_EQ(static_cast<int16_t>(checksum), Host.DownloadedChecksum);
    for (int i = 0; i < SetupBlockLength; ++i)
        EXPECT_EQ(block[static_cast<size_t>(i)], Host.Payload[static_cast<size_t>(i)]) << "byte " << i;
}

// Each case is named by its own name through the lambda below; the cases cover both factory
// setups, choices set the other way, and profiles the window refuses.
INSTANTIATE_TEST_SUITE_P(
    Restore, DocumentAgreesWithWindow,
    ::testing::Values(
        AgreementCase{"FactoryDefaults", "", false}, AgreementCase{"BrushDefaults", "", true},
        AgreementCase{"EncoderX2At60DegreesAnd50Hz",
                      "Feedback Type None=0\nFeedback Type Optical Encoder=1\nEncoder PPR=500\nVelocity Mode X2=1\n"
                      "Velocity Mode X4=0\nHall Sensor Phase Angle 60=1\nHall Sensor Phase Angle 120=0\n"
                      "Motor Frequency 50Hz Selected=1\nMotor Frequency 60Hz Selected=0\n",
                      false},
        AgreementCase{"ListsAndGains",
                      "Motor Poles Selection Index=3\nMFM Filter Selection Index=5\nPWM Frequency=2\n"
                      "Input Voltage Type Index=1\nInput Voltage=300\nCenter Aligned PWM=1\nEdge Algined PWM=0\n"
                      "Speed Loop Kp=0.25\nCurrent Loop Kd=0.9\nAccelaration Rate=60\n",
                      false},
        AgreementCase{"RatedSpeedAboveItsMaximum", "Motor Speed=65000\n", false},
        AgreementCase{"GainAboveItsMaximum", "Speed Loop Kp=1.5\n", false},
        AgreementCase{"SpeedLimitAboveAnyRatedSpeed", "System Speed Limit=65000\n", false},
        AgreementCase{"EncoderInUseBeyondItsRange",
                      "Feedback Type None=0\nFeedback Type Optical Encoder=1\nEncoder PPR=1024\n", false},
        AgreementCase{"DisabledEntryBeyondItsBytes", "Motor Voltage Entry Enabled=0\nMotor Voltage=600\n", false},
        AgreementCase{"InputVoltageOfItsType", "Input Voltage Type Index=1\nInput Voltage=90\n", false},
        AgreementCase{"ListShowingNoItem", "MFM Filter Selection Index=12\n", false},
        AgreementCase{"PwmFrequencyShowingNoItem", "PWM Frequency=9\n", false},
        // After a load the encoder's box is in use by the feedback list, whatever its enabled key says.
        AgreementCase{"EncoderInUseWithItsEntryKeyOff",
                      "PPR Entry Enabled=0\nFeedback Type None=0\nFeedback Type Optical Encoder=1\nEncoder PPR=1024\n",
                      false},
        AgreementCase{"BrushVoltageWithoutNinthBit", "Motor Voltage Entry Enabled=0\nMotor Voltage=300\n", true},
        AgreementCase{"HallSensorAt120Degrees",
                      "Feedback Type None=0\nFeedback Type Hall Sensor=1\nHall Sensor Phase Angle 60=0\n"
                      "Hall Sensor Phase Angle 120=1\n",
                      false},
        // The gain's maximum scales its byte; the voltage kinds set the voltages' ninth bits.
        AgreementCase{"RangesAndVoltageKindsOfTheProfile",
                      "Speed Loop Kp=1.5\nSpeed Loop Ki=2.2\nSpeed Loop Kd=1.7\nMotor Voltage=270\n", false,
                      "[Data Ranges]\nSpeed Loop KP Max_F=2\nSpeed Loop KI Max_F=3\nSpeed Loop KD Max_F=2.5\n"
                      "[Data Labels]\nMotor Voltage Type=0\nSystem Voltage Limt Type=0\n"}),
    [](const ::testing::TestParamInfo<AgreementCase>& info) { return std::string(info.param.name); });

// The factory setup as the block builder takes it, written out value by value.
TSetupBlockInput FactoryInput(bool brush)
{
    // Brushless-only values are set only for a brushless setup, so a brush input leaves them at
    // the input's own defaults.
    TSetupBlockInput in;
    in.Configuration = brush ? TSetupConfiguration::Brush : TSetupConfiguration::Brushless;
    in.MotorVoltage = 200;
    in.MotorCurrent = 5;
    in.MotorSpeed = 1500;
    in.EncoderPPR = 1024;
    in.VelocityModeX4 = true; // "Velocity Mode X4" 1
    in.VelocityMode = 4;
    in.HallSensor120Phase = true; // "Hall Sensor Phase Angle 120" 1
    // The factory voltage limit differs by configuration: 255 for a brush setup, 400 for
    // brushless.
    in.VoltageLimit = brush ? 255 : 400;
    in.CurrentLimit = 6.3f;
    in.SpeedLimit = 7000;
    in.SpeedLoopKp = 0.713f;
    in.SpeedLoopKi = 0.613f;
    in.SpeedLoopKd = 0.172f;
    in.MotorVoltageTypeDC = true; // the profile's voltage kinds default to DC
    in.VoltageLimitTypeDC = true;
    in.OscillatorMHz = 20;
    if (!brush) {
        in.MotorPoles = 2; // the first item
        in.CurrentLoopKp = 0.615f;
        in.CurrentLoopKi = 0.376f;
        in.CurrentLoopKd = 0.542f;
        in.AccelRate = 120;
        in.DecelRate = 40;
        in.InputVoltage = 110;
        // Index 4 of the list 4, 8, 10, 16, 20, 30 kHz gives 20.
        in.PwmFrequencyKHz = 20;    // item 4
        in.PwmCenterAligned = true; // "Center Aligned PWM" 1
        in.PwmEdgeAligned = false;
    }
    return in;
}

// What the document hands the block builder, each value stated here from the texts: a value
// read into the wrong place, or not at all, changes the block.
TEST_F(SetupDocumentTest, BlockIsBuiltFromTheValuesItsTextsName)
{
    // Each case gives a profile, a timing and a lambda that moves the factory input to what that
    // profile should yield; an empty lambda means the profile must give the factory setup.
    const struct {
        const char* name;
        bool brush;
        const char* profile;
        TBlockTiming timing;
        std::function<void(TSetupBlockInput&)> expect;
    } cases[] = {
        {"brushless factory setup", false, "", {20, 1, 1, 1}, [](TSetupBlockInput&) {}},
        {"brush factory setup", true, "", {20, 1, 1, 1}, [](TSetupBlockInput&) {}},
        {"every choice the other way",
         false,
         "[Restore]\nFeedback Type None=0\nFeedback Type Hall Sensor=1\nVelocity Mode X2=1\nVelocity Mode X4=0\n"
         "Hall Sensor Phase Angle 60=1\nHall Sensor Phase Angle 120=0\nMotor Frequency 50Hz Selected=1\n"
         "Motor Frequency 60Hz Selected=0\nMFM Filter Selection Index=3\nMotor Poles Selection Index=3\n"
         "PWM Frequency=2\nEdge Algined PWM=1\nCenter Aligned PWM=0\nInput Voltage Type Index=1\nInput Voltage=300\n"
         "Current Loop Kd=0.9\n"
         "[Data Ranges]\nCurrent Loop KD Max_F=2\n[Data Labels]\nMotor Voltage Type=0\nSystem Voltage Limt Type=0\n",
         {8, 2, 3, 5},
         [](TSetupBlockInput& in) {
             in.HallSensor = true;
             in.VelocityModeX4 = false;
             in.VelocityMode = 2;
             in.HallSensor120Phase = false;
             in.MotorFreq50 = true;
             in.MfmFilterIndex = 3;
             // Poles index 3 gives (3 + 1) * 2 = 8, as the list holds 2, 4, 6 and so on.
             in.MotorPoles = 8;
             // PWM Frequency index 2 picks 10 kHz from the list 4, 8, 10, 16, 20, 30.
             in.PwmFrequencyKHz = 10;
             in.PwmEdgeAligned = true;
             in.PwmCenterAligned = false;
             in.InputVoltageTypeIndex = 1;
             in.InputVoltage = 300;
             in.CurrentLoopKd = 0.9f;
             // The maximum comes from the profile's Data Ranges section and scales the gain's
             // byte, so it goes into the input beside the gain.
             in.CurrentLoopKdMax = 2;
             // The Data Labels kinds of 0 turn off both DC flags that the factory input sets.
             in.MotorVoltageTypeDC = false;
             in.VoltageLimitTypeDC = false;
             // The case's timing {8, 2, 3, 5} reaches the block only through these four input
             // fields, in the timing's own order.
             in.OscillatorMHz = 8;
             in.PwmTimerPreScaler = 2;
             in.VelocityPulseDecimation = 3;
             in.Timer5PreScaler = 5;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TSetupDocument document = Load(c.profile, c.brush);
        // The factory input plus the case's changes is the reference; building it directly with
        // BuildSetupBlock gives the bytes and checksum the document must match.
        TSetupBlockInput input = FactoryInput(c.brush);
        c.expect(input);
        std::array<uint8_t, SetupBlockLength> expected{}, block{};
        const uint16_t expectedChecksum = BuildSetupBlock(input, expected.data());
        uint16_t checksum = 0;
        const std::optional<std::string> refusal = document.BuildBlock(c.timing, block.data(), checksum);
        // A refusal here means the document rejected a profile the reference builds without
        // complaint; its text is printed.
        ASSERT_FALSE(refusal) << *refusal;
        EXPECT_EQ(checksum, expectedChecksum);
        for (int i = 0; i < SetupBlockLength; ++i)
            EXPECT_EQ(block[static_cast<size_t>(i)], expected[static_cast<size_t>(i)]) << "byte " << i;
    }
}

// The remembered setup and its ranges are the window's: a refresh from an empty profile writes
// back the same keys, in the same order, with the same defaults, and the document reads them as
// they stand.
TEST_F(SetupDocumentTest, ReadsTheKeysItsWindowReads)
{
    for (const bool brush : {false, true}) {
        SCOPED_TRACE(brush ? "brush" : "brushless");
        std::unique_ptr<TSetupWindowBase> window;
        // An empty profile makes the window write every key with its default, which is what the
        // checks below compare.
        WriteFile(Host.ProfilePath, "");
        Host.Brush = brush;
        // Without this the fake host would keep the setup it read in the previous round, in the
        // other configuration.
        Host.ReadSetupAgain();
        if (brush)
            window = std::make_unique<TfrmSetup1>(Host, Host);
        else
            window = std::make_unique<TfrmSetup>(Host, Host);
        window->RefreshFromProfile();
        // What the window wrote, in its order, is kept before Load below empties the file again.
        const auto windowKeys = Entries(Host.ProfilePath, "Restore");
        const auto windowRanges = Entries(Host.ProfilePath, "Data Ranges");

        // Load rewrites the file empty, so the two checks after it show that loading an empty
        // profile writes back the window's keys, order and ranges.
        TSetupDocument document = Load("", brush);
        EXPECT_EQ(Entries(Host.ProfilePath, "Restore"), windowKeys);
        EXPECT_EQ(Entries(Host.ProfilePath, "Data Ranges"), windowRanges);
        EXPECT_EQ(document.Entries(), windowKeys);
    }
}

TEST_F(SetupDocumentTest, BrushEntriesOfItsOwnAreHeldToTheirBounds)
{
    TSetupDocument document = Load("", true);
    // The brush default for this key is 64; the refusals below name its bounds, 0 to 350, and the
    // oscillator index's, 0 to 1.
    EXPECT_EQ(document.Text("Steps Per Revolution"), "64");
    EXPECT_EQ(document.Change({{"Steps Per Revolution", "351"}}),
              "\"Steps Per Revolution\": Please Enter Data between 0 and 350");
    EXPECT_EQ(document.Change({{"Oscillator Frequency Selection Index", "2"}}),
              "\"Oscillator Frequency Selection Index\": Please Enter Data between 0 and 1");
    // An empty optional means the change was taken; the text then reads back as given.
    ASSERT_FALSE(document.Change({{"Steps Per Revolution", "200"}}));
    EXPECT_EQ(document.Text("Steps Per Revolution"), "200");
    // The brushless window's own keys are not this setup's.
    EXPECT_EQ(document.Change({{"PWM Frequency", "1"}}), "\"PWM Frequency\" is not a key of this setup");
}

struct ChangeCase {
    const char* name;
    TSetupEntries changes;
    const char* refusal; // nullptr: taken
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

class SetupChange : public SetupDocumentTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(SetupChange, IsTakenWholeOrNotAtAll)
{
    const ChangeCase& c = GetParam();
    // The Motor Current entry is disabled in every case's profile, which the DisabledEntry case
    // relies on; the other cases leave that key alone.
    TSetupDocument document = Load("[Restore]\nMotor Current Entry Enabled=0\n");
    // The file and the entries are kept from before the change, so a refusal can be checked to
    // leave both as they were.
    const std::string before = ReadFile(Host.ProfilePath);
    const TSetupEntries entriesBefore = document.Entries();
    const std::optional<std::string> refusal = document.Change(c.changes);
    if (c.refusal) {
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(*refusal, c.refusal);
        EXPECT_EQ(ReadFile(Host.ProfilePath), before);
        EXPECT_EQ(document.Entries(), entriesBefore);
        return;
    }
    ASSERT_FALSE(refusal.has_value()) << *refusal;
    // Every changed key must read back as the exact text it was given.
    for (const auto& [key, text] : c.changes)
        EXPECT_EQ(document.Text(key), text) << key;
    // A change stays in memory: the profile keeps the setup the board holds.
    EXPECT_EQ(ReadFile(Host.ProfilePath), before);
}

// One refused key refuses the whole change; Motor Voltage's upper bound follows the voltage limit,
// so against the factory limit of 400 the value 401 is refused with the range 100 to 400, and a
// choice key is taken when given its present text.
INSTANTIATE_TEST_SUITE_P(
    Values, SetupChange,
    ::testing::Values(
        ChangeCase{"SeveralWithinTheirRanges", {{"Speed Loop Kp", "0.5"}, {"Accelaration Rate", "90"}}, nullptr},
        ChangeCase{
            "BoundThatFollowsAnotherChange", {{"System Voltage Limit", "150"}, {"Motor Voltage", "150"}}, nullptr},
        ChangeCase{"OneOutOfRangeRefusesAll",
                   {{"Speed Loop Kp", "0.5"}, {"Speed Loop Ki", "1.5"}},
                   "\"Speed Loop Ki\": Please Enter Data between 0.000 and 1.000"},
        ChangeCase{"BoundFollowingAnotherEntry",
                   {{"Motor Voltage", "401"}},
                   "\"Motor Voltage\": Please Enter Data between 100 and 400"},
        ChangeCase{"NotANumber", {{"Motor Speed", "fast"}}, "\"Motor Speed\": 'fast' is not a valid integer value"},
        ChangeCase{"UnknownKey", {{"Warp Factor", "9"}}, "\"Warp Factor\" is not a key of this setup"},
        ChangeCase{"ChoiceWithoutEntry",
                   {{"Velocity Mode X2", "1"}},
                   "\"Velocity Mode X2\" is not a value that can be entered; the values are the numeric entries, "
                   "the selection indices and the feedback type"},
        ChangeCase{"AnyKeyAtItsPresentText", {{"Velocity Mode X2", "0"}, {"Speed Loop Kp", "0.5"}}, nullptr},
        ChangeCase{
            "FeedbackTypeAsAFlag", {{"Feedback Type None", "0"}, {"Feedback Type Optical Encoder", "-1"}}, nullptr},
        ChangeCase{"FeedbackTypeNotAFlag",
                   {{"Feedback Type Hall Sensor", "on"}},
                   "\"Feedback Type Hall Sensor\" must be 0 (off) or -1 (on)"},
        ChangeCase{"DisabledEntry",
                   {{"Motor Current", "2"}},
                   "\"Motor Current\" cannot be changed: \"Motor Current Entry Enabled\" is off in this setup"},
        ChangeCase{
            "IndexOutsideItsList", {{"PWM Frequency", "6"}}, "\"PWM Frequency\": Please Enter Data between 0 and 5"}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// A rated speed of 2000 brings a limit of 3000, and with 1000 the refusal names 1500 as the top:
// both are one and a half times the rated speed.
TEST_F(SetupDocumentTest, NewRatedSpeedBringsItsSpeedLimitUnlessOneIsGiven)
{
    TSetupDocument document = Load("");
    ASSERT_FALSE(document.Change({{"Motor Speed", "2000"}}));
    EXPECT_EQ(document.Text("System Speed Limit"), "3000");
    EXPECT_EQ(document.SpeedLimit(), 3000);
    // A limit given in the same change wins over the one the rated speed would bring.
    ASSERT_FALSE(document.Change({{"Motor Speed", "1000"}, {"System Speed Limit", "1200"}}));
    EXPECT_EQ(document.SpeedLimit(), 1200);
    // A limit above what the new rated speed allows is refused with it.
    EXPECT_EQ(document.Change({{"Motor Speed", "1000"}, {"System Speed Limit", "1600"}}),
              "\"System Speed Limit\": Please Enter Data between 100 and 1500");
}

// The store after a download replaces the whole section at once: every key the setup holds, as
// it was sent (flags as "-1" or "0"), headed by the board's control type, with the checksum;
// keys of other sections and keys the program does not know stay.
TEST_F(SetupDocumentTest, DownloadIsStoredWholeWithItsChecksum)
{
    for (const bool brush : {false, true}) {
        SCOPED_TRACE(brush ? "brush" : "brushless");
        // My Note is a key the program does not know, and Data Ranges is another section; both
        // must outlast the store.
        TSetupDocument document = Load("[Restore]\nMy Note=kept\n[Data Ranges]\nMotor Rated Speed Max=9000\n", brush);
        ASSERT_FALSE(document.Change({{"Motor Speed", "2000"}}));
        // The file is rewritten behind the document, so the stored values can only come from
        // memory: Motor Speed 1000 and Feedback Type None 5 in the file become 2000 and -1.
        WriteFile(Host.ProfilePath, "[Restore]\nMy Note=kept\nMotor Speed=1000\nFeedback Type None=5\n");
        // 0xFFFE is stored as a signed 16-bit value, which reads -2.
        document.Store(Host.ProfilePath, "Brushless Servo", 0xFFFE);
        const auto restore = Entries(Host.ProfilePath, "Restore");
        ASSERT_GE(restore.size(), 3u);
        // The unknown key keeps its place at the head of the section.
        EXPECT_EQ(restore[0], (std::pair<std::string, std::string>("My Note", "kept")));
        EXPECT_EQ(Value(Host.ProfilePath, "Restore", "Control Type"), "Brushless Servo");
        EXPECT_EQ(Value(Host.ProfilePath, "Restore", "Downloaded Value CheckSum"), "-2");
        EXPECT_EQ(Value(Host.ProfilePath, "Restore", "Motor Speed"), "2000");
        // The limit that the rated speed change brought is stored with it.
        EXPECT_EQ(Value(Host.ProfilePath, "Restore", "System Speed Limit"), "3000");
        EXPECT_EQ(Value(Host.ProfilePath, "Restore", "Feedback Type None"), "-1");
        // Read back, it is the setup that was stored: every key, with no default added.
        TSetupDocument reread;
        // Reloading must add no defaults to the file, so the section read back equals the one
        // stored, entry for entry.
        reread.Load(Host.ProfilePath, brush);
        EXPECT_EQ(Entries(Host.ProfilePath, "Restore"), restore);
        EXPECT_EQ(reread.Entries().size(), document.Entries().size());
        EXPECT_EQ(reread.SpeedLimit(), 3000);
    }
}

} // namespace
