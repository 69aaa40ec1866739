// Drives the real windows of the program in a folder of their own, headless, with every
// box answered through the dialog seam and the sequencer ticked by the test.
#pragma once

#include "mainwindow/Main.h"
#include "mainwindow/Windows.h"
#include "support/BoardProcess.h"
#include "support/SessionInside.h"
#include "widgets/Dialogs.h"
#include "widgets/HyperButton.h"
#include "widgets/NumericEdit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

// What the operator does to a control, delivered as the window system delivers it.
inline void PressKey(QWidget* widget, int key, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
}

inline void LeftClick(QWidget* widget)
{
    const QPointF at(widget->rect().center());
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

// The focus moves on to the next control, as the Tab key moves it.
inline void TabAway(QWidget* widget)
{
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(widget, &leave);
}

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        previousFolder = QDir::currentPath();
        QDir::setCurrent(folder.path());
        Dialogs::SetResponders(
            [this](const Dialogs::MessageRequest& request) {
                messages.push_back(request);
                return request.buttons == Dialogs::Buttons::YesNo ? Dialogs::Answer::No : Dialogs::Answer::Ok;
            },
            [](const Dialogs::FileRequest&) { return QString(); });
    }

    void TearDown() override
    {
        windows.reset();
        board.reset();
        Dialogs::SetResponders({}, {});
        QDir::setCurrent(previousFolder);
    }

    // Writes Rotobench.ini before the program starts; never the machine's own serial ports.
    void WriteSettings(const QString& text)
    {
        QFile file(folder.filePath("Rotobench.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    QString ReadFile(const QString& name) const
    {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    void WriteFile(const QString& name, const QString& text)
    {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    // Starts the simulated board and points the settings at it, with auto-connect on.
    std::string StartBoard(const std::vector<std::string>& options = {})
    {
        board = std::make_unique<TBoardProcess>(BehindOwnName(options));
        const std::string port = board->FirstLine();
        WriteSettings(QString("[System]\nCom Port=%1\nAuto Connect=1\n").arg(QString::fromStdString(port)));
        return port;
    }

    void Start(const QStringList& arguments = {"rotobench"}) { windows = std::make_unique<TWindows>(arguments); }

    // Starts the program connected to a board of the second setup configuration ("Setup Form Type" 1).
    void ConnectBrushBoard()
    {
        const std::string port = StartBoard();
        WriteSettings(QString("[System]\nCom Port=%1\nAuto Connect=1\n[Control Type]\n0x13=Brush Board\n"
                              "[Brush Board]\nSetup Form Type=1\n")
                          .arg(QString::fromStdString(port)));
        Start();
        ASSERT_TRUE(Connect());
    }

    TfrmMain& Main() { return *windows->frmMain; }
    // The main window as the session sees it.
    TSessionView& View() { return Main(); }

    // One 10 ms tick of the sequencer, with the window system's events and a moment for the line.
    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            Main().Session.Tick();
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Ticks until the condition holds; false if it did not within maxTicks.
    bool TickUntil(const std::function<bool()>& condition, int maxTicks = 600)
    {
        for (int i = 0; i < maxTicks; ++i) {
            if (condition())
                return true;
            Tick();
        }
        return condition();
    }

    bool Connect()
    {
        return TickUntil([this] { return Inside(Main().Session).Data.Connected; });
    }

    QTemporaryDir folder;
    QString previousFolder;
    std::vector<Dialogs::MessageRequest> messages;
    std::unique_ptr<TBoardProcess> board;
    std::unique_ptr<TWindows> windows;
};

// While it lives, no file the test process writes can grow beyond a few hundred bytes: to the
// program the disk is full. A write beyond the limit fails instead of ending the process.
class TFullDisk {
public:
    TFullDisk()
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = 256;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    TFullDisk(const TFullDisk&) = delete;
    TFullDisk& operator=(const TFullDisk&) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};
