// TBoardLink: the program's side of the board link, one request at a time.
//
// It owns the frame receiver, the one transaction record and a step record per command
// operation; callers read them and change them only through the operations below. The
// command sequencer calls ReceiveFrame at the start of every 10 ms tick while FrameReceived()
// is false (and calls MarkFrameReceived when a frame came), then calls the operation of its
// current state once. No call waits: every operation moves its transaction at most one step
// and returns a result code (LinkResult), with a failure text in the caller's message.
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
    uint32_t RequestsSent = 0;   // first sends of a request
    uint32_t Resends = 0;        // sends after a wrong answer
    uint32_t TimeOuts = 0;       // waits for an acknowledge or a data reply that ran out
    uint32_t WrongAnswers = 0;   // frames in place of an acknowledge, data replies with another code
    uint32_t TransmitErrors = 0; // request frames that could not be written
    uint64_t InputOverflow = 0;  // received bytes the full input queue threw away

    void Reset() { *this = TLinkHealth{}; }
};

class TBoardLink {
public:
    // "Maximum Command Retries" counts the sends of one request in all and is held to 1 ..
    // MaxSendsPerRequest: a wrong answer leads to a resend, and a huge limit would let a device
    // that always answers wrongly keep the identify resending for good.
    static constexpr int MaxSendsPerRequest = 255;

    // clockMs: the monotonic millisecond clock that times partial frames in the receiver.
    // onStatusReply is given the data of every accepted status reply; it may be empty.
    TBoardLink(ISerialPort& port, std::function<int64_t()> clockMs,
               std::function<void(const uint8_t* data)> onStatusReply = {});

    // Receives into Reply(); true when a complete frame came in this call. Call this only
    // while FrameReceived() is false, and MarkFrameReceived when it returns true. Brings the
    // input overflow count of the health figures up to date.
    bool ReceiveFrame();
    // The frame slot: the frame ReceiveFrame announced waits in Reply() until the transaction
    // takes it up (as its answer, or thrown away when a request starts).
    bool FrameReceived() const { return m_frameReceived; }
    void MarkFrameReceived() { m_frameReceived = true; }
    // Received bytes wait on the port for the next ReceiveFrame (ISerialPort::InputWaiting).
    bool InputWaiting() const { return m_port.InputWaiting(); }
    // The last frame received.
    const TReply& Reply() const { return m_reply; }

    // One step of a request/response exchange (see TTransaction) whose record is the
    // caller's. Call again with the same arguments while the result is Pending.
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
    // On an accepted status data reply, hands Reply().Data to the status reply handler.
    LinkResult PollStatus(std::string& message);
    // Sends the setup block last handed over, copied when the download starts.
    LinkResult SendSetupBlock(std::string& message);

    // The parameter block for the next download: block[0 .. length - 1], which must fit the
    // request data (1 to 64 bytes). A download under way keeps the block it started with.
    void HandOverSetupBlock(const uint8_t* block, int length);
    // Sends of one request in all, from "Maximum Command Retries", held to 1 ..
    // MaxSendsPerRequest: 1 or less allows one send only.
    void SetMaxCommandRetries(int retries);

    // The board's identity, from the last identify data reply.
    uint8_t ControlTypeCode() const { return m_controlTypeCode; }
    uint8_t DeviceTypeCode() const { return m_deviceTypeCode; }
    uint8_t FirmwareVersion() const { return m_firmwareVersion; }
    uint8_t OscillatorMHz() const { return m_oscillatorMHz; }
    uint16_t BoardChecksum() const { return m_boardChecksum; }
    // In place of an identify where no board answers (demo mode): these codes, while the
    // oscillator and checksum keep what a board reported last.
    void AssumeIdentity(uint8_t controlTypeCode, uint8_t deviceTypeCode, uint8_t firmwareVersion);
    // The connection has ended: no control type, device type or firmware. The checksum and
    // oscillator a board reported last stay.
    void ForgetIdentity() { AssumeIdentity(0, 0, 0); }

    const TFrameReceiver& Receiver() const { return m_receiver; }
    // The exchange of the command under way, or of the last one.
    const TTransaction& Transaction() const { return m_transaction; }
    const TCommandStep& IdentifyStep() const { return m_identifyStep; }
    const TCommandStep& SpeedStep() const { return m_speedStep; }
    const TCommandStep& StopStep() const { return m_stopStep; }
    const TCommandStep& DirectionStep() const { return m_directionStep; }
    const TCommandStep& StatusStep() const { return m_statusStep; }
    const TCommandStep& DownloadStep() const { return m_downloadStep; }

    // Counters of this link; the receiver's drops are in Receiver().Drops().
    const TLinkHealth& Health() const { return m_health; }
    void ResetHealth();

private:
    // The common form of every command operation.
    LinkResult RunCommand(TCommandStep& step, std::string& message, uint8_t command, const uint8_t* data, int count,
                          bool expectData);

    ISerialPort& m_port;
    std::function<void(const uint8_t* data)> m_onStatusReply;
    TFrameReceiver m_receiver;
    bool m_frameReceived = false;
    TReply m_reply{};
    // The parameter block handed over for the next download.
    uint8_t m_txPayload[Protocol::MaxReplyData] = {};
    int m_setupBlockLength = Protocol::SetupBlockLength;
    int m_maxCommandRetries = 3;

    uint8_t m_controlTypeCode = 0;
    uint8_t m_deviceTypeCode = 0;
    uint8_t m_firmwareVersion = 0;
    uint8_t m_oscillatorMHz = 0;
    uint16_t m_boardChecksum = 0;

    TTransaction m_transaction;
    TCommandStep m_identifyStep;
    TCommandStep m_speedStep;
    TCommandStep m_stopStep;
    TCommandStep m_directionStep;
    TCommandStep m_statusStep;
    TCommandStep m_downloadStep;

    TLinkHealth m_health;
    // The port's overflow count when the health figures last took it in.
    uint64_t m_overflowCounted = 0;
};
