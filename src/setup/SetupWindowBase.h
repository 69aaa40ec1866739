// TSetupWindowBase: what the two setup windows share.
//
// The motor ratings, the feedback device, the system limits, the speed-loop gains and the
// "Settings" buttons; the range checking of the entries; the window's lifecycle (activation,
// the refresh when it is shown, closing); the scaling of the main window's meters; and the
// walks over the configuration's tables that restore, store and default the setup.
// TfrmSetup and TfrmSetup1 add their own controls and tables.
#pragma once

#include "config/ConfigFile.h"
#include "setup/SetupHost.h"
#include "setup/SetupModel.h"
#include "setup/SetupSession.h"
#include "setup/SetupTables.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TCheckLed;
class TConfigFile;
class TNumericEdit;

// The control's own enabled property, whatever its containers say: FormActivate disables
// whole groups while the motor runs, which says nothing about the entries themselves.
bool OwnEnabled(const QWidget* control);

// A box whose text becomes a value member when the setup is loaded.
struct TValueRow {
    QLineEdit* Edit = nullptr;
    int TSetupValues::*Integer = nullptr;
    float TSetupValues::*Float = nullptr;
};

// The range check of a numeric box, run on click, exit and Enter.
struct TEntryRule {
    TNumericEdit* Edit = nullptr;
    bool IsFloat = false;
    // min and max; nothing when the entry has no range at the moment (no input voltage type).
    std::function<std::optional<std::pair<float, float>>()> Bounds;
    // Stores the accepted text and carries it further.
    std::function<void()> Accepted;
    // Runs after the check whatever its outcome.
    std::function<void()> AfterCheck;
};

class TSetupWindowBase : public QWidget {
    Q_OBJECT
public:
    ~TSetupWindowBase() override;

    // --- What the main window uses ---------------------------------------------------------
    // The speed limit that holds the main window's speed entry: the setup's own, but never above
    // the highest limit the ranges allow, however the stored setup was written.
    int SpeedLimit() const;
    QString MotorSpeedText() const;
    const std::string& ProfilePath() const { return m_ProfilePath; }
    void SetProfilePath(const std::string& path) { m_ProfilePath = path; }
    // Fill the window from, or write it into, the "Restore" section of the setup file
    // ProfilePath; what a restore fills in becomes the session's setup. Both report their own
    // errors and return false when they stopped on one.
    bool RestoreSetup();
    bool StoreSetup();
    // Fill the window from the session's setup; false when a value did not read.
    bool ShowSessionSetup();
    bool ControlsChanged() const { return m_ControlsChanged; }
    void SetControlsChanged(bool changed) { m_ControlsChanged = changed; }
    std::int16_t SetupChecksum() const { return m_SetupChecksum; }
    bool RangeErrorPending() const { return m_RangeErrorPending; }
    // Why the last Download click sent nothing, when the check of the whole setup refused it.
    const std::string& DownloadRefusal() const { return m_DownloadRefusal; }
    // The text of the last error the window reported.
    const std::string& LastError() const { return m_LastError; }

    // --- Handlers -------------------------------------------------------------------------
    void DownloadButtonClick();
    void LoadButtonClick();
    void SaveButtonClick();
    void DefaultButtonClick();
    void FormActivate();
    void FormClose();
    // The refresh that runs once each time the window is shown: mismatch prompt, remembered
    // setup, ranges and labels from the board profile.
    void RefreshFromProfile();
    void ScaleSpeedMeter();
    void ScaleCurrentMeters();
    // Warns and returns true when text lies outside min..max; false when accepted. The warning
    // begins with the field's name when one is given.
    bool ChkEditBoxRange(const QString& text, bool isFloat, float min, float max, const QString& field = {});
    // The name of the field of a box, from the caption in front of it ("Speed Limit").
    QString FieldNameOf(const QWidget* edit) const;
    virtual void UpdateFeedbackControls();

