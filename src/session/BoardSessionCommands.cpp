// The session's commands: each is taken or refused at once, and the sequencer's end of the
// command it placed is passed on, once, to whoever asked.
#include "session/BoardSession.h"

#include <algorithm>
#include <utility>

namespace {
TCommandTaken Refuse(CommandError error, std::string text) { return {error, std::move(text)}; }
} // namespace

void TBoardSession::Tell(const TCommandDone& done, const TCommandOutcome& outcome)
{
    if (done)
        done(outcome);
}

int32_t TBoardSession::HoldSpeed(int32_t rpm) { return std::max<int32_t>(0, std::min<int32_t>(rpm, SpeedLimit())); }

TCommandTaken TBoardSession::MayMoveBoard(bool fromPattern) const
{
    if (!Data.Connected)
        return Refuse(CommandError::NotConnected, "not connected");
    if (m_command)
        return Refuse(CommandError::Busy, "another command is still under way");
    // A running pattern owns the motor: only its own requests and a stop reach the board.
    if (!fromPattern && Pattern.Active())
        return Refuse(CommandError::Busy, "a pattern is running; stop it first");
    return {};
}

TCommandTaken TBoardSession::Place(Action command, TCommandDone done)
{
    m_command = TMovingCommand{command == Action::Run ? Action::SetSpeed : command, std::move(done)};
    // The command's steps write their failure here; nothing of an earlier one stays.
    Data.CommandMessage.clear();
    Data.RequestedAction = command;
    WantTick();
    return {};
}

TCommandTaken TBoardSession::Connect(TCommandDone done)
{
    if (Data.Connected)
        return Refuse(CommandError::Refused, "already connected to " + Data.ComPortName);
    if (PortReturn.Waiting())
        return Refuse(CommandError::Busy, "the lost port " + Data.ComPortName + " is awaited; disconnect first");
    if (m_command)
        return Refuse(CommandError::Busy, "another command is still under way");
    if (Data.ComPortName.size() > MaxPortNameLength) {
        AbortSequence();
        return Refuse(CommandError::OutOfRange, "the serial port name \"" + Data.ComPortName + "\" is longer than " +
                                                    std::to_string(MaxPortNameLength) +
                                                    " characters and cannot be used");
    }
    m_closePort();
    const std::optional<std::string> failure =
        OpenPort ? OpenPort(Data.ComPortName, Data.BaudRate) : std::optional<std::string>("no port to open");
    if (failure) {
        AbortSequence();
        return Refuse(CommandError::PortUnavailable, *failure);
    }
    const uint8_t sync = 0x55;
    // The sync byte's write result is not checked: a port that takes no data fails the identify.
    m_serial.Write(&sync, 1);
    return Place(Action::Identify, std::move(done));
}

TCommandTaken TBoardSession::Disconnect(TCommandDone done)
{
    if (PortReturn.Waiting()) {
        m_disconnectWaiters.push_back(std::move(done));
        AbortSequence();
        return {};
    }
    if (!Data.Connected)
        return Refuse(CommandError::NotConnected, "not connected");
    // As the window's Abort: the motor is stopped first, and the connection ends either way.
    Data.AbortAfterStop = true;
    m_disconnectWaiters.push_back(std::move(done));
    Pattern.Stop();
    AskStop({});
    return {};
}

TCommandTaken TBoardSession::PlaceRun(int32_t rpm, TCommandDone done, bool fromPattern)
{
    if (const TCommandTaken refusal = MayMoveBoard(fromPattern); !refusal.Accepted())
        return refusal;
    if (!Data.SetupValid)
        return Refuse(CommandError::Refused,
                      "the board's setup is not the one remembered in the board profile; download it first");
    Data.SpeedSetpoint = fromPattern ? rpm : HoldSpeed(rpm);
    // The speed box shows the speed that goes out; demo mode also takes it from there.
    m_view.SetSpeedEditText(std::to_string(Data.SpeedSetpoint));
    return Place(Action::Run, std::move(done));
}

TCommandTaken TBoardSession::Run(int32_t rpm, TCommandDone done)
{
    // The operator's set-point, also when it cannot go out now.
    Data.SpeedSetpoint = HoldSpeed(rpm);
    return PlaceRun(rpm, std::move(done), false);
}

TCommandTaken TBoardSession::SetSpeed(int32_t rpm, TCommandDone done)
{
    if (Data.Connected && Data.SetupEditable && !Data.MotorMayBeRunning)
        return Refuse(CommandError::Refused, "the motor is not running; start it with run");
    return PlaceRun(rpm, std::move(done), false);
}

TCommandTaken TBoardSession::PlaceDirection(bool forward, TCommandDone done, bool fromPattern)
{
    if (const TCommandTaken refusal = MayMoveBoard(fromPattern); !refusal.Accepted())
        return refusal;
    m_requestedDirection = forward ? 1 : 0;
    return Place(Action::Direction, std::move(done));
}

TCommandTaken TBoardSession::Direction(bool forward, TCommandDone done)
{
    return PlaceDirection(forward, std::move(done), false);
}

