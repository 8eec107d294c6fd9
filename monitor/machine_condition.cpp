#include "monitor/machine_condition.h"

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
    condition.watchFolderState = true;
    condition.state = FolderStateOf(folder);
    condition.free = FreeSpaceBytes(folder);
    condition.moreFree = OUTPUT_FREE_SPACE_GAIN;
    return condition;
}

bool MachineConditionChanged(const MachineCondition& then)
{
    if (then.watchFolderState && FolderStateOf(then.folder) != then.state)
        return true;
    std::optional<std::uint64_t> free = FreeSpaceBytes(then.folder);
    if (free.has_value() != then.free.has_value())
        return true;
    if (!free)
        return false;
    if (then.needed > 0)
        return *free >= then.needed;
    return *free >= *then.free + then.moreFree;
}
