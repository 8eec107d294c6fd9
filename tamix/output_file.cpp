// Output files are written where no name can see them and given their name only when
// complete: on Linux an unnamed file (O_TMPFILE) in the output's own folder, so a process
// that dies while writing leaves nothing behind under any name. Where the file system has
// no unnamed files, a short recognisable name carries the writer's process id and an
// advisory lock held while writing; the next write into that folder removes such a file
// once its writer is gone. Neither temporary name depends on the output's name, so only
// the output's own name is limited by the file system.
//
// Replacing keeps what the user set on the file replaced (mode, ACL and other extended
// attributes, owner, group, hard links), as a plain writer into that file would: the new
// file takes them over and is renamed into place where that is possible; otherwise the
// complete image is copied into the existing file. A file the user may not write is never
// replaced.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "internal.h"
#include "platform/file_attributes.h"

namespace tamix {
namespace {

constexpr char kTempPrefix[] = ".tamix-";
constexpr char kTempSuffix[] = ".tmp";
constexpr int kTempRandomDigits = 8;

std::atomic<bool> g_namedTemporaries{false};
thread_local int t_writeError = 0;

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// ".tamix-<pid>-<8 hex digits>.tmp"; 0 when the name is not one of these.
pid_t OwnerOfTemporary(const char* name) {
    const size_t prefix = sizeof kTempPrefix - 1, suffix = sizeof kTempSuffix - 1;
    const size_t len = strlen(name);
    if (len < prefix + suffix + kTempRandomDigits + 2 || strncmp(name, kTempPrefix, prefix) != 0 ||
        strcmp(name + len - suffix, kTempSuffix) != 0)
        return 0;
    const char* p = name + prefix;
    long long pid = 0;
    while (*p >= '0' && *p <= '9' && pid < (1LL << 31)) pid = pid * 10 + (*p++ - '0');
    if (pid <= 0 || *p++ != '-' || name + len - suffix - p != kTempRandomDigits) return 0;
    for (int i = 0; i < kTempRandomDigits; ++i)
        if (!isxdigit(static_cast<unsigned char>(p[i]))) return 0;
    return static_cast<pid_t>(pid);
}

bool ProcessAlive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// Removes this user's temporaries of writers that are gone: their process has ended and
// nobody holds the lock any more (the lock also covers a writer in another pid namespace).
// In a folder shared with others, a file of this pattern that belongs to another user is
// theirs, whatever its name says: it is neither opened nor removed.
void RemoveAbandonedTemporaries(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    const int dfd = dirfd(dir);
    const uid_t self = geteuid();
    while (const dirent* e = readdir(dir)) {
        const pid_t owner = OwnerOfTemporary(e->d_name);
        if (owner == 0 || owner == getpid() || ProcessAlive(owner)) continue;
        struct stat seen;
        if (fstatat(dfd, e->d_name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) || seen.st_uid != self)
            continue;
        const int fd = openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, named;
        // Removed only while it is the very file whose lock was taken.
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == self && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            unlinkat(dfd, e->d_name, 0);
        close(fd);
    }
    closedir(dir);
}

std::string TemporaryName(const std::string& folder) {
    uint32_t random = 0;
    if (getrandom(&random, sizeof random, 0) != sizeof random)
        random = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&random)) ^ static_cast<uint32_t>(time(nullptr));
    char name[64];
    snprintf(name, sizeof name, "%s%ld-%08x%s", kTempPrefix, static_cast<long>(getpid()),
             static_cast<unsigned>(random), kTempSuffix);
    return (folder == "/" ? folder : folder + "/") + name;
}

// A new file under a temporary name of its own, locked for as long as it stays open.
int CreateNamedTemporary(const std::string& folder, std::string& name, mode_t mode = 0666) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TemporaryName(folder);
        const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            flock(fd, LOCK_EX);
            return fd;
        }
        if (errno != EEXIST) break;
    }
    name.clear();
    return -1;
}

// Gives an open file a name; it fails with EEXIST when the name is taken.
int LinkOpenFile(int fd, const std::string& name) {
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno == EEXIST) return -1;
    // Without /proc: the same by the descriptor itself (needs CAP_DAC_READ_SEARCH).
    return linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
}

