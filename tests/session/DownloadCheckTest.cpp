// A verified download: the board is identified again after the download and the setup counts
// only when it reports the checksum of the block sent.
#include "SequencerBench.h"
#include "support/SessionInside.h"

namespace {

using namespace sequencer_test;
using enum Action;

TEST_F(SequencerFixture, VerifiedDownloadCountsOnlyWhenTheBoardReportsTheChecksumSent)
{
    // Each row sets whether verification is on, the checksum and identify result the fake board
    // reports, and what must follow. The setup sent always has checksum 0x04E5.
    const struct {
        const char* name;
        bool verify;
        uint16_t boardChecksum;
        uint8_t identifyResult;
        bool valid;
        const char* check;
        const char* statusText;
    } cases[] = {
        {"verification off", false, 0x1111, 0, true, "", ""},
        {"checksum matches", true, 0x04E5, 0, true, "ShowDownloadCheck(true)", ""},
        {"checksum differs", true, 0xFAC7, 0, false, "ShowDownloadCheck(false)",
         "Download Error. The board reports setup checksum 0xFAC7, the setup sent has 0x04E5."},
        {"no answer", true, 0x04E5, static_cast<uint8_t>(LinkResult::NoAnswer), false, "ShowDownloadCheck(false)",
         "Download Error. Not verified: No Response"},
    };
    for (const auto& c : cases) {
        FakeHost fresh;
        Connected(Inside(fresh).Data, fresh);
        Inside(fresh).Data.SetupValid = false;
        Inside(fresh).Data.VerifyDownload = c.verify;
        // The checksum recorded for the block sent, which is compared with boardChecksum after the
        // identify.
        Inside(fresh).Data.DownloadedChecksum = 0x04E5;
        fresh.boardChecksum = c.boardChecksum;
        // Scripts the result of the identify that checks the download. With verification off it is
        // never used.
        fresh.results["IdentifyBoard"] = {c.identifyResult};
        Inside(fresh).Data.SequencerState = Download;
        // Four ticks carry the Download state back to Idle, as checked below.
        for (int i = 0; i < 4; ++i)
            Inside(fresh).Sequencer.Timer1Timer();
        EXPECT_EQ(fresh.Count("SetupStored"), 1) << c.name;
        EXPECT_EQ(fresh.Count("IdentifyBoard"), c.verify ? 1 : 0) << c.name;
        EXPECT_EQ(Inside(fresh).Data.SetupValid, c.valid) << c.name;
        EXPECT_TRUE(Inside(fresh).Data.Connected) << c.name << ": the connection stands";
        EXPECT_FALSE(Inside(fresh).Data.VerifyingDownload) << c.name;
        EXPECT_EQ(Inside(fresh).Data.StatusText[2], c.statusText) << c.name;
        EXPECT_EQ(fresh.Count("SetStopModeCtrls"), c.valid ? 1 : 0) << c.name << ": Run is offered only when valid";
        // An empty check text means no check is shown, as with verification off.
        if (*c.check) {
            EXPECT_EQ(fresh.Count(c.check), 1) << c.name;
        }
        EXPECT_EQ(fresh.Count("ShowSetupForm(true)"), 0) << c.name << ": no second connect";
        EXPECT_EQ(Inside(fresh).Data.SequencerState, Idle) << c.name;

        // Run stays refused while the setup is not valid.
        Inside(fresh).Data.RequestedAction = Action::Run;
        // With Run requested, three more ticks send a speed command only after a valid setup.
        for (int i = 0; i < 3; ++i)
            Inside(fresh).Sequencer.Timer1Timer();
        EXPECT_EQ(fresh.Count("SendSpeedCommand"), c.valid ? 1 : 0) << c.name;
    }
}

TEST_F(SequencerFixture, AbortDuringTheDownloadCheckLeavesNoCheckForTheNextConnect)
{
    Connected(data, host);
    data.VerifyDownload = true;
    data.SequencerState = Download;
    host.results["IdentifyBoard"] = {1};
    // After two ticks the identify that checks the download is under way, which the assertion
    // confirms before the abort.
    Tick(2);
    ASSERT_TRUE(data.VerifyingDownload);
    host.AbortSequence();
    EXPECT_FALSE(data.VerifyingDownload);
    // Identify set by hand stands for the next connect. With the verifying flag cleared, it
    // connects and shows the setup form instead of judging a download.
    data.SequencerState = Identify;
    Tick();
    EXPECT_TRUE(data.Connected) << "the next identify is a connect";
    EXPECT_EQ(host.Count("ShowSetupForm(true)"), 1);
}

} // namespace
