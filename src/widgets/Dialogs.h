// The one seam through which every modal message box and file dialog of the program passes.
//
// Normally the boxes are shown to the operator. Tests and unattended runs install a
// responder that answers instead, so nothing headless ever waits on a box.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace Dialogs {

enum class Icon { None, Information, Warning, Error, Question };
// YesNoCancel: a question whose Yes and No are actions named by their own texts; Cancel
// (also Esc and the title bar's close) does neither.
enum class Buttons { Ok, YesNo, YesNoCancel };
enum class Answer { Ok, Yes, No, Cancel };

struct MessageRequest {
    QString caption;
    QString text;
    QString detail; // extra explanation shown on demand (empty when none)
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    // The texts of the Yes and No buttons of a YesNoCancel question.
    QString yesText{};
    QString noText{};
    // The answer a run without an operator gives to a question.
    Answer unattendedAnswer = Answer::No;
    // A question the world can overtake: while the box is up this is asked every
    // WithdrawCheckMs, and once it holds the box closes with withdrawnAnswer, so nobody
    // answers a question that no longer applies. Responders ask it as the box would.
    std::function<bool()> withdrawWhen{};
    Answer withdrawnAnswer = Answer::Cancel;
};

constexpr int WithdrawCheckMs = 50;

enum class FileMode { Open, Save };

struct FileRequest {
    FileMode mode = FileMode::Open;
    QString caption;
    QString directory;
    QString filter;        // such as "Rotobench Setup files (*.rbs)"
    QString defaultSuffix; // such as "rbs"
};

// Answers a box instead of showing it; returns the button "pressed".
using MessageResponder = std::function<Answer(const MessageRequest&)>;
// Answers a file dialog; an empty text means cancelled.
using FileResponder = std::function<QString(const FileRequest&)>;

// Installs responders for the whole program (empty functions restore the real dialogs).
void SetResponders(MessageResponder messages, FileResponder files);

Answer Message(QWidget* parent, const MessageRequest& request);
QString FileName(QWidget* parent, const FileRequest& request);

// Shorthands for the common boxes.
void Inform(QWidget* parent, const QString& caption, const QString& text, Icon icon = Icon::Information);
bool AskYesNo(QWidget* parent, const QString& caption, const QString& text, Icon icon = Icon::Question);

} // namespace Dialogs
