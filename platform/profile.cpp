#include "platform/profile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <limits.h>
#include <memory>
#include <mutex>
#include <string_view>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "platform/file_attributes.h"
#include "platform/safe_fs.h"

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
// Links followed before a link chain counts as a loop.
constexpr int MAX_LINK_HOPS = 40;
// The program's own file is a few kilobytes. Past this bound a file is not read at all
// (like an unreadable one), so that no file can fill the memory.
constexpr off_t MAX_FILE_SIZE = off_t{64} << 20;

// Threads of this process; the lock file keeps other processes out.
std::mutex g_profileLock;

// One line of the file, viewed in the file's bytes: its text and its own ending ("\r\n",
// "\n", or none for a last line without one).
struct Line {
    std::string_view text;
    std::string_view eol;
};
// Lines [begin, end) of one section's body.
struct LineRange {
    size_t begin;
    size_t end;
};

// The file parsed once, never changed afterwards: readers share it while the file stays as
// it was. The lines view `bytes`, so the object is made in place and never moved.
struct IniFile {
    std::string bytes;
    bool bom = false; // began with a UTF-8 byte-order mark (some editors save one)
    std::vector<Line> lines;
    // Lower-case section name: the bodies of the sections by that name, in file order.
    std::unordered_map<std::string, std::vector<LineRange>> sections;
};
using IniPtr = std::shared_ptr<const IniFile>;

// What tells one state of a file from another: the file itself and its size and
// modification time. Every writer of the program replaces the file (a new inode); an
// editor that writes it in place changes its time.
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    // An inode number freed by one replacement can come back with the next; the file
    // system's generation number tells them apart (0 where it has none).
    long generation = 0;
    off_t size = -1;
    std::int64_t mtimeSec = 0;
    long mtimeNsec = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of an open file, or false.
bool StampOf(int fd, FileStamp& stamp)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    long generation = 0;
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) != 0)
        generation = 0;
    stamp = FileStamp{st.st_dev, st.st_ino, generation, st.st_size, static_cast<std::int64_t>(st.st_mtim.tv_sec),
                      st.st_mtim.tv_nsec};
    return true;
}

// The last file parsed, for the next reader of the same file state.
std::mutex g_cacheLock;
FileStamp g_cachedStamp;
IniPtr g_cachedIni;

IniPtr CachedIni(const FileStamp& stamp)
{
    std::lock_guard<std::mutex> lock(g_cacheLock);
    return g_cachedIni && g_cachedStamp == stamp ? g_cachedIni : nullptr;
}

void RememberIni(const FileStamp& stamp, IniPtr ini)
{
    std::lock_guard<std::mutex> lock(g_cacheLock);
    g_cachedStamp = stamp;
    g_cachedIni = std::move(ini);
}

char LowerChar(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), LowerChar);
    return out;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerChar(x) == LowerChar(y); });
}

std::string_view Trim(std::string_view s)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Section name of a "[name]" line, or nothing.
bool SectionOf(std::string_view line, std::string_view& name)
{
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[')
        return false;
    auto close = line.find(']');
    if (close == std::string_view::npos)
        return false;
    name = Trim(line.substr(1, close - 1));
    return true;
}

bool KeyOf(std::string_view line, std::string_view& key, std::string_view& value)
{
    auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return !key.empty();
}

IniPtr MakeIni(std::string bytes)
{
    auto ini = std::make_shared<IniFile>();
    ini->bytes = std::move(bytes);
    std::string_view rest = ini->bytes;
    if (rest.substr(0, UTF8_BOM.size()) == UTF8_BOM) {
        ini->bom = true;
        rest.remove_prefix(UTF8_BOM.size());
    }
    LineRange* open = nullptr;
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        Line line;
        if (nl == std::string_view::npos) {
            line.text = rest;
            rest = {};
        } else {
            size_t end = nl > 0 && rest[nl - 1] == '\r' ? nl - 1 : nl;
            line.text = rest.substr(0, end);
            line.eol = rest.substr(end, nl + 1 - end);
            rest.remove_prefix(nl + 1);
        }
        std::string_view name;
        if (SectionOf(line.text, name)) {
            if (open)
                open->end = ini->lines.size();
            size_t body = ini->lines.size() + 1;
            open = &ini->sections[Lower(name)].emplace_back(LineRange{body, body});
        }
        ini->lines.push_back(line);
    }
    if (open)
        open->end = ini->lines.size();
    return ini;
}

