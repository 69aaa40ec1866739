// Replacing a small file whole, safely among several copies of the program.
//
// A writer first locks the file it changes (an advisory lock on the file itself), then reads
// it, changes it and puts the new text in place: a temporary file of its own beside the file,
// with the file's mode and owner, synced and renamed over it. Readers take no lock; the
// rename shows them the old file or the new one, never a mix.
#pragma once

#include <string>

namespace FileReplace {

// The file a write to path must change: path itself, or the end of its chain of symbolic
// links, so that a linked file is updated where it lives. Empty when the chain loops.
std::string WriteTarget(const std::string& path);

// False when the existing file target must not be written: the user may not write it, or
// it carries no write permission for anybody (read-only, which binds even the superuser).
bool MayWrite(const std::string& target);

// One replacement of target: holds target's exclusive lock from construction to destruction,
// so that the caller's read, change and Replace run while no other writer runs. A missing
// target is created empty (with the mode a new file gets) to have something to lock, and
// removed again if it is never replaced.
class TFileReplacement {
public:
    explicit TFileReplacement(const std::string& target);
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    // False when the file could neither be opened nor created.
    bool Opened() const { return m_fd >= 0; }

    // Puts data in place of target in one step: a temporary file of its own beside it, with
    // target's mode and owner, synced, then renamed over it. Temporary files that killed
    // writes left behind are removed first. False when any step fails; target is then as
    // it was.
    bool Replace(const std::string& data);

private:
    void RemoveLeftoverTemporaries() const;

    std::string m_target;
    int m_fd = -1;
    bool m_locked = false;
    bool m_created = false;
};

} // namespace FileReplace
