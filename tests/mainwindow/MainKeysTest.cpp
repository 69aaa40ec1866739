// The Alt keys of the main window's and the setup window's buttons, and the About box by key
// and by the context menu.
#include "MainTestSupport.h"

#include "about/About.h"
#include "app/CommandLine.h"
#include "history/History.h"
#include "setup/BrushlessSetupWindow.h"
#include "widgets/PowerButton.h"

#include <QAction>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <set>

namespace {

class KeysTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Auto-connect is off, so every test starts on the idle, disconnected controls.
        WriteSettings("[System]\nAuto Connect=0\n");
        Start();
    }

    // Each button's key is its own in its window, and --help lists it with the caption.
    static void ExpectOwnKeysListed(const QList<QAbstractButton*>& buttons)
    {
        const QString help = QString::fromStdString(CommandLineHelp("rotobench"));
        std::set<QString> keys;
        for (const QAbstractButton* button : buttons) {
            // The '&' mnemonic marker is stripped so the caption matches the way --help writes it.
            const QString caption = QString(button->text()).remove('&');
            SCOPED_TRACE(caption.toStdString());
            const QString key = button->shortcut().toString();
            ASSERT_TRUE(key.startsWith("Alt+")) << key.toStdString();
            // The set is per call, so keys only have to be unique within one window's buttons.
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

    // Switching to the connected controls renames Connect to Abort without opening any line.
    View().ShowConnectedControls();
    ASSERT_EQ(c.ConnectVrHyperButton->caption(), "Abort");
    EXPECT_EQ(c.ConnectVrHyperButton->shortcut(), QKeySequence("Alt+C")) << "Connect keeps its key as Abort";
    EXPECT_TRUE(QString::fromStdString(CommandLineHelp("rotobench")).contains("F1 About"));
}

TEST_F(KeysTest, TheContextMenuOffersTheAboutBoxAndNamesItsKey)
{
    EXPECT_EQ(Main().contextMenuPolicy(), Qt::ActionsContextMenu);
    const QList<QAction*> actions = Main().actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->text(), "About Rotobench");
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(actions[0]->shortcutContext(), Qt::WindowShortcut);
    // The box is modal: closed from within its own event loop.
    bool shown = false;
    // A zero-delay timer fires inside the About box's modal event loop: it records that the box is
    // visible and clicks OK to end that loop, without which trigger() would never return.
    QTimer::singleShot(0, windows->AboutBox.get(), [this, &shown] {
        shown = windows->AboutBox->isVisible();
        windows->AboutBox->OKButton->click();
    });
    actions[0]->trigger();
    EXPECT_TRUE(shown);
}

TEST_F(KeysTest, AltKeyClicksTheButton)
{
    Main().show();
    Main().activateWindow();
    QApplication::setActiveWindow(&Main());
    QCoreApplication::processEvents();
    // Without an active window the Alt key press would reach no shortcut, so the test is skipped
    // instead of failing.
    if (!Main().isActiveWindow())
        GTEST_SKIP() << "this platform gives the window no focus";
    QTest::keyClick(&Main(), Qt::Key_H, Qt::AltModifier);
    EXPECT_TRUE(TickUntil([this] { return windows->frmHistory->isVisible(); }, 1000)) << "Alt+H opens History";
    windows->frmHistory->hide();
}

} // namespace