const IniPtr& EmptyIni()
{
    static const IniPtr empty = MakeIni({});
    return empty;
}

// Reads an open regular file whole, up to limit bytes; false past the limit or on an error.
bool ReadAll(int fd, std::string& bytes, off_t expected, off_t limit)
{
    bytes.reserve(static_cast<size_t>(expected));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        bytes.append(buf, static_cast<size_t>(n));
        if (bytes.size() > static_cast<size_t>(limit))
            return false;
    }
}

struct LoadedIni {
    bool readable = false; // false: there but not a file to read (or write over)
    IniPtr ini;            // never null: empty for a missing or unreadable file
};

// How a parse is taken again for a file that looks unchanged.
enum class Reuse {
    // Same file, size and time: a reader's check, cheap enough for every key read.
    ByStamp,
    // Same bytes: a writer's check. A file replaced in the same clock tick can come back
    // with a freed inode number, its size and its time; a write must not lose that file's keys.
    ByBytes,
};

// The file's parse. A missing file is readable and empty. Anything but a regular file of
// at most MAX_FILE_SIZE bytes (a FIFO, a device, a folder) is unreadable: it is opened
// without waiting for a writer and never read. A file in the state last parsed is not
// parsed again.
LoadedIni LoadIni(const char* path, Reuse reuse)
{
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {errno == ENOENT, EmptyIni()};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MAX_FILE_SIZE) {
        ::close(fd);
        return {false, EmptyIni()};
    }
    FileStamp stamp;
    if (!StampOf(fd, stamp)) {
        ::close(fd);
        return {false, EmptyIni()};
    }
    IniPtr cached = CachedIni(stamp);
    if (cached && reuse == Reuse::ByStamp) {
        ::close(fd);
        return {true, cached};
    }
    std::string bytes;
    bool ok = ReadAll(fd, bytes, st.st_size, MAX_FILE_SIZE);
    // Kept for the next reader only when nobody wrote into the file while it was read.
    FileStamp after;
    bool unchanged = ok && StampOf(fd, after) && after == stamp;
    ::close(fd);
    if (!ok)
        return {false, EmptyIni()};
    if (cached && cached->bytes == bytes)
        return {true, cached};
    IniPtr ini = MakeIni(std::move(bytes));
    if (unchanged)
        RememberIni(stamp, ini);
    return {true, ini};
}

bool FindValue(const IniFile& ini, const char* section, const char* key, std::string& out)
{
    auto found = ini.sections.find(Lower(section));
    if (found == ini.sections.end())
        return false;
    for (const LineRange& body : found->second) {
        for (size_t i = body.begin; i < body.end; ++i) {
            std::string_view k, v;
            if (KeyOf(ini.lines[i].text, k, v) && EqualNoCase(k, key)) {
                if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                    v = v.substr(1, v.size() - 2);
                out.assign(v);
                return true;
            }
        }
    }
    return false;
}

// The ending new lines take: the file's own (its first line's), else "\r\n".
std::string_view LineEnding(const IniFile& ini)
{
    for (const auto& line : ini.lines)
        if (!line.eol.empty())
            return line.eol;
    return "\r\n";
}

