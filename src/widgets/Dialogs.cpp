#include "widgets/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace Dialogs {
namespace {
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
    QMessageBox box(ToQt(request.icon), request.caption, request.text,
                    request.buttons == Buttons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    if (!request.detail.isEmpty())
        box.setDetailedText(request.detail);
    const int pressed = box.exec();
    if (request.buttons == Buttons::Ok)
        return Answer::Ok;
    return pressed == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

QString FileName(QWidget* parent, const FileRequest& request)
{
    if (g_files)
        return g_files(request);
    QFileDialog dialog(parent, request.caption, request.directory, request.filter);
    dialog.setAcceptMode(request.mode == FileMode::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.mode == FileMode::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The program asks about overwriting itself, with its own text.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void Inform(QWidget* parent, const QString& caption, const QString& text, Icon icon)
{
    Message(parent, {caption, text, {}, icon, Buttons::Ok});
}

bool AskYesNo(QWidget* parent, const QString& caption, const QString& text, Icon icon)
{
    return Message(parent, {caption, text, {}, icon, Buttons::YesNo}) == Answer::Yes;
}

} // namespace Dialogs
