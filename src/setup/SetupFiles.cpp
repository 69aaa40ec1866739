// Setup files: the Save button writes the window into a file the operator names, the Load
// button brings such a file back after checking that it was written for the same control type.
#include "setup/SetupWindowBase.h"

#include "config/FileRead.h"
#include "widgets/Dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <optional>
#include <system_error>

namespace {
const QString SetupFilter = QStringLiteral("Rotobench Setup files (*.rbs)");
const QString SetupSuffix = QStringLiteral("rbs");

// Whether Save would replace a file: asked before anything of it is opened, since opening a
// FIFO to read it would wait for a writer.
bool FileExists(const std::string& path)
{
    std::error_code unknown; // a file whose existence cannot be told is not asked about
    return std::filesystem::exists(path, unknown);
}

// The file's "Control Type", "No Info" where it has none, or nothing when the file does not
// exist. A refused file must stay as it was, and every read of a missing key writes it, so the
// read runs on a private copy. A file too large or not a regular file raises TConfigReadError
// before it is read.
std::optional<std::string> ControlTypeOf(const std::string& path)
{
    const std::optional<std::string> content = FileRead::ReadWhole(path);
    QTemporaryFile copy;
    if (!content || !copy.open() ||
        copy.write(content->data(), static_cast<qint64>(content->size())) != static_cast<qint64>(content->size()))
        return std::nullopt;
    copy.close();
    TConfigFile file;
    file.Open(copy.fileName().toStdString());
    return file.ReadString("Restore", "Control Type", "No Info");
}
} // namespace

void TSetupWindowBase::LoadButtonClick()
{
    const QString chosen = Dialogs::FileName(
        this, {Dialogs::FileMode::Open, QStringLiteral("Load Setup"), QString(), SetupFilter, SetupSuffix});
    if (chosen.isEmpty())
        return;
    m_ProfilePath = QDir::toNativeSeparators(QFileInfo(chosen).absoluteFilePath()).toStdString();
    std::optional<std::string> fileType;
    if (!Guarded([&] { fileType = ControlTypeOf(m_ProfilePath); }))
        return;
    if (!fileType) {
        Dialogs::Message(this, {QStringLiteral("Open Error"),
                                QStringLiteral("Could not open selected file.\n"),
                                {},
                                Dialogs::Icon::Warning,
                                Dialogs::Buttons::Ok});
        return;
    }
    const std::string required = m_Session.ControlTypeName();
    if (*fileType != required) {
        const std::string text = "\t    File format mismatch error,\n  Selected File Control type is '" + *fileType +
                                 "'\n Required Control type is '" + required + "'";
        Dialogs::Message(this, {QStringLiteral("File Open Error"),
                                QString::fromStdString(text),
                                {},
                                Dialogs::Icon::Warning,
                                Dialogs::Buttons::Ok});
        return;
    }
    RestoreSetup();
}

void TSetupWindowBase::SaveButtonClick()
{
    QString chosen = Dialogs::FileName(
        this, {Dialogs::FileMode::Save, QStringLiteral("Save Setup"), QString(), SetupFilter, SetupSuffix});
    if (chosen.isEmpty())
        return;
    // The dialog appends the default extension to a bare name; a name given another way gets it too.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + SetupSuffix;
    m_ProfilePath = QDir::toNativeSeparators(QFileInfo(chosen).absoluteFilePath()).toStdString();
    if (FileExists(m_ProfilePath) &&
        !Dialogs::AskYesNo(this, QStringLiteral("File Save Error"), QStringLiteral("File exists, Overwrite (Y/N)?"),
                           Dialogs::Icon::Warning))
        return;
    if (StoreSetup())
        m_ControlsChanged = false;
}
