// Start-up: the demo switch, the settings written on a first start, placement, the port error.
#include "MainTestSupport.h"
#include "support/SessionInside.h"

#include "mainwindow/ComSettingsDialog.h"
#include "setup/BrushSetupWindow.h"
#include "widgets/BlinkLed.h"
#include "widgets/HyperButton.h"
#include "widgets/MatrixText.h"
#include "widgets/ScrollText.h"

#include "Version.h"

namespace {

TEST_F(MainWindowTest, DemoSwitchIsReadUpToTheFirstEmptyArgument)
{
    // Auto-connect is off, so each TfrmMain below reads its arguments without opening a port.
    WriteSettings("[System]\nAuto Connect=0\n");
    const struct {
        QStringList arguments;
        bool demo;
    } cases[] = {
        {{"rotobench"}, false},           {{"rotobench", "-d"}, true}, {{"rotobench", "/d"}, true},
        {{"rotobench", "x", "-D"}, true}, {{"rotobench", "/D"}, true}, {{"rotobench", "/demo", "d", "--d"}, false},
        {{"rotobench", "", "-d"}, false},
    };
    for (const auto& c : cases) {
        // Each case builds and destroys its own TfrmMain and reads DemoMode from its session.
        TfrmMain frmMain(c.arguments);
        EXPECT_EQ(Inside(frmMain.Session).Data.DemoMode, c.demo) << c.arguments.join(' ').toStdString();
    }
}

TEST_F(MainWindowTest, FirstStartWritesTheSystemKeysAndTheUnidentifiedBoard)
{
    WriteSettings("[System]\nAuto Connect=0\n");
    Start();
    const QString settings = ReadFile("Rotobench.ini");
    // Only Auto Connect existed before the start; the program writes the remaining [System]
    // defaults after it, in this order.
    EXPECT_TRUE(settings.contains("[System]\nAuto Connect=0\nCom Port=COM1\nBaud Rate=9600\nCom Port Index=0\n"
                                  "Baud Rate Index=3\nMaximum Command Retries=3\n"
                                  "Maximum Status Refresh Retries Before Abort=5\n"))
        << settings.toStdString();
    EXPECT_TRUE(settings.contains("[Control Type]\n0x00=Information Not Available"));
    EXPECT_TRUE(settings.contains("[Device Type]\n0=HX7720MCU0"));
    EXPECT_TRUE(ReadFile("00.ini").contains("[Fault Type]\n0=Undefined\n"));
    // With no board identified, the motor label shows the control-type text "Information Not
    // Available".
    EXPECT_EQ(Main().Controls().MotorLabelVrMatrix->text(), "Information Not Available");
    EXPECT_FALSE(Main().PortOpen());
}

TEST_F(MainWindowTest, MainWindowHasItsCaptionSizeAndPlace)
{
    WriteSettings("[System]\nAuto Connect=0\n");
    Start();
    EXPECT_EQ(Main().windowTitle(), ROTOBENCH_CAPTION);
    // Checking both the macro and the literal pins the caption text held in Version.h.
    EXPECT_EQ(Main().windowTitle(), "Rotobench V1.0.2");
    EXPECT_EQ(Main().size(), QSize(729, 553));
    EXPECT_EQ(Main().pos(), QPoint(25, 25));
    // Without a connection, Run, Stop and Direction all start disabled.
    EXPECT_FALSE(Main().Controls().RunVrHyperButton->isEnabled());
    EXPECT_FALSE(Main().Controls().StopVrHyperButton->isEnabled());
    EXPECT_FALSE(Main().Controls().ChangeDirVrHyperButton->isEnabled());
    // The second setup window is created last: its remembered motor speed is the one shown.
    EXPECT_EQ(QString::fromStdString(View().SpeedEditText()), windows->frmSetup1->MotorSpeedText());
    // A steady red LED means not connected.
    EXPECT_EQ(Main().Controls().ComVrBlinkLed->ledPalette(), TLedPalette::SteadyRed);
}

TEST_F(MainWindowTest, MissingPortShowsThePortErrorAndStaysDisconnected)
{
    // Auto-connect to a port path that does not exist gives exactly one warning box, answered Ok
    // by the fixture, and its detail names the port.
    WriteSettings("[System]\nCom Port=/dev/rb-missing\nAuto Connect=1\n");
    Start();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "COM Port Error");
    EXPECT_EQ(messages[0].text, "Selected serial port is not available.Make sure that selected port is present and "
                                "board is connected to it.");
    EXPECT_EQ(messages[0].icon, Dialogs::Icon::Warning);
    EXPECT_TRUE(messages[0].detail.contains("/dev/rb-missing"));
    EXPECT_EQ(Main().Controls().ComVrBlinkLed->ledPalette(), TLedPalette::SteadyRed);
    EXPECT_EQ(Main().Controls().StatusBarVrScrollText->text(), "  Not Connected    ");
    EXPECT_FALSE(Inside(Main().Session).Data.Connected);
}

