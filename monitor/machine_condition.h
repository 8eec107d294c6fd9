#pragma once
// What kept a monitored source in place through no fault of its own (a temporary disk too
// small for it, an output folder that would not take its images), as the machine stood
// then. The source is not taken again while that holds: an unattended monitor would
// otherwise run Ghostscript over it at every pass for nothing.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/disk_space.h"

struct MachineCondition {
    std::string folder;                // the folder whose disk or state it was
    bool watchFolderState = false;     // an output folder: its state counts too
    std::optional<FolderState> state;  // as it was then
    std::optional<std::uint64_t> free; // free bytes then
    std::uint64_t moreFree = 0;        // this much more free space is a change
    std::uint64_t needed = 0;          // free space that would take the source (0: not known)
};

// How much more free space on an output folder's disk takes a source up again.
inline constexpr std::uint64_t OUTPUT_FREE_SPACE_GAIN = 1ull << 20;

// The condition of a temporary disk too small for a source that needs `needed` bytes
// free there (0: not known, then moreFree decides).
MachineCondition TempDiskCondition(const std::string& folder, std::uint64_t needed, std::uint64_t moreFree);
// The condition of an output folder that would not take an image.
MachineCondition OutputFolderCondition(const std::string& folder);

// Whether the machine is not as it was: the folder's state, or more free space than then
// (enough for the source, when that is known).
bool MachineConditionChanged(const MachineCondition& then);
