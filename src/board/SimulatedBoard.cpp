/*
 * Runs the board's protocol side. Receive feeds bytes to the frame receiver and handles each whole
 * request, Advance steps the motor and the timed faults, and every answer goes through Answer into
 * a queue of timed frames that TakeOutput drains. Latched fault bits inhibit the motor until a
 * Stop; the stored setup sets the motor's rates and the unit of the status speed.
 */
#include "board/SimulatedBoard.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The data length each request must have; any other is not answered.
int RequestDataLength(uint8_t command)
{
    switch (command) {
    case Protocol::Identify: return Protocol::IdentificationTextLength;
    case Protocol::SetSpeed: return Protocol::SetSpeedDataLength;
    case Protocol::Direction: return Protocol::DirectionDataLength;
    case Protocol::Download: return Protocol::SetupBlockLength;
    default: return 0;
    }
}

}

// m_behaviour is declared before m_random, so the seed is read after the behaviour has been moved
// in.
TSimulatedBoard::TSimulatedBoard(TBoardBehaviour behaviour, TStoredSetup setup)
    : m_behaviour(std::move(behaviour)), m_setup(setup), m_receiver([this] { return m_nowMs; }),
      m_random(m_behaviour.Seed)
{
    // Sorted by time so that Advance can walk them with one index; equal times need no order,
    // because their bits are ORed.
    std::sort(m_behaviour.TimedFaults.begin(), m_behaviour.TimedFaults.end(),
              [](const TTimedFault& a, const TTimedFault& b) { return a.AtMs < b.AtMs; });
    // Bytes 21 and 22 carry the rates in revolutions per second per second: 120 gives 7200 RPM/s,
    // and 0 gives the default.
    if (m_setup.Present)
        m_motor.SetRates(m_setup.Block[21], m_setup.Block[22]);
}

void TSimulatedBoard::Receive(const uint8_t* bytes, int count, int64_t nowMs)
{
    m_nowMs = nowMs;
    m_receiver.DropStaleFrame();
    for (int i = 0; i < count; ++i) {
        if (!m_receiver.AcceptByte(bytes[i], m_request))
            continue;
        if (OnRequest)
            OnRequest(m_nowMs, m_request);
        HandleRequest(m_request);
    }
}

void TSimulatedBoard::Advance(int64_t nowMs)
{
    m_nowMs = nowMs;
    // Whole steps only: going from 0 to nowMs 25, the model steps to 10 and 20, and the last 5 ms
    // wait for the next call.
    while (m_modelMs + StepMs <= nowMs) {
        m_modelMs += StepMs;
        while (m_nextTimedFault < m_behaviour.TimedFaults.size() &&
               m_behaviour.TimedFaults[m_nextTimedFault].AtMs <= m_modelMs)
            m_latchedFaults |= m_behaviour.TimedFaults[m_nextTimedFault++].Bits;
        if (OverTemperature(0))
            m_latchedFaults |= OverTemperatureFault;
        m_motor.SetInhibit(FaultBits() != 0);
        m_motor.Step(StepMs / 1000.0);
        SendChatter();
    }
}

std::vector<uint8_t> TSimulatedBoard::TakeOutput(int64_t nowMs)
{
    std::vector<uint8_t> bytes;
    // Stops at the first entry not yet due, so frames leave in the order they were queued.
    while (!m_output.empty() && m_output.front().DueMs <= nowMs) {
        bytes.insert(bytes.end(), m_output.front().Bytes.begin(), m_output.front().Bytes.end());
        m_output.pop_front();
    }
    return bytes;
}

std::optional<int64_t> TSimulatedBoard::NextOutputDueMs() const
{
    if (m_output.empty())
        return std::nullopt;
    return m_output.front().DueMs;
}

uint8_t TSimulatedBoard::FaultBits() const { return m_latchedFaults; }

bool TSimulatedBoard::OverTemperature(double marginCelsius) const
{
    // Without a trip point nothing trips; with a trip at 80 °C and a margin of 5, this holds from
    // 75 °C.
    return m_behaviour.TripCelsius && m_motor.TemperatureCelsius() >= *m_behaviour.TripCelsius - marginCelsius;
}

void TSimulatedBoard::NoteMotorCommand(uint8_t command, int value) const
{
    if (OnMotorCommand)
        OnMotorCommand(m_nowMs, command, value);
}

