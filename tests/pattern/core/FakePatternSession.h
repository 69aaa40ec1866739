// A board session for runner tests: every request takes a few ticks, then acts on the
// board state (running, direction); every request is recorded with the time it was made.
// While no request is under way a status poll is answered every few ticks, counted from the
// end of the last request, as the sequencer polls; a fault may ride on a poll's reply.
#pragma once

#include "pattern/core/PatternRunner.h"
#include "pattern/core/PatternSession.h"

#include <cstdint>
#include <string>
#include <vector>

struct TSentRequest {
    enum TKind { Speed, Stop, Direction };
    TKind Kind = Speed;
    int64_t AtMs = 0;
    int Rpm = 0;         // Speed
    bool Forward = true; // Direction
};

class TFakePatternSession : public TPatternSession {
public:
    bool Connected() const override { return connected; }
    bool SetupValid() const override { return setupValid; }
    bool MotorRunning() const override { return running; }
    bool ForwardDirection() const override { return forward; }
    uint8_t FaultBits() const override { return faultBits; }
    uint64_t StatusPolls() const override { return polls.size(); }

    void RequestSpeed(int rpm) override { Record({TSentRequest::Speed, nowMs, rpm, forward}); }
    void RequestStop() override { Record({TSentRequest::Stop, nowMs, 0, forward}); }
    void RequestDirection(bool toForward) override { Record({TSentRequest::Direction, nowMs, 0, toForward}); }

    TRequestOutcome LastRequestOutcome() const override { return outcome; }
    std::string LastRequestFailure() const override { return failure; }

    // The board's side of one 10 ms tick: a request under way may complete, or else a
    // status poll may be answered.
    void Tick()
    {
        if (outcome != TRequestOutcome::Pending) {
            if (pollsAnswered && ++ticksSinceExchange >= pollTicks) {
                ticksSinceExchange = 0;
                polls.push_back(nowMs);
                faultBits |= faultOnNextPoll;
                faultOnNextPoll = 0;
            }
            return;
        }
        if (--ticksLeft > 0)
            return;
        ticksSinceExchange = 0;
        if (failNextRequests > 0) {
            --failNextRequests;
            outcome = TRequestOutcome::Failed;
            failure = "No Response";
            return;
        }
        const TSentRequest& request = sent.back();
        if (request.Kind == TSentRequest::Speed)
            running = true;
        else if (request.Kind == TSentRequest::Stop)
            running = false;
        else
            forward = request.Forward;
        outcome = TRequestOutcome::Done;
    }

    std::vector<TSentRequest> Speeds() const { return OfKind(TSentRequest::Speed); }
    std::vector<TSentRequest> Stops() const { return OfKind(TSentRequest::Stop); }
    std::vector<TSentRequest> Directions() const { return OfKind(TSentRequest::Direction); }

    bool connected = true;
    bool setupValid = true;
    bool running = false;
    bool forward = true;
    uint8_t faultBits = 0;
    int latencyTicks = 3; // a command's time on the line
    int pollTicks = 15;   // from the end of an exchange to the next status reply
    bool pollsAnswered = true;
    uint8_t faultOnNextPoll = 0;
    std::vector<int64_t> polls; // when each status reply came
    int failNextRequests = 0;
    int64_t nowMs = 0;
    std::vector<TSentRequest> sent;

private:
    void Record(const TSentRequest& request)
    {
        sent.push_back(request);
        outcome = TRequestOutcome::Pending;
        ticksLeft = latencyTicks;
    }

    std::vector<TSentRequest> OfKind(TSentRequest::TKind kind) const
    {
        std::vector<TSentRequest> found;
        for (const TSentRequest& request : sent)
            if (request.Kind == kind)
                found.push_back(request);
        return found;
    }

    TRequestOutcome outcome = TRequestOutcome::Done;
    std::string failure;
    int ticksLeft = 0;
    int ticksSinceExchange = 0;
};

// The session and the runner on one 10 ms clock.
struct TRunnerBench {
    TFakePatternSession session;
    TPatternRunner runner{session};

    std::string Start(const TSpeedPattern& pattern, const TSpeedBounds& bounds = {7000, 0, 8000})
    {
        return runner.Start(pattern, bounds, session.nowMs);
    }

    void Tick()
    {
        session.nowMs += 10;
        session.Tick();
        runner.Tick(session.nowMs);
    }

    void RunFor(int64_t ms)
    {
        for (const int64_t end = session.nowMs + ms; session.nowMs < end;)
            Tick();
    }

    // Ticks until the runner is done, at most limitMs; the time it took.
    int64_t RunToEnd(int64_t limitMs = 600000)
    {
        const int64_t begin = session.nowMs;
        while (runner.Active() && session.nowMs - begin < limitMs)
            Tick();
        return session.nowMs - begin;
    }
};
