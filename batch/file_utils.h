#pragma once
// The file-system helpers both conversion pages share: making every level of a folder
// path, telling whether a folder exists, and a file's size in kilobytes for the list.
// They keep no state and report nothing to the user.
#include <string>

// Creates, left to right, the folder before every '/' of the path; failures (a level that
// exists, the empty prefix of "/a") are passed over. Text after the last '/' is not
// created: pass the path with a trailing '/' to have its last folder made too.
void CreateDirectoryPath(const std::string& path);

// True when the path (absolute, or relative to the current directory) names a folder the
// process could enter. A file, a missing path or a folder without search permission gives
// false. The current directory is never changed, so other threads may rely on it.
bool FolderExists(const std::string& path);

// The size of the file named exactly by path (no wildcards: '*', '?' and '[' are plain
// characters) in kilobytes, rounded half up and at least 1: 0-1535 bytes give 1, 1536
// gives 2. 0 when there is no such file. A folder counts as length 0 (so 1). Sizes past
// the range of int give INT_MAX.
int GetFileSizeKB(const std::string& path);

// A name split as the original run time's path splitting did (there is no drive here):
// folder up to and including the last '/', base name, and extension from the last dot of
// the base name on, dot included ("" when there is none).
struct PathParts {
    std::string folder;
    std::string base;
    std::string ext;
};
PathParts SplitPath(const std::string& path);
