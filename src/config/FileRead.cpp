#include "config/FileRead.h"

#include "config/ConfigFile.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a regular file";
}

// Closes the descriptor on every way out.
class TDescriptor {
public:
    explicit TDescriptor(int fd) : m_fd(fd) {}
    ~TDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

std::string TooLargeText(const std::string& path, std::uintmax_t bytes)
{
    return "Unable to read " + path + ": the file is " + std::to_string(bytes) + " bytes, more than the " +
           std::to_string(FileRead::MaximumBytes / 1024) + " KiB a settings, profile, setup or pattern file may have";
}

} // namespace

namespace FileRead {

std::optional<std::string> ReadWhole(const std::string& path)
{
    // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer.
    TDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.Get() < 0) {
        // A missing folder on the way is a missing file too: the first write reports it.
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        throw TConfigReadError("Unable to read " + path);
    }
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0)
        throw TConfigReadError("Unable to read " + path);
    if (!S_ISREG(status.st_mode))
        throw TConfigReadError("Unable to read " + path + ": it is " + KindOf(status.st_mode) +
                               ", not a settings, profile, setup or pattern file");
    const auto size = static_cast<std::uintmax_t>(status.st_size);
    if (size > MaximumBytes)
        throw TConfigReadError(TooLargeText(path, size));

    // The file may grow while it is read: one byte more than the limit is enough to tell.
    const auto limit = static_cast<std::size_t>(MaximumBytes) + 1;
    std::string data(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t filled = 0;
    while (filled < limit) {
        if (filled == data.size())
            data.resize(limit);
        const ssize_t got = ::read(file.Get(), data.data() + filled, data.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw TConfigReadError("Unable to read " + path);
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > MaximumBytes)
        throw TConfigReadError(TooLargeText(path, filled));
    data.resize(filled);
    return data;
}

} // namespace FileRead
