#include "platform/disk_space.h"

#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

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
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

void SetFreeSpaceProbe(FreeSpaceProbe probe)
{
    std::lock_guard<std::mutex> lock(g_probeLock);
    g_probe = std::move(probe);
}

std::optional<FolderState> FolderStateOf(const std::string& folder)
{
    struct stat st {};
    struct statvfs fs {};
    if (stat(folder.c_str(), &st) != 0 || statvfs(folder.c_str(), &fs) != 0)
        return std::nullopt;
    FolderState state;
    state.device = st.st_dev;
    state.inode = st.st_ino;
    state.mode = st.st_mode;
    state.owner = st.st_uid;
    state.group = st.st_gid;
    state.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    state.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    state.readOnly = (fs.f_flag & ST_RDONLY) != 0;
    return state;
}
