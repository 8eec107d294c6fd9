#include "platform/profile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/safe_fs.h"

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
// Links followed before a link chain counts as a loop.
constexpr int MAX_LINK_HOPS = 40;

// Threads of this process; the lock file keeps other processes out.
std::mutex g_profileLock;

// The file as lines, each with its own ending ("\r\n", "\n", or none for a last line
// without one), and whether it began with a UTF-8 byte-order mark (some editors save one).
struct IniText {
    struct Line {
        std::string text;
        std::string eol;
    };
    bool bom = false;
    std::vector<Line> lines;
};

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view Trim(std::string_view s)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// The file's bytes; a missing file is empty. False when the file is there but cannot be
// read whole.
bool ReadWholeFile(const char* path, std::string& bytes)
{
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    char buf[8192];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
}

IniText ParseIni(std::string_view bytes)
{
    IniText ini;
    if (bytes.substr(0, UTF8_BOM.size()) == UTF8_BOM) {
        ini.bom = true;
        bytes.remove_prefix(UTF8_BOM.size());
    }
    while (!bytes.empty()) {
        size_t nl = bytes.find('\n');
        IniText::Line line;
        if (nl == std::string_view::npos) {
            line.text.assign(bytes);
            bytes = {};
        } else {
            size_t end = nl > 0 && bytes[nl - 1] == '\r' ? nl - 1 : nl;
            line.text.assign(bytes.substr(0, end));
            line.eol.assign(bytes.substr(end, nl + 1 - end));
            bytes.remove_prefix(nl + 1);
        }
        ini.lines.push_back(std::move(line));
    }
    return ini;
}

IniText ReadIni(const char* path, bool* readable = nullptr)
{
    std::string bytes;
    bool ok = ReadWholeFile(path, bytes);
    if (readable)
        *readable = ok;
    return ParseIni(bytes);
}

std::string Serialize(const IniText& ini)
{
    std::string bytes = ini.bom ? std::string(UTF8_BOM) : std::string();
    for (const auto& line : ini.lines)
        bytes += line.text + line.eol;
    return bytes;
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

bool FindValue(const IniText& ini, const char* section, const char* key, std::string& out)
{
    bool inSection = false;
    for (const auto& line : ini.lines) {
        std::string_view name, k, v;
        if (SectionOf(line.text, name)) {
            inSection = EqualNoCase(name, section);
            continue;
        }
        if (inSection && KeyOf(line.text, k, v) && EqualNoCase(k, key)) {
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            out.assign(v);
            return true;
        }
    }
    return false;
}

// The ending new lines take: the file's own (its first line's), else "\r\n".
std::string LineEnding(const IniText& ini)
{
    for (const auto& line : ini.lines)
        if (!line.eol.empty())
            return line.eol;
    return "\r\n";
}

void SetKey(IniText& ini, const char* section, const char* key, const char* value)
{
    auto& lines = ini.lines;
    bool inSection = false, sawSection = false;
    size_t insertAt = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view name, k, v;
        if (SectionOf(lines[i].text, name)) {
            if (inSection)
                break; // insert after the section's last non-blank line
            inSection = EqualNoCase(name, section);
            if (inSection) {
                sawSection = true;
                insertAt = i + 1;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (KeyOf(lines[i].text, k, v) && EqualNoCase(k, key)) {
            if (value)
                lines[i].text = std::string(key) + "=" + value;
            else
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
        if (!Trim(lines[i].text).empty())
            insertAt = i + 1;
    }
    if (!value)
        return;
    std::string eol = LineEnding(ini);
    if (!sawSection) {
        if (!lines.empty() && lines.back().eol.empty())
            lines.back().eol = eol;
        lines.push_back({"[" + std::string(section) + "]", eol});
        insertAt = lines.size();
    }
    // A line the new one goes after needs an ending of its own.
    if (insertAt > 0 && lines[insertAt - 1].eol.empty())
        lines[insertAt - 1].eol = eol;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), {std::string(key) + "=" + value, eol});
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
// program. Without a lock file (a folder that refuses one) the write goes ahead alone.
class ProcessLock {
public:
    explicit ProcessLock(const std::string& path)
        : m_fd(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666))
    {
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~ProcessLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;

private:
    int m_fd;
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

// A temporary file of this write alone, beside target, with the target's permissions
// (the user's default ones for a new file). -1 when none can be made.
int CreateTempFile(const std::string& target, std::string& tmp)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp = UniqueProcessName(target + ".tmp.");
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            struct stat st;
            if (::stat(target.c_str(), &st) == 0)
                ::fchmod(fd, st.st_mode & 07777);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

bool ReplaceFile(const std::string& target, const std::string& bytes)
{
    std::string tmp;
    int fd = CreateTempFile(target, tmp);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes);
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(tmp.c_str(), target.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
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
    // No lock for readers: a file is only ever replaced whole.
    std::string value;
    if (!FindValue(ReadIni(path), section, key, value) || value.empty())
        return static_cast<UINT>(nDefault);
    return static_cast<UINT>(ParseProfileInt(value));
}

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* szDefault,
                               char* buffer, DWORD size, const char* path)
{
    if (!buffer || size == 0)
        return 0;
    std::string value;
    if (!FindValue(ReadIni(path), section, key, value))
        value = std::string(Trim(szDefault ? szDefault : ""));
    size_t n = std::min<size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* path)
{
    if (!section || !key || !path || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value))
        return FALSE;
    std::string target = WriteTarget(path);
    if (target.empty())
        return FALSE;
    std::lock_guard<std::mutex> threads(g_profileLock);
    ProcessLock processes(path);
    bool readable = false;
    IniText ini = ReadIni(target.c_str(), &readable);
    // A file that cannot be read would be replaced by this one key: it is left alone.
    if (!readable)
        return FALSE;
    SetKey(ini, section, key, value);
    return ReplaceFile(target, Serialize(ini)) ? TRUE : FALSE;
}
