// Rotobench: start-up, the six windows in their fixed order, and the message loop.
#include "app/CommandLine.h"
#include "app/Identity.h"
#include "app/Interrupt.h"
#include "app/JsonRun.h"
#include "app/OutputWriter.h"
#include "config/ConfigFile.h"
#include "history/History.h"
#include "mainwindow/Main.h"
#include "mainwindow/Script.h"
#include "mainwindow/UnattendedRun.h"
#include "mainwindow/Windows.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <unistd.h>

#include "Version.h"

namespace {

// Qt forbids exceptions crossing the event loop: they are caught where events are
// delivered and shown in the standard error box; the program goes on.
class TApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            ShowException(error.what());
        } catch (...) {
            ShowException("");
        }
        return false;
    }

    static void ShowException(const char* text)
    {
        Dialogs::Inform(nullptr, ApplicationTitle, QString::fromLocal8Bit(text), Dialogs::Icon::Error);
    }
};

// Closing the main window ends the program. Qt alone would keep running while another window
// (setup, pattern, history) is still shown, with the port closed and nothing to drive it.
class TEndWithMainWindow : public QObject {
public:
    explicit TEndWithMainWindow(QWidget& frmMain) : m_frmMain(frmMain) { frmMain.installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Looked at once the close has run: a close that was refused leaves the window shown.
        if (watched == &m_frmMain && event->type() == QEvent::Close)
            QTimer::singleShot(0, this, [this] {
                if (!m_frmMain.isVisible())
                    QCoreApplication::quit();
            });
        return false;
    }

private:
    QWidget& m_frmMain;
};

