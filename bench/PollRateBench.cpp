// Achieved status polls per second over a pseudo-terminal against rotobench-board, with the
// session on the program's own ticker (TSessionTicker: 10 ms, asleep over the idle ticks) in a
// QCoreApplication as the program runs it, and the intervals between the status requests,
// which go out on the ticker's beat. Prints "key value" lines for bench/table.sh.
//   poll_rate_bench [--seconds N] [--board PATH]   (default 30 s, the board built beside it)
#include "SequencerRig.h"
#include "headless/SessionTicker.h"
#include "link/Serial.h"

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct TOptions {
    double Seconds = 30;
    QString Board = QStringLiteral(ROTOBENCH_BOARD_PROGRAM);
};

TOptions ParseOptions(const QStringList& arguments)
{
    TOptions options;
    // Arguments are read in flag and value pairs from index 1. An unknown flag is skipped together
    // with its value, and a trailing flag that has no value is ignored.
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--seconds"))
            options.Seconds = arguments[i + 1].toDouble();
        else if (arguments[i] == QLatin1String("--board"))
            options.Board = arguments[i + 1];
    }
    return options;
}

double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    // The index is truncated, not rounded. With 200 values, 0.99 × 199 = 197.01 picks index 197,
    // and 1.0 always picks the largest value. Only main calls this, and only with a non-empty
    // vector.
    return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1))];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const TOptions options = ParseOptions(app.arguments());

    QProcess board;
    // The board's standard error passes through to ours, while its standard output stays readable
    // here for the port name.
    board.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    board.start(options.Board, {});
    // The board must print its port name as its first line within 5 s, or the run ends with an
    // error.
    if (!board.waitForReadyRead(5000)) {
        std::fprintf(stderr, "poll_rate_bench: %s gave no port\n", qPrintable(options.Board));
        return 1;
    }
    const std::string portName = board.readLine().trimmed().toStdString();

    const Clock::time_point start = Clock::now();
    // Milliseconds since the program started, as the 32-bit clock that the rig expects.
    auto clockMs = [start] {
        return static_cast<int32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    };
    CSerial port;
    TSequencerRig rig(
        port, clockMs, [&] { return port.Open(portName, 115200, 8, 'N', 1.0f); }, [&] { port.Close(); });
    rig.Data.ComPortName = portName;
    rig.Data.BaudRate = 115200;

    // Nothing is measured while Connecting. Measuring starts only once the link is up and idle.
    enum class TPhase { Connecting, Measuring } phase = TPhase::Connecting;
    std::vector<double> intervalsMs;
    Clock::time_point lastTick{};
    Clock::time_point measureStart{};
    uint64_t pollsBefore = 0;
    uint64_t ticks = 0;
    int exitCode = 0;

    // The ticks run between beats stand for theirs; the beat shows in when the requests go out.
    uint64_t requestsBefore = 0;
    // A default time point means that no status request has been seen yet.
    Clock::time_point lastRequest{};
    TSessionTicker timer1(
        [&] { return rig.Session.IdleTicksAhead(); },
        [&] {
            const Clock::time_point now = Clock::now();
            rig.Tick();
            if (phase == TPhase::Connecting) {
                // The reply and request counters are captured here, so the traffic of connecting
                // is kept out of the results.
                if (rig.Data.Connected && rig.Data.SequencerState == Action::Idle) {
                    phase = TPhase::Measuring;
                    measureStart = lastTick = now;
                    pollsBefore = rig.Session.StatusReplies();
                    requestsBefore = rig.Link.Health().RequestsSent;
                } else if (now - start > std::chrono::seconds(10)) {
                    std::fprintf(stderr, "poll_rate_bench: no connection to the board on %s\n", portName.c_str());
                    exitCode = 1;
                    app.quit();
                }
                return;
            }
            lastTick = now;
            // A new request shows up as a change in RequestsSent. Only one interval is recorded
            // per tick, however many requests went out during it.
            if (rig.Link.Health().RequestsSent != requestsBefore) {
                requestsBefore = rig.Link.Health().RequestsSent;
                // The first request only sets the reference time. Intervals are recorded from the
                // second request onward.
                if (lastRequest != Clock::time_point{})
                    intervalsMs.push_back(std::chrono::duration<double, std::milli>(now - lastRequest).count());
                lastRequest = now;
            }
            ++ticks;
            // The run ends after the requested number of seconds of measuring. Time spent
            // connecting does not count.
            if (now - measureStart >= std::chrono::duration<double>(options.Seconds))
                app.quit();
        },
        [&] { return rig.Session.NextTickMayRunNow(); });
    // Lets the session wake the ticker out of its sleep over idle ticks when it needs a tick.
    rig.Session.OnTickWanted = [&] { timer1.Wake(); };
    rig.Connect();
    timer1.Start();
    app.exec();
    // The ticker is stopped before the port closes and the board is terminated.
    timer1.Stop();
    port.Close();
    board.terminate();
    board.waitForFinished(3000);
    if (exitCode != 0)
        return 1;
    if (intervalsMs.empty()) {
        std::fprintf(stderr, "poll_rate_bench: no two status requests went out in %.1f s\n", options.Seconds);
        return 1;
    }

    // The measured span runs from the start of measuring to the last measured tick, not to the
    // moment the application quit.
    const double seconds = std::chrono::duration<double>(lastTick - measureStart).count();
    const double polls = static_cast<double>(rig.Session.StatusReplies() - pollsBefore);
    // The best possible rate is one reply per poll cycle at 10 ms per tick; for example, a cycle
    // of 5 ticks gives 1000 / 50 = 20 polls per second.
    const double maximum = 1000.0 / (10.0 * PollCycleTicks(rig.Data.StatusRefreshRate));
    // Never divides by zero, because an empty interval list has already ended the run.
    const double meanMs = std::accumulate(intervalsMs.begin(), intervalsMs.end(), 0.0) / intervalsMs.size();
    std::printf("seconds %.1f\n", seconds);
    std::printf("polls_per_second %.3f\n", polls / seconds);
    std::printf("max_polls_per_second %.3f\n", maximum);
    std::printf("poll_rate_percent %.1f\n", 100.0 * polls / seconds / maximum);
    // The same against the ticks that actually came: the sequencer's own share of any shortfall.
    std::printf("poll_rate_per_tick_percent %.1f\n",
                100.0 * polls / static_cast<double>(ticks) * PollCycleTicks(rig.Data.StatusRefreshRate));
    std::printf("poll_cycle_ms %d\n", LinkTiming::TickMs * PollCycleTicks(rig.Data.StatusRefreshRate));
    std::printf("request_interval_mean_ms %.3f\n", meanMs);
    std::printf("request_interval_p99_ms %.3f\n", Percentile(intervalsMs, 0.99));
    // A fraction of 1.0 selects the longest interval.
    std::printf("request_interval_max_ms %.3f\n", Percentile(intervalsMs, 1.0));
    std::printf("link_time_outs %u\n", rig.Link.Health().TimeOuts);
    std::printf("link_wrong_answers %u\n", rig.Link.Health().WrongAnswers);
    std::printf("connected_at_end %d\n", rig.Data.Connected ? 1 : 0);
    return 0;
}
