// A --json session run as its own process against the simulated board on a pseudo-terminal,
// in a folder of its own: what the process tests of the JSON front end share.
#pragma once

#include "support/BoardProcess.h"
#include "support/ProgramRun.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

inline QJsonObject Parse(const std::string& line)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
}

class TJsonRunTest : public ::testing::Test {
protected:
    // The board with these options and the session pointed at it; inChild prepares the
    // session's process (limits, its standard output).
    void StartSession(std::vector<std::string> boardOptions, const std::function<void()>& inChild = {})
    {
        run.reset();
        board.reset();
        boardOptions.insert(boardOptions.end(), {"--state", folder.filePath("board.state").toStdString()});
        board = std::make_unique<TBoardProcess>(BehindOwnName(boardOptions));
        const QString device = QString::fromStdString(board->FirstLine());
        ASSERT_FALSE(device.isEmpty());
        QFile settings(folder.filePath("Rotobench.ini"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(QString("[System]\nCom Port=%1\nAuto Connect=0\n").arg(device).toUtf8());
        settings.close();
        run = std::make_unique<TProgramRun>(std::vector<std::string>{"--json"}, folder.path(), false, RotobenchProgram,
                                            inChild);
    }

    // Sends a command and reads up to its reply, which it returns.
    QJsonObject Command(const std::string& line)
    {
        const int id = Parse(line).value("id").toInt();
        run->Send(line);
        return ReadUntil([id](const QJsonObject& m) { return m.contains("ok") && m.value("id").toInt() == id; });
    }

    // Reads until a line matches; an empty object when none came in time.
    QJsonObject ReadUntil(const std::function<bool(const QJsonObject&)>& wanted, int limitMs = 20000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string line = run->NextLine(limitMs);
            if (line.empty())
                break;
            const QJsonObject message = Parse(line);
            if (wanted(message))
                return message;
        }
        return {};
    }

    static bool SpeedReached(const QJsonObject& m, int rpm)
    {
        return m.value("event") == "telemetry" && m.value("speed_rpm").toInt() == rpm;
    }

    QTemporaryDir folder;
    std::unique_ptr<TBoardProcess> board;
    std::unique_ptr<TProgramRun> run;
};
