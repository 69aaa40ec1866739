// How often a session rewrites its INI files: each operation replaces a file at most once,
// however many keys it fills in or stores.
#include "MainTestSupport.h"
#include "support/SessionInside.h"

#include "config/ConfigFile.h"
#include "setup/BrushlessSetupWindow.h"

#include <QFileInfo>

#include <map>

namespace {

class FileWritesTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        TConfigFile::SetReplaceObserver(
            [this](const std::string& path) { ++replaced[QFileInfo(QString::fromStdString(path)).fileName()]; });
    }
    void TearDown() override
    {
        TConfigFile::SetReplaceObserver({});
        MainWindowTest::TearDown();
    }

    std::map<QString, int> replaced;
};

TEST_F(FileWritesTest, ConnectAndDownloadReplaceEachFileOncePerOperation)
{
    StartBoard();
    Start();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(TickUntil([this] { return Inside(Main().Session).Data.SequencerState == Action::Idle; }));
    // Start-up fills the settings file, the connect's profile load fills both files, the setup
    // window's refresh fills the remembered setup, then its ranges and labels.
    EXPECT_EQ(replaced["Rotobench.ini"], 2);
    EXPECT_EQ(replaced["13.ini"], 3);

    replaced.clear();
    windows->frmSetup->DownloadButtonClick();
    ASSERT_TRUE(TickUntil([this] {
        return Inside(Main().Session).Data.SetupValid && Inside(Main().Session).Data.StatusText[2].empty();
    }));
    EXPECT_EQ(replaced, (std::map<QString, int>{{"13.ini", 1}}));

    // A second connect finds every key in place: nothing is rewritten at all.
    Main().Controls().ConnectVrHyperButton->click();
    ASSERT_TRUE(TickUntil([this] { return !Inside(Main().Session).Data.Connected; }));
    replaced.clear();
    Main().Controls().ConnectVrHyperButton->click();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(TickUntil([this] { return Inside(Main().Session).Data.SequencerState == Action::Idle; }));
    EXPECT_TRUE(replaced.empty()) << replaced.begin()->first.toStdString();
}

} // namespace
