#pragma once
// The scan of a monitored folder: which files of it are sources of a pass, in the order
// the pass converts them.
#include <map>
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

// A file named like a source that the scan does not take, and why.
struct SkippedSource {
    std::string path;
    const char* reason;
};
// The reasons: an empty file (most likely still being copied in: a later pass takes it
// once it has content), and a path longer than the 255 characters of a source record.
inline constexpr const char* SKIP_EMPTY = "the file is empty";
inline constexpr const char* SKIP_PATH_TOO_LONG = "Path too long";

// A folder's own sources, appended to files in the file system's order; the files named
// like sources that are not taken go to skipped (when given). folder gets its trailing '/'
// here when it lacks one; false (nothing scanned) when that would not fit the 255
// characters of a path.
bool CollectFiles(std::string& folder, std::vector<PSFILEINFO>& files, std::vector<SkippedSource>* skipped = nullptr);
// The folder's own sources, then each sub-folder's depth first; a link to a folder is
// never entered. In interval mode every scanned folder gets its two disposal folders.
// A sub-folder whose path is too long is only looked through for skipped sources.
void CollectFilesRecursive(std::string& folder, bool intervalMode, std::vector<PSFILEINFO>& files,
                           std::vector<SkippedSource>* skipped = nullptr);

// What a monitor run has told of the files its scans skip: each once with its reason, and
// again only when that changes (another reason, or skipped again after it was taken or gone).
class SkipReport {
public:
    // The "[Skipped]" lines of a pass's skipped files not told yet; files no longer
    // skipped are forgotten.
    void Report(const std::vector<SkippedSource>& skipped, std::string& log);

private:
    std::map<std::string, std::string> m_told; // path: reason
};
inline constexpr const char* LOG_SKIPPED = "[Skipped]";

// The status line of a pass that found files named like sources but could take none.
std::string SkippedStatusText(const std::vector<SkippedSource>& skipped);
// folder + "_converted/" and folder + "_failed/"; a name already taken (a link too) is left
// as it is.
void CreateDisposalFolders(const std::string& folder);
