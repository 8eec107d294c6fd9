#include "batch/log_text.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "batch/file_utils.h"
#include "platform/byte_text.h"
#include "platform/paths.h"

namespace {

std::mutex g_clockLock;
LogClock g_clock;

LocalTime SystemLocalTime()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

} // namespace

LocalTime GetLogTime()
{
    LogClock clock;
    {
        std::lock_guard<std::mutex> lock(g_clockLock);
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

bool AppendLogFile(const std::string& folder, const std::string& prefix, const std::string& text,
                   const LocalTime& now)
{
    std::string dir = RunFolderPath(folder);
    CreateDirectoryPath(dir);
    std::FILE* file = std::fopen((dir + LogFileName(prefix, now)).c_str(), "ab");
    if (!file)
        return false;
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

void FlushLogText(std::string& text, int recordLog, const std::string& folder, const std::string& prefix)
{
    if (recordLog == 1)
        AppendLogFile(folder, prefix, text, GetLogTime());
    text.clear();
}
