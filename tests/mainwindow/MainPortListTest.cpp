// The COM dialog's list of found ports while the dialog is open, with a stand-in for the
// machine's serial ports.
#include "MainTestSupport.h"

#include "mainwindow/ComSettingsDialog.h"

#include <QAbstractItemView>
#include <QElapsedTimer>

namespace {

const TFoundPort kFtdi{"/dev/ttyUSB0", "FT232R USB UART", "FTDI", "A50285BI"};
const TFoundPort kProlific{"/dev/ttyUSB1", "USB-Serial Controller", "Prolific", ""};
const TFoundPort kAcm{"/dev/ttyACM0", "", "", ""};
const QStringList kFixed = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"};

class PortListTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        WriteSettings("[System]\nAuto Connect=0\n");
        Start();
        dialog().SetPortEnumerator([this] { return ports; });
    }

    TfrmComSet& dialog() { return *windows->frmComSet; }
    QComboBox& list() { return *dialog().COMPortComboBox; }

    // The paths listed after the six fixed names.
    QStringList Found()
    {
        QStringList paths;
        for (int i = 0; i < list().count(); ++i)
            paths << list().itemData(i).toString();
        if (paths.mid(0, kFixed.size()) != kFixed)
            return {"the fixed names are not first"};
        return paths.mid(kFixed.size());
    }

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
    EXPECT_EQ(text, "/dev/ttyUSB0  (FT232R USB UART, FTDI, A50285BI)");
    EXPECT_EQ(Main().Session.Data.ComPortName, "/dev/ttyUSB0");
    EXPECT_TRUE(ReadFile("Rotobench.ini").contains("Com Port=/dev/ttyUSB0\n"));
}

TEST_F(PortListTest, RefreshNeverMovesTheChoice)
{
    ports = {kFtdi, kProlific};
    dialog().Preset(0, 3, false);
    dialog().show();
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
    Choose("COM3");
    dialog().RefreshPorts();
    EXPECT_EQ(Found(), QStringList({"/dev/ttyACM0", "/dev/ttyUSB0"})) << "gone once no longer chosen";
    EXPECT_EQ(list().currentText(), "COM3");

    ports = {};
    dialog().RefreshPorts();
    EXPECT_EQ(list().currentText(), "COM3");
    dialog().OKButtonClick();
    EXPECT_EQ(dialog().PortText, "COM3");
}

TEST_F(PortListTest, NoRefreshWhileTheListIsDroppedDown)
{
    dialog().Preset(0, 3, false);
    dialog().show();
    list().showPopup();
    ASSERT_TRUE(list().view()->isVisible());
    ports = {kFtdi};
    dialog().RefreshPorts();
    EXPECT_TRUE(Found().isEmpty()) << "the rows under the pointer stay";
    list().hidePopup();
    dialog().RefreshPorts();
    EXPECT_EQ(Found(), QStringList({"/dev/ttyUSB0"}));
}

} // namespace
