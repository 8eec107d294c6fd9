// The monitor's passes against hostile timing, with the real Ghostscript and companion
// library on a real temporary tree: files still being written, files and folders swapped
// for links between the scan and the conversion (through the job's hook, so no sleep races
// a thread), disposal folders that are links, sources that can be neither moved nor
// deleted, and two monitors in two processes sharing one temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "batch/gs_runner.h"
#include "monitor/monitor_scan.h"
#include "monitor/monitor_watch.h"
#include "monitor_fixtures.h"
#include "platform/paths.h"
#include "support/helper_process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using namespace monitor_fixtures;

class MonitorWatch : public MonitorJobTest {
protected:
    void SetUp() override
    {
        MonitorJobTest::SetUp();
        job.stopRequested = stopFlag.Flag();
        job.bMonitorInterval = 1;
    }

    // One pass as the page runs it: the scan, then every source found once it has settled.
    void Pass(SourceWatch& w)
    {
        std::vector<PSFILEINFO> files;
        std::string folder = job.inputFolder;
        CollectFilesRecursive(folder, job.bMonitorInterval == 1, files);
        w.StartPass();
        for (const PSFILEINFO& file : files) {
            if (stopFlag.IsSet())
                break;
            ConvertWhenSettled(job, file.szPath, w, stopFlag, log);
        }
    }
    void Pass() { Pass(watch); }

    // Ghostscript as the program runs it.
    static GhostscriptOutcome RealGhostscript(const std::vector<std::string>& args, const GsRunOptions& options)
    {
        GsRunResult run = RunGhostscriptInstance(args, options);
        return {run.status != GsStatus::NoInstance, run.status == GsStatus::Ok, run.lastError};
    }

    StopFlag stopFlag;
    SourceWatch watch{0ms}; // sources written by the test count as settled at once
};

// ---------------------------------------------------------------------------------------
// Files still being written

TEST_F(MonitorWatch, SlowWriterInTwoHalvesIsConvertedWholeOnce)
{
    job.bDeleteSource = 1;
    SourceWatch realWatch; // the real quiet period
    std::string content = PostScript(26);
    std::string src = dir.File("in/manual.ps");
    MonitorLoopSteps steps{[&] { Pass(realWatch); }, [] {}, [] {}};
    auto monitor = std::async(std::launch::async, [&] { RunMonitorLoop(true, 0, stopFlag, steps); });
    {
        std::ofstream out(src, std::ios::binary);
        out << content.substr(0, content.size() / 2) << std::flush;
        // Many back-to-back passes see the first half meanwhile.
        std::this_thread::sleep_for(1s);
        out << content.substr(content.size() / 2);
    }
    for (int i = 0; i < 600 && fs::exists(src); ++i)
        std::this_thread::sleep_for(100ms);
    stopFlag.Request();
    ASSERT_EQ(monitor.wait_for(60s), std::future_status::ready);
    EXPECT_FALSE(fs::exists(src));
    for (int page = 1; page <= 26; ++page) {
        char name[32];
        std::snprintf(name, sizeof name, "out/manual%04d.png", page);
        EXPECT_EQ(Identify(dir.File(name)), "PNG 144x144\n") << name;
    }
    EXPECT_FALSE(fs::exists(dir.File("out/manual0027.png")));
    EXPECT_FALSE(fs::exists(dir.File("out/manual0001(NEW001).png"))); // converted once
    EXPECT_EQ(Count(log, "[Input]"), 1) << log;
    EXPECT_EQ(Count(log, "[State]: Succeed"), 1) << log;
}

TEST_F(MonitorWatch, SinglePassWaitsForAGrowingFileAndStopEndsTheWaitAtOnce)
{
    job.bMonitorInterval = 0;
    SourceWatch realWatch;
    std::string src = dir.Write("in/growing.ps", PostScript(1));
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        std::ofstream out(src, std::ios::binary | std::ios::app);
        while (writing) {
            out << "% more\n" << std::flush;
            std::this_thread::sleep_for(100ms);
        }
    });
    auto pass = std::async(std::launch::async, [&] { return ConvertWhenSettled(job, src, realWatch, stopFlag, log); });
    // Well past the quiet period: a file that keeps growing is never taken.
    EXPECT_EQ(pass.wait_for(QUIET_PERIOD + 1s), std::future_status::timeout);
    stopFlag.Request();
    // Generous bound: the wait has no end of its own; ending at all proves the wake-up.
    EXPECT_EQ(pass.wait_for(10s), std::future_status::ready);
    writing = false;
    writer.join();
    EXPECT_EQ(pass.get(), SourceResult::Unsettled);
    EXPECT_EQ(log, "");
    EXPECT_TRUE(fs::is_empty(dir.File("out")));
}

