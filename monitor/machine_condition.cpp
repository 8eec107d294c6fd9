/*
 * Records how the machine stood when a source was left in place, and later tells whether it has
 * changed since. Each builder stores the folder's free space and, where needed, watched places
 * with their state; MachineConditionChanged reads them all again and compares. The retry period
 * lives in an atomic so it can be set and read from different threads; zero or less means
 * MACHINE_RETRY_PERIOD.
 */
#include "monitor/machine_condition.h"

#include <atomic>

namespace {

std::atomic<std::int64_t> g_retryPeriodMs{0};

WatchedPlace Place(const std::string& path, bool followLink)
{
    // Following the link reads the folder it points to; otherwise the entry itself is read, so a
    // link swapped in or removed counts as a change.
    return {path, followLink, followLink ? FolderStateOf(path) : EntryStateOf(path)};
}

} // namespace

std::chrono::milliseconds MachineRetryPeriod()
{
    std::int64_t ms = g_retryPeriodMs.load();
    return ms > 0 ? std::chrono::milliseconds(ms) : MACHINE_RETRY_PERIOD;
}

void SetMachineRetryPeriod(std::chrono::milliseconds period)
{
    g_retryPeriodMs.store(period.count());
}

MachineCondition TempDiskCondition(const std::string& folder, std::uint64_t needed, std::uint64_t moreFree)
{
    MachineCondition condition;
    condition.folder = folder;
    condition.free = FreeSpaceBytes(folder);
    condition.needed = needed;
    condition.moreFree = moreFree;
    return condition;
}

MachineCondition OutputFolderCondition(const std::string& folder)
{
    MachineCondition condition;
    condition.folder = folder;
    condition.places.push_back(Place(folder, true));
    condition.free = FreeSpaceBytes(folder);
    condition.moreFree = OUTPUT_FREE_SPACE_GAIN;
    return condition;
}

MachineCondition OutputFileCondition(const std::string& folder, const std::string& file)
{
    MachineCondition condition = OutputFolderCondition(folder);
    if (!file.empty())
        condition.places.push_back(Place(file, false));
    return condition;
}

MachineCondition KeptSubfolderCondition(const std::string& root, const std::string& subfolder)
{
    MachineCondition condition = OutputFolderCondition(root);
    // A subfolder outside the root gets only the root's watch.
    if (subfolder.compare(0, root.size(), root) != 0)
        return condition;
    // Every level below the root: made, removed, its permissions or owner changed, or a
    // link in its place taken away.
    for (size_t slash = subfolder.find('/', root.size()); slash != std::string::npos;
         slash = subfolder.find('/', slash + 1))
        condition.places.push_back(Place(subfolder.substr(0, slash), false));
    // With root "/out/" and subfolder "/out/a/b", the loop adds "/out/a" and this adds "/out/a/b";
    // a trailing slash was already added by the loop.
    if (subfolder.size() > root.size() && subfolder.back() != '/')
        condition.places.push_back(Place(subfolder, false));
    return condition;
}

bool MachineConditionChanged(const MachineCondition& then)
{
    for (const WatchedPlace& place : then.places) {
        if (Place(place.path, place.followLink).state != place.state)
            return true;
    }
    std::optional<std::uint64_t> free = FreeSpaceBytes(then.folder);
    if (free.has_value() != then.free.has_value())
        return true;
    // Unreadable both then and now: not a change.
    if (!free)
        return false;
    // A known need decides alone: with needed 500 MB, 400 MB free is no change however much it
    // grew.
    if (then.needed > 0)
        return *free >= then.needed;
    // With 5,000,000 bytes free then and moreFree 1,048,576, a change needs 6,048,576 or more.
    return *free >= *then.free + then.moreFree;
}
