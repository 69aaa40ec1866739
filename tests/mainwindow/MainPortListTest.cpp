// The COM dialog's list of found ports while the dialog is open, with a stand-in for the
// machine's serial ports.
#include "MainTestSupport.h"
#include "support/SessionInside.h"

#include "mainwindow/ComSettingsDialog.h"

#include <QAbstractItemView>
#include <QElapsedTimer>

namespace {

// Three found ports with decreasing detail: kFtdi has description, maker and serial, kProlific has
// no serial, and kAcm has only a path. kAcm's path lists before both ttyUSB paths.
const TFoundPort kFtdi{"/dev/ttyUSB0", "FT232R USB UART", "FTDI", "A50285BI"};
const TFoundPort kProlific{"/dev/ttyUSB1", "USB-Serial Controller", "Prolific", ""};
const TFoundPort kAcm{"/dev/ttyACM0", "", "", ""};
// The six fixed names always come first in the combo box, at indexes 0 to 5.
const QStringList kFixed = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"};

class PortListTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Auto Connect is off so Start opens no port before the dialog is driven.
        WriteSettings("[System]\nAuto Connect=0\n");
        Start();
        // The enumerator reads the fixture's ports at each refresh. A test changes what the dialog
        // finds by assigning ports before a refresh.
        dialog().SetPortEnumerator([this] { return ports; });
    }

    TfrmComSet& dialog() { return *windows->frmComSet; }
    QComboBox& list() { return *dialog().COMPortComboBox; }

    // The paths listed after the six fixed names.
    QStringList Found()
    {
        // Each entry's item data, which is its path or fixed name, is read instead of its shown
        // text.
        QStringList paths;
        for (int i = 0; i < list().count(); ++i)
            paths << list().itemData(i).toString();
        // If the fixed prefix is wrong, a one-element list carrying a message is returned, so the
        // failing comparison prints the reason.
        if (paths.mid(0, kFixed.size()) != kFixed)
            return {"the fixed names are not first"};
        return paths.mid(kFixed.size());
    }

    // If the path is not listed, findData gives -1, and setting that index leaves nothing chosen.
    void Choose(const QString& path) { list().setCurrentIndex(list().findData(path)); }

    QList<TFoundPort> ports;
};

TEST_F(PortListTest, AdapterPluggedInWhileTheDialogIsOpenShowsWithItsDescriptionAndChosenByOk)
{
    bool listed = false;
    QString text;
    // The dialog is modal: the adapter arrives, and the operator picks it, inside its loop.
    QTimer::singleShot(0, [&] {
        ports = {kFtdi};
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 2000 && list().findData(kFtdi.SystemLocation) < 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const int index = list().findData(kFtdi.SystemLocation);
        listed = index >= 0;
        if (!listed) {
            dialog().CancelButtonClick();
            return;
        }
        text = list().itemText(index);
        list().setCurrentIndex(index);
        dialog().OKButtonClick();
    });
    Main().Controls().ComSetVrHyperButton->click();
    ASSERT_TRUE(listed) << "within two seconds of being plugged in";
    // The shown text is the path, two spaces, then description, maker and serial joined by ", " in
    // parentheses.
    EXPECT_EQ(text, "/dev/ttyUSB0  (FT232R USB UART, FTDI, A50285BI)");
    // OK both switches the session's port and writes it to Rotobench.ini.
    EXPECT_EQ(Inside(Main().Session).Data.ComPortName, "/dev/ttyUSB0");
    EXPECT_TRUE(ReadFile("Rotobench.ini").contains("Com Port=/dev/ttyUSB0\n"));
}

