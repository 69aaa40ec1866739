#include "app/JsonRun.h"

#include "app/Interrupt.h"
#include "headless/JsonDispatcher.h"
#include "link/Serial.h"
#include "session/PortDiagnosis.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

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
        if (count < 0 && errno == EINTR)
            return; // a signal came first; the notifier calls again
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

} // namespace

int RunJsonSession(int argc, char** argv, const std::string& recordFile)
{
    IgnoreBrokenPipe();
    // No window system: the session needs the event loop, the serial port and nothing more.
    QCoreApplication app(argc, argv);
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
    environment.WriteLine = [](const std::string& line) { std::cout << line << '\n' << std::flush; };
    environment.Inform = [](const std::string& text) { std::cerr << text << std::endl; };
    environment.AppDirectory = std::filesystem::current_path().string();
    environment.RecordFile = recordFile;

    TJsonDispatcher dispatcher(environment);
    try {
        dispatcher.Start();
    } catch (const std::exception& error) {
        std::cerr << "rotobench: " << error.what() << std::endl;
        return 1;
    }

    int exitCode = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(LinkTiming::TickMs);
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        dispatcher.Tick();
        if (dispatcher.Ended()) {
            tick.stop();
            exitCode = dispatcher.ExitCode();
            QCoreApplication::exit(exitCode);
        }
    });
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
        tick.stop();
        exitCode = code;
        QCoreApplication::exit(code);
    });
    TSignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &TSignalWatcher::received, &stopBeforeEnd,
                     [&](int signalNumber) { stopBeforeEnd.Begin(signalNumber); });

    tick.start();
    app.exec();
    port.Close();
    return exitCode;
}
