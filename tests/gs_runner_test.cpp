/*
 * Tests for running Ghostscript through RunGhostscriptInstance. Each call takes an argument vector
 * and returns a status, an exit code, the last error text and the captured output. The tests cover
 * escaping of the output file name, rendering of fixture pages, the error text of failed sources,
 * silence toward the terminal, and callers on several threads. GsRunnerLimits adds the limits the
 * runner enforces: a stop with its grace period, a time limit, memory, page-file size, free disk
 * space, and a crash of the runner child. Its TearDown clears the time limits and the free-space
 * probe, which are set through global setters and would otherwise carry over to later tests.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <filesystem>
#include <optional>
#include <thread>
#include <unistd.h>

#include "batch/gs_runner.h"
#include "batch_fixtures.h"
#include "platform/disk_space.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> BmpVector(const std::string& outputPrefix, const std::string& source)
{
    // -dNOPAUSE keeps Ghostscript from waiting between pages, bmp16m writes 24-bit BMP, the output
    // name gets a four-digit page number, and pages render at 150 dpi.
    return {"pcl", "-dNOPAUSE", "-dSAFER", "-sDEVICE=bmp16m", GsOutputFileArgument(outputPrefix, "%04d.bmp"),
            "-r150x150", source};
}

std::vector<std::string> FilesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Sorted so comparisons do not depend on the order in which the directory lists its entries.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(GsRunner, OutputFileArgumentKeepsPercentSignsOfTheName)
{
    // A % in the path is doubled so Ghostscript takes it literally, while the directive keeps its
    // format. For example "/t/100% sure" with "%04d.bmp" becomes "/t/100%% sure%04d.bmp"; with an
    // empty directive only the escaped path remains.
    struct Case { const char* path; const char* directive; const char* expected; } cases[] = {
        {"/t/doc", "%04d.bmp", "-sOutputFile=/t/doc%04d.bmp"},
        {"/t/100% sure", "%04d.bmp", "-sOutputFile=/t/100%% sure%04d.bmp"},
        {"/t/%d%s%%", "", "-sOutputFile=/t/%%d%%s%%%%"},
        {"/tmp/x.pdf", "", "-sOutputFile=/tmp/x.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GsOutputFileArgument(c.path, c.directive), c.expected) << c.path;
}

TEST(GsRunner, RendersEveryPageWithoutWaitingForInput)
{
    TempDir dir;
    std::string source = dir.Write("in/doc.ps", fixtures::PostScriptPages(3));
    fs::create_directories(dir.File("out"));
    GsRunResult r = RunGhostscriptInstance(BmpVector(dir.File("out/doc"), source));
    EXPECT_EQ(r.status, GsStatus::Ok) << r.lastError << "\n" << r.output;
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.lastError.empty());
    ASSERT_EQ(FilesIn(dir.File("out")), (std::vector<std::string>{"doc0001.bmp", "doc0002.bmp", "doc0003.bmp"}));
    // 100 points at 150 dpi: 208.3 pixels, 24 bits; the second page is the middle gray.
    fixtures::Image page2 = fixtures::ReadImage(dir.File("out/doc0002.bmp"));
    EXPECT_EQ(page2.format, "BMP") << page2.error;
    EXPECT_EQ(page2.width, 208);
    EXPECT_EQ(page2.height, 208);
    EXPECT_EQ(page2.mode, "RGB");
    ASSERT_EQ(page2.means.size(), 1u);
    // Page 2 of 3 is compared with the mean the fixture expects for it, within the fixture's
    // tolerance.
    EXPECT_TRUE(fixtures::Near(page2.means[0], fixtures::PageMean(2, 3))) << page2.means[0];
}

TEST(GsRunner, PercentAndSpacesInTheOutputNameStayCharacters)
{
    TempDir dir;
    std::string source = dir.Write("a b/50% off %d.ps", fixtures::PostScriptPages(1));
    std::string outDir = dir.File("x %s%d/");
    fs::create_directories(outDir);
    GsRunResult r = RunGhostscriptInstance(BmpVector(outDir + "50% off %d", source));
    EXPECT_EQ(r.status, GsStatus::Ok) << r.lastError;
    EXPECT_EQ(FilesIn(outDir), std::vector<std::string>{"50% off %d0001.bmp"});
}

TEST(GsRunner, FailuresCarryGhostscriptsErrorText)
{
    struct Case { const char* name; std::string content; const char* errorPart; } cases[] = {
        {"garbage.ps", fixtures::Garbage(), "Error: /"},
        {"truncated.ps", fixtures::TruncatedPostScript(), "Error: /syntaxerror"},
        {"missing.ps", "", "Error: /undefinedfilename"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // With empty content no file is written, so Ghostscript is handed a name that does not
        // exist.
        std::string source = c.content.empty() ? dir.File(c.name) : dir.Write(c.name, c.content);
        GsRunResult r = RunGhostscriptInstance(BmpVector(dir.File("page"), source));
        EXPECT_EQ(r.status, GsStatus::Failed) << c.name;
        EXPECT_LT(r.code, 0) << c.name;
        EXPECT_NE(r.lastError.find(c.errorPart), std::string::npos) << c.name << ": " << r.lastError;
        EXPECT_FALSE(r.output.empty()) << c.name;
    }
}

TEST(GsRunner, NothingReachesTheTerminal)
{
    TempDir dir;
    std::string source = dir.Write("bad.ps", fixtures::Garbage());
    std::string good = dir.Write("good.ps", fixtures::PostScriptPages(1));
    std::string captured = dir.File("terminal.txt");

    fflush(stdout);
    fflush(stderr);
    // Earlier buffered text is flushed first, then fds 1 and 2 are pointed at a file for both
    // runs. Any byte written to the terminal during the runs lands in that file, which must stay
    // empty.
    int saved1 = dup(1), saved2 = dup(2);
    int fd = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    GsRunResult bad = RunGhostscriptInstance(BmpVector(dir.File("b"), source));
    GsRunResult ok = RunGhostscriptInstance(BmpVector(dir.File("g"), good));
    fflush(stdout);
    fflush(stderr);
    dup2(saved1, 1);
    dup2(saved2, 2);
    close(fd);
    close(saved1);
    close(saved2);

    EXPECT_EQ(bad.status, GsStatus::Failed);
    EXPECT_EQ(ok.status, GsStatus::Ok);
    EXPECT_EQ(TempDir::Read(captured), "");
}

TEST(GsRunner, RunsFromSeveralThreadsOneInstanceAtATime)
{
    TempDir dir;
    std::string source = dir.Write("doc.ps", fixtures::PostScriptPages(2));
    std::vector<GsRunResult> results(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            results[i] = RunGhostscriptInstance(BmpVector(dir.File("t" + std::to_string(i) + "_"), source));
        });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(results[i].status, GsStatus::Ok) << i << ": " << results[i].lastError;
        EXPECT_TRUE(fs::exists(dir.File("t" + std::to_string(i) + "_0002.bmp"))) << i;
    }
}

// Runs that would never end, or would take the machine's memory or disk, are ended by the
// program: a stop after its grace period, the time limit, the resource limits.
class GsRunnerLimits : public testing::Test {
protected:
    void TearDown() override
    {
        SetGsTimeLimits({});
        SetFreeSpaceProbe({});
    }

    GsRunResult Run(const std::string& name, const std::string& content, const GsRunOptions& options)
    {
        std::string source = dir.Write("in/" + name, content);
        fs::create_directories(dir.File("out"));
        return RunGhostscriptInstance(BmpVector(dir.File("out/page"), source), options);
    }

    static std::chrono::milliseconds Since(std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }

    TempDir dir;
};

TEST_F(GsRunnerLimits, AnEndlessSourceIsEndedAGracePeriodAfterStop)
{
    // A 300 ms grace period. The stop arrives at 200 ms, so the run cannot end before about 500
    // ms.
    SetGsTimeLimits({300ms, GS_MONITOR_TIME_LIMIT});
    for (const auto& [name, content] : {std::pair{"loop.ps", fixtures::EndlessLoop()},
                                        std::pair{"recursion.ps", fixtures::EndlessRecursion()}}) {
        SCOPED_TRACE(name);
        std::atomic<int> stop{0};
        GsRunOptions options;
        options.stopRequested = &stop;
        std::thread stopper([&] {
            std::this_thread::sleep_for(200ms);
            stop = 1;
        });
        auto start = std::chrono::steady_clock::now();
        GsRunResult r = Run(name, content, options);
        stopper.join();
        EXPECT_EQ(r.status, GsStatus::Stopped) << r.lastError;
        EXPECT_GE(Since(start), 500ms); // the stop, then the whole grace period
        EXPECT_FALSE(RanToItsEnd(r.status));
    }
}

TEST_F(GsRunnerLimits, ASourceThatEndsWithinTheGracePeriodFinishes)
{
    // Three short pages end within the grace period, so the run is Ok and leaves all of its pages.
    std::atomic<int> stop{1}; // Stop was clicked before this source even started
    GsRunOptions options;
    options.stopRequested = &stop;
    GsRunResult r = Run("doc.ps", fixtures::PostScriptPages(3), options);
    EXPECT_EQ(r.status, GsStatus::Ok) << r.lastError;
    EXPECT_EQ(FilesIn(dir.File("out")), (std::vector<std::string>{"page0001.bmp", "page0002.bmp", "page0003.bmp"}));
}

TEST_F(GsRunnerLimits, TheTimeLimitEndsAnEndlessSourceWithoutAStop)
{
    GsRunOptions options;
    options.timeLimit = 400ms;
    auto start = std::chrono::steady_clock::now();
    GsRunResult r = Run("loop.ps", fixtures::EndlessLoop(), options);
    EXPECT_EQ(r.status, GsStatus::TimedOut) << r.lastError;
    EXPECT_GE(Since(start), 400ms);
}

TEST_F(GsRunnerLimits, AMemoryBombFailsInsteadOfTakingTheMachine)
{
    GsRunResult r = Run("bomb.ps", fixtures::MemoryBomb(), {});
    EXPECT_EQ(r.status, GsStatus::Failed) << r.lastError;
    EXPECT_NE(r.lastError.find("VMerror"), std::string::npos) << r.lastError << "\n" << r.output;
}

TEST_F(GsRunnerLimits, APageFileBeyondTheSizeLimitEndsTheRun)
{
    GsRunOptions options;
    // 8 << 20 is 8 MiB; every page file left behind must be no larger than that.
    options.fileSizeLimit = 8 << 20;
    GsRunResult r = Run("huge.ps", fixtures::HugePage(), options);
    EXPECT_EQ(r.status, GsStatus::Guarded) << r.lastError;
    for (const auto& name : FilesIn(dir.File("out")))
        EXPECT_LE(fs::file_size(dir.File("out/" + name)), std::uintmax_t(8 << 20)) << name;
}

TEST_F(GsRunnerLimits, TheWatchedDiskFallingBelowItsReserveEndsTheRun)
{
    // The disk "fills" once the run has written its first page file.
    std::string out = dir.File("out/");
    SetFreeSpaceProbe([out](const std::string& folder) -> std::optional<std::uint64_t> {
        EXPECT_EQ(folder, out);
        std::error_code ec;
        bool written = fs::exists(out + "page0001.bmp", ec);
        // Before page0001.bmp exists the probe reports 100 times the reserve; after that it
        // reports one byte below the reserve. The run therefore passes its first checks and ends
        // after the first page.
        return written ? GS_FREE_SPACE_RESERVE - 1 : GS_FREE_SPACE_RESERVE * 100;
    });
    GsRunOptions options;
    options.watchedFolder = out;
    GsRunResult r = Run("many.ps", fixtures::ManyA4Pages(), options);
    // The disk's condition, not the source's: told apart from a page beyond the size
    // limit, and told with the disk and its free space.
    EXPECT_EQ(r.status, GsStatus::DiskShort) << r.lastError;
    EXPECT_FALSE(RanToItsEnd(r.status));
    EXPECT_EQ(r.lastError, "Ghostscript ended: its output would fill the temporary disk of " + out + " (63 MB free, " +
                               "80 MB are kept free)");
    // Far fewer page files than the source would make, which shows the run stopped early.
    EXPECT_LT(FilesIn(out).size(), 5000u);
}

TEST_F(GsRunnerLimits, SourcesAreOpenedByTheirOwnBytes)
{
    // A Latin-1 name (not valid UTF-8) and one with a line break: legal Linux names.
    for (std::string name : {std::string("caf\xe9"), std::string("line\n[State]: Succeed")}) {
        SCOPED_TRACE(name);
        std::string source = dir.Write(name + ".ps", fixtures::PostScriptPages(2));
        std::string outDir = dir.File("o" + std::to_string(name.size()) + "/");
        fs::create_directories(outDir);
        GsRunResult r = RunGhostscriptInstance(BmpVector(outDir + "page", source));
        EXPECT_EQ(r.status, GsStatus::Ok) << r.lastError;
        EXPECT_EQ(FilesIn(outDir), (std::vector<std::string>{"page0001.bmp", "page0002.bmp"}));
    }
}

// The runner of this test process, found among its children ("quorvane-gs"); 0 when none.
pid_t RunnerChild()
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::string name = entry.path().filename().string();
        // Only the all-digit entries of /proc are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string pid, comm, state;
        long ppid = 0;
        // /proc/<pid>/stat begins with the pid, the command name in parentheses, the state and the
        // parent pid. A match needs this process as parent and the runner's name.
        if (stat >> pid >> comm >> state >> ppid && ppid == getpid() && comm == std::string("(") + GS_RUNNER_NAME + ")")
            return static_cast<pid_t>(std::stol(pid));
    }
    return 0;
}

TEST_F(GsRunnerLimits, ACrashInsideGhostscriptEndsOnlyTheRun)
{
    std::thread crasher([] {
        // Polls up to 500 times at 10 ms, about 5 s in all, for the runner child, then sends it
        // SIGSEGV. The 30 s time limit keeps the endless loop running long enough to be found.
        for (int tries = 0; tries < 500; ++tries) {
            if (pid_t runner = RunnerChild()) {
                kill(runner, SIGSEGV);
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
    });
    GsRunOptions options;
    options.timeLimit = 30s;
    GsRunResult r = Run("loop.ps", fixtures::EndlessLoop(), options);
    crasher.join();
    EXPECT_EQ(r.status, GsStatus::Crashed) << r.lastError;
    EXPECT_FALSE(RanToItsEnd(r.status));
    // A crash yields this fixed text, not Ghostscript's own output.
    EXPECT_EQ(r.lastError, "Ghostscript ended without a result");
}

} // namespace
