#pragma once
// The log of a conversion run: the text grows by whole "%s: %s\r\n" lines while the run
// goes on and is appended, byte for byte, to the day's log file at the moment of writing.
// Both conversion pages use it, each with its own file name prefix; the clock can be
// replaced so that tests fix the date and time.
#include <functional>
#include <string>

struct LocalTime {
    int year;
    int month;   // 1-12
    int day;     // 1-31
    int hour;    // 0-23
    int minute;
    int second;
};

// The local time through the log's clock.
LocalTime GetLogTime();
using LogClock = std::function<LocalTime()>;
// Test hook: the clock every later GetLogTime reads; an empty function restores the
// system's local time.
void SetLogClock(LogClock clock);

// The names of the log lines. "\r\n[Time]" starts with a line end, so every run begins
// with an empty line.
inline constexpr const char* LOG_TIME = "\r\n[Time]";
inline constexpr const char* LOG_INPUT = "[Input]";
inline constexpr const char* LOG_OUTPUT = "[Output]";
inline constexpr const char* LOG_STATE = "[State]";
// An output not written under the name it was meant for (another process took the chosen
// name before it was written, or the policy kept the file there): the file it was written as.
inline constexpr const char* LOG_WRITTEN = "[Written]";
// The value of a LOG_WRITTEN line.
std::string WrittenInsteadText(const std::string& written, const std::string& chosen);
// The value of a LOG_WRITTEN line for an output the policy put beside an existing file it
// kept (an image of the same run under "Overwrite", a name the user was not the one to pick).
std::string WrittenBesideKeptText(const std::string& written, const std::string& kept);
// Why a source failed or was left alone when that is no fault of its own (the temporary
// folder or the Ghostscript runner could not be used), or why the monitor's page renderer
// was ended on one of its pages: added after its "[State]" line.
inline constexpr const char* LOG_REASON = "[Reason]";

// A value as a log line shows it: a file name is bytes, not always UTF-8, and may hold
// line breaks that would forge lines of their own. Invalid UTF-8 becomes U+FFFD and every
// control character a visible escape ("\n", "\r", "\t", "\x1b").
std::string LogValueText(const std::string& value);
// Appends name + ": " + the value's LogValueText + "\r\n": one whole line, whatever the
// length or the bytes of the value.
void AppendLogLine(std::string& log, const char* name, const std::string& value);
// "%d/%02d/%02d %d:%02d:%02d": 2016/03/07 9:05:02.
std::string FormatLogTime(const LocalTime& time);
// The "\r\n[Time]" line of a run or pass that starts at time.
void AppendLogTimeLine(std::string& log, const LocalTime& time);

// File name prefixes: "Quorvane_%d_%02d_%02d.log" and "Monitor_%d_%02d_%02d.log".
inline constexpr const char* BATCH_LOG_PREFIX = "Quorvane";
inline constexpr const char* MONITOR_LOG_PREFIX = "Monitor";
// prefix + "_%d_%02d_%02d.log" of the day of time.
std::string LogFileName(const std::string& prefix, const LocalTime& time);
// A folder text as the runs use it (the log folder, the batch destination): ending in
// '/', and an empty text standing for the drive root of the original design, which is the
// home folder here.
std::string RunFolderPath(const std::string& folder);

// What became of a run's log text: written whole (or logging off), or not, with the file
// and the reason.
struct LogWriteResult {
    bool written = true;
    std::string file;
    std::string reason;
};
// Appends text to the day's file (folder created, file created when missing). The file is
// opened without following a link and written only when it is a regular file, so that a
// link planted under the day's name never carries the run's lines elsewhere.
LogWriteResult AppendLogFile(const std::string& folder, const std::string& prefix, const std::string& text,
                             const LocalTime& now);
// The end of a run: when recordLog is not 0 the text goes to the day's file named at this
// moment; in every case the text is emptied.
LogWriteResult FlushLogText(std::string& text, int recordLog, const std::string& folder, const std::string& prefix);
// What the user is told of a log that was not written whole.
std::string LogFailureText(const LogWriteResult& result);

// Test hook: every later write into a log file goes through write (with write(2)'s
// contract: bytes written, or -1 and errno); an empty function restores write(2).
using LogWriteFunction = std::function<long(int fd, const void* data, unsigned long size)>;
void SetLogWriteFunction(LogWriteFunction write);
