#include "app/Windows.h"

#include "about/About.h"
#include "app/Comport.h"
#include "app/Main.h"
#include "pattern/Pattern.h"
#include "setup/Unit1.h"
#include "setup/Unit2.h"

TWindows::TWindows(const QStringList& arguments)
{
    frmMain = std::make_unique<TfrmMain>(arguments);
    frmSetup = std::make_unique<TfrmSetup>(*frmMain);
    frmComSet = std::make_unique<TfrmComSet>(frmMain.get());
    frmRepeat = std::make_unique<TfrmRepeat>();
    AboutBox = std::make_unique<TAboutBox>(frmMain.get());
    frmSetup1 = std::make_unique<TfrmSetup1>(*frmMain);
    frmMain->AttachWindows(frmSetup.get(), frmComSet.get(), frmRepeat.get(), AboutBox.get(), frmSetup1.get());
}

// The other windows go first: they may still reach the main window while closing.
TWindows::~TWindows()
{
    frmSetup1.reset();
    AboutBox.reset();
    frmRepeat.reset();
    frmComSet.reset();
    frmSetup.reset();
    frmMain.reset();
}