TEST_F(MainWindowTest, PortNameLongerThanNineteenCharactersIsRefusedNotCut)
{
    // This port path is longer than 19 characters: the program must refuse it with a message and
    // not open a shortened name.
    WriteSettings("[System]\nCom Port=/dev/serial/by-id/usb-FTDI-port0\nAuto Connect=1\n");
    Start();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "COM Port Error");
    EXPECT_TRUE(messages[0].text.contains("longer than 19 characters")) << messages[0].text.toStdString();
    EXPECT_FALSE(Main().PortOpen());
    EXPECT_EQ(Main().Controls().ComVrBlinkLed->ledPalette(), TLedPalette::SteadyRed);
}

TEST_F(MainWindowTest, ComSettingsOkWritesTheFiveKeysAndCancelNothing)
{
    WriteSettings("[System]\nAuto Connect=0\n");
    Start();
    TfrmComSet& dialog = *windows->frmComSet;
    // The click returns only after the dialog closes, so the choice and OK are queued on a zero
    // timer and run inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        // Index 2 stores COM3 and baud index 4 stores 19200, against the defaults of index 0
        // (COM1) and index 3 (9600).
        dialog.COMPortComboBox->setCurrentIndex(2);
        dialog.BaudRateComboBox->setCurrentIndex(4);
        dialog.OKButtonClick();
    });
    Main().Controls().ComSetVrHyperButton->click();
    const QString afterOk = ReadFile("Rotobench.ini");
    EXPECT_TRUE(afterOk.contains("Com Port=COM3\n")) << afterOk.toStdString();
    EXPECT_TRUE(afterOk.contains("Baud Rate=19200\n"));
    EXPECT_TRUE(afterOk.contains("Com Port Index=2\n"));
    EXPECT_TRUE(afterOk.contains("Baud Rate Index=4\n"));
    EXPECT_TRUE(afterOk.contains("Auto Connect=0\n"));
    EXPECT_EQ(Inside(Main().Session).Data.ComPortName, "COM3");
    EXPECT_EQ(Inside(Main().Session).Data.BaudRate, 19200);

    // Neither Cancel nor the title bar's close may change the file, and the dialog reopens on the
    // stored index 2, not the 5 picked before Cancel.
    QTimer::singleShot(0, [&] {
        dialog.COMPortComboBox->setCurrentIndex(5);
        dialog.CancelButtonClick();
    });
    Main().Controls().ComSetVrHyperButton->click();
    QTimer::singleShot(0, [&] { dialog.close(); }); // the title bar's close
    Main().Controls().ComSetVrHyperButton->click();
    EXPECT_EQ(ReadFile("Rotobench.ini"), afterOk);
    EXPECT_EQ(dialog.COMPortComboBox->currentIndex(), 2) << "the dialog opens with the stored index";
}

} // namespace
