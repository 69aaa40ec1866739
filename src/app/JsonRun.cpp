#include "app/JsonRun.h"

#include "app/Interrupt.h"
#include "app/OutputWriter.h"
#include "headless/JsonDispatcher.h"
#include "headless/SessionTicker.h"
#include "link/Serial.h"
#include "session/PortDiagnosis.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

// Standard input, read as it comes on the event loop and cut into lines.
class TLineReader : public QObject {
public:
    TLineReader(std::function<void(const TLineSplitter::TLine&)> line, std::function<void()> end)
        : m_notifier(STDIN_FILENO, QSocketNotifier::Read), m_line(std::move(line)), m_end(std::move(end))
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { Read(); });
    }

private:
    void Read()
    {
        char chunk[4096];
        // One read per notice: the descriptor said it is ready, so this read does not block.
        const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            return; // a signal came first, or nothing is there yet; the notifier calls again
        if (count <= 0) {
            // The end, or an input that cannot be read any further: either way no line follows.
            m_notifier.setEnabled(false);
            if (const std::optional<TLineSplitter::TLine> last = m_splitter.Finish())
                m_line(*last);
            m_end();
            return;
        }
        for (const TLineSplitter::TLine& line : m_splitter.Feed(chunk, static_cast<size_t>(count)))
            m_line(line);
    }

    QSocketNotifier m_notifier;
    std::function<void(const TLineSplitter::TLine&)> m_line;
    std::function<void()> m_end;
    TLineSplitter m_splitter;
};

// How long the end waits for a reader to take what is still held for it.
constexpr int kFlushAtEndMs = TOutputWriter::FlushAtEndMs;

// A telemetry event that follows dropped ones carries their count: {..., "dropped": N}.
std::string WithDroppedCount(const std::string& line, uint64_t dropped)
{
    if (line.empty() || line.back() != '}')
        return line;
    return line.substr(0, line.size() - 1) + ",\"dropped\":" + std::to_string(dropped) + "}";
}

} // namespace

int RunJsonSession(int argc, char** argv, const std::string& recordFile)
{
    IgnoreOutputSignals();
    // No window system: the session needs the event loop, the serial port and nothing more.
    QCoreApplication app(argc, argv);
    // Replies and events are never dropped; telemetry and standard error are when the reader lags.
    TOutputWriter out(STDOUT_FILENO, WithDroppedCount);
    TOutputWriter err(STDERR_FILENO, TOutputWriter::WithDroppedLinesNote);
    TStreamRedirect errRedirect(std::cerr, err.Stream(TOutputWriter::TKind::Droppable));
    CSerial port;
    QElapsedTimer clock;
    clock.start();

    TJsonEnvironment environment;
    environment.Port = &port;
    environment.OpenPort = [&port](const std::string& name, int baudRate) -> std::optional<std::string> {
        if (port.Open(name, baudRate, 8, 'N', 1.0f))
            return std::nullopt;
        return "Selected serial port is not available. " +
               DescribePortError(name, port.LastError(), port.LastErrorText());
    };
    environment.ClosePort = [&port] { port.Close(); };
    environment.ClockMs = [&clock] { return static_cast<int64_t>(clock.elapsed()); };
    environment.WriteLine = [&out](const std::string& line) { out.Write(line, TOutputWriter::TKind::Kept); };
    environment.WriteTelemetry = [&out](const std::string& line) { out.Write(line, TOutputWriter::TKind::Droppable); };
    environment.Inform = [](const std::string& text) { std::cerr << text << std::endl; };
    environment.AppDirectory = std::filesystem::current_path().string();
    environment.RecordFile = recordFile;

    TJsonDispatcher dispatcher(environment);
    try {
        dispatcher.Start();
    } catch (const std::exception& error) {
        std::cerr << "rotobench: " << error.what() << std::endl;
        err.Flush(kFlushAtEndMs);
        return 1;
    }

    int exitCode = 0;
    TSessionTicker tick([&] { return dispatcher.IdleTicksAhead(); },
                        [&] {
                            dispatcher.Tick();
                            if (dispatcher.Ended()) {
                                tick.Stop();
                                exitCode = dispatcher.ExitCode();
                                QCoreApplication::exit(exitCode);
                            }
                        },
                        [&] { return dispatcher.NextTickMayRunNow(); });
    dispatcher.Session.OnTickWanted = [&] { tick.Wake(); };
    TLineReader reader(
        [&](const TLineSplitter::TLine& line) {
            if (line.TooLong)
                dispatcher.HandleOverlongLine(line.Text);
            else
                dispatcher.HandleLine(line.Text);
        },
        [&] { dispatcher.EndOfInput(); });

    TStopBeforeEnd stopBeforeEnd(dispatcher.Session, std::cerr, [&](int code) {
        dispatcher.Abandon("the program was interrupted before the command finished");
        tick.Stop();
        exitCode = code;
        QCoreApplication::exit(code);
    });
    TSignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &TSignalWatcher::received, &stopBeforeEnd,
                     [&](int signalNumber) { stopBeforeEnd.Begin(signalNumber); });
    // A reader gone for good: nothing more can be said to it, so the session ends.
    out.OnOverflow = [&] {
        stopBeforeEnd.BeginFor("standard output is not being read (more than " +
                                   std::to_string(TOutputWriter::KeptBytes / (1024 * 1024)) +
                                   " MiB of replies and events are waiting)",
                               1);
    };

    tick.Start();
    app.exec();
    port.Close();
    // After a signal the exit tells of it, whatever else ended the session at the same moment.
    if (const int signalNumber = signalWatcher.FirstSignal())
        exitCode = 128 + signalNumber;
    // A reader gone for good, or a second signal, gets no more waiting.
    const bool atOnce = out.HeldBytes() > TOutputWriter::KeptBytes || stopBeforeEnd.EndedAtOnce();
    out.Flush(atOnce ? 0 : kFlushAtEndMs);
    err.Flush(atOnce ? TOutputWriter::ShortFlushMs : kFlushAtEndMs);
    return exitCode;
}
