// The stop key. Ctrl+Space in any window of the program acts as the Stop button while the
// motor runs, whatever has the focus. Esc does the same where it has no meaning of its own:
// once it has passed every widget on its way to an ordinary window unused. The speed box and
// the setup boxes restore their text with it, dialogs and boxes cancel with it, as before.
#pragma once

#include <QObject>

class TfrmMain;

class TStopKey : public QObject {
    Q_OBJECT
public:
    // Watches the keys of the whole program for as long as it lives (a child of the main window).
    explicit TStopKey(TfrmMain& frmMain);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TfrmMain& m_frmMain;
};
