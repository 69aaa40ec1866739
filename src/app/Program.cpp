// Rotobench: start-up, the six windows in their fixed order, and the message loop.
#include "app/CommandLine.h"
#include "app/Main.h"
#include "app/Script.h"
#include "app/Session.h"
#include "app/Windows.h"
#include "history/History.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>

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
        Dialogs::Inform(nullptr, applicationDisplayName(), QString::fromLocal8Bit(text), Dialogs::Icon::Error);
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
        std::fprintf(stderr, "rotobench: %s\nTry \"rotobench --help\".\n", options.Error.c_str());
        return 2;
    }

    TApplication app(argc, argv);
    app.setApplicationName("Rotobench");
    app.setApplicationVersion(ROTOBENCH_VERSION);
    app.setApplicationDisplayName("Halvora Rotobench");
    if (options.Unattended())
        AnswerDialogsUnattended(std::cout);

    int exitCode = 0;
    try {
        QStringList qtArguments;
        for (const std::string& argument : arguments)
            qtArguments << QString::fromLocal8Bit(argument.c_str());
        TWindows windows(qtArguments);
        TfrmMain& frmMain = *windows.frmMain;
        TEndWithMainWindow endWithMainWindow(frmMain);
        if (options.Telemetry)
            PrintTelemetry(frmMain, std::cout);
        if (!options.RecordFile.empty() &&
            !windows.frmHistory->StartRecording(QString::fromStdString(options.RecordFile))) {
            std::cerr << "rotobench: --record: " << windows.frmHistory->RecordingError().toStdString() << std::endl;
            return 2;
        }

        // Every way of ending an unattended run: the pictures first, then the main window.
        auto endProgram = [&](int code) {
            exitCode = code;
            if (!options.ScreenshotDir.empty())
                SaveScreenshots(QString::fromStdString(options.ScreenshotDir), std::cout);
            frmMain.close();
            QCoreApplication::exit(code);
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

        frmMain.show();
        frmMain.StartSequencer();
        if (script)
            QTimer::singleShot(0, script.get(), [&] { script->Start(); });
        if (options.QuitAfterMs >= 0)
            QTimer::singleShot(options.QuitAfterMs, &frmMain, [&] { endProgram(exitCode); });
        app.exec();
        if (options.Telemetry && frmMain.Data.Connected)
            PrintLinkHealth(frmMain, std::cout);
        if (script && !script->Finished()) {
            std::cerr << "rotobench: the program ended before the script finished" << std::endl;
            exitCode = 1;
        }
    } catch (const std::exception& error) {
        TApplication::ShowException(error.what());
    } catch (...) {
        TApplication::ShowException("");
    }
    return exitCode;
}
