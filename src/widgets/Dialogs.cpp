/*
 * Routes every box through Message and every file prompt through FileName. An installed responder
 * answers at once with no widget shown; otherwise a QMessageBox or QFileDialog runs modally and
 * the button pressed is mapped to Answer. Inform and AskYesNo are shorthands over Message.
 */
#include "widgets/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace Dialogs {
namespace {
// Empty by default, which selects the real dialogs; SetResponders replaces both together.
MessageResponder g_messages;
FileResponder g_files;

QMessageBox::Icon ToQt(Icon icon)
{
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons StandardButtons(Buttons buttons)
{
    switch (buttons) {
    case Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Buttons::Ok: break;
    }
    return QMessageBox::Ok;
}
} // namespace

void SetResponders(MessageResponder messages, FileResponder files)
{
    g_messages = std::move(messages);
    g_files = std::move(files);
}

Answer Message(QWidget* parent, const MessageRequest& request)
{
    if (g_messages)
        return g_messages(request);
    QMessageBox box(ToQt(request.icon), request.caption, request.text, StandardButtons(request.buttons), parent);
    if (!request.detail.isEmpty())
        box.setDetailedText(request.detail);
    if (request.buttons == Buttons::YesNoCancel) {
        box.button(QMessageBox::Yes)->setText(request.yesText);
        box.button(QMessageBox::No)->setText(request.noText);
        // The texts say what each button does; the style's yes and no marks would only blur them.
        box.button(QMessageBox::Yes)->setIcon(QIcon());
        box.button(QMessageBox::No)->setIcon(QIcon());
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
    }
    bool withdrawn = false;
    QTimer withdrawCheck;
    // The timer runs inside the nested event loop of box.exec(). Its context object is the box, so
    // the connection ends with it.
    if (request.withdrawWhen) {
        withdrawCheck.setInterval(WithdrawCheckMs);
        QObject::connect(&withdrawCheck, &QTimer::timeout, &box, [&] {
            if (!request.withdrawWhen())
                return;
            withdrawn = true;
            box.done(QMessageBox::Cancel);
        });
        withdrawCheck.start();
    }
    const int pressed = box.exec();
    // A withdrawn box reports withdrawnAnswer whatever exec() returned.
    if (withdrawn)
        return request.withdrawnAnswer;
    switch (request.buttons) {
    // An Ok box answers Ok however it was closed. A YesNo box counts anything but Yes, Esc
    // included, as No.
    case Buttons::Ok: return Answer::Ok;
    case Buttons::YesNo: return pressed == QMessageBox::Yes ? Answer::Yes : Answer::No;
    case Buttons::YesNoCancel: break;
    }
    if (pressed == QMessageBox::Yes)
        return Answer::Yes;
    // In YesNoCancel any close other than Yes or No, such as Esc or the title bar, gives Cancel.
    return pressed == QMessageBox::No ? Answer::No : Answer::Cancel;
}

QString FileName(QWidget* parent, const FileRequest& request)
{
    if (g_files)
        return g_files(request);
    QFileDialog dialog(parent, request.caption, request.directory, request.filter);
    dialog.setAcceptMode(request.mode == FileMode::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Save takes any name so a new file can be typed; Open accepts only an existing file.
    dialog.setFileMode(request.mode == FileMode::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The program asks about overwriting itself, with its own text.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setDefaultSuffix(request.defaultSuffix);
    // A cancelled dialog yields an empty string, the same as a responder's cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void Inform(QWidget* parent, const QString& caption, const QString& text, Icon icon)
{
    // Fields fill in declaration order: caption, text, empty detail, icon, buttons.
    Message(parent, {caption, text, {}, icon, Buttons::Ok});
}

bool AskYesNo(QWidget* parent, const QString& caption, const QString& text, Icon icon)
{
    return Message(parent, {caption, text, {}, icon, Buttons::YesNo}) == Answer::Yes;
}

} // namespace Dialogs
