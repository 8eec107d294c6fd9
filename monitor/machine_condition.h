#pragma once
// What kept a monitored source in place through no fault of its own (a temporary disk too
// small for it, an output folder that would not take its images, an existing image it
// could not replace, a kept sub-folder that could not be made), as the machine stood
// then. The source is not taken again while that holds: an unattended monitor would
// otherwise run Ghostscript over it at every pass for nothing. No list of what can refuse
// a source is complete, so it is also tried again once every MachineRetryPeriod.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/disk_space.h"

// A place whose state decides whether files can be written there, as it was then.
struct WatchedPlace {
    std::string path;
    bool followLink = true;           // the user's own output folder; below it, entries as they are
    std::optional<FolderState> state; // nothing: it was not there
};

struct MachineCondition {
    std::string folder;                // the folder whose disk it was
    std::vector<WatchedPlace> places;  // places whose state counts too
    std::optional<std::uint64_t> free; // free bytes then
    std::uint64_t moreFree = 0;        // this much more free space is a change
    std::uint64_t needed = 0;          // free space that would take the source (0: not known)
};

// How much more free space on an output folder's disk takes a source up again.
inline constexpr std::uint64_t OUTPUT_FREE_SPACE_GAIN = 1ull << 20;

// How long a source left for the machine waits, while nothing that is watched changed,
// before it is tried again all the same: a cause nobody watches (a quota, a policy of the
// file server) must not keep an unattended hot folder from converting it for good, and
// one try in this time costs the machine next to nothing.
inline constexpr std::chrono::milliseconds MACHINE_RETRY_PERIOD = std::chrono::minutes(10);
// The period in force; tests shorten it (a zero or negative period: MACHINE_RETRY_PERIOD).
std::chrono::milliseconds MachineRetryPeriod();
void SetMachineRetryPeriod(std::chrono::milliseconds period);

// The condition of a temporary disk too small for a source that needs `needed` bytes
// free there (0: not known, then moreFree decides).
MachineCondition TempDiskCondition(const std::string& folder, std::uint64_t needed, std::uint64_t moreFree);
// The condition of an output folder that would not take an image.
MachineCondition OutputFolderCondition(const std::string& folder);
// The same, with the image named file (in that folder) that could not be written: an
// existing one it was to replace, whose mode, owner or times may change, or which may go.
MachineCondition OutputFileCondition(const std::string& folder, const std::string& file);
// The condition of a kept sub-folder (below the output folder root) that could not be
// opened or made: the root, and each level on the way to it.
MachineCondition KeptSubfolderCondition(const std::string& root, const std::string& subfolder);

// Whether the machine is not as it was: the state of a watched place, or more free space
// than then (enough for the source, when that is known).
bool MachineConditionChanged(const MachineCondition& then);
