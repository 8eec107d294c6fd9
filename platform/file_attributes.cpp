#include "platform/file_attributes.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// The names of an open file's extended attributes (none where the file system has none).
bool XattrNames(int fd, std::vector<std::string>& names)
{
    names.clear();
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        if (size == 0)
            return true;
        std::string list(static_cast<size_t>(size), '\0');
        const ssize_t got = flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE)
            continue; // grown meanwhile
        if (got < 0)
            return false;
        for (size_t at = 0; at < static_cast<size_t>(got);) {
            const size_t len = strnlen(list.data() + at, static_cast<size_t>(got) - at);
            if (len > 0)
                names.emplace_back(list.data() + at, len);
            at += len + 1;
        }
        return true;
    }
    return false;
}

bool XattrValue(int fd, const std::string& name, std::string& value)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        value.assign(static_cast<size_t>(size), '\0');
        const ssize_t got = fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0)
            return false;
        value.resize(static_cast<size_t>(got));
        return true;
    }
    return false;
}

bool CopyXattrs(int from, int to)
{
    std::vector<std::string> wanted, present;
    if (!XattrNames(from, wanted) || !XattrNames(to, present))
        return false;
    for (const auto& name : present) {
        bool kept = false;
        for (const auto& w : wanted)
            kept = kept || w == name;
        if (!kept && fremovexattr(to, name.c_str()) != 0)
            return false;
    }
    for (const auto& name : wanted) {
        std::string value, now;
        if (!XattrValue(from, name, value))
            return false;
        if (XattrValue(to, name, now) && now == value)
            continue;
        if (fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
}

// A file system that stores no modes (FAT through FUSE) refuses to set one; the new file
// already showing the mode wanted is all that counts.
bool SetMode(int fd, mode_t mode)
{
    if (fchmod(fd, mode) == 0)
        return true;
    struct stat now;
    return fstat(fd, &now) == 0 && (now.st_mode & 07777) == mode;
}

} // namespace

bool TakeOverAttributes(int oldFd, const struct stat& old, int newFd)
{
    struct stat now;
    if (old.st_uid != geteuid() || old.st_nlink != 1 || fstat(newFd, &now) != 0 || now.st_dev != old.st_dev)
        return false;
    if (now.st_gid != old.st_gid && fchown(newFd, static_cast<uid_t>(-1), old.st_gid) != 0)
        return false;
    // The mode last: setting an ACL moves the group bits, the old mode holds its mask.
    return CopyXattrs(oldFd, newFd) && SetMode(newFd, old.st_mode & 07777);
}
