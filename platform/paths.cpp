#include "platform/paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/held_folder.h"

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

// Whether a held folder is still a private folder at its own path.
bool StillPrivateAt(const HeldFolder& folder)
{
    struct stat named, open;
    return lstat(folder.Path().c_str(), &named) == 0 && IsPrivateFolder(named) &&
           fstat(folder.Handle().Fd(), &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Private folders of the process's own, made when the shared name could not be used, by
// base folder. Each is removed when the process ends normally; after a kill, the next
// program start removes it, as no live process holds it any more.
std::mutex g_fallbackLock;
std::map<std::string, std::unique_ptr<HeldFolder>> g_fallbacks;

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
        if (StillPrivateAt(*found->second))
            return found->second->Path();
        g_fallbacks.erase(found);
    }
    // Held while this process lives: no sweep of another copy takes it.
    std::unique_ptr<HeldFolder> folder = HeldFolder::Make(base, "quorvane-" + std::to_string(getuid()) + "-");
    if (!folder) {
        if (problem)
            *problem = TempFolderProblemText(base, std::strerror(errno));
        return {};
    }
    std::string path = folder->Path();
    g_fallbacks.emplace(base, std::move(folder));
    return path;
}

bool IsWritableDir(const std::string& dir)
{
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(dir.c_str(), W_OK | X_OK) == 0;
}
