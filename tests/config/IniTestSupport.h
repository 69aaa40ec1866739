// Test support: scratch directories and a plain reading of INI text, independent of the
// INI library, so tests see exactly what a user would find in the file.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace IniTest {

namespace fs = std::filesystem;

// A fresh empty directory, removed with everything in it when the test ends.
class TScratchDir {
public:
    TScratchDir()
    {
        static int serial = 0;
        m_path = fs::temp_directory_path() /
                 ("rotobench-config-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TScratchDir()
    {
        std::error_code ignored; // a leftover scratch directory is harmless
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_path, ignored);
    }
    TScratchDir(const TScratchDir&) = delete;
    TScratchDir& operator=(const TScratchDir&) = delete;

    const fs::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

// Runs check in a child process and returns its result (0: passed; a failing check says why
// on stderr). A superuser runs it as the user nobody, to whom directory is handed first, so
// that file permissions bind in the child as they do for an operator.
inline int InChildProcess(const fs::path& directory, const std::function<int()>& check)
{
    constexpr uid_t Nobody = 65534;
    const bool superuser = ::getuid() == 0;
    if (superuser) {
        for (const auto& entry : fs::recursive_directory_iterator(directory))
            if (::lchown(entry.path().c_str(), Nobody, Nobody) != 0)
                return 90;
        if (::chown(directory.c_str(), Nobody, Nobody) != 0)
            return 91;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (superuser && (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0))
            ::_exit(92);
        ::_exit(check());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return 93;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

using TEntries = std::vector<std::pair<std::string, std::string>>;

// The key=value lines under the header [section], in file order (exact spelling).
inline TEntries SectionEntries(const std::string& path, const std::string& section)
{
    std::istringstream in(ReadText(path));
    TEntries entries;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inside = line == "[" + section + "]";
            continue;
        }
        const auto equals = line.find('=');
        if (inside && equals != std::string::npos && line.front() != ';')
            entries.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    return entries;
}

inline std::vector<std::string> SectionKeys(const std::string& path, const std::string& section)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : SectionEntries(path, section))
        keys.push_back(key);
    return keys;
}

} // namespace IniTest