void TSimulatedBoard::HandleRequest(const TReply& request)
{
    // Silent boards and requests of the wrong length get no acknowledge either: a Stop carrying
    // one data byte is ignored.
    if (m_behaviour.Silent || request.Length != RequestDataLength(request.Command))
        return;
    switch (request.Command) {
    case Protocol::Identify: {
        if (std::memcmp(request.Data, Protocol::IdentificationText, Protocol::IdentificationTextLength) != 0)
            return;
        Acknowledge(request.Command);
        const TBoardIdentity& id = m_behaviour.Identity;
        // The checksum goes low byte first: the factory checksum 0xFAC7 is sent as C7 FA.
        const uint8_t data[Protocol::IdentifyReplyLength] = {id.ControlType,
                                                             id.DeviceType,
                                                             id.Firmware,
                                                             id.OscillatorMHz,
                                                             static_cast<uint8_t>(m_setup.Checksum),
                                                             static_cast<uint8_t>(m_setup.Checksum >> 8)};
        Answer(Protocol::Identify, data, sizeof data);
        return;
    }
    case Protocol::Status: {
        Acknowledge(request.Command);
        const std::vector<uint8_t> data = StatusData();
        Answer(Protocol::Status, data.data(), static_cast<int>(data.size()));
        return;
    }
    case Protocol::Stop:
        Acknowledge(request.Command);
        NoteMotorCommand(request.Command, 0);
        m_motor.SetSetpoint(0);
        // Stop acknowledges the faults; an over-temperature stays until the motor has cooled.
        m_latchedFaults = OverTemperature(TripHysteresisCelsius) ? OverTemperatureFault : 0;
        return;
    case Protocol::SetSpeed:
        Acknowledge(request.Command);
        // Little-endian: bytes DC 05 give 0x05DC, which is 1500 RPM.
        NoteMotorCommand(request.Command, request.Data[0] | (request.Data[1] << 8));
        m_motor.SetSetpoint(request.Data[0] | (request.Data[1] << 8));
        return;
    case Protocol::Direction:
        Acknowledge(request.Command);
        // Observers see the byte as sent; the board itself takes any non-zero byte as forward.
        NoteMotorCommand(request.Command, request.Data[0]);
        m_motor.SetForward(request.Data[0] != 0);
        return;
    case Protocol::Download:
        // Stored before the acknowledge is queued; even when ForgetDownloads keeps the old block,
        // the request is acknowledged.
        StoreSetup(request.Data);
        Acknowledge(request.Command);
        return;
    default: return;
    }
}

std::vector<uint8_t> TSimulatedBoard::StatusData() const
{
    const TSpeedFeedback feedback = m_setup.Present ? SpeedFeedbackOf(m_setup.Block) : TSpeedFeedback::Rpm;
    const uint16_t speed =
        SpeedValue(m_motor.SpeedSample(), feedback, m_setup.Block, m_behaviour.Identity.OscillatorMHz);
    // Eight bytes: direction (1 is forward), the R, Y and B currents, temperature, speed low byte
    // then high byte, and the fault bits.
    return {static_cast<uint8_t>(m_motor.RotatingForward() ? 1 : 0),
            m_motor.CurrentSample(0),
            m_motor.CurrentSample(1),
            m_motor.CurrentSample(2),
            m_motor.TemperatureSample(),
            static_cast<uint8_t>(speed),
            static_cast<uint8_t>(speed >> 8),
            FaultBits()};
}

void TSimulatedBoard::SendChatter()
{
    if (m_behaviour.ChattyBytesPerSecond <= 0 || m_behaviour.Silent)
        return;
    // Counted in thousandths of a byte, so that whole rates add up without rounding.
    m_chattyBudget += m_behaviour.ChattyBytesPerSecond * StepMs;
    const std::vector<uint8_t> data = StatusData();
    const double frameCost = (Protocol::FrameOverhead + static_cast<double>(data.size())) * 1000;
    while (m_chattyBudget >= frameCost) {
        m_chattyBudget -= frameCost;
        Answer(Protocol::Status, data.data(), static_cast<int>(data.size()));
    }
}

void TSimulatedBoard::StoreSetup(const uint8_t* block)
{
    if (m_behaviour.ForgetDownloads)
        return;
    std::copy(block, block + Protocol::SetupBlockLength, m_setup.Block.begin());
    // The checksum is computed from the board's own copy and is not taken from the sender's bytes
    // 0 and 1.
    m_setup.Checksum = ComputeSetupChecksum(m_setup.Block);
    m_setup.Present = true;
    m_motor.SetRates(block[21], block[22]);
    if (OnSetupDownloaded)
        OnSetupDownloaded(m_setup);
}

void TSimulatedBoard::Acknowledge(uint8_t command)
{
    // Only the acknowledge is lost; the caller still carries out the command.
    if (Chance(m_behaviour.DropAcknowledgePercent))
        return;
    Answer(Protocol::Acknowledge, &command, 1);
}

void TSimulatedBoard::Answer(uint8_t code, const uint8_t* data, int count)
{
    const TEncodedFrame frame = EncodeFrame(code, data, count);
    TPendingOutput output{m_nowMs + m_behaviour.ReplyDelayMs,
                          std::vector<uint8_t>(frame.Bytes, frame.Bytes + frame.Size)};
    for (uint8_t& byte : output.Bytes) {
        if (Chance(m_behaviour.CorruptBytePercent))
            byte ^= static_cast<uint8_t>(std::uniform_int_distribution<int>(1, 255)(m_random));
    }
    m_output.push_back(std::move(output));
}

bool TSimulatedBoard::Chance(double percent)
{
    // No draw is made at 0 or below, so an unused fault does not shift the sequence the other
    // faults see; at 100 every draw hits.
    if (percent <= 0)
        return false;
    return std::uniform_real_distribution<double>(0.0, 100.0)(m_random) < percent;
}