    // --- Model, for the parameter block and for inspection --------------------------------
    const TSetupValues& Values() const { return m_Values; }
    const TSetupRanges& Ranges() const { return m_Ranges; }
    bool MotorVoltageType() const { return m_MotorVoltageType; }
    bool VoltageLimitType() const { return m_VoltageLimitType; }
    bool FeedbackNoneChecked() const { return m_FeedbackNoneChecked; }
    TFeedbackChecks FeedbackChecks() const;

    // --- Controls shared by both configurations -------------------------------------------
    QFrame* LeftHalfPanel = nullptr;
    QFrame* RightHalfPanel = nullptr;
    QFrame* MotorParamPanel = nullptr;
    QFrame* SystemLimitsPanel = nullptr;
    QFrame* SystemParamPanel = nullptr;
    QGroupBox* GroupBox1 = nullptr; // speed-loop gains
    QGroupBox* GroupBox2 = nullptr;
    QGroupBox* GroupBox4 = nullptr; // motor ratings
    QGroupBox* GroupBox5 = nullptr; // feedback device
    QGroupBox* GroupBox6 = nullptr; // "Settings"
    QGroupBox* GroupBoxHS = nullptr;
    QGroupBox* GroupBoxX2X4 = nullptr;
    QLineEdit* MotorTypeEdit = nullptr;
    TNumericEdit* MotorVoltageEdit = nullptr;
    QLabel* LabelVoltageType = nullptr;
    TNumericEdit* MotorCurrentEdit = nullptr;
    TNumericEdit* MotorSpeedEdit = nullptr;
    QListWidget* FeedBackTypeCheckListBox = nullptr;
    TCheckLed* HallSensor60Phase = nullptr;
    TCheckLed* HallSensor120Phase = nullptr;
    TNumericEdit* EncoderPPREdit = nullptr;
    TCheckLed* VelocityModeX2 = nullptr;
    TCheckLed* VelocityModeX4 = nullptr;
    TNumericEdit* VoltageLimitEdit = nullptr;
    TNumericEdit* CurrentLimitEdit = nullptr;
    TNumericEdit* SpeedLimitEdit = nullptr;
    TNumericEdit* SpeedLoopKPEdit = nullptr;
    TNumericEdit* SpeedLoopKIEdit = nullptr;
    TNumericEdit* SpeedLoopKDEdit = nullptr;
    QPushButton* LoadButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QPushButton* DefaultButton = nullptr;
    QPushButton* DownloadButton = nullptr;

protected:
    TSetupWindowBase(TSetupSession& session, TSetupHost& host, TSetupConfiguration configuration, QWidget* parent);

    // The derived constructor calls this once its controls exist: it binds the tables, places
    // the window, reads the remembered limits and speed, and scales the main window's meters.
    void FinishConstruction(const QSize& clientSize);

    // --- What each configuration supplies -------------------------------------------------
    // Containers that FormActivate enables only while the setup is editable.
    virtual std::vector<QWidget*> EditableGroups() const = 0;
    // Values taken from controls before the shared ones when a setup is loaded (motor poles),
    // and the control they come from.
    virtual void LoadLeadingValues() {}
    virtual QWidget* LeadingValueControl() const { return nullptr; }
    // The widget of a control the rows name; the configuration adds its own controls.
    virtual QWidget* ControlOf(TSetupControl control) const;

    // --- Building blocks for the configurations --------------------------------------------
    // Lays out the two halves: the motor groups and the limits on the left, the configuration's
    // system parameter widgets and the "Settings" group on the right.
    void LayOutWindow(const std::vector<QWidget*>& systemParameters);
    // The feedback rows of GroupBox5 with the configuration's numbered captions.
    void AddFeedbackRows(QGridLayout* grid, const QString& device, const QString& hall, const QString& ppr,
                         const QString& qei);
    // The three speed-loop rows of GroupBox1.
    void AddSpeedLoopRows(QGridLayout* grid);
    // The range check of the entry of edit.
    const TEntryRule& EntryRuleOf(const QWidget* edit) const;
    // The control's value now matches its text: read by a load or accepted as an entry.
    void MarkRead(const QWidget* control);
    // Wires click, exit, Enter and change of each rule's box to the range check.
    void ConnectEntryRules();
    // Runs the range check of rule and its further steps.
    void RunEntryRule(const TEntryRule& rule);
    // An exclusive pair of check LEDs: each keeps the pair from ending with nothing checked.
    void ConnectLedPair(TCheckLed* a, TCheckLed* b, int velocityModeA = 0, int velocityModeB = 0);
    // An edit: the window's setup has changed, and the session's setup with it.
    void MarkChanged()
    {
        m_ControlsChanged = true;
        TakeIntoSetup();
    }
    // The controls' whole state becomes the session's setup.
    void TakeIntoSetup();
    // Runs work; a conversion, read or write error is reported to the operator and ends it.
    template <class F>
    bool Guarded(F&& work);
    void ReportError(const QString& caption, const std::exception& error);

