// TBoardLink: the program's side of the board link, one request at a time.
//
// It owns the frame receiver, the one transaction record and a step record per command
// operation. The command sequencer calls ReceiveFrame at the start of every 10 ms tick
// while FrameReceived is false (and sets FrameReceived when a frame came), then calls the
// operation of its current state once. No call waits: every operation moves its
// transaction at most one step and returns a result code (LinkResult), with a failure
// text in the caller's message.
#pragma once

#include "link/Frame.h"
#include "link/FrameReceiver.h"
#include "link/Protocol.h"
#include "link/SerialPort.h"

#include <cstdint>
#include <functional>
#include <string>

// Results of the transaction and the command operations.
enum class LinkResult : uint8_t {
    Done = 0,
    Pending = 1,
    // The transaction record held a state that no input can produce.
    InternalError = 2,
    // Acknowledged, but no data reply came in time: "No Response".
    NoDataReply = 3,
    // No answer in time ("No Response"), or wrong answers used up the retries ("Invalid Response").
    NoAnswer = 4,
    // The status data reply had another code: "Invalid response (%d) received."
    WrongStatusReply = 5,
    // The request frame could not be written: "Transmit error."
    TransmitError = 6,
    // The identify data reply had another code; the message stays empty.
    WrongIdentifyReply = 7,
};

// Progress of one request.
enum class TransactionState : uint8_t {
    New = 0,
    AwaitDataReply = 1,
    SendRequest = 2, // send again after a wrong answer
    AwaitAcknowledge = 3,
};

struct TTransaction {
    TransactionState State = TransactionState::New;
    int32_t RetriesLeft = 0;
    int32_t TicksLeft = 0;
};

// Progress of one command operation.
enum class StepState : uint8_t { Idle = 0, TransactionUnderWay = 2 };

// One command operation's progress and request. The request's
// data is copied in when the command starts, so every resend carries the command's own
// bytes whatever another command or the setup window writes meanwhile.
struct TCommandStep {
    StepState Step = StepState::Idle;
    uint8_t Command = 0;
    uint8_t Data[Protocol::MaxReplyData] = {};
    int Count = 0;
};

// Plain counters of how the link has fared since the last Reset; nothing acts on them.
struct TLinkHealth {
    uint32_t RequestsSent = 0;    // first sends of a request
    uint32_t Resends = 0;         // sends after a wrong answer
    uint32_t TimeOuts = 0;        // waits for an acknowledge or a data reply that ran out
    uint32_t WrongAnswers = 0;    // frames in place of an acknowledge, data replies with another code
    uint32_t TransmitErrors = 0;  // request frames that could not be written
    uint64_t InputOverflow = 0;   // received bytes the full input queue threw away

    void Reset() { *this = TLinkHealth{}; }
};

class TBoardLink {
public:
    // clockMs: the monotonic millisecond clock that times partial frames in the receiver.
    TBoardLink(ISerialPort& port, std::function<int64_t()> clockMs);

    // Receives into Reply; true when a complete frame came in this call. The caller sets
    // FrameReceived, and calls this only while FrameReceived is false. Brings the input
    // overflow count of the health figures up to date.
    bool ReceiveFrame();

    // One step of a request/response exchange (see TTransaction). Call again with the same
    // arguments while the result is Pending.
    LinkResult RunTransaction(TTransaction& transaction, std::string& message, int32_t replyTicks, uint8_t command,
                           const uint8_t* data, int count, bool expectData);

    // The command operations. The request data is taken on the first call only, so every
    // resend carries the same bytes.
    LinkResult IdentifyBoard(std::string& message);
    // Data: set-point bits 0..7, bits 8..15, set-point / 60 (revolutions per second).
    LinkResult SendSpeedCommand(int32_t speedSetpoint, std::string& message);
    LinkResult SendStopCommand(std::string& message);
    // requestedDirection: 1 forward, 0 reverse.
    LinkResult SendDirectionCommand(uint8_t requestedDirection, std::string& message);
    // On an accepted status data reply, hands Reply.Data to OnStatusReply.
    LinkResult PollStatus(std::string& message);
    // Sends TxPayload[0 .. SetupBlockLength - 1], filled beforehand by the setup window and
    // copied when the download starts.
    LinkResult SendSetupBlock(std::string& message);

    void ResetHealth();

    bool FrameReceived = false;
    TReply Reply{};
    // The parameter block the setup window hands over for the next download.
    uint8_t TxPayload[Protocol::MaxReplyData] = {};
    int SetupBlockLength = Protocol::SetupBlockLength;
    int MaxCommandRetries = 3;

    // The board's identity, from the last identify data reply.
    uint8_t ControlTypeCode = 0;
    uint8_t DeviceTypeCode = 0;
    uint8_t FirmwareVersion = 0;
    uint8_t OscillatorMHz = 0;
    uint16_t BoardChecksum = 0;

    std::function<void(const uint8_t* data)> OnStatusReply;

    TFrameReceiver Receiver;
    TTransaction Transaction;
    TCommandStep IdentifyStep;
    TCommandStep SpeedStep;
    TCommandStep StopStep;
    TCommandStep DirectionStep;
    TCommandStep StatusStep;
    TCommandStep DownloadStep;

    // Counters of this link; the receiver's drops are in Receiver.Drops().
    TLinkHealth Health;

private:
    // The common form of every command operation.
    LinkResult RunCommand(TCommandStep& step, std::string& message, uint8_t command, const uint8_t* data, int count,
                       bool expectData);

    ISerialPort& m_port;
    // The port's overflow count when the health figures last took it in.
    uint64_t m_overflowCounted = 0;
};