TEST_F(PortListTest, RefreshNeverMovesTheChoice)
{
    ports = {kFtdi, kProlific};
    dialog().Preset("COM1", 3, false);
    dialog().show();
    // Preset and show fill the list from the enumerator, in path order.
    ASSERT_EQ(Found(), QStringList({"/dev/ttyUSB0", "/dev/ttyUSB1"}));

    Choose("/dev/ttyUSB1");
    ports = {kAcm, kFtdi, kProlific}; // a port that sorts first comes
    dialog().RefreshPorts();
    EXPECT_EQ(Found(), QStringList({"/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyUSB1"}));
    EXPECT_EQ(list().currentData().toString(), "/dev/ttyUSB1");

    ports = {kAcm, kFtdi}; // the chosen one goes: it stays, chosen, where it was
    dialog().RefreshPorts();
    EXPECT_EQ(list().currentData().toString(), "/dev/ttyUSB1");
    EXPECT_EQ(Found(), QStringList({"/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyUSB1"}));
    // Once the vanished port is no longer chosen, the next refresh drops it.
    Choose("COM3");
    dialog().RefreshPorts();
    EXPECT_EQ(Found(), QStringList({"/dev/ttyACM0", "/dev/ttyUSB0"})) << "gone once no longer chosen";
    EXPECT_EQ(list().currentText(), "COM3");

    // With nothing found, the fixed name stays chosen, and OK reports it as PortText.
    ports = {};
    dialog().RefreshPorts();
    EXPECT_EQ(list().currentText(), "COM3");
    dialog().OKButtonClick();
    EXPECT_EQ(dialog().PortText, "COM3");
}

TEST_F(PortListTest, NoRefreshWhileTheListIsDroppedDown)
{
    dialog().Preset("COM1", 3, false);
    dialog().show();
    // While the popup is visible, a refresh leaves the rows unchanged; the refresh after hidePopup
    // applies the new ports.
    list().showPopup();
    ASSERT_TRUE(list().view()->isVisible());
    ports = {kFtdi};
    dialog().RefreshPorts();
    EXPECT_TRUE(Found().isEmpty()) << "the rows under the pointer stay";
    list().hidePopup();
    dialog().RefreshPorts();
    EXPECT_EQ(Found(), QStringList({"/dev/ttyUSB0"}));
}

// The dialog shows the port in use whatever its name, and OK leaves it alone unless another is
// picked; the index keys are written all the same. A device has one entry.
TEST_F(PortListTest, ShowsThePortInUseAndKeepsItsName)
{
    // Found ports follow the six fixed names from index 6. A path matching no entry gets its own
    // entry after them, at 7 with one port found. A fixed name's device path is shown as that
    // name, so /dev/ttyS2 shows as COM3 at index 2 while Com Port keeps /dev/ttyS2.
    const struct {
        const char* name;
        QString inUse;
        QList<TFoundPort> found;
        QString shownData; // the entry shown chosen
        int shownIndex;
    } cases[] = {
        {"a device path no entry names", "/dev/rotobench-a", {kFtdi}, "/dev/rotobench-a", 7},
        {"a found adapter", "/dev/ttyUSB0", {kFtdi}, "/dev/ttyUSB0", 6},
        {"the path of a fixed name", "/dev/ttyS2", {}, "COM3", 2},
        {"a fixed name", "COM2", {}, "COM2", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ports = c.found;
        Inside(Main().Session).Data.ComPortName = c.inUse.toStdString();
        // The index is preset to 0 so that a different written index proves OK rewrote it.
        WriteSettings("[System]\nAuto Connect=0\nCom Port=" + c.inUse + "\nCom Port Index=0\n");
        QString shown;
        QTimer::singleShot(0, [&] {
            shown = list().currentData().toString();
            dialog().OKButtonClick();
        });
        Main().Controls().ComSetVrHyperButton->click();
        EXPECT_EQ(shown, c.shownData);
        EXPECT_EQ(Inside(Main().Session).Data.ComPortName, c.inUse.toStdString()) << "OK changes nothing unasked";
        const QString ini = ReadFile("Rotobench.ini");
        EXPECT_TRUE(ini.contains("Com Port=" + c.inUse + "\n")) << ini.toStdString();
        EXPECT_TRUE(ini.contains(QString("Com Port Index=%1\n").arg(c.shownIndex))) << ini.toStdString();
        EXPECT_TRUE(ini.contains("Baud Rate Index=")) << ini.toStdString();
    }
}

TEST_F(PortListTest, ABuiltInPortFoundByTheSystemIsListedOnceBesideItsName)
{
    ports = {{"/dev/ttyS0", "", "", ""}, kFtdi};
    dialog().Preset("COM1", 3, false);
    EXPECT_EQ(Found(), QStringList({"/dev/ttyUSB0"})) << "/dev/ttyS0 is COM1";
    // The built-in port's path appears after "  = " in COM1's own entry rather than as a separate
    // found port.
    EXPECT_EQ(list().itemText(0), "COM1  = /dev/ttyS0");
}

} // namespace
