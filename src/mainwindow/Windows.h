// The six windows of the program, created in their fixed order and living for the whole run.
#pragma once

#include <QStringList>

#include <memory>

class TfrmMain;
class TfrmSetup;
class TfrmComSet;
class TfrmRepeat;
class TAboutBox;
class TfrmSetup1;
class TfrmHistory;

class TWindows {
public:
    // The main window first: its constructor runs before any other window exists; the second
    // setup window last, so its remembered motor speed is the one shown at start.
    explicit TWindows(const QStringList& arguments);
    ~TWindows();

    std::unique_ptr<TfrmMain> frmMain;
    std::unique_ptr<TfrmSetup> frmSetup;
    std::unique_ptr<TfrmComSet> frmComSet;
    std::unique_ptr<TfrmRepeat> frmRepeat;
    std::unique_ptr<TAboutBox> AboutBox;
    std::unique_ptr<TfrmSetup1> frmSetup1;
    // Not one of the six: the trend plots, created once the six exist.
    std::unique_ptr<TfrmHistory> frmHistory;

private:
    void ConnectHistory();
    // The pattern window runs its pattern on the main window's session.
    void ConnectPattern();
};