// An unattended run that could not start (a settings file that cannot be written) did not do
// what it was asked: it ends non-zero. An operator's run keeps the exit code 0 after the box.
void FailUnattendedRun(const TCommandLine& options, const char* what, int& exitCode)
{
    if (!options.Unattended())
        return;
    std::cerr << "rotobench: " << what << (options.HasScript ? "; the script did not run" : "") << std::endl;
    exitCode = 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv, argv + argc);
    const TCommandLine options = ParseCommandLine(arguments);
    if (options.Help) {
        std::fputs(CommandLineHelp("rotobench").c_str(), stdout);
        return 0;
    }
    if (options.Version) {
        std::printf("Rotobench %s\n", ROTOBENCH_VERSION);
        return 0;
    }
    // A session that cannot run as written must not start as something else.
    if (!options.Error.empty()) {
        std::fprintf(stderr, "rotobench: %s\n%s\nTry \"rotobench --help\".\n", options.Error.c_str(),
                     CommandLineUsage("rotobench").c_str());
        return 2;
    }
    if (options.Json)
        return RunJsonSession(argc, argv, options.RecordFile);

    IgnoreOutputSignals();
    TApplication app(argc, argv);
    SetApplicationIdentity();
    // Standard output and error never hold up the event loop: a --telemetry line that follows
    // dropped ones ends with " dropped=N"; the other lines are never dropped.
    TOutputWriter out(STDOUT_FILENO, [](const std::string& line, uint64_t dropped) {
        return line + " dropped=" + std::to_string(dropped);
    });
    TOutputWriter err(STDERR_FILENO, TOutputWriter::WithDroppedLinesNote);
    const TStreamRedirect outRedirect(std::cout, out.Stream(TOutputWriter::TKind::Kept));
    const TStreamRedirect errRedirect(std::cerr, err.Stream(TOutputWriter::TKind::Droppable));
    bool endedAtOnce = false;
    // Error boxes answered in an unattended run: each is a failure of the run.
    int errorBoxes = 0;
    if (options.Unattended())
        AnswerDialogsUnattended(std::cout, [&errorBoxes] { ++errorBoxes; });

    int exitCode = 0;
    try {
        QStringList qtArguments;
        for (const std::string& argument : arguments)
            qtArguments << QString::fromLocal8Bit(argument.c_str());
        TWindows windows(qtArguments);
        TfrmMain& frmMain = *windows.frmMain;
        TEndWithMainWindow endWithMainWindow(frmMain);
        // The History window shows a failed recording; a run without an operator says so too.
        bool recordingFailed = false;
        QObject::connect(windows.frmHistory.get(), &TfrmHistory::recordingFailed, [&](const QString& reason) {
            std::cerr << "rotobench: recording stopped: " << reason.toStdString() << std::endl;
            recordingFailed = true;
        });
        if (options.Telemetry)
            PrintTelemetry(frmMain, out.Stream(TOutputWriter::TKind::Droppable));
        if (!options.RecordFile.empty() &&
            !windows.frmHistory->StartRecording(QString::fromStdString(options.RecordFile))) {
            std::cerr << "rotobench: --record: " << windows.frmHistory->RecordingError().toStdString() << std::endl;
            err.Flush(TOutputWriter::FlushAtEndMs);
            return 2;
        }

        // Every way of ending an unattended run: the pictures first, then the main window.
        auto endProgram = [&](int code) {
            exitCode = code;
            if (!options.ScreenshotDir.empty() &&
                !SaveScreenshots(QString::fromStdString(options.ScreenshotDir), std::cout)) {
                std::cerr << "rotobench: --screenshot: the pictures could not all be saved into "
                          << options.ScreenshotDir << std::endl;
                if (exitCode == 0)
                    exitCode = 1;
            }
            frmMain.close();
            // A close that waits for the board (the motor's stop) ends the loop once it is over.
            if (!frmMain.CloseUnderWay())
                QCoreApplication::exit(exitCode);
        };

        std::unique_ptr<TScriptRunner> script;
        if (options.HasScript) {
            script = std::make_unique<TScriptRunner>(windows, options.Script, std::cout, std::cerr);
            script->OnFinished = [&](int code, bool end) {
                if (end)
                    endProgram(code);
                else if (options.QuitAfterMs < 0)
                    Dialogs::SetResponders({}, {}); // the operator takes over
            };
        }

        // The motor is dealt with after a signal: the close that follows neither asks about it nor waits.
        TStopBeforeEnd stopBeforeEnd(frmMain.Session, std::cerr, [&](int code) {
            frmMain.LetCloseGoAhead();
            endProgram(code);
        });
        TSignalWatcher signalWatcher;
        QObject::connect(&signalWatcher, &TSignalWatcher::received, &stopBeforeEnd, [&](int signalNumber) {
            // The script gives no further command while the motor is being stopped.
            if (script)
                script->Halt();
            stopBeforeEnd.Begin(signalNumber);
        });
        // A reader gone for good: the run cannot report, so it ends.
        out.OnOverflow = [&] {
            if (script)
                script->Halt();
            stopBeforeEnd.BeginFor("standard output is not being read (more than " +
                                       std::to_string(TOutputWriter::KeptBytes / (1024 * 1024)) +
                                       " MiB of lines are waiting)",
                                   1);
        };

        frmMain.show();
        frmMain.StartSequencer();
        if (script)
            QTimer::singleShot(0, script.get(), [&] { script->Start(); });
        if (options.QuitAfterMs >= 0)
            QTimer::singleShot(options.QuitAfterMs, &frmMain, [&] {
                // A stop after a signal ends the program itself, once the motor is stopped.
                if (!stopBeforeEnd.Stopping())
                    endProgram(exitCode);
            });
        app.exec();
        windows.frmHistory->StopRecording();
        if (recordingFailed && options.Unattended() && exitCode == 0)
            exitCode = 1;
        if (options.Telemetry && frmMain.Session.Connected())
            PrintLinkHealth(frmMain, std::cout);
        if (script && !script->Finished()) {
            std::cerr << "rotobench: the program ended before the script finished" << std::endl;
            if (exitCode == 0)
                exitCode = 1;
        }
        // A run that leaves a motor that may run (the board went away while it ran, or its stop
        // was never acknowledged) did not end well.
        if (options.Unattended() && frmMain.Session.MotorMayBeRunning() && signalWatcher.FirstSignal() == 0) {
            std::cerr << "rotobench: the run ends with no stop acknowledged: " << TBoardSession::MotorMayBeRunningText
                      << std::endl;
            if (exitCode == 0)
                exitCode = 1;
        }
        // After a signal the exit tells of it, whatever else ended the run at the same moment.
        if (const int signalNumber = signalWatcher.FirstSignal())
            exitCode = 128 + signalNumber;
        endedAtOnce = stopBeforeEnd.EndedAtOnce() || out.HeldBytes() > TOutputWriter::KeptBytes;
    } catch (const TConfigReadError& error) {
        // Settings that cannot be read (a FIFO, a file far too large) leave nothing to start
        // with: every run that ends here failed, also an operator's after the box.
        TApplication::ShowException(error.what());
        FailUnattendedRun(options, error.what(), exitCode);
        exitCode = 1;
    } catch (const std::exception& error) {
        TApplication::ShowException(error.what());
        FailUnattendedRun(options, error.what(), exitCode);
    } catch (...) {
        TApplication::ShowException("");
        FailUnattendedRun(options, "an unknown error", exitCode);
    }
    if (options.Unattended() && errorBoxes > 0 && exitCode == 0) {
        std::cerr << "rotobench: the run reported " << errorBoxes << " error(s); see the boxes above" << std::endl;
        exitCode = 1;
    }
    // A reader gone for good, or a second signal, gets no more waiting.
    out.Flush(endedAtOnce ? 0 : TOutputWriter::FlushAtEndMs);
    err.Flush(endedAtOnce ? TOutputWriter::ShortFlushMs : TOutputWriter::FlushAtEndMs);
    return exitCode;
}
