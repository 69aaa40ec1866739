/*
 * Lets the program run with no operator. Message boxes are answered from the answer each request
 * carries and echoed to a stream, and file choosers are cancelled. Every visible top-level window
 * can be saved as a PNG. Telemetry, download checks and link health are printed as the main window
 * signals them. PrintTelemetry keeps the state for its handlers in one shared object that the
 * connections keep alive after it returns.
 */
#include "mainwindow/UnattendedRun.h"

#include "mainwindow/Main.h"
#include "session/DisplayText.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Tenths of an ampere as "2.5A", "-0.3A".
std::string Amperes(int32_t tenths)
{
    // The sign is printed apart from the digits because -3 / 10 is 0 and would lose it: -3 gives
    // magnitude 3 and "-0.3A", and 25 gives "2.5A". Widening before llabs keeps the lowest int32
    // value from overflowing.
    const long long magnitude = std::llabs(static_cast<long long>(tenths));
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%lldA", tenths < 0 ? "-" : "", magnitude / 10, magnitude % 10);
    return text;
}

} // namespace

void AnswerDialogsUnattended(std::ostream& out, std::function<void()> onError)
{
    Dialogs::SetResponders(
        [&out, onError](const Dialogs::MessageRequest& request) {
            // onError runs before the box is printed, and only for boxes with an error icon.
            if (request.icon == Dialogs::Icon::Error && onError)
                onError();
            out << "[" << request.caption.toStdString() << "] " << request.text.toStdString() << std::endl;
            // The box's explanation (such as why a port did not open), one indented line each.
            for (const QString& line : request.detail.split('\n', Qt::SkipEmptyParts))
                out << "    " << line.toStdString() << std::endl;
            // Ok boxes answer Ok. Yes/No boxes take the request's own unattended answer without
            // printing it. Only Yes/No/Cancel boxes go on to print the button taken.
            switch (request.buttons) {
            case Dialogs::Buttons::Ok: return Dialogs::Answer::Ok;
            case Dialogs::Buttons::YesNo: return request.unattendedAnswer;
            case Dialogs::Buttons::YesNoCancel: break;
            }
            // The buttons of this question name what they do: the one taken is printed.
            const Dialogs::Answer answer = request.unattendedAnswer;
            // Any answer other than Yes or No is printed as "Cancel".
            const QString taken = answer == Dialogs::Answer::Yes  ? request.yesText
                                  : answer == Dialogs::Answer::No ? request.noText
                                                                  : QString("Cancel");
            out << "    answered: " << taken.toStdString() << std::endl;
            return answer;
        },
        [&out](const Dialogs::FileRequest& request) {
            out << "[" << request.caption.toStdString() << "] cancelled" << std::endl;
            // An empty path is returned, as a cancelled chooser would give.
            return QString();
        });
}

bool SaveScreenshots(const QString& directory, std::ostream& out)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(directory)) {
        out << "screenshot failed: cannot make the folder " << directory.toStdString() << std::endl;
        return false;
    }
    bool saved = true;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        // Windows with no object name fall back to their class name, so two such windows of one
        // class write the same file.
        const QString name =
            window->objectName().isEmpty() ? QString(window->metaObject()->className()) : window->objectName();
        const QString path = QDir(directory).absoluteFilePath(name + ".png");
        // A failed save is reported and the loop goes on; the result is false if any window
        // failed.
        if (window->grab().save(path)) {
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
    const TTelemetryValues& values = sample.Values;
    char line[192];
    // A line reads like "t=1200ms speed=1500rpm R=2.5A Y=-0.3A B=0.0A temp=41C dir=F fault=0x00";
    // snprintf cuts anything past the buffer.
    std::snprintf(line, sizeof line, "t=%lldms speed=%drpm R=%s Y=%s B=%s temp=%dC dir=%c fault=0x%02X",
                  static_cast<long long>(sample.ElapsedMs), static_cast<int>(values.SpeedValue),
                  Amperes(values.CurrentRValue).c_str(), Amperes(values.CurrentYValue).c_str(),
                  Amperes(values.CurrentBValue).c_str(), static_cast<int>(values.TemperatureValue),
                  values.ForwardDirection ? 'F' : 'R', static_cast<unsigned>(values.FaultBits));
    if (sample.PatternPosition.empty())
        return line;
    return line + (" pattern=" + sample.PatternPosition);
}

void PrintTelemetry(TfrmMain& frmMain, std::ostream& out)
{
    struct TPrinted {
        QElapsedTimer Clock;
        uint64_t StatusReplies = 0;
        TTelemetryValues Shown;
        bool Any = false;
    };
    // Shared, so that the state outlives this function and the handler's copies all see one state.
    auto printed = std::make_shared<TPrinted>();
    printed->Clock.start();
    // Counting starts from the replies already received, so only replies after this call count as
    // new.
    printed->StatusReplies = frmMain.Session.StatusReplies();
    // The display also refreshes without news (after a disconnect, every other idle tick):
    // a line then only when it shows something new.
    QObject::connect(&frmMain, &TfrmMain::displayUpdated, &frmMain, [printed, &frmMain, &out] {
        const bool reply = frmMain.Session.StatusReplies() != printed->StatusReplies;
        // Printing is skipped when the stream has failed, or when there is no new reply, something
        // was already printed and the readings are unchanged.
        if (!out || (!reply && printed->Any && printed->Shown == frmMain.Session.Readings()))
            return;
        printed->StatusReplies = frmMain.Session.StatusReplies();
        printed->Shown = frmMain.Session.Readings();
        printed->Any = true;
        const TPatternRunner& pattern = frmMain.Session.Pattern;
        const std::string position =
            pattern.Active() ? PatternPositionText(pattern.Position()) + ":" + PhaseText(pattern.Position().Phase)
                             : std::string();
        out << TelemetryLine({printed->Clock.elapsed(), frmMain.Session.Readings(), position}) << std::endl;
    });
    QObject::connect(&frmMain, &TfrmMain::downloadChecked, &frmMain, [&frmMain, &out](bool matched) {
        if (!out)
            return;
        if (matched)
            out << "download verified: the board reports setup checksum "
                << DisplayText::ChecksumText(frmMain.Session.BoardChecksum()) << ", as sent" << std::endl;
        else
            out << "download not verified: " << frmMain.Session.StatusText(2) << std::endl;
    });
    // The link's health since the connection was made, when it ends.
    QObject::connect(&frmMain, &TfrmMain::connectionChanged, &frmMain, [&frmMain, &out](bool connected) {
        // Only a disconnect prints; a new connection does not.
        if (connected || !out)
            return;
        PrintLinkHealth(frmMain, out);
        // Warns when the link ended without a stop being acknowledged, after the health figures.
        if (frmMain.Session.MotorMayBeRunning())
            out << "warning: not connected, and no stop was acknowledged: " << TBoardSession::MotorMayBeRunningText
                << std::endl;
    });
}

void PrintLinkHealth(const TfrmMain& frmMain, std::ostream& out)
{
    // The figures are taken at the window's own current time.
    const TLinkHealthFigures figures = frmMain.Session.HealthFigures(frmMain.NowMs());
    out << "link health:\n" << figures.Text() << std::flush;
}
