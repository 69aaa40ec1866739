/*
 * Builds and owns the application's windows and hands them to the main window. It then wires the
 * history window to the main window's signals. Each display update adds a sample and link-health
 * figures, operator commands and verified downloads become markers, and connection changes start
 * or end a run. The history window's visibility drives a power button, and the destructor tears
 * the windows down with the main window last.
 */
#include "app/Windows.h"

#include "about/About.h"
#include "app/Comport.h"
#include "app/Main.h"
#include "history/History.h"
#include "widgets/PowerButton.h"
#include "pattern/Pattern.h"
#include "setup/Unit1.h"
#include "setup/Unit2.h"

TWindows::TWindows(const QStringList& arguments)
{
    // The main window must exist first, because the setup, port, about and second setup windows
    // take it in their constructors.
    frmMain = std::make_unique<TfrmMain>(arguments);
    frmSetup = std::make_unique<TfrmSetup>(*frmMain);
    frmComSet = std::make_unique<TfrmComSet>(frmMain.get());
    frmRepeat = std::make_unique<TfrmRepeat>();
    AboutBox = std::make_unique<TAboutBox>(frmMain.get());
    frmSetup1 = std::make_unique<TfrmSetup1>(*frmMain);
    // The history window is attached separately, in ConnectHistory, after these.
    frmMain->AttachWindows(frmSetup.get(), frmComSet.get(), frmRepeat.get(), AboutBox.get(), frmSetup1.get());
    ConnectHistory();
}

void TWindows::ConnectHistory()
{
    frmHistory = std::make_unique<TfrmHistory>();
    TfrmMain* main = frmMain.get();
    TfrmHistory* history = frmHistory.get();
    main->AttachHistory(history);
    // The history window is the context object, so Qt drops this connection when it is destroyed.
    // That is why resetting it first in the destructor keeps this lambda from running on a dead
    // window.
    QObject::connect(main, &TfrmMain::displayUpdated, history, [main, history] {
        const TDisplayedValues& shown = main->Session.Shown;
        // The sample is a snapshot of Session.Shown at the moment of the signal, with the three
        // phase currents in R, Y, B order.
        history->AddSample({shown.SpeedValue, shown.TemperatureValue,
                            {shown.CurrentRValue, shown.CurrentYValue, shown.CurrentBValue}, shown.ForwardDirection,
                            shown.FaultBits});
        // Link figures are recomputed on every display update from the link's health, receiver
        // drops and poll times, measured against the main window's clock.
        history->SetLinkHealth(MakeLinkHealthFigures(main->Session.Link.Health, main->Session.Link.Receiver.Drops, main->Session.PollTimes,
                                                     main->Session.Data.StatusRefreshRate, main->NowMs()));
    });
    QObject::connect(main, &TfrmMain::operatorCommand, history, &TfrmHistory::AddMarker);
    // Only a matching checksum leaves a marker; a failed check adds nothing to the history.
    QObject::connect(main, &TfrmMain::downloadChecked, history, [history](bool matched) {
        if (matched)
            history->AddMarker("download verified");
    });
    QObject::connect(main, &TfrmMain::connectionChanged, history, [history](bool connected) {
        if (connected)
            history->ConnectionStarted();
        else
            history->ConnectionEnded();
    });
    // Showing or hiding the history window switches the main window's history power button on or
    // off to match.
    QObject::connect(history, &TfrmHistory::visibilityChanged, main->HistoryVrPowerButton, &TPowerButton::setActive);
}

// The other windows go first: they may still reach the main window while closing.
TWindows::~TWindows()
{
    // Destroying the history window first also removes every connection made in ConnectHistory.
    frmHistory.reset();
    frmSetup1.reset();
    AboutBox.reset();
    frmRepeat.reset();
    frmComSet.reset();
    frmSetup.reset();
    frmMain.reset();
}
