// The Alt keys of the main window's and the setup window's buttons, and the About box by key.
#include "MainTestSupport.h"

#include "app/CommandLine.h"
#include "history/History.h"
#include "setup/BrushlessSetupWindow.h"
#include "widgets/PowerButton.h"

#include <QPushButton>
#include <QShortcut>
#include <QtTest/QTest>

#include <set>

namespace {

class KeysTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        WriteSettings("[System]\nAuto Connect=0\n");
        Start();
    }

    // Each button's key is its own in its window, and --help lists it with the caption.
    static void ExpectOwnKeysListed(const QList<QAbstractButton*>& buttons)
    {
        const QString help = QString::fromStdString(CommandLineHelp("rotobench"));
        std::set<QString> keys;
        for (const QAbstractButton* button : buttons) {
            const QString caption = QString(button->text()).remove('&');
            SCOPED_TRACE(caption.toStdString());
            const QString key = button->shortcut().toString();
            ASSERT_TRUE(key.startsWith("Alt+")) << key.toStdString();
            EXPECT_TRUE(keys.insert(key).second) << "another button has " << key.toStdString();
            EXPECT_TRUE(help.contains(key + " " + caption)) << "--help lists " << key.toStdString();
        }
    }
};

TEST_F(KeysTest, EveryButtonHasItsOwnAltKeyListedInTheHelp)
{
    const TMainControls& c = Main().Controls();
    ExpectOwnKeysListed({c.RunVrHyperButton, c.StopVrHyperButton, c.ChangeDirVrHyperButton, c.ConnectVrHyperButton,
                         c.ComSetVrHyperButton, c.SetupVrPowerButton, c.HistoryVrPowerButton, c.PatternVrPowerButton});
    const TfrmSetup& setup = *windows->frmSetup;
    ExpectOwnKeysListed(
        {setup.LoadButton, setup.SaveButton, setup.DefaultButton, setup.DownloadButton, setup.VF_Curve_Button});

    View().ShowConnectedControls();
    ASSERT_EQ(c.ConnectVrHyperButton->caption(), "Abort");
    EXPECT_EQ(c.ConnectVrHyperButton->shortcut(), QKeySequence("Alt+C")) << "Connect keeps its key as Abort";
    EXPECT_TRUE(QString::fromStdString(CommandLineHelp("rotobench")).contains("F1 About"));
    bool aboutKey = false;
    for (const QShortcut* shortcut : Main().findChildren<QShortcut*>())
        aboutKey = aboutKey || shortcut->key() == QKeySequence(Qt::Key_F1);
    EXPECT_TRUE(aboutKey) << "the About box is reachable by keyboard";
}

TEST_F(KeysTest, AltKeyClicksTheButton)
{
    Main().show();
    Main().activateWindow();
    QApplication::setActiveWindow(&Main());
    QCoreApplication::processEvents();
    if (!Main().isActiveWindow())
        GTEST_SKIP() << "this platform gives the window no focus";
    QTest::keyClick(&Main(), Qt::Key_H, Qt::AltModifier);
    EXPECT_TRUE(TickUntil([this] { return windows->frmHistory->isVisible(); }, 1000)) << "Alt+H opens History";
    windows->frmHistory->hide();
}

} // namespace
