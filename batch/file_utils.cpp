#include "batch/file_utils.h"

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void CreateDirectoryPath(const std::string& path)
{
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (slash == 0)
            continue;
        // Every level is simply tried; one that exists or cannot be made is passed over.
        mkdir(path.substr(0, slash).c_str(), 0777);
    }
}

bool FolderExists(const std::string& path)
{
    // Asked of the file system instead of entering the folder: changing the process's
    // current directory, even for a moment, would pull it from under other threads.
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

int GetFileSizeKB(const std::string& path)
{
    // The file's own status: a search by name would read '*', '?' and '[' as wildcards.
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return 0;
    long long bytes = S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : 0;
    long long kb = (bytes + 512) / 1024;  // half up, as L / 1024 + 0.5 truncated
    if (kb < 1)
        return 1;
    return kb > INT_MAX ? INT_MAX : static_cast<int>(kb);
}

PathParts SplitPath(const std::string& path)
{
    PathParts parts;
    std::size_t nameStart = path.rfind('/');
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    parts.folder = path.substr(0, nameStart);
    std::string name = path.substr(nameStart);
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        parts.base = name;
    } else {
        parts.base = name.substr(0, dot);
        parts.ext = name.substr(dot);
    }
    return parts;
}
