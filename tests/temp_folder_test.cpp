// The private temporary folder and how runs end: folders of killed runs are removed by the
// next start or run while those of live processes stay, Ghostscript's own temporary files
// stay in the run's folder under the disk guard and go whatever way the run ends, and a
// temporary folder or runner that cannot be used is the program's trouble, not the
// source's. Real Ghostscript, real companion library, real processes.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

#include "batch/gs_runner.h"
#include "batch/page_render.h"
#include "monitor/monitor_watch.h"
#include "monitor_fixtures.h"
#include "platform/disk_space.h"
#include "platform/held_folder.h"
#include "platform/paths.h"
#include "support/helper_process.h"
#include "temp_folder_cases.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace monitor_fixtures;

namespace {

// Small pages without end, a little apart: a batch run renders them into page files.
const std::string SLOW_PAGES = "%!PS\n<< /PageSize [72 72] >> setpagedevice\n"
                               "{ 0 1 300000 { pop } for 10 10 50 50 rectfill showpage } loop\n";

// Pages of random pixels without end: pdfwrite keeps them in streams of its own until the
// document ends, which it never does.
const std::string RANDOM_PAGES = "%!PS\n<< /PageSize [200 200] >> setpagedevice\n"
                                 "/s 120000 string def\n"
                                 "{ 0 1 119999 { s exch rand 255 and put } for\n"
                                 "  gsave 200 200 scale 200 200 8 [200 0 0 200 0 0] { s } false 3 colorimage grestore\n"
                                 "  showpage } loop\n";

// The sub-folders of a folder whose names start with prefix.
std::vector<std::string> Folders(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_directory(ec) && !e.is_symlink(ec) && e.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(e.path().string() + "/");
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    ListFolder(OpenFolder(folder), [&](const std::string& name, EntryKind, std::int64_t) { names.push_back(name); });
    return names;
}

bool Waited(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s)
{
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (done())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

// ---------------------------------------------------------------------------------------
// Killed runs

class KilledRuns : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TheLibrary().ok)
            GTEST_SKIP() << "libtamix.so not built beside the test";
        fs::create_directories(dir.File("tmp"));
        fs::create_directories(dir.File("out"));
        privateTemp = PrivateTempDir();
        ASSERT_EQ(privateTemp, dir.File("tmp/quorvane-") + std::to_string(getuid()) + "/");
        pageGroup = privateTemp + PAGE_FOLDER_GROUP + "/";
    }
    void TearDown() override
    {
        for (pid_t pid : helpers) {
            kill(pid, SIGKILL);
            WaitExit(pid);
        }
    }

    // Starts a helper converting a source of its own and waits until its folder (the
    // only one in group with prefix it did not see before) holds files.
    std::pair<pid_t, std::string> StartRun(const std::string& mode, const std::string& group,
                                           const std::string& prefix)
    {
        std::vector<std::string> before = Folders(group, prefix);
        std::string name = "s" + std::to_string(helpers.size());
        std::vector<std::string> args = {ExecutableDir() + "temp_run_helper", mode};
        if (mode == "batch") {
            args.push_back(dir.Write(name + "/slow.ps", SLOW_PAGES));
        } else {
            std::string source = dir.Write(name + "/random.ps", RANDOM_PAGES);
            args.insert(args.end(), {dir.File(name + "/"), dir.File("out/"), source});
        }
        pid_t pid = StartHelper(args, dir.File("tmp"));
        EXPECT_GT(pid, 0);
        helpers.push_back(pid);
        std::string made;
        EXPECT_TRUE(Waited([&] {
            for (const std::string& folder : Folders(group, prefix))
                if (std::find(before.begin(), before.end(), folder) == before.end() && FilesIn(folder).size() >= 2)
                    made = folder;
            return !made.empty();
        })) << mode;
        return {pid, made};
    }

    void End(pid_t pid, int signal)
    {
        kill(pid, signal);
        EXPECT_EQ(WaitExit(pid), 128 + signal);
        helpers.erase(std::find(helpers.begin(), helpers.end(), pid));
    }

    TempDir dir;
    ScopedEnv tmpdir{"TMPDIR", dir.File("tmp")};
    std::string privateTemp;
    std::string pageGroup;
    std::vector<pid_t> helpers;
};

