#pragma once
// The scan of a monitored folder: which files of it are sources of a pass, in the order
// the pass converts them.
#include <string>
#include <vector>

#include "batch/types.h"

// Disposal folders beside the sources; never scanned themselves.
inline constexpr const char* CONVERTED_FOLDER = "_converted";
inline constexpr const char* FAILED_FOLDER = "_failed";

// ".ps" or ".eps" from the last dot of the name, in any mix of letter cases.
bool IsMonitorSourceName(const std::string& name);
// "_converted" or "_failed" in any mix of letter cases.
bool IsDisposalFolderName(const std::string& name);

// A folder's own sources, appended to files in the file system's order. folder gets its
// trailing '/' here when it lacks one; false (nothing scanned) when that would not fit
// the 255 characters of a path.
bool CollectFiles(std::string& folder, std::vector<PSFILEINFO>& files);
// The folder's own sources, then each sub-folder's depth first; a link to a folder is
// never entered. In interval mode every scanned folder gets its two disposal folders.
void CollectFilesRecursive(std::string& folder, bool intervalMode, std::vector<PSFILEINFO>& files);
// folder + "_converted/" and folder + "_failed/"; a name already taken (a link too) is left
// as it is.
void CreateDisposalFolders(const std::string& folder);
