/*
 * Helpers for runs without an operator. One installs dialog responders that print each box and
 * answer it at once, and one saves a PNG of each visible top-level window. The others turn a
 * displayed telemetry sample into one text line and hook that line onto the main window's display
 * callback. Amperes formats values held in tenths for that line.
 */
#include "app/Session.h"

#include "app/Main.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

// Tenths of an ampere as "2.5A", "-0.3A".
std::string Amperes(int32_t tenths)
{
    // Widening to 64 bits before llabs keeps the most negative int32 from overflowing. The sign is
    // taken from tenths, so -3 still prints "-0.3A" even though 3 / 10 is 0.
    const int64_t magnitude = std::llabs(static_cast<int64_t>(tenths));
    return (tenths < 0 ? "-" : "") + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10) + "A";
}

} // namespace

void AnswerDialogsUnattended(std::ostream& out)
{
    // The first responder handles message boxes and the second handles file dialogs. Both capture
    // out by reference, so the stream must outlive the responders.
    Dialogs::SetResponders(
        [&out](const Dialogs::MessageRequest& request) {
            out << "[" << request.caption.toStdString() << "] " << request.text.toStdString() << std::endl;
            // Only a Yes/No question gets No; every other set of buttons is acknowledged with Ok.
            return request.buttons == Dialogs::Buttons::YesNo ? Dialogs::Answer::No : Dialogs::Answer::Ok;
        },
        [&out](const Dialogs::FileRequest& request) {
            out << "[" << request.caption.toStdString() << "] cancelled" << std::endl;
            // The empty string is the cancelled answer, which matches the "cancelled" line printed
            // above.
            return QString();
        });
}

bool SaveScreenshots(const QString& directory, std::ostream& out)
{
    // mkpath also succeeds when the folder already exists, so repeated runs can reuse one
    // directory.
    if (!QDir().mkpath(directory)) {
        out << "screenshot failed: cannot make the folder " << directory.toStdString() << std::endl;
        return false;
    }
    // A failed grab only clears this flag; the loop goes on and tries the remaining windows.
    bool saved = true;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        // A window without an object name is saved under its class name. Two windows that end up
        // with the same name write the same path, so the later grab replaces the earlier file.
        const QString name = window->objectName().isEmpty() ? QString(window->metaObject()->className())
                                                            : window->objectName();
        const QString path = QDir(directory).absoluteFilePath(name + ".png");
        if (window->grab().save(path)) {
            // cleanPath only tidies the printed path; the file was already saved under path.
            out << "screenshot: " << QDir::cleanPath(path).toStdString() << std::endl;
        } else {
            out << "screenshot failed: " << path.toStdString() << std::endl;
            saved = false;
        }
    }
    return saved;
}

std::string TelemetryLine(const TTelemetrySample& sample)
{
    const TDisplayedValues& shown = sample.Shown;
    char fault[8];
    // The fault byte is printed as two upper-case hex digits, e.g. 4 gives "0x04". Eight chars
    // hold "0x", the digits and the terminator.
    std::snprintf(fault, sizeof fault, "0x%02X", shown.FaultBits);
    // Example result: "t=1200ms speed=1500rpm R=2.5A Y=-0.3A B=0.0A temp=41C dir=F fault=0x04".
    return "t=" + std::to_string(sample.ElapsedMs) + "ms speed=" + std::to_string(shown.SpeedValue) +
           "rpm R=" + Amperes(shown.CurrentRValue) + " Y=" + Amperes(shown.CurrentYValue) +
           " B=" + Amperes(shown.CurrentBValue) + " temp=" + std::to_string(shown.TemperatureValue) +
           "C dir=" + (shown.ForwardDirection ? "F" : "R") + " fault=" + fault;
}

void PrintTelemetry(TfrmMain& frmMain, std::ostream& out)
{
    QElapsedTimer clock;
    clock.start();
    // The callback installed before this one is captured by value and still runs first, so calling
    // this twice chains both printers. The clock is copied, so elapsed time counts from this call.
    // frmMain and out are captured by reference and must outlive the callback.
    frmMain.OnDisplayUpdated = [earlier = frmMain.OnDisplayUpdated, clock, &frmMain, &out] {
        if (earlier)
            earlier();
        // Each refresh builds a sample from the milliseconds elapsed and the values shown at that
        // moment.
        out << TelemetryLine({clock.elapsed(), frmMain.Shown}) << std::endl;
    };
}
