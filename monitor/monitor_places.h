#pragma once
// The places a monitor run needs besides its sources: the Ghostscript runner, the page
// renderer and its library, the temporary folder, the input folder and the output folder.
// While one cannot be used, no source is taken: what the machine lacks is never blamed on
// a source.
#include <cstdint>
#include <string>

#include "monitor/monitor_convert.h"

// Less than this left on the output folder's disk is taken as a full disk.
inline constexpr std::uint64_t OUTPUT_FREE_SPACE_MIN = 1ull << 20;

// "The output folder <folder> cannot be used: <reason>"
std::string OutputFolderProblemText(const std::string& folder, const std::string& reason);

// Why no image can be written into folder now, as a sentence; empty when one can. A folder
// that is missing is made first, as the run makes its output folders.
std::string OutputFolderProblem(const std::string& folder);

// "The input folder <folder> cannot be used: <reason>"
std::string InputFolderProblemText(const std::string& folder, const std::string& reason);

// Why the sources of folder cannot be looked for now (missing, as on a drive not mounted
// yet, not a folder, not ours to list), as a sentence; empty when they can. Nothing is
// made: a folder that appears later is what is waited for.
std::string InputFolderProblem(const std::string& folder);

// The first of the run's places that cannot be used, as a sentence; empty when every one
// can. A run that had no folder of its own at Start asks for one again.
std::string RunPlacesProblem(MonitorConversion& job);
