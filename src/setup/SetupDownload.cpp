// The Download button: the window's setup becomes the session's, which checks it; the session's
// download command builds the parameter block from it and sends it.
#include "setup/SetupWindowBase.h"

#include "widgets/Dialogs.h"
#include "widgets/NumericEdit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>

#include <algorithm>

void TSetupWindowBase::DownloadButtonClick()
{
    m_DownloadRefusal.clear();
    // Moving the focus away ends the entry in the focused box, so its exit check runs first.
    // A failed check puts the focus back into its box; the second move would only repeat it.
    MotorTypeEdit->setFocus(Qt::OtherFocusReason);
    if (!m_RangeErrorPending)
        GroupBox6->setFocus(Qt::OtherFocusReason);
    if (m_RangeErrorPending)
        return;
    std::optional<std::string> refusal = DownloadRefusalText();
    uint16_t checksum = 0;
    if (!refusal) {
        // The session builds the block from its setup, which now holds all the window shows.
        TakeIntoSetup();
        refusal = m_Session.CheckDownload(checksum);
    }
    if (refusal) {
        m_DownloadRefusal = *refusal;
        Dialogs::Message(this, {QStringLiteral("Download Error"),
                                QString::fromStdString(*refusal),
                                {},
                                Dialogs::Icon::Warning,
                                Dialogs::Buttons::Ok});
        return;
    }
    m_SetupChecksum = static_cast<std::int16_t>(checksum);
    // The session's download command sends the same setup and says so on the status bar.
    m_Host.RequestDownload();
    m_Host.UpdateStatusBarText();
}

// --- What the window holds back --------------------------------------------------------

std::optional<std::string> TSetupWindowBase::DownloadRefusalText() const
{
    if (!m_UnreadValues.empty())
        return "The setup was not downloaded: \"" + KeyOf(m_UnreadValues.front()) +
               "\" has not been read, so the window would send a value that it does not show. Enter the value, "
               "press Default or load a setup file, then download again.";
    return std::nullopt;
}

int TSetupWindowBase::SpeedLimit() const { return HeldSpeedLimit(m_Values.SpeedLimit, m_Ranges); }

// --- Values read ------------------------------------------------------------------------

std::vector<const QWidget*> TSetupWindowBase::ValueControls() const
{
    std::vector<const QWidget*> controls;
    if (const QWidget* leading = LeadingValueControl())
        controls.push_back(leading);
    for (const TValueRow& row : m_ValueRows)
        controls.push_back(row.Edit);
    return controls;
}

void TSetupWindowBase::MarkRead(const QWidget* control)
{
    m_UnreadValues.erase(std::remove(m_UnreadValues.begin(), m_UnreadValues.end(), control), m_UnreadValues.end());
}

std::string TSetupWindowBase::KeyOf(const QWidget* control) const
{
    for (const TSetupRow& row : m_Rows)
        if (ControlOf(row.Control) == control && (row.Kind == TRowKind::Text || row.Kind == TRowKind::Index))
            return row.Key;
    return control->objectName().toStdString();
}
