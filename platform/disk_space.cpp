/*
 * Answers questions about folders with POSIX calls: free space from statvfs, read or write access
 * from stat and faccessat, and a snapshot of a folder or entry for later comparison.
 * FreeSpaceBytes first copies the probe set by SetFreeSpaceProbe under g_probeLock and calls it
 * outside the lock. FolderStateOf and EntryStateOf share StateFromStat and differ only in
 * following links.
 */
#include "platform/disk_space.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Guards g_probe only while it is copied or replaced; a probe is never called with the lock held.
std::mutex g_probeLock;
FreeSpaceProbe g_probe;

} // namespace

std::optional<std::uint64_t> FreeSpaceBytes(const std::string& folder)
{
    FreeSpaceProbe probe;
    {
        std::lock_guard<std::mutex> lock(g_probeLock);
        probe = g_probe;
    }
    if (probe)
        return probe(folder);
    struct statvfs fs {};
    if (statvfs(folder.c_str(), &fs) != 0)
        return std::nullopt;
    // f_bavail counts the blocks left to unprivileged users, without the root reserve; blocks are
    // f_frsize bytes, so 1000 blocks of 4096 give 4096000.
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

namespace {

// Why folder is not a folder this process may use with access (W_OK, R_OK), or 0.
int FolderAccessError(const std::string& folder, int access)
{
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    // X_OK is added because reaching a folder's entries needs search permission; AT_EACCESS checks
    // the effective ids.
    if (faccessat(AT_FDCWD, folder.c_str(), access | X_OK, AT_EACCESS) != 0)
        return errno;
    return 0;
}

} // namespace

int FolderReadError(const std::string& folder)
{
    return FolderAccessError(folder, R_OK);
}

int FolderWriteError(const std::string& folder)
{
    if (int error = FolderAccessError(folder, W_OK); error != 0)
        return error;
    // Root may write into any folder, but not on a file system mounted read-only.
    struct statvfs fs {};
    if (statvfs(folder.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0)
        return EROFS;
    return 0;
}

void SetFreeSpaceProbe(FreeSpaceProbe probe)
{
    std::lock_guard<std::mutex> lock(g_probeLock);
    g_probe = std::move(probe);
}

namespace {

FolderState StateFromStat(const struct stat& st)
{
    FolderState state;
    state.device = st.st_dev;
    state.inode = st.st_ino;
    state.mode = st.st_mode;
    state.owner = st.st_uid;
    state.group = st.st_gid;
    // Seconds and nanoseconds are joined so that == compares times to the nanosecond: 2 s and 5 ns
    // give 2000000005.
    state.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    state.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return state;
}

} // namespace

std::optional<FolderState> FolderStateOf(const std::string& folder)
{
    struct stat st {};
    struct statvfs fs {};
    // Both calls follow links, so a link to a folder reports the folder it leads to.
    if (stat(folder.c_str(), &st) != 0 || statvfs(folder.c_str(), &fs) != 0)
        return std::nullopt;
    FolderState state = StateFromStat(st);
    state.readOnly = (fs.f_flag & ST_RDONLY) != 0;
    return state;
}

std::optional<FolderState> EntryStateOf(const std::string& path)
{
    // A trailing '/' would have the system follow a link of that name.
    std::string entry = path;
    // A lone "/" is kept: "a/b//" becomes "a/b".
    while (entry.size() > 1 && entry.back() == '/')
        entry.pop_back();
    struct stat st {};
    if (lstat(entry.c_str(), &st) != 0)
        return std::nullopt;
    FolderState state = StateFromStat(st);
    struct statvfs fs {};
    // readOnly stays false for anything but a folder, since statvfs would follow a link that lstat
    // did not.
    if (S_ISDIR(st.st_mode) && statvfs(entry.c_str(), &fs) == 0)
        state.readOnly = (fs.f_flag & ST_RDONLY) != 0;
    return state;
}
