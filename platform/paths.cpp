#include "platform/paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/safe_fs.h"

namespace {

std::string WithSlash(std::string dir)
{
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

bool IsPrivateFolder(const struct stat& st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0777) == 0700;
}

// A private folder of the process's own, made when the shared name could not be used. It
// is removed when the process ends normally; after a kill, the next program start
// removes it, as no live process holds it any more.
struct FallbackFolder {
    std::string path;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;

    FallbackFolder() = default;
    FallbackFolder(FallbackFolder&& other) noexcept
        : path(std::move(other.path)), fd(other.fd), device(other.device), inode(other.inode)
    {
        other.fd = -1;
    }
    FallbackFolder& operator=(FallbackFolder&&) = delete;
    ~FallbackFolder()
    {
        if (fd < 0)
            return;
        FsHandle handle(fd);
        RemoveFolderContents(handle);
        rmdir(path.c_str());
    }
};

std::mutex g_fallbackLock;
std::map<std::string, FallbackFolder> g_fallbacks; // by base folder

} // namespace

std::string ExecutableDir()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "./";
    std::string path(buf, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1);
}

std::string HomeDir()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return WithSlash(home);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return WithSlash(pw->pw_dir);
    return "/";
}

std::string ConfigHomeDir()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config == '/')
        return WithSlash(config);
    return HomeDir() + ".config/";
}

std::string TempBaseDir()
{
    const char* base = std::getenv("TMPDIR");
    return WithSlash(base && *base == '/' ? base : "/tmp");
}

std::string TempFolderProblemText(const std::string& folder, const std::string& reason)
{
    return "The temporary folder " + folder + " cannot be used: " + reason;
}

std::string PrivateTempDir(std::string* problem)
{
    std::string base = TempBaseDir();
    std::string dir = base + "quorvane-" + std::to_string(getuid());
    int madeError = mkdir(dir.c_str(), 0700) == 0 ? 0 : errno;
    struct stat st;
    // lstat: a link planted under our name by someone else must not be followed.
    if (lstat(dir.c_str(), &st) == 0 && IsPrivateFolder(st))
        return dir + "/";
    if (madeError != 0 && madeError != EEXIST) {
        if (problem)
            *problem = TempFolderProblemText(base, std::strerror(madeError));
        return {};
    }
    // The name is held by something that is not our private folder: any local user can
    // create it first in a shared temporary folder. A folder of the process's own, held
    // while it lives, takes its place.
    std::lock_guard<std::mutex> lock(g_fallbackLock);
    auto found = g_fallbacks.find(base);
    if (found != g_fallbacks.end()) {
        struct stat now;
        if (lstat(found->second.path.c_str(), &now) == 0 && IsPrivateFolder(now) && now.st_dev == found->second.device &&
            now.st_ino == found->second.inode)
            return found->second.path + "/";
        g_fallbacks.erase(found);
    }
    std::string pattern = dir + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        if (problem)
            *problem = TempFolderProblemText(base, std::strerror(errno));
        return {};
    }
    FallbackFolder folder;
    folder.path = pattern;
    folder.fd = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat made;
    if (folder.fd < 0 || fstat(folder.fd, &made) != 0) {
        if (problem)
            *problem = TempFolderProblemText(pattern, std::strerror(errno));
        rmdir(pattern.c_str());
        return {};
    }
    // Marked in use while this process lives: no sweep of another copy takes it.
    flock(folder.fd, LOCK_EX);
    folder.device = made.st_dev;
    folder.inode = made.st_ino;
    g_fallbacks.emplace(base, std::move(folder));
    return pattern + "/";
}

bool IsWritableDir(const std::string& dir)
{
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(dir.c_str(), W_OK | X_OK) == 0;
}
