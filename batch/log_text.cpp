/*
 * Builds a conversion run's log text and appends it to the day's log file. Values are escaped into
 * single lines, and times and day file names are derived from a LocalTime. AppendLogFile writes
 * the whole text. The clock and the write function are replaceable hooks, each in a global under
 * its own mutex, copied under the lock and called after it is released. FlushLogText reads the
 * clock at that moment, appends and always empties the text.
 */
#include "batch/log_text.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "batch/file_utils.h"
#include "platform/byte_text.h"
#include "platform/paths.h"
#include "platform/safe_fs.h"

namespace {

std::mutex g_clockLock;
LogClock g_clock;

LocalTime SystemLocalTime()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections below.
    localtime_r(&now, &tm);
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

} // namespace

LocalTime GetLogTime()
{
    LogClock clock;
    {
        std::lock_guard<std::mutex> lock(g_clockLock);
        // The copy lets the clock run without the lock held, so a clock that itself calls
        // SetLogClock does not block.
        clock = g_clock;
    }
    return clock ? clock() : SystemLocalTime();
}

void SetLogClock(LogClock clock)
{
    std::lock_guard<std::mutex> lock(g_clockLock);
    g_clock = std::move(clock);
}

std::string LogValueText(const std::string& value)
{
    static const char* const hex = "0123456789abcdef";
    std::string text;
    // Bytes from 0x80 up pass unchanged, so the UTF-8 that ReadableUtf8 yields stays intact; only
    // bytes below 0x20 and 0x7f are escaped.
    for (char c : ReadableUtf8(value)) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            text += c;
            continue;
        }
        switch (c) {
        case '\n': text += "\\n"; break;
        case '\r': text += "\\r"; break;
        case '\t': text += "\\t"; break;
        default:
            // Two lowercase hex digits of the byte: ESC, 0x1b, becomes \x1b.
            text += "\\x";
            text += hex[byte >> 4];
            text += hex[byte & 0xf];
        }
    }
    return text;
}

void AppendLogLine(std::string& log, const char* name, const std::string& value)
{
    log += name;
    log += ": ";
    log += LogValueText(value);
    log += "\r\n";
}

std::string WrittenInsteadText(const std::string& written, const std::string& chosen)
{
    return written + " (" + chosen + " was taken meanwhile)";
}

std::string WrittenBesideKeptText(const std::string& written, const std::string& kept)
{
    return written + " (" + kept + " was kept)";
}

std::string FormatLogTime(const LocalTime& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d/%02d/%02d %d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return text;
}

void AppendLogTimeLine(std::string& log, const LocalTime& time)
{
    AppendLogLine(log, LOG_TIME, FormatLogTime(time));
}

std::string LogFileName(const std::string& prefix, const LocalTime& t)
{
    char date[48];
    std::snprintf(date, sizeof date, "_%d_%02d_%02d.log", t.year, t.month, t.day);
    return prefix + date;
}

std::string RunFolderPath(const std::string& folder)
{
    if (folder.empty())
        return HomeDir();
    return folder.back() == '/' ? folder : folder + '/';
}

namespace {

std::mutex g_writeLock;
LogWriteFunction g_write;

long WriteLogBytes(int fd, const void* data, unsigned long size)
{
    LogWriteFunction write;
    {
        std::lock_guard<std::mutex> lock(g_writeLock);
        write = g_write;
    }
    // As with the clock, the hook is called outside the lock, so a slow write never holds
    // g_writeLock.
    return write ? write(fd, data, size) : static_cast<long>(::write(fd, data, size));
}

// errno's text, taken at once, before another call changes errno.
std::string SystemReason(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

// Why the day's file did not open: something else than a file under its name is told as
// such, whatever error the opening gave for it (a FIFO without reader, a folder).
std::string OpenFailure(const std::string& file, int error)
{
    struct stat st;
    // lstat reports the name itself, not a link's target, so a link under the day's name is told
    // as a link.
    if (::lstat(file.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return "it is a symbolic link";
        if (!S_ISREG(st.st_mode))
            return "it is not a regular file";
    }
    return SystemReason(error);
}

} // namespace

void SetLogWriteFunction(LogWriteFunction write)
{
    std::lock_guard<std::mutex> lock(g_writeLock);
    g_write = std::move(write);
}

LogWriteResult AppendLogFile(const std::string& folder, const std::string& prefix, const std::string& text,
                             const LocalTime& now)
{
    std::string dir = RunFolderPath(folder);
    CreateDirectoryPath(dir);
    LogWriteResult result{false, dir + LogFileName(prefix, now), {}};
    FsHandle file = OpenRegularFileToWrite(result.file, O_WRONLY | O_APPEND);
    if (!file.IsOpen()) {
        // errno is read right after the failed open, before any other call can change it.
        result.reason = OpenFailure(result.file, errno);
        return result;
    }
    size_t done = 0;
    while (done < text.size()) {
        long n = WriteLogBytes(file.Fd(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so it is reported as ENOSPC.
            result.reason = SystemReason(n < 0 ? errno : ENOSPC);
            break;
        }
        done += static_cast<size_t>(n);
    }
    // A close failure is reported only when the writes succeeded, so the first error is the one
    // kept.
    if (!file.Close() && result.reason.empty())
        result.reason = SystemReason(errno);
    result.written = result.reason.empty();
    return result;
}

LogWriteResult FlushLogText(std::string& text, int recordLog, const std::string& folder, const std::string& prefix)
{
    LogWriteResult result;
    // With logging off the default result stands: written, with no file and no reason.
    if (recordLog != 0)
        result = AppendLogFile(folder, prefix, text, GetLogTime());
    // Emptied even after a failed write, so the next run's text never repeats these lines.
    text.clear();
    return result;
}

std::string LogFailureText(const LogWriteResult& result)
{
    return "The log could not be written to " + ReadableUtf8(result.file) + ": " + result.reason + ".";
}
