// The run log: its lines, the day's file name, and what reaches the file.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "batch/log_text.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace {

// A fixed local time used across the tests; its hour 9 shows the unpadded hour in formatted text,
// and its date picks the day's file name.
constexpr LocalTime MARCH_7 = {2016, 3, 7, 9, 5, 2};

TEST(LogText, TimeIsFormattedWithTheHourUnpadded)
{
    // Each case pairs a time with its expected text: month, day, minutes and seconds are
    // zero-padded to two digits but the hour is not, so midnight reads 0:00:00 and the day's last
    // second 23:59:59.
    struct Case { LocalTime time; const char* text; } cases[] = {
        {MARCH_7, "2016/03/07 9:05:02"},
        {{2016, 12, 31, 23, 59, 59}, "2016/12/31 23:59:59"},
        {{2017, 1, 1, 0, 0, 0}, "2017/01/01 0:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatLogTime(c.time), c.text);
}

TEST(LogText, ARunIsWholeLinesEndingInCarriageReturnLineFeed)
{
    std::string log;
    // A run's time line begins with an empty CR LF, so runs appended to one file are set apart by
    // a blank line.
    AppendLogTimeLine(log, MARCH_7);
    EXPECT_EQ(log, "\r\n[Time]: 2016/03/07 9:05:02\r\n");

    // A 1000-character path checks that a value is neither cut short nor wrapped, whatever its
    // length.
    std::string longPath = "/" + std::string(1000, 'p') + ".ps";
    AppendLogLine(log, LOG_INPUT, longPath);
    AppendLogLine(log, LOG_OUTPUT, "/out/");
    AppendLogLine(log, LOG_STATE, "Succeed");
    EXPECT_EQ(log, "\r\n[Time]: 2016/03/07 9:05:02\r\n[Input]: " + longPath +
                       "\r\n[Output]: /out/\r\n[State]: Succeed\r\n");
}

TEST(LogText, AValueIsAlwaysOneReadableLine)
{
    // Control characters in a value (line feed, carriage return, tab, escape, delete) come out as
    // backslash escapes, so a path holding a line feed still gives one line and cannot read as a
    // separate [State] line; a lone byte that is not valid UTF-8 is replaced, while valid
    // multibyte text and a plain backslash pass unchanged.
    struct Case { std::string value; std::string line; } cases[] = {
        {"/in/line\n[State]: Succeed.ps", "[Input]: /in/line\\n[State]: Succeed.ps\r\n"},
        {"/in/a\r\nb\tc\x1b[31m\x7f.ps", "[Input]: /in/a\\r\\nb\\tc\\x1b[31m\\x7f.ps\r\n"},
        {"/in/caf\xe9.ps", "[Input]: /in/caf\xEF\xBF\xBD.ps\r\n"},
        {"/in/naïve \\ back.ps", "[Input]: /in/naïve \\ back.ps\r\n"},
    };
    for (const auto& c : cases) {
        std::string log;
        AppendLogLine(log, LOG_INPUT, c.value);
        EXPECT_EQ(log, c.line);
    }
}

TEST(LogText, TheDaysFileName)
{
    // The name is the prefix, then the year, month and day joined by underscores; the time of day
    // plays no part.
    EXPECT_EQ(LogFileName(BATCH_LOG_PREFIX, MARCH_7), "Quorvane_2016_03_07.log");
    EXPECT_EQ(LogFileName(MONITOR_LOG_PREFIX, {2016, 12, 31, 23, 59, 59}), "Monitor_2016_12_31.log");
}

TEST(LogText, TheFolderAlwaysEndsInASeparator)
{
    EXPECT_EQ(RunFolderPath("/var/logs"), "/var/logs/");
    EXPECT_EQ(RunFolderPath("/var/logs/"), "/var/logs/");
    // An empty folder yields the home folder exactly as HomeDir returns it.
    EXPECT_EQ(RunFolderPath(""), HomeDir());
}

class LogFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A clock reading the fixture's now lets a test move time between calls, by changing
        // now.hour or the whole date.
        SetLogClock([this] { return now; });
    }
    // An empty function hands the clock back, so later tests do not read this fixture's now.
    void TearDown() override { SetLogClock({}); }

    LocalTime now = MARCH_7;
    TempDir dir;
};