// The file with the keys of one section set (or removed), every other byte kept. A key
// already there changes in its line (the first of the first section by that name); new
// keys go together after the section's last non-blank line, in the order given; a
// missing section is added at the end.
std::string EditedBytes(const IniFile& ini, const char* section, const std::vector<ProfileWrite>& writes)
{
    // The last write of a key wins.
    std::unordered_map<std::string, const ProfileWrite*> byKey;
    std::vector<const ProfileWrite*> order;
    for (const ProfileWrite& w : writes) {
        auto [it, added] = byKey.try_emplace(Lower(w.key), &w);
        if (added)
            order.push_back(&w);
        else
            it->second = &w;
    }

    const auto& lines = ini.lines;
    auto found = ini.sections.find(Lower(section));
    bool hasSection = found != ini.sections.end();
    LineRange body = hasSection ? found->second.front() : LineRange{lines.size(), lines.size()};
    // Line index → the write that replaces or removes it.
    std::unordered_map<size_t, const ProfileWrite*> changed;
    std::unordered_map<const ProfileWrite*, bool> present;
    size_t insertAt = body.begin;
    for (size_t i = body.begin; i < body.end; ++i) {
        std::string_view k, v;
        if (KeyOf(lines[i].text, k, v)) {
            auto it = byKey.find(Lower(k));
            if (it != byKey.end() && !present[it->second]) {
                present[it->second] = true;
                changed[i] = it->second;
                if (!it->second->value)
                    continue; // removed: not a line the new keys go after
            }
        }
        if (!Trim(lines[i].text).empty())
            insertAt = i + 1;
    }
    std::vector<const ProfileWrite*> added;
    for (const ProfileWrite* first : order) {
        const ProfileWrite* w = byKey[Lower(first->key)];
        if (!present[w] && w->value)
            added.push_back(w);
    }
    // The line the new keys follow: the section's last non-blank line, or the file's last
    // line before a new section.
    const size_t addAfter = hasSection ? insertAt : lines.size();

    const std::string_view eol = LineEnding(ini);
    std::string out;
    out.reserve(ini.bytes.size() + 64 * (added.size() + 1));
    if (ini.bom)
        out += UTF8_BOM;
    auto appendLine = [&](std::string_view text) {
        out += text;
        out += eol;
    };
    auto appendAdded = [&] {
        for (const ProfileWrite* w : added)
            appendLine(w->key + "=" + *w->value);
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view text = lines[i].text;
        std::string replaced;
        if (auto it = changed.find(i); it != changed.end()) {
            if (!it->second->value)
                continue;
            replaced = it->second->key + "=" + *it->second->value;
            text = replaced;
        }
        out += text;
        bool followed = i + 1 == addAfter && !added.empty();
        // A line the new ones go after needs an ending of its own.
        out += lines[i].eol.empty() && followed ? eol : lines[i].eol;
        if (hasSection && i + 1 == addAfter)
            appendAdded();
    }
    if (!hasSection && !added.empty()) {
        appendLine("[" + std::string(section) + "]");
        appendAdded();
    }
    return out;
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash + 1);
}

// The file a write must replace: a symbolic link is followed to its target (which need
// not exist yet), so that the link itself stays. Empty when the links loop.
std::string WriteTarget(const std::string& path)
{
    std::string target = path;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return target;
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = ::readlink(target.c_str(), buf.data(), buf.size());
        if (n < 0 || static_cast<size_t>(n) >= buf.size())
            return {};
        std::string next(buf.data(), static_cast<size_t>(n));
        target = next.front() == '/' ? next : FolderOf(target) + next;
    }
    return {};
}

// The advisory lock that makes a read-modify-write one step for every copy of the
// program. Without a lock file (a folder that refuses one, or something else than a
// file in its place: a link planted there is never followed) the write goes ahead alone.
// Closing the lock file releases the lock.
class ProcessLock {
public:
    explicit ProcessLock(const std::string& path)
        : m_file(OpenRegularFileToWrite(path + ".lock", O_RDWR))
    {
        if (m_file.IsOpen())
            while (::flock(m_file.Fd(), LOCK_EX) != 0 && errno == EINTR) {
            }
    }

private:
    FsHandle m_file;
};

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A temporary file of this write alone, beside target, made with the user's default
// permissions. -1 when none can be made.
int CreateTempFile(const std::string& target, std::string& tmp, mode_t mode = 0666)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp = UniqueProcessName(target + ".tmp.");
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The file a write replaces, open for writing.
struct OldFile {
    int fd;
    struct stat st;
};

