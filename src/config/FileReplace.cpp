#include "config/FileReplace.h"

#include <cerrno>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileReplace {

namespace {

namespace fs = std::filesystem;

// The kernel's own limit on links followed in one path.
constexpr int MaxLinkHops = 40;

// Temporary files are hidden, named after their file and marked so that only this
// program's leftovers are ever removed.
// Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) about "." + a string.
std::string TemporaryPrefix(const fs::path& target)
{
    std::string prefix(".");
    prefix += target.filename().string();
    prefix += ".tmp-";
    return prefix;
}
constexpr std::size_t TemporaryRandomChars = 6;

bool WriteAll(int fd, const std::string& data)
{
    const char* next = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// The copy takes the file's owner where this user may give it, then its mode (a change of
// owner can clear the set-id bits, so the mode comes second).
bool TakeOwnerAndMode(int fd, const struct stat& original)
{
    struct stat copy {};
    if (::fstat(fd, &copy) != 0)
        return false;
    if ((copy.st_uid != original.st_uid || copy.st_gid != original.st_gid) &&
        ::fchown(fd, original.st_uid, original.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), original.st_gid) != 0) {
        // Only the superuser may give a file away, and the group may not be ours to give
        // either: a file owned by its writer is the best this user can do.
    }
    return ::fchmod(fd, original.st_mode & 07777) == 0;
}

void SyncDirectory(const fs::path& directory)
{
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // the rename is done; only its durability across a power cut is left to the system
    if (::fsync(fd) != 0) {
        // Some file systems cannot sync a directory; the rename stands all the same.
    }
    ::close(fd);
}

// The file a write to path must change: path itself, or the end of its chain of symbolic
// links. Empty when the chain loops.
std::string WriteTarget(const std::string& path)
{
    fs::path current(path);
    for (int hop = 0; hop < MaxLinkHops; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error)))
            return current.string();
        const fs::path next = fs::read_symlink(current, error);
        if (error)
            return {};
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return {};
}

// False when the existing file target must not be written: it is not a regular file (a
// device node, a FIFO, a folder: a rename would put a plain file in its place), the user may
// not write it, or it carries no write permission for anybody.
bool MayWrite(const std::string& target)
{
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0)
        return errno == ENOENT;
    return S_ISREG(info.st_mode) && (info.st_mode & 0222) != 0 && ::access(target.c_str(), W_OK) == 0;
}

// The opened file is a regular one; checked again on the descriptor, since the name may have
// changed between the look and the open.
bool IsRegular(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

TFileReplacement::TFileReplacement(const std::string& path) : m_target(WriteTarget(path))
{
    if (m_target.empty() || !MayWrite(m_target))
        return;
    // The lock lives on the file's inode, and a replace brings a new one: a writer that
    // waited on the old inode looks again until the inode it locked is the file's.
    for (;;) {
        // Never waits on a FIFO put in the file's place, and never follows a link put there.
        m_fd = ::open(m_target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        m_created = false;
        if (m_fd < 0 && errno == ENOENT) {
            m_fd = ::open(m_target.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            m_created = m_fd >= 0;
            if (m_fd < 0 && errno == EEXIST)
                continue; // another writer created it first: lock theirs
        }
        if (m_fd < 0)
            return;
        if (!IsRegular(m_fd)) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        int result;
        do
            result = ::flock(m_fd, LOCK_EX);
        while (result != 0 && errno == EINTR);
        // A file system without locks (some network mounts) still gets whole files; only
        // the protection against a concurrent copy of the program is lost there.
        m_locked = result == 0;
        struct stat locked {
        }, current{};
        if (!m_locked || (::fstat(m_fd, &locked) == 0 && ::stat(m_target.c_str(), &current) == 0 &&
                          locked.st_dev == current.st_dev && locked.st_ino == current.st_ino))
            return;
        ::close(m_fd);
    }
}

TFileReplacement::~TFileReplacement()
{
    if (m_fd < 0)
        return;
    if (m_created)
        ::unlink(m_target.c_str());
    ::close(m_fd); // closing releases the lock
}

void TFileReplacement::RemoveLeftoverTemporaries() const
{
    // Only while the lock is held: then no other writer has a temporary file in flight.
    if (!m_locked)
        return;
    const fs::path target(m_target);
    const std::string prefix = TemporaryPrefix(target);
    std::error_code error;
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator entry(target.parent_path().empty() ? "." : target.parent_path(), error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.size() == prefix.size() + TemporaryRandomChars && name.compare(0, prefix.size(), prefix) == 0)
            leftovers.push_back(entry->path());
    }
    for (const fs::path& leftover : leftovers)
        fs::remove(leftover, error); // a leftover that will not go is only clutter, never read
}

bool TFileReplacement::Replace(const std::string& data)
{
    if (m_fd < 0)
        return false;
    RemoveLeftoverTemporaries();
    struct stat original {};
    if (::fstat(m_fd, &original) != 0)
        return false;
    const fs::path target(m_target);
    std::string pattern = (target.parent_path() / TemporaryPrefix(target)).string() + "XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool written = WriteAll(fd, data) && TakeOwnerAndMode(fd, original) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(pattern.c_str(), m_target.c_str()) != 0) {
        ::unlink(pattern.c_str());
        return false;
    }
    m_created = false;
    SyncDirectory(target.parent_path().empty() ? fs::path(".") : target.parent_path());
    return true;
}

} // namespace FileReplace