TEST_F(MonitorWatch, SinglePassWaitsForAFileThatSettlesAndTakesItWhole)
{
    job.bMonitorInterval = 0;
    SourceWatch realWatch;
    std::string src = dir.Write("in/doc.ps", PostScript(1));
    auto pass = std::async(std::launch::async, [&] { return ConvertWhenSettled(job, src, realWatch, stopFlag, log); });
    {
        std::ofstream out(src, std::ios::binary | std::ios::trunc);
        out << PostScript(3);
    }
    ASSERT_EQ(pass.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(pass.get(), SourceResult::Converted);
    EXPECT_TRUE(fs::exists(dir.File("out/doc0003.png")));
    EXPECT_EQ(Count(log, "[Input]"), 1);
}

TEST_F(MonitorWatch, SourceReplacedWhileItConvertsIsLeftThenTheNewVersionIsConvertedOnceSettled)
{
    job.bDeleteSource = 1;
    SourceWatch realWatch;
    std::string src = dir.Write("in/doc.ps", PostScript(1));
    std::this_thread::sleep_for(QUIET_PERIOD + 100ms); // version 1 has settled
    std::string second = dir.Write("doc.ps.new", PostScript(3));
    job.ghostscript = [&](const std::vector<std::string>& args, const GsRunOptions& options) {
        GhostscriptOutcome outcome = RealGhostscript(args, options);
        if (fs::exists(second))
            fs::rename(second, src); // an editor's safe save while version 1 converts
        return outcome;
    };
    Pass(realWatch);
    EXPECT_EQ(log, "[Input]: " + src + "\r\n[Output]: " + dir.File("out/") +
                       "\r\n[State]: Failed\r\n");
    EXPECT_EQ(TempDir::Read(src), PostScript(3));
    EXPECT_TRUE(fs::exists(dir.File("out/doc.png")));

    int unsettledPasses = 0;
    for (int i = 0; i < 100 && fs::exists(src); ++i) {
        size_t before = log.size();
        Pass(realWatch);
        if (fs::exists(src) && log.size() == before)
            ++unsettledPasses;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_GT(unsettledPasses, 0); // the renamed-in version waited for its quiet period
    EXPECT_FALSE(fs::exists(src));
    for (const char* name : {"out/doc0001.png", "out/doc0002.png", "out/doc0003.png"})
        EXPECT_EQ(Identify(dir.File(name)), "PNG 144x144\n") << name;
    EXPECT_EQ(Count(log, "[Input]"), 2) << log;
    EXPECT_EQ(Count(log, "[State]: Succeed"), 1) << log;
}

// ---------------------------------------------------------------------------------------
// Links swapped in after the scan, and disposal folders that are links

TEST_F(MonitorWatch, NothingOutsideTheTreeIsReadMovedOrDeleted)
{
    struct Case {
        const char* name;
        int deleteSource;
        std::function<void(TempDir&)> before;                    // before the pass
        std::function<void(TempDir&, const std::string&)> hook;  // between scan and conversion
        std::vector<const char*> stays;                         // sources left where they were
        const char* moveFailed;                                  // target of the one "[Move]" line
    };
    std::string victim;
    auto swapFolder = [&](TempDir& d, const std::string& source) {
        if (source.ends_with("sub/precious.ps") && !fs::is_symlink(d.File("in/sub"))) {
            fs::rename(d.File("in/sub"), d.File("away"));
            fs::create_symlink(victim, d.File("in/sub"));
        }
    };
    auto swapFile = [&](TempDir& d, const std::string& source) {
        if (source.ends_with("in/doc.ps") && !fs::is_symlink(source)) {
            fs::rename(source, d.File("away.ps"));
            fs::create_symlink(victim + "precious.ps", source);
        }
    };
    auto linkFolder = [&](const char* name) {
        return [&victim, name](TempDir& d) {
            fs::remove_all(d.File(std::string("in/") + name));
            fs::create_symlink(victim, d.File(std::string("in/") + name));
        };
    };
    auto swapConverted = [&](TempDir& d, const std::string&) {
        if (!fs::is_symlink(d.File("in/_converted"))) {
            fs::rename(d.File("in/_converted"), d.File("old_converted"));
            fs::create_symlink(victim, d.File("in/_converted"));
        }
    };
    Case cases[] = {
        {"folder swapped for a link", 1, {}, swapFolder, {}, nullptr},
        {"file swapped for a link", 1, {}, swapFile, {}, nullptr},
        {"_converted a link", 0, linkFolder("_converted"), {}, {"doc.ps"}, "_converted/doc.ps"},
        {"_failed a link", 0, linkFolder("_failed"), {}, {"bad.ps"}, "_failed/bad.ps"},
        {"_converted swapped for a link", 0, {}, swapConverted, {"doc.ps"}, "_converted/doc.ps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        victim = d.File("victim/");
        d.Write("victim/precious.ps", PostScript(2));
        d.Write("victim/secret.eps", PostScript(1));
        d.Write("in/doc.ps", PostScript(1));
        d.Write("in/sub/precious.ps", PostScript(1));
        d.Write("in/bad.ps", BROKEN);
        fs::create_directories(d.File("out"));
        if (c.before)
            c.before(d);
        std::map<std::string, std::string> victimBefore = Listing(victim);
        job.inputFolder = d.File("in/");
        job.outputFolder = d.File("out/");
        job.bDeleteSource = c.deleteSource;
        job.beforeTake = [&](const std::string& source) {
            if (c.hook)
                c.hook(d, source);
        };
        SourceWatch w(0ms);
        log.clear();
        Pass(w);
        Pass(w); // a source left in place is not converted again
        EXPECT_EQ(Listing(victim), victimBefore);
        // Only the tree's own one-page sources: the two-page victim would give page files.
        EXPECT_FALSE(fs::exists(d.File("out/precious0001.png")));
        EXPECT_FALSE(fs::exists(d.File("out/doc0001.png")));
        for (const char* name : c.stays)
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(d.File(std::string("in/") + name)))) << name;
        if (c.moveFailed) {
            EXPECT_EQ(Count(log, "[Move]: " + d.File(std::string("in/") + c.moveFailed) + " failed\r\n"), 1) << log;
            EXPECT_EQ(Count(log, "[Move]"), 1) << log;
            EXPECT_EQ(Count(log, "[Input]"), 3) << log;
        }
    }
}

TEST_F(MonitorWatch, AFolderSwappedForALinkIsNeverEnteredByTheScan)
{
    std::string victim = dir.File("victim/");
    dir.Write("victim/precious.ps", PostScript(1));
    dir.Write("in/sub/own.ps", PostScript(1));
    fs::rename(dir.File("in/sub"), dir.File("away"));
    fs::create_symlink(victim, dir.File("in/sub"));
    std::map<std::string, std::string> before = Listing(victim);
    job.bDeleteSource = 1;
    Pass();
    EXPECT_EQ(Listing(victim), before); // no disposal folders made there either
    EXPECT_EQ(log, "");
}

// ---------------------------------------------------------------------------------------
// Sources that cannot be disposed of

// Makes a folder refuse new, removed and renamed entries while it lives: by its mode, and
// for a user whom the mode does not stop (root) by the file system's immutable flag.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::string& path) : m_path(path)
    {
        chmod(path.c_str(), 0555);
        if (Refuses())
            return;
        int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            m_immutable = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            close(fd);
    }
    ~ReadOnlyFolder()
    {
        if (m_immutable) {
            int fd = open(m_path.c_str(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                close(fd);
        }
        chmod(m_path.c_str(), 0755);
    }
    bool Refuses() const
    {
        std::string probe = m_path + "/probe";
        int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return true;
        close(fd);
        unlink(probe.c_str());
        return false;
    }

private:
    std::string m_path;
    bool m_immutable = false;
};

TEST_F(MonitorWatch, ReadOnlyInputWithDeletionConvertsOncePerChangeAndSaysSoOnce)
{
    job.bDeleteSource = 1;
    std::string src = dir.Write("in/doc.ps", PostScript(1));
    ReadOnlyFolder readOnly(dir.File("in"));
    if (!readOnly.Refuses())
        GTEST_SKIP() << "this file system lets the folder be changed whatever is asked";
    for (int i = 0; i < 5; ++i)
        Pass();
    EXPECT_TRUE(fs::exists(src));
    EXPECT_TRUE(fs::exists(dir.File("out/doc.png")));
    EXPECT_FALSE(fs::exists(dir.File("out/doc(NEW001).png")));
    EXPECT_EQ(Count(log, "[Input]"), 1) << log;
    EXPECT_EQ(Count(log, "[Delete]: " + src + " failed\r\n[State]: Succeed\r\n"), 1) << log;

    // The file itself may still change: the new content is converted, once.
    std::ofstream(src, std::ios::binary | std::ios::trunc) << PostScript(2);
    for (int i = 0; i < 5; ++i)
        Pass();
    EXPECT_TRUE(fs::exists(dir.File("out/doc0002.png")));
    EXPECT_EQ(Count(log, "[Input]"), 2) << log;
    EXPECT_EQ(Count(log, "[Delete]"), 2) << log;
}

// ---------------------------------------------------------------------------------------
// Two monitors at once

TEST_F(MonitorWatch, TwoMonitorsInTwoProcessesKeepEverySourcesOwnPages)
{
    constexpr int kSources = 40;
    std::string helper = ExecutableDir() + "monitor_pass_helper";
    ASSERT_TRUE(fs::exists(helper));
    fs::create_directories(dir.File("ref"));
    for (int k = 1; k <= kSources; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "s%02d", k);
        dir.Write(std::string("in/") + name + ".ps", PatternPostScript(k));
        std::string ref = dir.Write(std::string("ref/") + name + ".ps", PatternPostScript(k));
        // Ghostscript's own rendering of the same source, to compare each image with.
        RunCommand("/usr/bin/gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 -sOutputFile='" + dir.File("ref/") +
            name + ".png' '" + ref + "' 2>&1");
    }
    // One private temporary folder for both, as for two copies of the program of one user.
    std::string tmpdir = dir.File("tmp");
    pid_t a = StartHelper({helper, job.inputFolder, job.outputFolder, dir.File("a.log")}, tmpdir);
    pid_t b = StartHelper({helper, job.inputFolder, job.outputFolder, dir.File("b.log")}, tmpdir);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(WaitExit(a), 0);
    EXPECT_EQ(WaitExit(b), 0);

    std::string logA = TempDir::Read(dir.File("a.log"));
    std::string logB = TempDir::Read(dir.File("b.log"));
    EXPECT_EQ(Count(logA + logB, "[State]: Succeed"), kSources) << logA << logB;
    EXPECT_EQ(Count(logA + logB, "[State]: Failed"), 0) << logA << logB;
    EXPECT_GT(Count(logA, "[State]: Succeed"), 0); // both took part
    EXPECT_GT(Count(logB, "[State]: Succeed"), 0);
    // Every source converted once and then deleted, none lost.
    std::vector<std::string> left;
    for (const auto& [name, content] : Listing(dir.File("in")))
        if (content != "<folder>")
            left.push_back(name);
    EXPECT_TRUE(left.empty()) << left.front();
    std::vector<std::string> images;
    for (const auto& [name, content] : Listing(dir.File("out")))
        images.push_back(name);
    EXPECT_EQ(images.size(), static_cast<size_t>(kSources));
    EXPECT_TRUE(fs::is_empty(dir.File("tmp/quorvane-" + std::to_string(getuid()))));

    // Each image is nearest to Ghostscript's rendering of its own source, and close to it.
    std::string script = dir.Write("compare.py", R"(import sys
from PIL import Image, ImageChops, ImageStat
out, ref, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
load = lambda p: Image.open(p).convert('L')
refs = [load('%s/s%02d.png' % (ref, k)) for k in range(1, n + 1)]
for k in range(1, n + 1):
    img = load('%s/s%02d.png' % (out, k))
    d = [ImageStat.Stat(ImageChops.difference(img, r)).mean[0] if img.size == r.size else 255 for r in refs]
    best = min(range(n), key=lambda i: d[i])
    if best != k - 1 or d[k - 1] > 4:
        print('s%02d: nearest s%02d (%.2f), own %.2f' % (k, best + 1, d[best], d[k - 1]))
print('done')
)");
    EXPECT_EQ(RunCommand("/usr/bin/python3 '" + script + "' '" + dir.File("out") + "' '" + dir.File("ref") + "' " +
                  std::to_string(kSources) + " 2>&1"),
              "done\n");
}

} // namespace
