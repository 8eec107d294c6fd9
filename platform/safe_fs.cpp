/*
 * Wraps POSIX descriptors so that folder trees are reached one level at a time with openat,
 * relative to an already open folder. FsHandle owns one descriptor and closes it when destroyed or
 * reassigned. The walk helpers hand each opened level to the next step, which closes the level
 * above. Below an open folder, links are refused except where OpenThroughOwnLink admits them. A
 * name is looked at with fstatat before it is opened and checked again with fstat after, so only
 * regular files are read. Copies are created exclusively, and moves never replace an existing
 * name.
 */
#include "platform/safe_fs.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Flags for each level opened below a folder: with O_NOFOLLOW a link fails instead of being
// followed, which OpenOrMakeFolderBelow detects by ELOOP or ENOTDIR.
constexpr int DIR_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::int64_t Nanoseconds(const timespec& t)
{
    // Seconds and nanoseconds as one integer, so two times compare directly: tv_sec 2 and tv_nsec
    // 5 give 2000000005.
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

FileIdentity IdentityFromStat(const struct stat& st)
{
    // Device and inode tell which file this is; size, modification and change times tell whether
    // it changed since.
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modifiedNs = Nanoseconds(st.st_mtim);
    id.changedNs = Nanoseconds(st.st_ctim);
    return id;
}

// A single name of a folder entry: never empty, ".", ".." or holding a '/'.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    // Write may take fewer bytes than asked, so it loops. A signal interruption is retried, and a
    // zero return counts as failure so the loop cannot spin.
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

FsHandle::~FsHandle()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool FsHandle::Close()
{
    // The handle is marked closed before close runs, so even a failing close is never repeated by
    // the destructor. An already closed handle reports success.
    int fd = m_fd;
    m_fd = -1;
    return fd < 0 || close(fd) == 0;
}

FsHandle& FsHandle::operator=(FsHandle&& other) noexcept
{
    // Self-move does nothing. Otherwise the old descriptor is closed and other gives up its own,
    // so exactly one handle closes it.
    if (this != &other) {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

FsHandle OpenFolder(const std::string& path)
{
    // Unlike the levels below it, the starting folder is opened by its full path, and a link to it
    // is followed.
    return FsHandle(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FsHandle OpenSubfolder(const FsHandle& folder, const std::string& name)
{
    if (!folder.IsOpen() || !IsPlainName(name)) {
        // errno is set so that callers testing it see a reason rather than a leftover value.
        errno = EINVAL;
        return FsHandle();
    }
    // O_NOFOLLOW with O_DIRECTORY: a link fails, whatever it points to.
    return FsHandle(openat(folder.Fd(), name.c_str(), DIR_FLAGS));
}

void MakeSubfolder(const FsHandle& folder, const std::string& name)
{
    // mkdirat never follows a link in the last place: a link of that name keeps the name.
    if (folder.IsOpen() && IsPlainName(name))
        mkdirat(folder.Fd(), name.c_str(), 0777);
}

FsHandle OpenOrMakeSubfolder(const FsHandle& folder, const std::string& name)
{
    // errno is cleared so that makeError is zero when mkdirat succeeded or was never called.
    // Example: mkdirat fails with EACCES, the open then fails with ENOENT, and the caller sees
    // EACCES.
    errno = 0;
    MakeSubfolder(folder, name);
    int makeError = errno;
    FsHandle opened = OpenSubfolder(folder, name);
    // A level that could not be made is not there: why it could not be made (a folder
    // above it the user may not write to) is the reason, not its absence.
    if (!opened.IsOpen() && errno == ENOENT && makeError != 0 && makeError != EEXIST)
        errno = makeError;
    return opened;
}

void ListFolder(const FsHandle& folder,
                const std::function<void(const std::string& name, EntryKind kind, std::int64_t size)>& visit)
{
    if (!folder.IsOpen())
        return;
    // The listing gets a handle of its own: closedir closes it, not the caller's.
    int fd = openat(folder.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    // Names are gathered first and looked at afterwards, so the visitor runs over a fixed list
    // rather than in the middle of readdir.
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    for (const std::string& name : names) {
        struct stat st;
        // Entries are looked at without being followed, so a link counts as Other whatever it
        // points to. An entry gone since the listing is skipped.
        if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        EntryKind kind = S_ISREG(st.st_mode) ? EntryKind::File
                         : S_ISDIR(st.st_mode) ? EntryKind::Folder
                                               : EntryKind::Other;
        visit(name, kind, st.st_size);
    }
    closedir(dir);
}

namespace {

// Goes down relative's levels from an open folder, step giving each level from the one
// above it and its name; ends at the first level that does not open.
template <typename Step>
FsHandle WalkBelow(const FsHandle& root, const std::string& relative, Step step)
{
    if (!root.IsOpen())
        return FsHandle();
    // The walk starts from a fresh handle on root, so replacing levels never touches the caller's
    // handle. An empty relative returns root itself. Example: "a//b" gives the steps "a", "" and
    // "b".
    FsHandle current(openat(root.Fd(), ".", DIR_FLAGS));
    size_t start = 0;
    while (current.IsOpen() && start < relative.size()) {
        size_t slash = relative.find('/', start);
        size_t end = slash == std::string::npos ? relative.size() : slash;
        std::string name = relative.substr(start, end - start);
        start = end + 1;
        current = step(current, name);
    }
    return current;
}

} // namespace

FsHandle OpenFolderBelow(const FsHandle& root, const std::string& relative, bool* missing)
{
    if (missing)
        *missing = false;
    return WalkBelow(root, relative, [missing](FsHandle& folder, const std::string& name) {
        FsHandle next = OpenSubfolder(folder, name);
        // missing is set only for ENOENT. This separates a level not yet made from one that exists
        // but will not open, such as a link.
        if (!next.IsOpen() && missing && errno == ENOENT)
            *missing = true;
        return next;
    });
}

namespace {

// A sub-folder of an open folder reached through a link of the user's own; the link must
// still be that link once its folder is open.
FsHandle OpenThroughOwnLink(const FsHandle& folder, const std::string& name)
{
    struct stat link;
    // The name is looked at unfollowed first, so only a link owned by the effective user is ever
    // followed. A real folder that failed to open gives ENOTDIR, and another user's link gives
    // ELOOP.
    if (fstatat(folder.Fd(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0)
        return FsHandle();
    if (!S_ISLNK(link.st_mode)) {
        errno = ENOTDIR;
        return FsHandle();
    }
    if (link.st_uid != geteuid()) {
        errno = ELOOP;
        return FsHandle();
    }
    // This open follows the link. The name is looked at again afterwards: if it is now a different
    // entry or has a different owner, the open may have gone elsewhere and is dropped.
    FsHandle opened(openat(folder.Fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat now;
    if (opened.IsOpen() && (fstatat(folder.Fd(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
                            now.st_dev != link.st_dev || now.st_ino != link.st_ino || now.st_uid != link.st_uid)) {
        errno = ELOOP;
        return FsHandle();
    }
    return opened;
}

} // namespace

FsHandle OpenOrMakeFolderBelow(const FsHandle& root, const std::string& relative)
{
    return WalkBelow(root, relative, [](FsHandle& folder, const std::string& name) {
        if (name.empty())
            return std::move(folder); // "a//b" and a trailing '/'
        FsHandle next = OpenOrMakeSubfolder(folder, name);
        // Only a refusal a link can cause gets the second try through the user's own link; any
        // other error ends the walk.
        if (!next.IsOpen() && (errno == ELOOP || errno == ENOTDIR))
            next = OpenThroughOwnLink(folder, name);
        return next;
    });
}

bool IsFolderAt(const FsHandle& folder, const std::string& path)
{
    struct stat open, named;
    // True only when path, with links followed, names the very folder held open, compared by
    // device and inode. Any failed stat gives false.
    return folder.IsOpen() && fstat(folder.Fd(), &open) == 0 && stat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

LookResult LookAt(const FsHandle& folder, const std::string& name, FileIdentity& identity)
{
    if (!folder.IsOpen())
        return LookResult::Missing;
    if (!IsPlainName(name))
        return LookResult::NotAFile;
    struct stat st;
    if (fstatat(folder.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || errno == ENOTDIR ? LookResult::Missing : LookResult::NotAFile;
    if (!S_ISREG(st.st_mode))
        return LookResult::NotAFile;
    identity = IdentityFromStat(st);
    return LookResult::File;
}

LookResult OpenFileAt(const FsHandle& folder, const std::string& name, FsHandle& file, FileIdentity& identity)
{
    FileIdentity looked;
    LookResult look = LookAt(folder, name, looked);
    if (look != LookResult::File)
        return look;
    // Looked at first so that nothing but a regular file is ever opened; O_NONBLOCK and
    // O_NOFOLLOW cover what could be swapped in between the look and the open.
    int fd = openat(folder.Fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? LookResult::Missing : LookResult::NotAFile;
    // Wrapped at once so that every early return below closes the descriptor.
    FsHandle opened(fd);
    struct stat st;
    // What was opened must itself be a regular file, and the identity returned is that of the
    // opened file, not the one looked at.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return LookResult::NotAFile;
    identity = IdentityFromStat(st);
    file = std::move(opened);
    return LookResult::File;
}

bool IdentityOf(const FsHandle& file, FileIdentity& identity)
{
    struct stat st;
    if (!file.IsOpen() || fstat(file.Fd(), &st) != 0)
        return false;
    identity = IdentityFromStat(st);
    return true;
}

FsHandle OpenRegularFileToWrite(const std::string& path, int accessFlags)
{
    // Created with 0666 before umask if absent. O_NOFOLLOW refuses a link at path, and O_NONBLOCK
    // keeps a FIFO from blocking the open; anything but a regular file is closed and reported as
    // EINVAL.
    FsHandle file(open(path.c_str(), accessFlags | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    struct stat st;
    if (file.IsOpen() && (fstat(file.Fd(), &st) != 0 || !S_ISREG(st.st_mode))) {
        file = FsHandle();
        errno = EINVAL;
    }
    return file;
}

bool TryLockFile(const FsHandle& file)
{
    // A non-blocking exclusive flock: false at once if another holder has it, never waiting.
    return file.IsOpen() && flock(file.Fd(), LOCK_EX | LOCK_NB) == 0;
}

bool CopyOpenFile(const FsHandle& file, const std::string& path,
                  const std::function<bool(std::uint64_t copied)>& mayWrite)
{
    if (!file.IsOpen())
        return false;
    // The old file is removed and the copy is created with O_EXCL and mode 0600. A link or file
    // placed there in between makes the create fail instead of being written through.
    unlink(path.c_str());
    int out = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0)
        return false;
    char buffer[64 * 1024];
    off_t offset = 0;
    bool ok = true;
    for (;;) {
        // pread at an explicit offset leaves the source handle's file position unchanged.
        ssize_t n = pread(file.Fd(), buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        // mayWrite gets the bytes already copied before each chunk, and a refusal fails the copy
        // as ENOSPC. Copying 150 KiB calls it with 0, 65536 and 131072.
        if (mayWrite && !mayWrite(static_cast<std::uint64_t>(offset))) {
            errno = ENOSPC;
            ok = false;
            break;
        }
        if (!WriteAll(out, buffer, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
        offset += n;
    }
    // The first error is kept across close and unlink so that errno reports the cause. A failing
    // close also fails the copy, and a failed copy leaves no partial file behind.
    int error = ok ? 0 : errno;
    if (close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(path.c_str());
        errno = error;
    }
    return ok;
}

MoveResult MoveNoReplace(const FsHandle& fromFolder, const std::string& fromName, const FsHandle& toFolder,
                         const std::string& toName)
{
    if (!fromFolder.IsOpen() || !toFolder.IsOpen() || !IsPlainName(fromName) || !IsPlainName(toName))
        return MoveResult::Failed;
    if (renameat2(fromFolder.Fd(), fromName.c_str(), toFolder.Fd(), toName.c_str(), RENAME_NOREPLACE) == 0)
        return MoveResult::Moved;
    if (errno == EEXIST)
        return MoveResult::NameTaken;
    // Only EINVAL or ENOSYS, meaning no no-replace rename here, fall back to linking. Any other
    // error is final.
    if (errno != EINVAL && errno != ENOSYS)
        return MoveResult::Failed;
    // A file system without the no-replace rename: a hard link also refuses an existing
    // name, and the old name goes only once the link stands.
    if (linkat(fromFolder.Fd(), fromName.c_str(), toFolder.Fd(), toName.c_str(), 0) != 0)
        return errno == EEXIST ? MoveResult::NameTaken : MoveResult::Failed;
    // Its result is ignored: the file already stands at the new name, so it counts as moved.
    unlinkat(fromFolder.Fd(), fromName.c_str(), 0);
    return MoveResult::Moved;
}

bool RemoveAt(const FsHandle& folder, const std::string& name)
{
    return folder.IsOpen() && IsPlainName(name) && unlinkat(folder.Fd(), name.c_str(), 0) == 0;
}

std::string UniqueProcessName(const std::string& prefix)
{
    static std::atomic<unsigned> counter{0};
    // Process id plus a counter shared by all threads: prefix "t" in process 4321 gives "t4321-1",
    // then "t4321-2".
    return prefix + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

void RemoveFile(const std::string& path)
{
    unlink(path.c_str());
}

void RemoveEmptyFolder(const std::string& path)
{
    // rmdir removes only an empty folder; any failure is ignored.
    rmdir(path.c_str());
}

bool RemoveFolderContents(const FsHandle& folder)
{
    if (!folder.IsOpen())
        return false;
    // A descriptor of its own for the listing: closedir closes it, not the caller's.
    int listFd = fcntl(folder.Fd(), F_DUPFD_CLOEXEC, 0);
    if (listFd < 0)
        return false;
    DIR* d = fdopendir(listFd);
    if (!d) {
        close(listFd);
        return false;
    }
    // The duplicate shares its read position with folder's descriptor, which may already have been
    // read, so the listing starts over.
    rewinddir(d);
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(d);
    bool all = true;
    for (const std::string& name : names) {
        // Unlinking without AT_REMOVEDIR removes any non-folder. A folder fails this, so it is
        // opened unfollowed, emptied recursively and then removed. ENOENT counts as done, and any
        // other failure clears all while the remaining names are still tried.
        if (unlinkat(folder.Fd(), name.c_str(), 0) == 0 || errno == ENOENT)
            continue;
        FsHandle sub(openat(folder.Fd(), name.c_str(), DIR_FLAGS));
        if (!sub.IsOpen() || !RemoveFolderContents(sub) ||
            (unlinkat(folder.Fd(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT))
            all = false;
    }
    return all;
}
