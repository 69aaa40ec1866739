// TSimulatedBoard: the board's side of the link, without any I/O.
//
// Bytes from the program go in through Receive; the board decodes request frames and
// queues its answers, which the caller takes with TakeOutput once they are due. Advance
// runs the motor model in 10 ms steps. Every request is answered by an acknowledge
// (code 6 echoing the request); identify (only with the identification text) and status
// then get a data reply. Garbage, frames of other codes and requests whose data has not
// the command's length get no answer. The board computes the checksum of a downloaded
// block itself and reports speed in the unit of the downloaded feedback device. Line
// faults (dropped acknowledges, corrupted bytes, delays, silence, unasked status frames)
// and board faults (timed fault bits, over-temperature trip) can be injected.
#pragma once

#include "board/BoardSetup.h"
#include "board/MotorModel.h"
#include "link/Frame.h"
#include "link/FrameReceiver.h"
#include "link/Protocol.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <vector>

struct TBoardIdentity {
    uint8_t ControlType = 19;
    uint8_t DeviceType = 1;
    uint8_t Firmware = 0x10;
    uint8_t OscillatorMHz = 20;
};

// The parameter block of the last download and the checksum the board computed for it.
struct TStoredSetup {
    // A board fresh from the factory holds a setup of its own that no program downloaded,
    // so its first connection asks the operator for a download before the motor may run.
    static constexpr uint16_t FactoryChecksum = 0xFAC7;

    TSetupBlock Block{};
    uint16_t Checksum = FactoryChecksum;
    bool Present = false;
};

// Fault bits that become set at a point of the board's time.
struct TTimedFault {
    int32_t AtMs = 0;
    uint8_t Bits = 0;
};

struct TBoardBehaviour {
    TBoardIdentity Identity;
    std::vector<TTimedFault> TimedFaults;
    // Over-temperature trip point in °C; sets OverTemperatureFault.
    std::optional<double> TripCelsius;
    double DropAcknowledgePercent = 0;
    double CorruptBytePercent = 0;
    int32_t ReplyDelayMs = 0;
    bool Silent = false;
    // Unasked status frames sent at about this many bytes a second, as a device that
    // talks on its own or a board stuck sending would.
    double ChattyBytesPerSecond = 0;
    uint32_t Seed = 1;
};

class TSimulatedBoard {
public:
    static constexpr uint8_t OverTemperatureFault = 0x04;
    // The trip clears on Stop only once the motor has cooled this far below the trip point.
    static constexpr double TripHysteresisCelsius = 5.0;
    static constexpr int32_t StepMs = 10;

    TSimulatedBoard(TBoardBehaviour behaviour, TStoredSetup setup);

    // Bytes from the program, arrived at nowMs (the board's monotonic clock, from 0).
    void Receive(const uint8_t* bytes, int count, int64_t nowMs);
    // Runs the model up to nowMs.
    void Advance(int64_t nowMs);
    // Answers that are due at nowMs, in order.
    std::vector<uint8_t> TakeOutput(int64_t nowMs);
    // When the next queued answer falls due, if any is queued.
    std::optional<int64_t> NextOutputDueMs() const;

    uint8_t FaultBits() const;
    const TStoredSetup& Setup() const { return m_setup; }
    const TBoardIdentity& Identity() const { return m_behaviour.Identity; }
    TMotorModel& Motor() { return m_motor; }
    const TMotorModel& Motor() const { return m_motor; }

    // Called after a download was stored, to keep it beyond this run.
    std::function<void(const TStoredSetup&)> OnSetupDownloaded;
    // Called with every whole request frame received, before it is handled (also one the
    // board does not answer), so a test can see what reached the board.
    std::function<void(const TReply&)> OnRequest;

private:
    void HandleRequest(const TReply& request);
    std::vector<uint8_t> StatusData() const;
    void SendChatter();
    void StoreSetup(const uint8_t* block);
    void Answer(uint8_t code, const uint8_t* data, int count);
    void Acknowledge(uint8_t command);
    bool Chance(double percent);
    bool OverTemperature(double marginCelsius) const;

    struct TPendingOutput {
        int64_t DueMs;
        std::vector<uint8_t> Bytes;
    };

    TBoardBehaviour m_behaviour;
    TStoredSetup m_setup;
    TMotorModel m_motor;
    TFrameReceiver m_receiver;
    TReply m_request{};
    int64_t m_nowMs = 0;
    int64_t m_modelMs = 0;
    size_t m_nextTimedFault = 0;
    uint8_t m_latchedFaults = 0;
    // Thousandths of a byte of unasked status frames earned by the time passed, not sent yet.
    double m_chattyBudget = 0;
    std::deque<TPendingOutput> m_output;
    std::mt19937 m_random;
};
