#include "platform/shell_open.h"

#include <algorithm>
#include <cctype>
#include <gio/gio.h>
#include <mutex>
#include <sys/stat.h>

namespace {

std::mutex g_openerLock;
ShellOpener g_opener;

bool LaunchDefault(const std::string& uri)
{
    // The hook is copied under the lock and called after it is released, so a hook that calls
    // SetShellOpener does not deadlock.
    ShellOpener hook;
    {
        std::lock_guard<std::mutex> lock(g_openerLock);
        hook = g_opener;
    }
    if (hook)
        return hook(uri);
    GError* error = nullptr;
    gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    if (error)
        g_error_free(error);
    return ok != FALSE;
}

bool IsKind(const std::string& path, mode_t kind)
{
    struct stat st;
    // stat follows links, so a link to a folder or regular file passes as that kind.
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

void SetShellOpener(ShellOpener opener)
{
    std::lock_guard<std::mutex> lock(g_openerLock);
    g_opener = std::move(opener);
}

std::string FileUri(const std::string& absolutePath)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : absolutePath) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            uri += static_cast<char>(c);
        else {
            uri += '%';
            // A space (0x20) becomes "%20": hex[2] then hex[0].
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

bool IsOpenableUrl(const std::string& url)
{
    std::string lower = Lower(url);
    auto hasHost = [&](size_t schemeLen) { return url.size() > schemeLen && url[schemeLen] != '/'; };
    if (lower.rfind("http://", 0) == 0)
        return hasHost(7);
    if (lower.rfind("https://", 0) == 0)
        return hasHost(8);
    // At least one character must follow "mailto:".
    if (lower.rfind("mailto:", 0) == 0)
        return url.size() > 7;
    return false;
}

bool ShellOpenFolder(const std::string& dir)
{
    if (dir.empty() || dir[0] != '/' || !IsKind(dir, S_IFDIR))
        return false;
    return LaunchDefault(FileUri(dir));
}

bool ShellOpenUrl(const std::string& url)
{
    // Control characters and spaces never belong in a link we hand on.
    if (!IsOpenableUrl(url) ||
        std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 0x7F; }))
        return false;
    return LaunchDefault(url);
}

bool ShellOpenDocument(const std::string& path)
{
    if (path.empty() || path[0] != '/' || !IsKind(path, S_IFREG))
        return false;
    return LaunchDefault(FileUri(path));
}
