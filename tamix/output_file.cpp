// Output files are written where no name can see them and given their name only when
// complete: on Linux an unnamed file (O_TMPFILE) in the output's own folder, so a process
// that dies while writing leaves nothing behind under any name. Where the file system has
// no unnamed files, a short recognisable name carries the writer's process id and an
// advisory lock held while writing; the next write into that folder removes such a file
// once its writer is gone. Neither temporary name depends on the output's name, so only
// the output's own name is limited by the file system.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "internal.h"

namespace tamix {
namespace {

constexpr char kTempPrefix[] = ".tamix-";
constexpr char kTempSuffix[] = ".tmp";
constexpr int kTempRandomDigits = 8;

std::atomic<bool> g_namedTemporaries{false};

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

// Removes the temporaries of writers that are gone: their process has ended and nobody
// holds the lock any more (the lock also covers a writer in another pid namespace).
void RemoveAbandonedTemporaries(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    const int dfd = dirfd(dir);
    while (const dirent* e = readdir(dir)) {
        const pid_t owner = OwnerOfTemporary(e->d_name);
        if (owner == 0 || owner == getpid() || ProcessAlive(owner)) continue;
        const int fd = openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, named;
        // Removed only while it is the very file whose lock was taken.
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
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
int CreateNamedTemporary(const std::string& folder, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TemporaryName(folder);
        const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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

}  // namespace

void UseNamedTemporaries(bool named) { g_namedTemporaries = named; }

OutputFile::~OutputFile() { Abort(); }

int OutputFile::Create(const std::string& finalPath, bool replace) {
    Abort();
    if (finalPath.empty() || finalPath.back() == '/') return TAMIX_E_NO_OUTPUT;
    const std::string folder = FolderOf(finalPath);
    RemoveAbandonedTemporaries(folder);
    int fd = -1;
    std::string temp;
    if (!g_namedTemporaries) fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0)
        flock(fd, LOCK_EX);
    else
        fd = CreateNamedTemporary(folder, temp);
    if (fd < 0) return TAMIX_E_WRITE;
    FILE* fp = fdopen(fd, "wb");
    if (!fp) {
        const int error = errno;
        if (!temp.empty()) unlink(temp.c_str());
        close(fd);
        errno = error;
        return TAMIX_E_WRITE;
    }
    setvbuf(fp, nullptr, _IOFBF, 1 << 20);
    final_ = finalPath;
    temp_ = temp;
    replace_ = replace;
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
    temp_.clear();
    return -1;
}

int OutputFile::Place() {
    if (temp_.empty()) {
        if (!replace_) return LinkOpenFile(fd_, final_) == 0 ? TAMIX_OK : errno == EEXIST ? TAMIX_E_EXISTS : TAMIX_E_WRITE;
        // An unnamed file cannot take a name that is in use: it gets a temporary name for
        // the moment of the rename, under the lock it holds, so a crash in between leaves a
        // name that the next write removes.
        if (NameUnnamed() != 0) return TAMIX_E_WRITE;
    }
    const int rc = replace_ ? rename(temp_.c_str(), final_.c_str()) : MoveNoReplace(temp_, final_);
    if (rc != 0) return errno == EEXIST && !replace_ ? TAMIX_E_EXISTS : TAMIX_E_WRITE;
    temp_.clear();
    return TAMIX_OK;
}

int OutputFile::Commit() {
    if (!fp_) return TAMIX_E_WRITE;
    // A named temporary may live on a network file system, whose write errors can come
    // as late as the close: they are asked for before the file is put in place.
    const bool written = fflush(fp_) == 0 && !ferror(fp_) && (temp_.empty() || fsync(fd_) == 0);
    const int rc = written ? Place() : TAMIX_E_WRITE;
    Abort();
    return rc;
}

void OutputFile::Abort() {
    // Called after a failed write too: errno keeps the system's error of that write.
    const int error = errno;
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
    errno = error;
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
