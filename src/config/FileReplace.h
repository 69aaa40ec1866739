// Replacing a small file whole, safely among several copies of the program.
//
// A writer first locks the file it changes (an advisory lock on the file itself), then reads
// it, changes it and puts the new text in place: a temporary file of its own beside the file,
// with the file's mode and owner, synced and renamed over it. Readers take no lock; the
// rename shows them the old file or the new one, never a mix.
#pragma once

#include <string>

namespace FileReplace {

// One replacement of the file at path. The file it changes is the end of path's chain of
// symbolic links, so that a linked file is updated where it lives. It holds that file's
// exclusive lock from construction to destruction, so that the caller's read, change and
// Replace run while no other writer runs. A missing file is created empty (with the mode a
// new file gets) to have something to lock, and removed again if it is never replaced.
class TFileReplacement {
public:
    explicit TFileReplacement(const std::string& path);
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    // False when the file must not be written (its chain of links loops or ends at something
    // other than a regular file, such as a device node or a FIFO; the user may not write it,
    // or it carries no write permission for anybody: read-only, which binds even the
    // superuser), or could neither be opened nor created.
    bool Opened() const { return m_fd >= 0; }

    // Puts data in place of the file in one step: a temporary file of its own beside it, with
    // the file's mode and owner, synced, then renamed over it. Temporary files that killed
    // writes left behind are removed first. False when any step fails; the file is then as
    // it was.
    bool Replace(const std::string& data);

private:
    void RemoveLeftoverTemporaries() const;

    std::string m_target; // the end of the chain of links: empty when it loops
    int m_fd = -1;
    bool m_locked = false;
    bool m_created = false;
};

} // namespace FileReplace
