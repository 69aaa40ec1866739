// Shared fixture of the setup window tests: a board profile in a temporary folder, a fake
// main window, and recorded message boxes answered from a queue.
#pragma once

#include "setup/FakeSetupHost.h"
#include "widgets/Dialogs.h"
#include "widgets/NumericEdit.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Types text into a numeric box and presses Enter.
inline void Enter(TNumericEdit* edit, const QString& text)
{
    // Return is delivered by emitting keyPressed, so no real key event or window focus is needed
    // for the box to check its text.
    edit->setText(text);
    emit edit->keyPressed(Qt::Key_Return);
}

class SetupWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every file path is built inside m_Dir, so the test stops here if the temporary folder
        // could not be made.
        ASSERT_TRUE(m_Dir.isValid());
        // Each test gets its own profile file inside the temporary folder.
        Host.ProfilePath = FilePath("13.ini");
        // Each message box is recorded and answered from the front of Answers. When the queue is
        // empty, a Yes/No question gets No and any other box gets Ok. Each file dialog is recorded
        // and returns ChosenFile, which is empty unless a test sets it.
        Dialogs::SetResponders(
            [this](const Dialogs::MessageRequest& request) {
                Messages.push_back(request);
                if (!Answers.empty()) {
                    const Dialogs::Answer answer = Answers.front();
                    Answers.pop_front();
                    return answer;
                }
                return request.buttons == Dialogs::Buttons::YesNo ? Dialogs::Answer::No : Dialogs::Answer::Ok;
            },
            [this](const Dialogs::FileRequest& request) {
                FileRequests.push_back(request);
                return QString::fromStdString(ChosenFile);
            });
    }
    // Clears the responders so the lambdas capturing this are not called after the fixture is
    // gone.
    void TearDown() override { Dialogs::SetResponders({}, {}); }

    std::string FilePath(const std::string& name) const
    {
        return m_Dir.filePath(QString::fromStdString(name)).toStdString();
    }

    static void WriteFile(const std::string& path, const std::string& text)
    {
        // Binary mode writes the text byte for byte, and trunc replaces any earlier content of the
        // file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The keys of one section of an INI file, in file order, with their values.
    static std::vector<std::pair<std::string, std::string>> Entries(const std::string& path, const std::string& section)
    {
        // A trailing '\r' is dropped so CRLF files parse. Any header line switches the section on
        // or off, lines without '=' are skipped, and keys are kept untrimmed and repeated as they
        // appear.
        std::vector<std::pair<std::string, std::string>> entries;
        std::istringstream lines(ReadFile(path));
        std::string line;
        bool inside = false;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty() && line.front() == '[') {
                inside = line == "[" + section + "]";
                continue;
            }
            const size_t equals = line.find('=');
            if (inside && equals != std::string::npos)
                entries.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
        return entries;
    }
    static std::string Value(const std::string& path, const std::string& section, const std::string& key)
    {
        for (const auto& [k, v] : Entries(path, section))
            if (k == key)
                return v;
        // An absent key returns "<missing>" so that an equality check fails with readable text.
        return "<missing>";
    }

    // The texts of the boxes shown so far.
    std::vector<std::string> MessageTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& m : Messages)
            texts.push_back(m.text.toStdString());
        return texts;
    }

    TFakeSetupHost Host;
    std::vector<Dialogs::MessageRequest> Messages;
    // Consumed from the front, one answer per message box; any boxes beyond the queue get the
    // default answers.
    std::deque<Dialogs::Answer> Answers;
    std::vector<Dialogs::FileRequest> FileRequests;
    std::string ChosenFile;

private:
    QTemporaryDir m_Dir;
};