// Puts a named temporary in place without ever replacing a file of the final name.
int MoveNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST) return -1;
    // Neither an exclusive rename nor hard links here: the name is looked at just before.
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return rename(from.c_str(), to.c_str());
}

std::string BaseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An unnamed file outside the output's folder: the image that goes into an existing file
// of a folder the user may not write is made there first.
int CreateUnnamedAside() {
    const char* tmp = getenv("TMPDIR");
    for (const char* folder : {tmp && *tmp ? tmp : nullptr, "/tmp"}) {
        if (!folder) continue;
        const int fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
    }
    return -1;
}

// The kernel's rule for regular files in sticky shared folders: another user's file there
// is not written into, so an image never lands in a file a stranger left at its name.
bool StrangersFileInStickyFolder(const struct stat& file, const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & (S_IWGRP | S_IWOTH)) && file.st_uid != geteuid() &&
           file.st_uid != folder.st_uid;
}

bool WriteAll(int fd, const char* data, size_t size, off_t at) {
    while (size > 0) {
        const ssize_t n = pwrite(fd, data, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

bool ReadAll(int fd, char* data, size_t size, off_t at) {
    while (size > 0) {
        const ssize_t n = pread(fd, data, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

// Copies are made in steps of this size, so that a step that fails has touched no more.
constexpr off_t kCopyStep = 1 << 20;

// Copies count bytes of `from` at fromAt to `to` at toAt; done tells how many were copied,
// also when it fails.
bool CopyRange(int from, off_t fromAt, int to, off_t toAt, off_t count, off_t& done) {
    done = 0;
    bool inKernel = true;
    std::vector<char> buffer;
    while (done < count) {
        const size_t step = static_cast<size_t>(std::min(kCopyStep, count - done));
        if (inKernel) {
            off_t in = fromAt + done, out = toAt + done;
            const ssize_t n = copy_file_range(from, &in, to, &out, step, 0);
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // Across file systems or not offered here (fusefat refuses one that grows the file
            // with EPERM): by hand from where it stopped, which reports a real refusal itself.
            if (n == 0 || errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                errno == EPERM) {
                inKernel = false;
                buffer.resize(static_cast<size_t>(kCopyStep));
                continue;
            }
            return false;
        }
        if (!ReadAll(from, buffer.data(), step, fromAt + done) || !WriteAll(to, buffer.data(), step, toAt + done))
            return false;
        done += static_cast<off_t>(step);
    }
    return true;
}

// An unnamed file of this user's only in the output's folder; where the file system has no
// unnamed files, a named one that loses its name at once (a process that dies in between
// leaves it to the sweep of leftovers).
int CreateUnnamedIn(const std::string& folder) {
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name;
    const int named = CreateNamedTemporary(folder, name, 0600);
    if (named >= 0) unlink(name.c_str());
    return named;
}

// A copy of the old file's bytes, kept while the new image is copied over them: an unnamed
// file in the temporary folder, or, when that one cannot take it, in the output's folder.
// -1 with errno when neither can.
int KeepAside(int old, off_t size, const std::string& folder) {
    int error = EIO;
    for (int place = 0; place < 2; ++place) {
        const int fd = place == 0 ? CreateUnnamedAside() : CreateUnnamedIn(folder);
        off_t done = 0;
        if (fd >= 0 && CopyRange(old, 0, fd, 0, size, done)) return fd;
        error = errno;
        if (fd >= 0) close(fd);
    }
    errno = error;
    return -1;
}

// Sets the file's length only where it differs: some file systems (FAT through FUSE)
// refuse a truncate that does not shrink the file, even to the length it has.
bool CutTo(int fd, off_t length) {
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size == length) return true;
    return ftruncate(fd, length) == 0;
}

// Gives the file its old bytes back after a copy that failed: it is cut back to its old
// length, and of the first `touched` bytes (as far as the copy may have reached) only the
// blocks that differ are written, so that a block the copy never reached (a hole of a
// sparse file among them) asks for no room.
bool PutBack(int backup, int readable, int to, off_t oldSize, off_t touched) {
    constexpr size_t kBlock = 4096;
    if (!CutTo(to, oldSize)) return false;
    touched = std::min(touched, oldSize);
    std::vector<char> was(static_cast<size_t>(kCopyStep)), now(static_cast<size_t>(kCopyStep));
    for (off_t at = 0; at < touched; at += kCopyStep) {
        const size_t size = static_cast<size_t>(std::min(kCopyStep, touched - at));
        if (!ReadAll(backup, was.data(), size, at) || !ReadAll(readable, now.data(), size, at)) return false;
        for (size_t block = 0; block < size; block += kBlock) {
            const size_t n = std::min(kBlock, size - block);
            if (memcmp(was.data() + block, now.data() + block, n) != 0 &&
                !WriteAll(to, was.data() + block, n, at + static_cast<off_t>(block)))
                return false;
        }
    }
    return fdatasync(to) == 0;
}

// Closes a descriptor when it goes out of scope.
struct ClosedAtEnd {
    int fd;
    ~ClosedAtEnd() {
        if (fd >= 0) close(fd);
    }
};

// Copies the complete new image into the existing file `to`, which keeps its old bytes
// when that fails (no room, a failing device). `readable` is the same file opened for
// reading, -1 when the user may not read it.
//  - The room is made sure of first: reserved by the file system where it can; otherwise
//    the part of the image beyond the old end is written first (it needs the room the old
//    file never had), and a failure there only cuts the file back to its old length.
//  - The old bytes are kept aside while the copy overwrites them and put back when it fails
//    (a copy-on-write file system needs room even for bytes written over, a sparse file for
//    its holes). A file the user may write but not read relies on the room alone.
//  - Where the room could not be reserved (FUSE, network file systems), the copy is synced
//    before it counts, so that a write refused late is a failure with the old bytes back.
// A process killed during the copy can still leave the file partly written.
bool CopyInto(int from, int to, int readable, const std::string& folder) {
    struct stat image, old;
    if (fstat(from, &image) != 0 || fstat(to, &old) != 0) return false;
    const off_t length = image.st_size, oldSize = old.st_size;
    bool reserved = length == 0;
    if (length > 0) {
        reserved = fallocate(to, FALLOC_FL_KEEP_SIZE, 0, length) == 0;
        // A disk without room refuses here, before a byte of the old image is touched.
        if (!reserved && (errno == ENOSPC || errno == EDQUOT)) return false;
    }
    const ClosedAtEnd backup{readable >= 0 ? KeepAside(readable, oldSize, folder) : -1};
    if (readable >= 0 && backup.fd < 0) return false;
    off_t done = 0;
    off_t tail = oldSize;
    bool grown = length <= oldSize || CopyRange(from, tail, to, tail, length - tail, done);
    // fusefat refuses a write that starts at the end of the file but takes one that starts
    // inside it: the tail then starts on the old last byte (the copy rewrites it anyway;
    // the one kept aside puts it back when this fails).
    if (!grown && errno == EPERM && done == 0 && oldSize > 0 && backup.fd >= 0) {
        tail = oldSize - 1;
        grown = CopyRange(from, tail, to, tail, length - tail, done);
    }
    if (!grown || (length > oldSize && !reserved && fdatasync(to) != 0)) {
        const int error = errno;
        if (tail < oldSize)
            PutBack(backup.fd, readable, to, oldSize, oldSize);
        else
            CutTo(to, oldSize);
        errno = error;
        return false;
    }
    const off_t head = std::min(length, oldSize);
    off_t touched = oldSize;  // after a failed cut or sync: the old tail may be gone too
    if (!CopyRange(from, 0, to, 0, head, done))
        touched = std::min(head, done + kCopyStep);
    else if (CutTo(to, length) && (reserved || fdatasync(to) == 0))
        return true;
    const int error = errno;
    if (backup.fd >= 0)
        PutBack(backup.fd, readable, to, oldSize, touched);
    else
        CutTo(to, oldSize);
    errno = error;
    return false;
}

}  // namespace

int WriteFailure(int error) {
    if (error == 0) error = EIO;
    if (t_writeError == 0) t_writeError = error;
    errno = error;
    return TAMIX_E_WRITE;
}

int NotedWrite(int rc) { return rc == TAMIX_E_WRITE ? WriteFailure(errno) : rc; }

void ForgetWriteFailure() { t_writeError = 0; }

int LastWriteFailure() { return t_writeError != 0 ? t_writeError : EIO; }

bool EncoderSink::Put(const void* data, size_t size) {
    if (error_ != 0) return false;
    if (size == 0 || fwrite(data, 1, size, fp_) == size) return true;
    error_ = errno != 0 ? errno : EIO;
    return false;
}

bool EncoderSink::Flush() {
    if (error_ != 0) return false;
    if (fflush(fp_) == 0) return true;
    error_ = errno != 0 ? errno : EIO;
    return false;
}

int EncoderSink::Result(int otherwise) const {
    if (error_ != 0) return WriteFailure(error_);
    return ferror(fp_) ? WriteFailure(EIO) : otherwise;
}

void UseNamedTemporaries(bool named) { g_namedTemporaries = named; }

OutputFile::~OutputFile() { Abort(); }

int OutputFile::Create(const std::string& finalPath, bool replace) {
    Abort();
    if (finalPath.empty() || finalPath.back() == '/') return TAMIX_E_NO_OUTPUT;
    const std::string folder = FolderOf(finalPath);
    RemoveAbandonedTemporaries(folder);
    int fd = -1;
    std::string temp;
    bool aside = false;
    int folderError = 0;
    if (!g_namedTemporaries) fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0)
        flock(fd, LOCK_EX);
    else
        fd = CreateNamedTemporary(folder, temp);
    if (fd < 0 && replace && (errno == EACCES || errno == EPERM)) {
        // A file the user may write can be replaced in a folder the user may not write.
        folderError = errno;
        fd = CreateUnnamedAside();
        aside = fd >= 0;
        if (fd < 0) errno = folderError;
    }
    if (fd < 0) return WriteFailure(errno);
    FILE* fp = fdopen(fd, "wb");
    if (!fp) {
        const int error = errno;
        if (!temp.empty()) unlink(temp.c_str());
        close(fd);
        return WriteFailure(error);
    }
    setvbuf(fp, nullptr, _IOFBF, 1 << 20);
    final_ = finalPath;
    temp_ = temp;
    replace_ = replace;
    aside_ = aside;
    folderError_ = folderError;
    fp_ = fp;
    fd_ = fd;
    return TAMIX_OK;
}

int OutputFile::NameUnnamed() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = TemporaryName(FolderOf(final_));
        if (LinkOpenFile(fd_, temp_) == 0) return 0;
        if (errno != EEXIST) break;
    }
    const int error = errno;
    temp_.clear();
    errno = error;
    return -1;
}

// Gives the file the final name, never replacing a file that holds it.
int OutputFile::PlaceNew() {
    if (aside_) return WriteFailure(folderError_);
    const int rc = temp_.empty() ? LinkOpenFile(fd_, final_) : MoveNoReplace(temp_, final_);
    if (rc != 0) return errno == EEXIST ? TAMIX_E_EXISTS : WriteFailure(errno);
    temp_.clear();
    return TAMIX_OK;
}

// Renames the file over whatever holds the final name; that entry itself goes, nothing it
// points to is followed.
int OutputFile::RenameOver() {
    if (aside_) return WriteFailure(folderError_);
    // An unnamed file cannot take a name that is in use: it gets a temporary name for the
    // moment of the rename, under the lock it holds, so a crash in between leaves a name
    // that the next write removes.
    if (temp_.empty() && NameUnnamed() != 0) return WriteFailure(errno);
    if (rename(temp_.c_str(), final_.c_str()) != 0) return WriteFailure(errno);
    temp_.clear();
    return TAMIX_OK;
}

namespace {

// The same file opened again for reading (the very file, whatever its name), -1 when it
// cannot be: fusefat reads back zeros through the descriptor a file was written through.
int ReopenForReading(int fd) {
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return open(proc, O_RDONLY | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

// The existing regular file `old` (opened for writing, so the user may write it) gets the
// new image and keeps everything else; when that fails it keeps its old bytes too.
int OutputFile::ReplaceFile(int folderFd, const std::string& name, int old) {
    struct stat file, folder;
    if (fstat(old, &file) != 0 || fstat(folderFd, &folder) != 0) return WriteFailure(errno);
    if (!S_ISREG(file.st_mode)) return RenameOver();
    if (StrangersFileInStickyFolder(file, folder)) return WriteFailure(EACCES);
    if (!aside_ && TakeOverAttributes(old, file, fd_)) return RenameOver();
    // The same file for reading, to keep its bytes aside; only when the name still leads to it.
    const ClosedAtEnd readable{openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    struct stat seen;
    const bool same = readable.fd >= 0 && fstat(readable.fd, &seen) == 0 && seen.st_dev == file.st_dev &&
                      seen.st_ino == file.st_ino;
    const ClosedAtEnd image{ReopenForReading(fd_)};
    return CopyInto(image.fd >= 0 ? image.fd : fd_, old, same ? readable.fd : -1, FolderOf(final_))
               ? TAMIX_OK
               : WriteFailure(errno);
}

int OutputFile::PlaceOver() {
    const int folderFd = open(FolderOf(final_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return WriteFailure(errno);
    const std::string name = BaseOf(final_);
    int rc = TAMIX_E_EXISTS;
    for (int attempt = 0; attempt < 8 && rc == TAMIX_E_EXISTS; ++attempt) {
        // Opened, never created: what is written into is the file the user had, and only
        // when the user may write it. Not through a link, not blocking on a FIFO.
        const int old = openat(folderFd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (old >= 0) {
            rc = ReplaceFile(folderFd, name, old);
            close(old);
        } else if (errno == ENOENT) {
            rc = PlaceNew();  // gone meanwhile; TAMIX_E_EXISTS when another file took the name since
        } else if (errno == ELOOP || errno == ENXIO) {
            rc = RenameOver();  // a link, a FIFO or a socket holds the name
        } else {
            rc = WriteFailure(errno);
        }
    }
    close(folderFd);
    if (rc == TAMIX_E_EXISTS) return WriteFailure(EEXIST);
    return rc;
}

int OutputFile::Commit() {
    if (!fp_) return WriteFailure(EBADF);
    // A named temporary may live on a network file system, whose write errors can come
    // as late as the close: they are asked for before the file is put in place.
    const bool written = fflush(fp_) == 0 && !ferror(fp_) && (temp_.empty() || fsync(fd_) == 0);
    int rc = !written ? WriteFailure(errno) : replace_ ? PlaceOver() : PlaceNew();
    Abort();
    if (rc == TAMIX_E_WRITE) errno = LastWriteFailure();
    return rc;
}

void OutputFile::Abort() {
    // The name goes first, while the lock still tells others that it is in use.
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        temp_.clear();
    }
    if (fp_) {
        fclose(fp_);
        fp_ = nullptr;
        fd_ = -1;
    }
    aside_ = false;
    folderError_ = 0;
}

void PutLe16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

void PutLe32(std::vector<uint8_t>& v, uint32_t x) {
    PutLe16(v, x & 0xFFFF);
    PutLe16(v, x >> 16);
}

void PackRow(const uint8_t* idx, int width, int bits, uint8_t* out) {
    if (bits == 8) {
        std::memcpy(out, idx, width);
        return;
    }
    const int perByte = 8 / bits;
    const size_t bytes = (static_cast<size_t>(width) * bits + 7) / 8;
    std::memset(out, 0, bytes);
    for (int x = 0; x < width; ++x)
        out[x / perByte] |= static_cast<uint8_t>(idx[x] << (8 - bits * (x % perByte + 1)));
}

const char* FormatExtension(int format) {
    static const char* const ext[] = {".bmp", ".emf", ".wmf", ".jpg", ".png", ".gif", ".tif", ".pcx"};
    return format >= 1 && format <= 8 ? ext[format - 1] : nullptr;
}

}  // namespace tamix
