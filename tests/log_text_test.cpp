// The run log: its lines, the day's file name, and what reaches the file.
#include <gtest/gtest.h>

#include <filesystem>

#include "batch/log_text.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace {

constexpr LocalTime MARCH_7 = {2016, 3, 7, 9, 5, 2};

TEST(LogText, TimeIsFormattedWithTheHourUnpadded)
{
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
    AppendLogTimeLine(log, MARCH_7);
    EXPECT_EQ(log, "\r\n[Time]: 2016/03/07 9:05:02\r\n");

    std::string longPath = "/" + std::string(1000, 'p') + ".ps";
    AppendLogLine(log, LOG_INPUT, longPath);
    AppendLogLine(log, LOG_OUTPUT, "/out/");
    AppendLogLine(log, LOG_STATE, "Succeed");
    EXPECT_EQ(log, "\r\n[Time]: 2016/03/07 9:05:02\r\n[Input]: " + longPath +
                       "\r\n[Output]: /out/\r\n[State]: Succeed\r\n");
}

TEST(LogText, AValueIsAlwaysOneReadableLine)
{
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
    EXPECT_EQ(LogFileName(BATCH_LOG_PREFIX, MARCH_7), "Quorvane_2016_03_07.log");
    EXPECT_EQ(LogFileName(MONITOR_LOG_PREFIX, {2016, 12, 31, 23, 59, 59}), "Monitor_2016_12_31.log");
}

TEST(LogText, TheFolderAlwaysEndsInASeparator)
{
    EXPECT_EQ(RunFolderPath("/var/logs"), "/var/logs/");
    EXPECT_EQ(RunFolderPath("/var/logs/"), "/var/logs/");
    EXPECT_EQ(RunFolderPath(""), HomeDir());
}

class LogFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetLogClock([this] { return now; });
    }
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

    FlushLogText(first, 1, folder, BATCH_LOG_PREFIX);
    EXPECT_EQ(first, "");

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
    AppendLogTimeLine(log, {2016, 3, 7, 23, 59, 58});
    now = {2016, 3, 8, 0, 0, 3};
    std::string expected = log;
    FlushLogText(log, 1, dir.Path(), MONITOR_LOG_PREFIX);
    EXPECT_FALSE(std::filesystem::exists(dir.File("Monitor_2016_03_07.log")));
    EXPECT_EQ(TempDir::Read(dir.File("Monitor_2016_03_08.log")), expected);
}

TEST_F(LogFileTest, LoggingOffOrAnUnusableFolderDropsTheText)
{
    std::string blocker = dir.Write("not-a-folder", "x");
    struct Case { int record; std::string folder; } cases[] = {
        {0, dir.Path() + "off/"},
        {2, dir.Path() + "two/"},          // only 1 means on
        {1, blocker + "/logs/"},           // a file stands where the folder should be
    };
    for (const auto& c : cases) {
        std::string log = "\r\n[Time]: 2016/03/07 9:05:02\r\n";
        FlushLogText(log, c.record, c.folder, BATCH_LOG_PREFIX);
        EXPECT_EQ(log, "") << c.folder;
        EXPECT_FALSE(std::filesystem::exists(c.folder + "Quorvane_2016_03_07.log")) << c.folder;
    }
    EXPECT_FALSE(AppendLogFile(blocker + "/logs", BATCH_LOG_PREFIX, "text", now));
    EXPECT_EQ(TempDir::Read(blocker), "x");
}

} // namespace