    TSetupSession& m_Session;
    TSetupHost& m_Host;
    TSetupValues m_Values;
    TSetupRanges m_Ranges;
    const std::vector<TSetupRow>& m_Rows;
    const std::vector<TRangeRow>& m_RangeRows;
    std::vector<TValueRow> m_ValueRows;
    std::vector<TEntryRule> m_EntryRules;
    // What holds the window's controls, inside the scroll area that fills the window.
    QWidget* m_Client = nullptr;

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildSharedControls();
    // The value rows and entry rules of the configuration's rows, bound to the widgets.
    void BindTables();
    TEntryRule EntryRuleFor(const TSetupRow& row);
    // The other entries as the bounds of an entry read them: the boxes' and lists' values.
    TSetupReader Reader() const;
    TSetupLimits Limits() const;
    // The text of key, or def where the source has none.
    using TRowReader = std::function<std::string(const char* key, const std::string& def)>;
    static TRowReader FileReader(TConfigFile& file, const char* section);
    void ApplyRows(const TRowReader& read, bool factory);
    void ApplyRow(const TRowReader& read, const TSetupRow& row, bool factory);
    // The rows of a restore, then what follows from them.
    void ApplyRestored(const TRowReader& read);
    // The value of row as the controls hold it, in the row's form.
    std::string RowText(const TSetupRow& row) const;
    void StoreRow(TConfigFile& file, const TSetupRow& row);
    // The form's entries before the first restore: each row's initial text, set quietly.
    void ShowInitialEntries();
    // Steps after the rows of a restore or a default: values from the texts, then the meters.
    void FinishLoad();
    void ReadRanges(TConfigFile& file);
    void ConstructFromProfile();
    void FeedBackTypeCheckListBoxClickCheck();
    void ShowMismatchPrompt();
    void SetListCheck(int item, bool checked);
    void MotorSpeedAccepted();
    // Every control whose value the block takes, in the order a load reads them.
    std::vector<const QWidget*> ValueControls() const;
    // The key of the remembered setup that holds control's value.
    std::string KeyOf(const QWidget* control) const;
    // Why a download must not start now, or nothing.
    std::optional<std::string> DownloadRefusalText() const;

    std::string m_ProfilePath;
    bool m_MotorVoltageType = true;
    bool m_VoltageLimitType = true;
    bool m_MismatchPromptShown = false;
    bool m_FeedbackNoneChecked = false;
    bool m_ControlsChanged = false;
    bool m_RangeErrorPending = false;
    bool m_CheckRunning = false;
    // The rows are being applied to the controls: their handlers change no setup yet.
    bool m_Applying = false;
    std::int16_t m_SetupChecksum = 0;
    // Value controls whose text the value members may not hold: nothing read yet, or a load
    // that stopped before them. A download waits until each is read or entered.
    std::vector<const QWidget*> m_UnreadValues;
    std::string m_DownloadRefusal;
    std::string m_LastError;
};

template <class F>
bool TSetupWindowBase::Guarded(F&& work)
{
    try {
        work();
        return true;
    } catch (const TConversionError& error) {
        ReportError(QStringLiteral("Conversion Error"), error);
    } catch (const TConfigWriteError& error) {
        ReportError(QStringLiteral("Write Error"), error);
    } catch (const TConfigReadError& error) {
        ReportError(QStringLiteral("Read Error"), error);
    }
    return false;
}
