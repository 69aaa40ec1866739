// The sequencer's test bench: the board session with a scripted link and a recording view,
// driven tick by tick.
#pragma once

#include "link/SerialPort.h"
#include "session/BoardSession.h"
#include "session/Sequencer.h"
#include "support/SessionInside.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sequencer_test {

using enum Action;

// A line that takes every byte and never answers; the scripted operations below stand in
// for every exchange. A test may let the port go away.
class SilentPort : public ISerialPort {
public:
    bool Write(const uint8_t* data, int count) override
    {
        written.insert(written.end(), data, data + count);
        return true;
    }
    int BytesWaiting() override { return 0; }
    int Read(uint8_t*, int) override { return 0; }
    bool PortLost() const override { return lost; }
    bool lost = false;
    std::vector<uint8_t> written; // only the session's own bytes: the scripted operations write none
};

// The view: records its calls and holds the speed boxes' texts.
class FakeView : public TSessionView {
public:
    std::vector<std::string> calls;
    std::string speedEdit = "0";
    std::string setupMotorSpeed = "1500";
    std::function<void()> onStore; // what storing the downloaded setup does besides being called

    void SetRunModeCtrls() override { calls.push_back("SetRunModeCtrls"); }
    void SetStopModeCtrls() override { calls.push_back("SetStopModeCtrls"); }
    void ShowStatusDisplay() override { calls.push_back("ShowStatusDisplay"); }
    void UpdateStatusBarText() override { calls.push_back("UpdateStatusBarText"); }
    void ShowSetupForm(bool show) override { calls.push_back(show ? "ShowSetupForm(true)" : "ShowSetupForm(false)"); }
    void ShowConnectedControls() override { calls.push_back("ShowConnectedControls"); }
    void SetupStored(const std::string&) override
    {
        calls.push_back("SetupStored");
        if (onStore)
            onStore();
    }
    std::string SpeedEditText() const override { return speedEdit; }
    void SetSpeedEditText(const std::string& text) override { speedEdit = text; }
    std::string SetupMotorSpeedText() const override { return setupMotorSpeed; }
    // The abort's and the profile's look is the window's business; the table follows the calls above.
    void ShowDisconnected() override {}
    void ReopenSetupForm() override {}
    void ConnectionEnded() override {}
    void ShowBoardDescription() override {}
    void ShowPortLost() override { calls.push_back("ShowPortLost"); }
    void ShowDownloadCheck(bool matched) override
    {
        calls.push_back(matched ? "ShowDownloadCheck(true)" : "ShowDownloadCheck(false)");
    }
    void ShowConnectRefused(const std::string& text) override
    {
        calls.push_back("ShowConnectRefused");
        refusal = text;
    }
    std::string refusal; // the text of the last refused connect

    int Count(const std::string& call) const
    {
        int n = 0;
        for (const auto& c : calls)
            n += c == call;
        return n;
    }

protected:
    SilentPort m_port;
};

// The program's board session with its link scripted: each of the six operations answers
// from its queue. The abort, the profile and the demo identity are the session's own.
class FakeHost : public FakeView, public TBoardSession {
public:
    FakeHost()
        : TBoardSession(
              m_port, [this] { return nowMs; }, [this] { ++portCloses; }, static_cast<FakeView&>(*this))
    {
        // The profile holds what the test set.
        DescribeBoard = [this](uint8_t, uint8_t, const TBoardDescription& previous) {
            TBoardDescription board = previous;
            board.StatusRefreshRate = Inside(*this).Data.StatusRefreshRate;
            board.DownloadedChecksum = Inside(*this).Data.DownloadedChecksum;
            board.DeviceName = Inside(*this).Data.DeviceName;
            board.HistoryLength = Inside(*this).Telemetry.HistoryLength;
            return board;
        };
    }

    std::map<std::string, std::deque<uint8_t>> results; // per operation; an empty queue answers 0
    std::string failureText = "No Response";
    bool frameReceived = false;
    int framesArriving = 0;
    uint16_t boardChecksum = 0;
    uint8_t firmware = 0x10;
    int64_t nowMs = 0;  // the session's clock
    int portCloses = 0; // the session closed its port (before each open, and as a connection ends)
    SilentPort& port = m_port;
    TTelemetryValues& shown = Inside(*this).Shown;

    bool FrameReceived() const override { return frameReceived; }
    void MarkFrameReceived() override { frameReceived = true; }
    bool ReceiveFrame() override
    {
        if (framesArriving == 0)
            return false;
        --framesArriving;
        return true;
    }
    LinkResult IdentifyBoard(std::string& m) override { return Run("IdentifyBoard", m); }
    LinkResult SendSpeedCommand(std::string& m) override { return Run("SendSpeedCommand", m); }
    LinkResult SendStopCommand(std::string& m) override { return Run("SendStopCommand", m); }
    LinkResult SendDirectionCommand(std::string& m) override { return Run("SendDirectionCommand", m); }
    LinkResult PollStatus(std::string& m) override { return Run("PollStatus", m); }
    LinkResult SendSetupBlock(std::string& m) override { return Run("SendSetupBlock", m); }
    void CloseSerialPort() override { calls.push_back("CloseSerialPort"); }
    uint8_t FirmwareVersion() const override { return firmware; }
    uint16_t BoardChecksum() const override { return boardChecksum; }

    void SetDemoIdentity() override
    {
        calls.push_back("SetDemoIdentity");
        TBoardSession::SetDemoIdentity();
    }
    void AbortSequence() override
    {
        calls.push_back("AbortSequence");
        TBoardSession::AbortSequence();
    }
    void LoadBoardProfile() override
    {
        calls.push_back("LoadBoardProfile");
        TBoardSession::LoadBoardProfile();
    }
    void ClearStatusHistory() override
    {
        calls.push_back("ClearStatusHistory");
        TBoardSession::ClearStatusHistory();
    }

private:
    // The queues hold the results' protocol values, so that the table rows stay short.
    LinkResult Run(const std::string& op, std::string& message)
    {
        calls.push_back(op);
        auto& queue = results[op];
        auto result = LinkResult::Done;
        if (!queue.empty()) {
            result = static_cast<LinkResult>(queue.front());
            queue.pop_front();
        }
        const bool failed = result != LinkResult::Done && result != LinkResult::Pending;
        message = failed ? failureText : "";
        return result;
    }
};

struct SequencerFixture : ::testing::Test {
    FakeHost host;
    TSequencerData& data = Inside(host).Data;
    TSequencer& sequencer = Inside(host).Sequencer;

    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            sequencer.Timer1Timer();
    }
};

// The operation each command state carries out on the link.
inline const char* OperationOf(Action state)
{
    switch (state) {
    case SetSpeed: return "SendSpeedCommand";
    case Stop: return "SendStopCommand";
    case Direction: return "SendDirectionCommand";
    case Identify: return "IdentifyBoard";
    case Download: return "SendSetupBlock";
    case PollStatus: return "PollStatus";
    default: return "";
    }
}

inline void Connected(TSequencerData& d, FakeHost&)
{
    d.Connected = true;
    d.SetupValid = true;
}

} // namespace sequencer_test
