#include "monitor/monitor_scan.h"

#include <cstring>
#include <filesystem>
#include <strings.h>
#include <system_error>

#include "batch/file_utils.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t MAX_NAME = 255;

// One listing of a folder: every entry with its own type (links are not followed).
template <typename Visit>
void ListFolder(const std::string& folder, Visit visit)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return;
    for (const fs::directory_entry& entry : it) {
        std::error_code typeError;
        fs::file_status status = entry.symlink_status(typeError);
        if (typeError)
            continue;
        visit(entry.path().filename().string(), status, entry);
    }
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
    if (folder.empty() || folder.back() != '/') {
        if (folder.size() + 1 > MAX_NAME)
            return false;
        folder += '/';
    }
    ListFolder(folder, [&](const std::string& name, const fs::file_status& status, const fs::directory_entry& entry) {
        // Only regular files: a FIFO or device named like a source would block the run,
        // and a link to a file is not one of the watched folder's own files.
        if (status.type() != fs::file_type::regular || !IsMonitorSourceName(name))
            return;
        // An empty file is most likely still being copied in; a later pass takes it.
        std::error_code sizeError;
        if (entry.file_size(sizeError) == 0 || sizeError)
            return;
        std::string path = folder + name;
        if (path.size() > MAX_NAME)
            return; // would not fit a source record: skipped, never cut
        PSFILEINFO info{};
        std::memcpy(info.szPath, path.c_str(), path.size() + 1);
        files.push_back(info);
    });
    return true;
}

void CreateDisposalFolders(const std::string& folder)
{
    CreateDirectoryPath(folder + CONVERTED_FOLDER + "/");
    CreateDirectoryPath(folder + FAILED_FOLDER + "/");
}

void CollectFilesRecursive(std::string& folder, bool intervalMode, std::vector<PSFILEINFO>& files)
{
    if (!CollectFiles(folder, files))
        return;
    if (intervalMode)
        CreateDisposalFolders(folder);
    std::vector<std::string> subfolders;
    ListFolder(folder, [&](const std::string& name, const fs::file_status& status, const fs::directory_entry&) {
        // A link to a folder is never followed: a link back up would recurse without end.
        if (status.type() == fs::file_type::directory && !IsDisposalFolderName(name))
            subfolders.push_back(folder + name);
    });
    for (std::string& sub : subfolders)
        CollectFilesRecursive(sub, intervalMode, files);
}