TCommandTaken TBoardSession::Download(TCommandDone done)
{
    if (const TCommandTaken refusal = MayMoveBoard(false); !refusal.Accepted())
        return refusal;
    if (!SetupEditable())
        return Refuse(CommandError::Refused, "the setup cannot be downloaded while the motor runs; stop it first");
    // A setup that could not be read is not known well enough to send.
    if (!SetupError().empty())
        return Refuse(CommandError::Refused, SetupError());
    if (const std::optional<std::string> refusal = PrepareDownload())
        return Refuse(CommandError::OutOfRange, *refusal);
    Data.StatusText[2] = "Downloading Setup Parameters...";
    return Place(Action::Download, std::move(done));
}

TCommandTaken TBoardSession::Stop(TCommandDone done)
{
    if (!Data.Connected && !PortReturn.Waiting())
        return Refuse(CommandError::NotConnected, "not connected");
    // Every Stop ends a running pattern, whose runner then stops the motor as well.
    Pattern.Stop();
    AskStop(std::move(done));
    return {};
}

TCommandTaken TBoardSession::Finish(TCommandDone done)
{
    const std::string mayRun = MotorMayBeRunningText;
    if (!HasMotorToStop()) {
        Pattern.Stop();
        if (Data.MotorMayBeRunning)
            // The board went away with the motor running: there was nothing to send a stop to.
            Tell(done, {CommandEnd::Failed, CommandError::PortLost,
                        "the connection to the board ended before a stop was acknowledged: " + mayRun});
        else
            Tell(done, {});
        return {};
    }
    m_finishWaiters.push_back(std::move(done));
    if (m_finishWaiters.size() > 1)
        return {}; // the first end's stop serves this one too
    m_finishByMs = m_clockMs() + StopLimitMs;
    Pattern.Stop();
    AskStop([this, mayRun](const TCommandOutcome& stopped) {
        if (stopped.Succeeded() && !Data.MotorMayBeRunning)
            EndFinish({CommandEnd::Done, CommandError::None, "the motor is stopped"});
        else
            EndFinish({CommandEnd::Failed,
                       stopped.Error == CommandError::None ? CommandError::NoResponse : stopped.Error,
                       "the board did not acknowledge a stop: " + mayRun});
    });
    return {};
}

void TBoardSession::EndFinish(const TCommandOutcome& outcome)
{
    std::vector<TCommandDone> waiters;
    waiters.swap(m_finishWaiters);
    for (const TCommandDone& done : waiters)
        Tell(done, outcome);
}

void TBoardSession::AskStop(TCommandDone done)
{
    m_stopWaiters.push_back(std::move(done));
    if (PortReturn.Waiting()) {
        // Carried out first once the board is back.
        m_stopOwed = true;
        return;
    }
    Data.RequestedAction = Action::Stop;
    Data.StopRequested = true;
    WantTick();
}

TCommandTaken TBoardSession::StartPattern(const TSpeedPattern& pattern, const TSpeedBounds& bounds, TCommandDone done)
{
    // A command under way is not in the way: the pattern's first request waits for its end.
    if (Pattern.Active())
        return Refuse(CommandError::Busy, "a pattern is already running");
    const std::string refusal = Pattern.Start(pattern, bounds, m_clockMs());
    if (!refusal.empty())
        return Refuse(Data.Connected ? CommandError::Refused : CommandError::NotConnected, refusal);
    m_patternWaiters.push_back(std::move(done));
    m_patternWasActive = true;
    m_patternStatus = Pattern.StatusLine();
    if (OnPatternChanged)
        OnPatternChanged();
    WantTick();
    return {};
}

TCommandTaken TBoardSession::StopPattern(TCommandDone done)
{
    if (!Pattern.Active()) {
        Tell(done, {});
        return {};
    }
    // The runner stops the motor as it ends; done once that stop is over.
    Pattern.Stop();
    m_patternStopWaiters.push_back(std::move(done));
    return {};
}

void TBoardSession::CommandEnded(Action command, const TCommandOutcome& outcome)
{
    if (command == Action::Stop) {
        EndStops(outcome);
        // A command asked for while the stop was on its way was dropped with the request slot.
        if (m_command && !Data.StopRequested)
            EndMoving({CommandEnd::Cancelled, CommandError::Cancelled, "a stop came first"});
        return;
    }
    // The identify of a port that came back belongs to nobody.
    if (m_command && m_command->State == command)
        EndMoving(outcome);
}

void TBoardSession::EndMoving(const TCommandOutcome& outcome)
{
    if (!m_command)
        return;
    // Taken out first: whoever is told may ask for the next command at once.
    const TCommandDone done = std::move(m_command->Done);
    m_command.reset();
    Tell(done, outcome);
}

void TBoardSession::EndStops(const TCommandOutcome& outcome)
{
    std::vector<TCommandDone> waiters;
    waiters.swap(m_stopWaiters);
    for (const TCommandDone& done : waiters)
        Tell(done, outcome);
}

void TBoardSession::EndAllOnAbort(CommandError error, const std::string& stopText)
{
    EndMoving({CommandEnd::Failed, error, "the connection ended before the command finished"});
    EndStops({CommandEnd::Failed, error, stopText});
    std::vector<TCommandDone> disconnects;
    disconnects.swap(m_disconnectWaiters);
    for (const TCommandDone& done : disconnects)
        Tell(done, {});
}