TEST_F(LogFileTest, FlushAppendsToTheDaysFileInAFolderItCreates)
{
    std::string folder = dir.Path() + "logs/deeper"; // no trailing separator, two levels missing
    std::string first;
    AppendLogTimeLine(first, GetLogTime());
    AppendLogLine(first, LOG_STATE, "Failed");
    std::string expected = first;

    // The argument 1 turns logging on; the flush creates both missing levels of the folder and
    // empties the buffer.
    FlushLogText(first, 1, folder, BATCH_LOG_PREFIX);
    EXPECT_EQ(first, "");

    // A later hour of the same day must append to the same file rather than start another, which
    // the single-entry count below confirms.
    now.hour = 17;
    std::string second;
    AppendLogTimeLine(second, GetLogTime());
    expected += second;
    FlushLogText(second, 1, folder, BATCH_LOG_PREFIX);

    // Byte for byte: the CR LF pairs are kept, runs are appended in order.
    EXPECT_EQ(TempDir::Read(folder + "/Quorvane_2016_03_07.log"), expected);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST_F(LogFileTest, ARunEndingAfterMidnightGoesWhollyToTheNewDay)
{
    std::string log;
    // The run starts at 23:59:58 on March 7 but is flushed at 00:00:03 on March 8; the flush time
    // picks the file, so the whole text goes to the March 8 file.
    AppendLogTimeLine(log, {2016, 3, 7, 23, 59, 58});
    now = {2016, 3, 8, 0, 0, 3};
    std::string expected = log;
    FlushLogText(log, 1, dir.Path(), MONITOR_LOG_PREFIX);
    EXPECT_FALSE(std::filesystem::exists(dir.File("Monitor_2016_03_07.log")));
    EXPECT_EQ(TempDir::Read(dir.File("Monitor_2016_03_08.log")), expected);
}

TEST_F(LogFileTest, AnyValueButZeroLogs)
{
    // The record value works as a truth value: 1, 2 and -1 all write, each into its own folder so
    // the files cannot mix.
    for (int record : {1, 2, -1}) {
        std::string folder = dir.Path() + "on" + std::to_string(record) + "/";
        std::string log = "\r\n[Time]: 2016/03/07 9:05:02\r\n";
        EXPECT_TRUE(FlushLogText(log, record, folder, BATCH_LOG_PREFIX).written);
        EXPECT_EQ(log, "");
        EXPECT_EQ(TempDir::Read(folder + "Quorvane_2016_03_07.log"), "\r\n[Time]: 2016/03/07 9:05:02\r\n") << record;
    }
    std::string log = "text";
    // With 0, nothing is written and the folder is never created, yet the result still reports
    // written and the buffer is emptied, so text does not pile up while logging is off.
    EXPECT_TRUE(FlushLogText(log, 0, dir.Path() + "off/", BATCH_LOG_PREFIX).written);
    EXPECT_EQ(log, "");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "off/"));
}

TEST_F(LogFileTest, AnUnusableFolderDropsTheTextAndSaysWhy)
{
    // A regular file stands where a folder is needed, so making the folder below it fails with
    // ENOTDIR; the text is dropped all the same and the file keeps its content.
    std::string blocker = dir.Write("not-a-folder", "x");
    std::string log = "\r\n[Time]: 2016/03/07 9:05:02\r\n";
    LogWriteResult result = FlushLogText(log, 1, blocker + "/logs", BATCH_LOG_PREFIX);
    EXPECT_EQ(log, "");
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.file, blocker + "/logs/Quorvane_2016_03_07.log");
    EXPECT_EQ(result.reason, "Not a directory");
    // LogFailureText joins the file path and the reason into one sentence ending in a full stop.
    EXPECT_EQ(LogFailureText(result),
              "The log could not be written to " + blocker + "/logs/Quorvane_2016_03_07.log: Not a directory.");
    EXPECT_EQ(TempDir::Read(blocker), "x");
}

// Something planted under the day's name: a link to a file the user can write, a link
// to nowhere, a FIFO nobody reads, a folder. Nothing is written through it, the run is
// not held, and the reason is given.
TEST_F(LogFileTest, OnlyARegularFileUnderTheDaysNameIsWritten)
{
    std::string target = dir.Write("precious.txt", "keep");
    std::string file = dir.Path() + "Quorvane_2016_03_07.log";
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* reason;
    } cases[] = {
        {"link to a file", [&] { std::filesystem::create_symlink(target, file); }, "it is a symbolic link"},
        {"dangling link", [&] { std::filesystem::create_symlink(dir.Path() + "made-by-link", file); },
         "it is a symbolic link"},
        {"FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, "it is not a regular file"},
        {"folder", [&] { std::filesystem::create_directory(file); }, "it is not a regular file"},
    };
    for (const auto& c : cases) {
        // Each case starts from a free name; remove also clears the previous case's empty folder.
        std::filesystem::remove(file);
        c.plant();
        // Called with the time directly, bypassing the clock; a link to nowhere must not create
        // its target, which the missing made-by-link confirms.
        LogWriteResult result = AppendLogFile(dir.Path(), BATCH_LOG_PREFIX, "[State]: Succeed\r\n", now);
        EXPECT_FALSE(result.written) << c.what;
        EXPECT_EQ(result.file, file) << c.what;
        EXPECT_EQ(result.reason, c.reason) << c.what;
        EXPECT_EQ(TempDir::Read(target), "keep") << c.what;
        EXPECT_FALSE(std::filesystem::exists(dir.Path() + "made-by-link")) << c.what;
    }
}

// A folder that refuses the file, and a file system that fills up in the middle of the
// text: the file is not written whole, and the result says so with the system's reason.
TEST_F(LogFileTest, AWriteThatFailsIsReported)
{
    std::string text(10000, 'x');
    // Stands in for the system write: a request over 4096 bytes writes just 4096, and the next
    // one, for the remaining 5904 of the 10000 bytes, fails with ENOSPC, so the file stops part
    // way.
    SetLogWriteFunction([](int fd, const void* data, unsigned long size) -> long {
        if (size > 4096) // the first part fits, then the device is full
            return static_cast<long>(::write(fd, data, 4096));
        errno = ENOSPC;
        return -1;
    });
    LogWriteResult full = AppendLogFile(dir.Path(), BATCH_LOG_PREFIX, text, now);
    // The default write is restored right after the call, so later writes go to the system again.
    SetLogWriteFunction({});
    EXPECT_FALSE(full.written);
    EXPECT_EQ(full.reason, "No space left on device");

    // Root passes folder permissions, so the refused case only arises for another user.
    if (getuid() != 0) { // root writes into any folder
        std::string locked = dir.Path() + "locked/";
        std::filesystem::create_directory(locked);
        // Read and search without write: a file cannot be created inside, which gives EACCES.
        std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        LogWriteResult refused = AppendLogFile(locked, BATCH_LOG_PREFIX, text, now);
        // Write permission comes back before the checks so the temporary folder can be removed
        // afterwards.
        std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
        EXPECT_FALSE(refused.written);
        EXPECT_EQ(refused.reason, "Permission denied");
    }
}

} // namespace
