// Every window's caption as the window system shows it: exactly the window's own caption,
// with the program's title left to the desktop entry. Under X11 (the ctest entry that runs
// under Xvfb) the captions are read back from the X server as a window manager reads them.
#include "MainTestSupport.h"

#include "about/About.h"
#include "app/Identity.h"
#include "history/History.h"
#include "mainwindow/ComSettingsDialog.h"
#include "pattern/PatternWindow.h"
#include "setup/BrushSetupWindow.h"
#include "setup/BrushlessSetupWindow.h"
#include "widgets/HyperButton.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QWindow>

namespace {

bool UnderX11() { return QGuiApplication::platformName() == "xcb"; }

// One property of an X window as xprop prints it ("_NET_WM_NAME(UTF8_STRING) = \"...\"").
QString XProperty(QWidget* window, const char* property)
{
    QProcess xprop;
    xprop.start("xprop", {"-id", QString::number(window->winId()), property});
    xprop.waitForFinished(5000);
    return QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
}

class WindowCaptionTest : public MainWindowTest {
protected:
    // The caption the window system shows for window, read back where it can be.
    QString ShownCaption(QWidget* window)
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        if (!UnderX11())
            return window->windowHandle() ? window->windowHandle()->title() : QString();
        const QString line = XProperty(window, "_NET_WM_NAME");
        const QString prefix = "_NET_WM_NAME(UTF8_STRING) = \"";
        return line.startsWith(prefix) && line.endsWith('"') ? line.mid(prefix.size()).chopped(1) : line;
    }
};

TEST_F(WindowCaptionTest, EveryWindowAndTheErrorBoxShowExactlyTheirCaption)
{
    SetApplicationIdentity();
    WriteSettings("[System]\nCom Port=/dev/rb-missing\nAuto Connect=0\n");
    Start();
    const std::vector<std::pair<QWidget*, QString>> cases = {
        {windows->frmMain.get(), "Rotobench V1.0.2"},
        {windows->frmSetup.get(), "Rotobench - Setup"},
        {windows->frmSetup1.get(), "Rotobench - Setup"},
        {windows->frmComSet.get(), "COM Port Settings"},
        {windows->frmRepeat.get(), "Rotobench - Pattern Window"},
        {windows->AboutBox.get(), "About Rotobench"},
        {windows->frmHistory.get(), "Rotobench - History"},
    };
    for (const auto& [window, caption] : cases) {
        window->show();
        EXPECT_EQ(ShownCaption(window), caption);
        window->hide();
    }

    // The program's own box, as it comes up.
    Dialogs::SetResponders({}, {});
    QString boxCaption;
    QTimer::singleShot(0, [&] {
        QTimer* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll->deleteLater();
            boxCaption = ShownCaption(box);
            box->done(0);
        });
        poll->start(10);
    });
    Main().Controls().ConnectVrHyperButton->click();
    EXPECT_EQ(boxCaption, "COM Port Error");
}

TEST_F(WindowCaptionTest, TheProgramsTitleIsTheDesktopEntrysNameAndWindowClass)
{
    SetApplicationIdentity();
    EXPECT_EQ(QGuiApplication::desktopFileName(), "rotobench");
    const QSettings entry(ROTOBENCH_SOURCE_DIR "/packaging/rotobench.desktop", QSettings::IniFormat);
    EXPECT_EQ(entry.value("Desktop Entry/Name").toString(), ApplicationTitle);
    EXPECT_EQ(entry.value("Desktop Entry/StartupWMClass").toString(), QCoreApplication::applicationName());
    if (UnderX11()) {
        WriteSettings("[System]\nAuto Connect=0\n");
        Start();
        Main().show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(XProperty(windows->frmMain.get(), "WM_CLASS").endsWith("\"Rotobench\""))
            << XProperty(windows->frmMain.get(), "WM_CLASS").toStdString();
    }
}

// The COM settings dialog sits in the middle of the screen by the outer size it really has.
TEST_F(WindowCaptionTest, ComSettingsDialogIsCentredOnTheScreen)
{
    WriteSettings("[System]\nAuto Connect=0\n");
    Start();
    Main().show();
    QRect placed;
    QTimer::singleShot(0, [&] {
        QTimer* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            if (!windows->frmComSet->isVisible())
                return;
            poll->deleteLater();
            placed = windows->frmComSet->frameGeometry();
            windows->frmComSet->CancelButtonClick();
        });
        poll->start(10);
    });
    Main().Controls().ComSetVrHyperButton->click();
    const QRect screen(QPoint(0, 0), QGuiApplication::primaryScreen()->size());
    EXPECT_LE((placed.center() - screen.center()).manhattanLength(), 2)
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height() << " screen "
        << screen.width() << "x" << screen.height();
    EXPECT_EQ(windows->frmComSet->size(), QSize(340, 215));
}

} // namespace