TEST_F(KilledRuns, LeaveFoldersTheNextStartOrRunRemovesWhileLiveOnesAreKept)
{
    // Killed, ended and interrupted (Ctrl+C) batch and monitor runs.
    std::vector<std::string> killed;
    for (int signal : {SIGKILL, SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        auto [batch, pageFolder] = StartRun("batch", pageGroup, "src-");
        auto [monitor, runFolder] = StartRun("monitor", privateTemp, "monitor-");
        ASSERT_FALSE(pageFolder.empty());
        ASSERT_FALSE(runFolder.empty());
        End(batch, signal);
        End(monitor, signal);
        killed.push_back(pageFolder);
        killed.push_back(runFolder);
    }
    // Nothing removes them by itself: their runs are gone.
    std::this_thread::sleep_for(300ms);
    for (const std::string& folder : killed)
        EXPECT_FALSE(FilesIn(folder).empty()) << folder;

    // A second copy of the program still at work.
    auto [liveBatch, livePages] = StartRun("batch", pageGroup, "src-");
    auto [liveMonitor, liveRun] = StartRun("monitor", privateTemp, "monitor-");

    // What every program start and every run does first.
    RemoveFoldersLeftBehind();
    for (const std::string& folder : killed)
        EXPECT_FALSE(fs::exists(folder)) << folder;
    EXPECT_FALSE(FilesIn(livePages).empty());
    EXPECT_FALSE(FilesIn(liveRun).empty());
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(kill(liveBatch, 0), 0) << "the live runs go on";
    EXPECT_EQ(kill(liveMonitor, 0), 0);

    End(liveBatch, SIGKILL);
    End(liveMonitor, SIGKILL);
    RemoveFoldersLeftBehind();
    EXPECT_EQ(FilesIn(privateTemp), std::vector<std::string>{PAGE_FOLDER_GROUP});
    EXPECT_TRUE(FilesIn(pageGroup).empty());
}

TEST_F(KilledRuns, AFolderIsHeldFromItsMakingToItsRemoval)
{
    std::unique_ptr<HeldFolder> held = HeldFolder::Make(privateTemp, "monitor-");
    ASSERT_TRUE(held);
    dir.Write(held->Path().substr(dir.Path().size()) + "sub/page.bmp", "page");
    // An unheld folder beside it, a file and a link: only the folder goes.
    fs::create_directories(privateTemp + "monitor-left/sub");
    dir.Write(privateTemp.substr(dir.Path().size()) + "monitor-left/sub/x", "x");
    dir.Write(privateTemp.substr(dir.Path().size()) + "loose.txt", "loose");
    fs::create_directories(dir.File("target"));
    dir.Write("target/keep", "keep");
    fs::create_directory_symlink(dir.File("target"), privateTemp + "monitor-link");
    RemoveFoldersLeftBehind();
    EXPECT_TRUE(fs::exists(held->Path() + "sub/page.bmp"));
    EXPECT_FALSE(fs::exists(privateTemp + "monitor-left"));
    EXPECT_TRUE(fs::exists(privateTemp + "loose.txt"));
    EXPECT_TRUE(fs::is_symlink(privateTemp + "monitor-link"));
    EXPECT_EQ(TempDir::Read(dir.File("target/keep")), "keep");

    std::string path = held->Path();
    held.reset();
    EXPECT_FALSE(fs::exists(path));
}

// ---------------------------------------------------------------------------------------
// A monitor pass over a source without end, its temporary folder on a small disk

class MonitorEndlessSource : public MonitorJobTest {
protected:
    void SetUp() override
    {
        MonitorJobTest::SetUp();
        if (IsSkipped())
            return;
        // Room for about 80 MB of a run's files above the reserve and its margin: a few
        // seconds of the source.
        disk = std::make_unique<SmallTempDisk>(small, 160ull << 20);
        MakeRunFolder(job, PrivateTempDir());
        ASSERT_FALSE(job.tempPdf.empty()) << job.runFolderProblem;
        ASSERT_EQ(job.tempPdf.rfind(small, 0), 0u);
        source = dir.Write("in/random.ps", RANDOM_PAGES);
    }
    void TearDown() override
    {
        RemoveRunFolder(job);
        SetGsTimeLimits({});
        disk.reset();
    }

    std::uint64_t Used() const { return disk->Used(); }
    std::uint64_t Free() const { return disk->Free(); }

    // Converts the source while a watcher notes the least free space seen.
    SourceResult ConvertWatched(std::uint64_t& leastFree)
    {
        std::atomic<bool> done{false};
        leastFree = Free();
        std::thread watcher([&] {
            while (!done) {
                leastFree = std::min<std::uint64_t>(leastFree, Free());
                std::this_thread::sleep_for(5ms);
            }
        });
        SourceResult result = ConvertMonitoredSource(job, source, log).result;
        done = true;
        watcher.join();
        return result;
    }

    std::string small = dir.File("small/");
    std::unique_ptr<SmallTempDisk> disk;
    std::string source;
};

TEST_F(MonitorEndlessSource, TheDiskKeepsItsReserveAndIsEmptyAfterStopTimeLimitAndGuard)
{
    std::uint64_t before = Free();
    ASSERT_FALSE(BelowFreeSpaceReserve(before));
    enum class End { Stop, TimeLimit, Guard };
    for (End end : {End::Stop, End::TimeLimit, End::Guard}) {
        SCOPED_TRACE(static_cast<int>(end));
        log.clear();
        stop = 0;
        SetGsTimeLimits({300ms, end == End::TimeLimit ? 2s : GS_MONITOR_TIME_LIMIT});
        std::thread stopper;
        if (end == End::Stop)
            stopper = std::thread([this] {
                // Stopped once Ghostscript has written something, however busy the machine.
                std::this_thread::sleep_for(2s);
                auto giveUp = std::chrono::steady_clock::now() + 60s;
                while (Used() <= (512u << 10) && std::chrono::steady_clock::now() < giveUp)
                    std::this_thread::sleep_for(20ms);
                stop = 1;
            });
        std::uint64_t peakUsed = 0;
        std::atomic<bool> done{false};
        std::thread meter([&] {
            while (!done) {
                peakUsed = std::max(peakUsed, Used());
                std::this_thread::sleep_for(20ms);
            }
        });
        std::uint64_t leastFree = 0;
        auto start = std::chrono::steady_clock::now();
        // Ended by the guard, the temporary disk was too small for it: no fault of the
        // source's, which is left where it is with the reason.
        EXPECT_EQ(ConvertWatched(leastFree), end == End::Guard ? SourceResult::LeftForMachine : SourceResult::Failed);
        auto took = std::chrono::steady_clock::now() - start;
        done = true;
        meter.join();
        if (stopper.joinable())
            stopper.join();
        // (A loaded machine may start Ghostscript too late for the time limit's 2 s to
        // see much written.)
        if (end != End::TimeLimit) {
            EXPECT_GT(peakUsed, 512u << 10) << "Ghostscript wrote into the run's folder";
        }
        EXPECT_GE(leastFree, GS_FREE_SPACE_RESERVE);
        if (end == End::Guard) {
            EXPECT_LT(leastFree, GS_FREE_SPACE_RESERVE + GS_FREE_SPACE_MARGIN + (16 << 20)) << "written up to the guard";
        } else {
            // Ended by the stop or the time limit, long before the guard.
            EXPECT_GE(took, 2s);
            EXPECT_GT(leastFree, GS_FREE_SPACE_RESERVE + GS_FREE_SPACE_MARGIN + (16 << 20));
        }
        // Nothing of the run is left on the disk, and the source stays.
        EXPECT_EQ(Used(), 0u);
        EXPECT_GE(Free() + (1 << 20), before);
        EXPECT_TRUE(fs::exists(source));
        if (end == End::Guard)
            EXPECT_EQ(log.rfind("[Input]: " + source + "\r\n[State]: Failed\r\n[Reason]: Ghostscript ended: its output "
                                "would fill the temporary disk of " + small,
                                0),
                      0u)
                << log;
        else
            EXPECT_EQ(log, "[Input]: " + source + "\r\n[Output]: " + dir.File("out/") + "\r\n[State]: Failed\r\n");
    }
    // The guard's case wrote until the disk neared its reserve.
    RemoveRunFolder(job);
    EXPECT_EQ(FilesIn(small + "quorvane-" + std::to_string(getuid())), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------
// Temporary folders and runners that cannot be used

class UnusableTempFolder : public MonitorJobTest {};

TEST_F(UnusableTempFolder, SourcesStayAndTheReasonIsLoggedOnce)
{
    job.bMonitorInterval = 1; // a failed source would go into "_failed"
    ForEachTempCase([&](const TempCaseSetup& setup) {
        std::string a = dir.Write("in/a.ps", PostScript(1));
        std::string b = dir.Write("in/b.ps", PostScript(2));
        MakeRunFolder(job, PrivateTempDir());
        SourceWatch watch(0ms);
        StopFlag flag;
        log.clear();
        for (int pass = 0; pass < 2; ++pass) {
            watch.StartPass();
            for (const std::string& source : {a, b})
                ConvertWhenSettled(job, source, watch, flag, log);
        }
        RemoveRunFolder(job);
        if (setup.converts) {
            EXPECT_EQ(Count(log, "[State]: Succeed"), 2) << log;
            EXPECT_TRUE(fs::exists(dir.File("in/_converted/a.ps")));
            EXPECT_EQ(Identify(dir.File("out/b0002.png")), "PNG 144x144\n");
            // The name's holder is never written into.
            EXPECT_TRUE(FilesIn(setup.planted).empty()) << setup.planted;
        } else {
            EXPECT_TRUE(fs::exists(a));
            EXPECT_TRUE(fs::exists(b));
            EXPECT_TRUE(fs::is_empty(dir.File("in/_failed")));
            EXPECT_EQ(Count(log, "[Reason]"), 1) << log;
            EXPECT_EQ(Count(log, setup.reason), 1) << log;
            EXPECT_EQ(log.rfind("[Input]: " + a + "\r\n[State]: Failed\r\n[Reason]: ", 0), 0u) << log;
            EXPECT_EQ(Count(log, "[Input]"), 1) << log;
        }
        fs::remove_all(dir.File("in"));
        fs::remove_all(dir.File("out"));
        fs::create_directories(dir.File("in/_converted"));
        fs::create_directories(dir.File("in/_failed"));
        fs::create_directories(dir.File("out"));
    });
}

// ---------------------------------------------------------------------------------------
// A temporary folder whose path is not UTF-8

TEST_F(UnusableTempFolder, ATemporaryPathThatIsNotUtf8WritesNothingOutsideThePrivateFolder)
{
    NonUtf8TempDir temp;
    const std::string& odd = temp.odd;
    MakeRunFolder(job, PrivateTempDir());
    ASSERT_EQ(job.tempPdf.rfind(odd, 0), 0u);
    std::string source = dir.Write("in/doc.ps", PostScript(3));
    EXPECT_EQ(ConvertMonitoredSource(job, source, log).result, SourceResult::Converted) << log;
    EXPECT_EQ(Identify(dir.File("out/doc0003.png")), "PNG 144x144\n");

    RenderedPages pages = RenderSourcePages(source, nullptr);
    ASSERT_EQ(pages.run.status, GsStatus::Ok) << pages.run.lastError;
    ASSERT_EQ(pages.folder->Path().rfind(odd, 0), 0u);
    std::vector<std::string> files = FilesIn(pages.folder->Path());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"p0001.bmp", "p0002.bmp", "p0003.bmp"}));
    pages.folder.reset();
    RemoveRunFolder(job);

    EXPECT_TRUE(FilesIn(temp.dropped).empty());
    EXPECT_EQ(FilesIn(temp.place.Path()).size(), 2u);
    EXPECT_EQ(FilesIn(odd), std::vector<std::string>{"quorvane-" + std::to_string(getuid())});
}

} // namespace