// Writes bytes into a new file beside target and renames it over target. An old file's
// group, ACL and other extended attributes and mode go to the new one before a byte is
// written; false, with nothing left beside target, when they cannot. stamp: the new
// file's, taken once it is written whole.
bool WriteNewCopy(const std::string& target, const std::string& bytes, const OldFile* old, FileStamp& stamp)
{
    std::string tmp;
    int fd = CreateTempFile(target, tmp);
    if (fd < 0)
        return false;
    bool ok = (!old || TakeOverAttributes(old->fd, old->st, fd)) && WriteAll(fd, bytes) && StampOf(fd, stamp);
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(tmp.c_str(), target.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

ProfileWriteFunction g_writeInPlace;

bool WriteAt(int fd, const char* data, size_t size, off_t at)
{
    while (size > 0) {
        ssize_t n = g_writeInPlace ? g_writeInPlace(fd, data, size, at) : ::pwrite(fd, data, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

// Puts bytes into an open file of oldSize bytes in place. What goes past the old end is
// written first, so that a disk without room for it refuses before a byte of the old
// content is touched (the file is cut back to its old end then).
bool OverwriteInPlace(int fd, const std::string& bytes, off_t oldSize)
{
    const off_t newSize = static_cast<off_t>(bytes.size());
    if (newSize > oldSize &&
        (!WriteAt(fd, bytes.data() + oldSize, static_cast<size_t>(newSize - oldSize), oldSize) || ::fsync(fd) != 0)) {
        int error = errno;
        (void)::ftruncate(fd, oldSize);
        errno = error;
        return false;
    }
    return WriteAt(fd, bytes.data(), static_cast<size_t>(std::min(newSize, oldSize)), 0) &&
           (newSize >= oldSize || ::ftruncate(fd, newSize) == 0) && ::fsync(fd) == 0;
}

// While a file is written in place its old bytes are kept beside it under this name: a
// write that did not end (the program killed half way) is undone from it by the next write,
// and readers read it until then.
std::string UndoName(const std::string& target)
{
    return target + ".undo";
}

// Keeps bytes under the undo name of target, whole or not at all (written under a name of
// its own, then renamed), readable by the user alone.
bool KeepUndo(const std::string& target, const std::string& bytes)
{
    const std::string undo = UndoName(target);
    std::string tmp;
    int fd = CreateTempFile(undo, tmp, 0600);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(tmp.c_str(), undo.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

// Reads an open regular file of at most MAX_FILE_SIZE bytes whole.
bool ReadOpenFile(int fd, std::string& bytes)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= MAX_FILE_SIZE &&
           ::lseek(fd, 0, SEEK_SET) == 0 && ReadAll(fd, bytes, st.st_size, MAX_FILE_SIZE);
}

// Writes the file's new bytes into it, as a writer that opened it would: it stays the file
// its other names and its ACL belong to. Its old bytes are kept beside it first, and put
// back when the write fails.
bool WriteInPlace(const std::string& target, const OldFile& old, const std::string& bytes, FileStamp& stamp)
{
    std::string oldBytes;
    if (!ReadOpenFile(old.fd, oldBytes) || !KeepUndo(target, oldBytes))
        return false;
    if (!OverwriteInPlace(old.fd, bytes, static_cast<off_t>(oldBytes.size()))) {
        struct stat now;
        if (::fstat(old.fd, &now) == 0 && OverwriteInPlace(old.fd, oldBytes, now.st_size))
            ::unlink(UndoName(target).c_str());
        return false;
    }
    ::unlink(UndoName(target).c_str());
    return StampOf(old.fd, stamp);
}

// Undoes a write in place that did not end (its undo file is still there): the file gets
// its old bytes back. False when such a write cannot be undone (an undo file that is not
// the user's or cannot be read): nothing may be written over it then.
bool UndoUnfinishedWrite(const std::string& target)
{
    const std::string undo = UndoName(target);
    int kept = ::open(undo.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (kept < 0)
        return errno == ENOENT;
    struct stat st;
    std::string bytes;
    bool ours = ::fstat(kept, &st) == 0 && st.st_uid == ::geteuid() && ReadOpenFile(kept, bytes);
    ::close(kept);
    if (!ours)
        return false;
    int fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT)
        return false;
    bool undone = true; // a file removed since has nothing to undo
    if (fd >= 0) {
        struct stat now;
        undone = ::fstat(fd, &now) == 0 && S_ISREG(now.st_mode) && OverwriteInPlace(fd, bytes, now.st_size);
        ::close(fd);
    }
    return undone && ::unlink(undo.c_str()) == 0;
}

// Writes bytes as the file target, replacing what it held. A file of the user's own with
// one name is replaced by a new copy that carries what the user set on it; any other (a
// second name, another owner, attributes that cannot be given) is written in place.
bool ReplaceFile(const std::string& target, const std::string& bytes, FileStamp& stamp)
{
    OldFile old{::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), {}};
    if (old.fd < 0)
        return errno == ENOENT && WriteNewCopy(target, bytes, nullptr, stamp);
    bool written = false;
    if (::fstat(old.fd, &old.st) == 0 && S_ISREG(old.st.st_mode))
        written = WriteNewCopy(target, bytes, &old, stamp) || WriteInPlace(target, old, bytes, stamp);
    ::close(old.fd);
    return written;
}

// Whether the user may write the file at target, as a plain writer would find out: by
// opening it for writing (nothing is truncated or changed). A file the user made read-only
// is refused, as the system call this layer stands for refuses it; a missing one may be
// made. A link, FIFO or device swapped in is not followed, waited on or used.
bool MayWriteFile(const std::string& target)
{
    int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    struct stat st;
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

// A reader's view of the file: never a write in progress. Readers share the lock that
// writers hold alone (when the lock file is there to take), and a write in place that did
// not end reads as the old bytes it kept.
class ReaderLock {
public:
    explicit ReaderLock(const std::string& path)
        : m_file(::open((path + ".lock").c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC))
    {
        struct stat st;
        if (m_file.IsOpen() && ::fstat(m_file.Fd(), &st) == 0 && S_ISREG(st.st_mode))
            while (::flock(m_file.Fd(), LOCK_SH) != 0 && errno == EINTR) {
            }
    }

private:
    FsHandle m_file;
};

IniPtr ReadersIni(const char* path)
{
    ReaderLock lock(path);
    std::string target = WriteTarget(path);
    struct stat st;
    if (!target.empty() && ::lstat(UndoName(target).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        LoadedIni kept = LoadIni(UndoName(target).c_str(), Reuse::ByStamp);
        if (kept.readable)
            return kept.ini;
    }
    return LoadIni(path, Reuse::ByStamp).ini;
}

bool HasLineBreak(const char* s)
{
    return s && std::strpbrk(s, "\r\n") != nullptr;
}

} // namespace

int ParseProfileInt(const std::string& text)
{
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    unsigned base = 10;
    if (s.size() >= 2 && s[0] == '0') {
        char p = static_cast<char>(std::tolower(static_cast<unsigned char>(s[1])));
        if (p == 'x') base = 16;
        else if (p == 'o') base = 8;
        else if (p == 'b') base = 2;
        if (base != 10)
            s.remove_prefix(2);
    }
    std::uint32_t value = 0;
    for (char c : s) {
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else break;
        if (digit >= base)
            break;
        value = value * base + digit; // wraps as the 32-bit original does
    }
    if (negative)
        value = 0u - value;
    return static_cast<int>(value);
}

UINT GetPrivateProfileIntA(const char* section, const char* key, int nDefault, const char* path)
{
    std::string value;
    if (!FindValue(*ReadersIni(path), section, key, value) || value.empty())
        return static_cast<UINT>(nDefault);
    return static_cast<UINT>(ParseProfileInt(value));
}

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* szDefault,
                               char* buffer, DWORD size, const char* path)
{
    if (!buffer || size == 0)
        return 0;
    std::string value;
    if (!FindValue(*ReadersIni(path), section, key, value))
        value = std::string(Trim(szDefault ? szDefault : ""));
    size_t n = std::min<size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

BOOL WriteProfileKeys(const char* section, const std::vector<ProfileWrite>& writes, const char* path)
{
    if (!section || !path || HasLineBreak(section))
        return FALSE;
    std::vector<ProfileWrite> kept;
    for (const ProfileWrite& w : writes)
        if (!w.key.empty() && !HasLineBreak(w.key.c_str()) && !(w.value && HasLineBreak(w.value->c_str())))
            kept.push_back(w);
    if (kept.empty())
        return FALSE;
    std::string target = WriteTarget(path);
    if (target.empty())
        return FALSE;
    std::lock_guard<std::mutex> threads(g_profileLock);
    ProcessLock processes(path);
    if (!UndoUnfinishedWrite(target))
        return FALSE;
    LoadedIni loaded = LoadIni(target.c_str(), Reuse::ByBytes);
    // A file that cannot be read (or is no file at all) would be replaced by these keys
    // alone: it is left alone.
    if (!loaded.readable || !MayWriteFile(target))
        return FALSE;
    std::string bytes = EditedBytes(*loaded.ini, section, kept);
    FileStamp stamp;
    if (!ReplaceFile(target, bytes, stamp))
        return FALSE;
    RememberIni(stamp, MakeIni(std::move(bytes)));
    return kept.size() == writes.size() ? TRUE : FALSE;
}

void SetProfileWriteFunction(ProfileWriteFunction write)
{
    std::lock_guard<std::mutex> threads(g_profileLock);
    g_writeInPlace = std::move(write);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* path)
{
    if (!key)
        return FALSE;
    ProfileWrite write{key, value ? std::optional<std::string>(value) : std::nullopt};
    return WriteProfileKeys(section, {write}, path);
}
