#include "monitor/monitor_scan.h"

#include <cstring>
#include <strings.h>

#include "platform/safe_fs.h"

namespace {

constexpr size_t MAX_NAME = 255;

// The sources of one open folder whose path text is folder (ending with '/').
void CollectOpenFolder(const FsHandle& handle, const std::string& folder, std::vector<PSFILEINFO>& files)
{
    ListFolder(handle, [&](const std::string& name, EntryKind kind, std::int64_t size) {
        // Only regular files: a FIFO or device named like a source would block the run,
        // and a link to a file is not one of the watched folder's own files. An empty
        // file is most likely still being copied in; a later pass takes it.
        if (kind != EntryKind::File || size == 0 || !IsMonitorSourceName(name))
            return;
        std::string path = folder + name;
        if (path.size() > MAX_NAME)
            return; // would not fit a source record: skipped, never cut
        PSFILEINFO info{};
        std::memcpy(info.szPath, path.c_str(), path.size() + 1);
        files.push_back(info);
    });
}

// The folder's own sources, then each real sub-folder's, every level opened from the one
// above it: a sub-folder swapped for a link while the scan runs is never entered.
void CollectTree(const FsHandle& handle, const std::string& folder, bool intervalMode, std::vector<PSFILEINFO>& files)
{
    CollectOpenFolder(handle, folder, files);
    if (intervalMode) {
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
        if (sub.size() > MAX_NAME)
            continue;
        FsHandle subHandle = OpenSubfolder(handle, name);
        if (subHandle.IsOpen())
            CollectTree(subHandle, sub, intervalMode, files);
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

bool CollectFiles(std::string& folder, std::vector<PSFILEINFO>& files)
{
    if (!EndWithSlash(folder))
        return false;
    CollectOpenFolder(OpenFolder(folder), folder, files);
    return true;
}

void CreateDisposalFolders(const std::string& folder)
{
    FsHandle handle = OpenFolder(folder);
    MakeSubfolder(handle, CONVERTED_FOLDER);
    MakeSubfolder(handle, FAILED_FOLDER);
}

void CollectFilesRecursive(std::string& folder, bool intervalMode, std::vector<PSFILEINFO>& files)
{
    if (!EndWithSlash(folder))
        return;
    FsHandle root = OpenFolder(folder);
    if (root.IsOpen())
        CollectTree(root, folder, intervalMode, files);
}
