// Rotobench: start-up, the six windows in their fixed order, and the message loop.
#include "app/CommandLine.h"
#include "app/Main.h"
#include "app/Session.h"
#include "app/Windows.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <exception>

#include "Version.h"

namespace {

// Qt forbids exceptions crossing the event loop: they are caught where events are
// delivered and shown in the standard error box; the program goes on.
class TApplication : public QApplication {
public:
    using QApplication::QApplication;
    // Every event delivery passes through here. A std::exception shows its text, and any other
    // exception shows an empty text.
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            ShowException(error.what());
        } catch (...) {
            ShowException("");
        }
        // After an exception the event counts as not handled, and the loop carries on.
        return false;
    }

    static void ShowException(const char* text)
    {
        // With no parent, the box is not tied to any window, so it can show even while windows are
        // being built or closed. The text is decoded from the local 8-bit encoding.
        Dialogs::Inform(nullptr, applicationDisplayName(), QString::fromLocal8Bit(text), Dialogs::Icon::Error);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // The arguments are copied before the application object is made, since that object may remove
    // Qt's own options from argv.
    std::vector<std::string> arguments(argv, argv + argc);
    const TCommandLine options = ParseCommandLine(arguments);
    // Help and version print and return before any Qt object exists.
    if (options.Help) {
        std::fputs(CommandLineHelp("rotobench").c_str(), stdout);
        return 0;
    }
    if (options.Version) {
        std::printf("Rotobench %s\n", ROTOBENCH_VERSION);
        return 0;
    }
    // A parse error is only reported; the run goes on with whatever was parsed.
    if (!options.Error.empty())
        std::fprintf(stderr, "rotobench: %s (ignored)\n", options.Error.c_str());

    TApplication app(argc, argv);
    app.setApplicationName("Rotobench");
    app.setApplicationVersion(ROTOBENCH_VERSION);
    app.setApplicationDisplayName("Halvora Rotobench");
    // The responders are installed before any window is built, so a box raised during construction
    // is already answered.
    if (options.Unattended())
        AnswerDialogsUnattended();

    try {
        QStringList qtArguments;
        for (const std::string& argument : arguments)
            qtArguments << QString::fromLocal8Bit(argument.c_str());
        // windows lives inside the try, so it is destroyed when exec returns or an exception
        // leaves. Either way this happens before app.
        TWindows windows(qtArguments);
        TfrmMain& frmMain = *windows.frmMain;
        frmMain.show();
        frmMain.StartSequencer();
        // A negative QuitAfterMs means no timed quit, while 0 fires as soon as the loop starts.
        // Because the timer's context is frmMain, the timer is cancelled if that window goes
        // first.
        if (options.QuitAfterMs >= 0)
            QTimer::singleShot(options.QuitAfterMs, &frmMain, [&] {
                // Screenshots are taken before close, while the main window is still visible.
                if (!options.ScreenshotDir.empty())
                    SaveScreenshots(QString::fromStdString(options.ScreenshotDir));
                frmMain.close();
            });
        app.exec();
    } catch (const std::exception& error) {
        // Failures while building windows or running the loop show the same box, and the program
        // still returns 0.
        TApplication::ShowException(error.what());
    } catch (...) {
        TApplication::ShowException("");
    }
    return 0;
}
