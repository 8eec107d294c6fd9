#include "monitor/monitor_scan.h"

#include <cstring>
#include <strings.h>

#include "batch/log_text.h"
#include "platform/safe_fs.h"

namespace {

constexpr size_t MAX_NAME = 255;

// The sources of one open folder whose path text is folder (ending with '/'). With
// listOnly (a folder whose path is already too long) every source is only reported.
void CollectOpenFolder(const FsHandle& handle, const std::string& folder, std::vector<PSFILEINFO>& files,
                       std::vector<SkippedSource>* skipped, bool listOnly = false)
{
    ListFolder(handle, [&](const std::string& name, EntryKind kind, std::int64_t size) {
        // Only regular files: a FIFO or device named like a source would block the run,
        // and a link to a file is not one of the watched folder's own files.
        if (kind != EntryKind::File || !IsMonitorSourceName(name))
            return;
        std::string path = folder + name;
        const char* reason = path.size() > MAX_NAME || listOnly ? SKIP_PATH_TOO_LONG // never cut
                             : size == 0                        ? SKIP_EMPTY
                                                                : nullptr;
        if (reason) {
            if (skipped)
                skipped->push_back({path, reason});
            return;
        }
        PSFILEINFO info{};
        std::memcpy(info.szPath, path.c_str(), path.size() + 1);
        files.push_back(info);
    });
}

// The folder's own sources, then each real sub-folder's, every level opened from the one
// above it: a sub-folder swapped for a link while the scan runs is never entered.
void CollectTree(const FsHandle& handle, const std::string& folder, bool intervalMode, std::vector<PSFILEINFO>& files,
                 std::vector<SkippedSource>* skipped)
{
    const bool tooLong = folder.size() > MAX_NAME;
    CollectOpenFolder(handle, folder, files, skipped, tooLong);
    if (intervalMode && !tooLong) {
        MakeSubfolder(handle, CONVERTED_FOLDER);
        MakeSubfolder(handle, FAILED_FOLDER);
    }
    std::vector<std::string> subfolders;
    ListFolder(handle, [&](const std::string& name, EntryKind kind, std::int64_t) {
        // A link to a folder is never followed: a link back up would recurse without end.
        if (kind == EntryKind::Folder && !IsDisposalFolderName(name))
            subfolders.push_back(name);
    });
    for (const std::string& name : subfolders) {
        std::string sub = folder + name + "/";
        // Below the limit only to tell of its sources.
        if (sub.size() > MAX_NAME && !skipped)
            continue;
        FsHandle subHandle = OpenSubfolder(handle, name);
        if (subHandle.IsOpen())
            CollectTree(subHandle, sub, intervalMode, files, skipped);
    }
}

// Gives folder its trailing '/'; false when that would not fit.
bool EndWithSlash(std::string& folder)
{
    if (!folder.empty() && folder.back() == '/')
        return true;
    if (folder.size() + 1 > MAX_NAME)
        return false;
    folder += '/';
    return true;
}

} // namespace

bool IsMonitorSourceName(const std::string& name)
{
    size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const char* ext = name.c_str() + dot;
    return strcasecmp(ext, ".ps") == 0 || strcasecmp(ext, ".eps") == 0;
}

bool IsDisposalFolderName(const std::string& name)
{
    return strcasecmp(name.c_str(), CONVERTED_FOLDER) == 0 || strcasecmp(name.c_str(), FAILED_FOLDER) == 0;
}

bool CollectFiles(std::string& folder, std::vector<PSFILEINFO>& files, std::vector<SkippedSource>* skipped)
{
    if (!EndWithSlash(folder))
        return false;
    CollectOpenFolder(OpenFolder(folder), folder, files, skipped);
    return true;
}

void CreateDisposalFolders(const std::string& folder)
{
    FsHandle handle = OpenFolder(folder);
    MakeSubfolder(handle, CONVERTED_FOLDER);
    MakeSubfolder(handle, FAILED_FOLDER);
}

void CollectFilesRecursive(std::string& folder, bool intervalMode, std::vector<PSFILEINFO>& files,
                           std::vector<SkippedSource>* skipped)
{
    if (!EndWithSlash(folder))
        return;
    FsHandle root = OpenFolder(folder);
    if (root.IsOpen())
        CollectTree(root, folder, intervalMode, files, skipped);
}

void SkipReport::Report(const std::vector<SkippedSource>& skipped, std::string& log)
{
    std::map<std::string, std::string> now;
    for (const SkippedSource& s : skipped) {
        auto told = m_told.find(s.path);
        if (told == m_told.end() || told->second != s.reason)
            AppendLogLine(log, LOG_SKIPPED, s.path + ": " + s.reason);
        now[s.path] = s.reason;
    }
    m_told = std::move(now);
}

std::string SkippedStatusText(const std::vector<SkippedSource>& skipped)
{
    if (skipped.empty())
        return {};
    std::string first = skipped.front().path + " (" + skipped.front().reason + ")";
    if (skipped.size() == 1)
        return "Skipped: " + first;
    return "Skipped " + std::to_string(skipped.size()) + " files, such as " + first;
}
