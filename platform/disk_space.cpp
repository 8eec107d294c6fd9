#include "platform/disk_space.h"

#include <mutex>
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
