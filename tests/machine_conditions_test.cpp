// Conditions of the machine, not of the source: a temporary disk that runs short during a
// source or is too small for it, an output folder that is read-only, full or not
// permitted. The monitor leaves the source where it is, logs the reason once, runs no
// Ghostscript over it again while nothing changed, and takes it up when something did.
// Real Ghostscript and the real companion library, as an ordinary user (a child of the
// test set to another uid when the test is root).
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

#include "batch/file_utils.h"
#include "batch/gs_runner.h"
#include "batch/tamix_bridge.h"
#include "monitor/monitor_watch.h"
#include "monitor_fixtures.h"
#include "platform/disk_space.h"
#include "platform/paths.h"
#include "support/ordinary_user.h"
#include "support/scoped_env.h"
#include "temp_folder_cases.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace monitor_fixtures;

namespace {

constexpr uid_t kOtherUser = 65533;

std::optional<std::uint64_t> SystemFreeSpace(const std::string& folder)
{
    struct statvfs st {};
    if (statvfs(folder.c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

// Gives the test's folder to the ordinary user the child plays (when the test is root).
void HandOver(const std::string& folder)
{
    if (getuid() != 0)
        return;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        lchown(e.path().c_str(), kOrdinaryUser, kOrdinaryUser);
    lchown(folder.c_str(), kOrdinaryUser, kOrdinaryUser);
}

// What one pass over one source did.
struct PassReport {
    SourceResult result = SourceResult::Failed;
    std::string log;
    int ghostscriptRuns = 0;
};

// The fields of a report, one per line of its own: "result|runs|log" with the log's line
// ends escaped.
std::string Encode(const PassReport& pass)
{
    std::string log;
    for (char c : pass.log)
        log += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
    return std::to_string(static_cast<int>(pass.result)) + "|" + std::to_string(pass.ghostscriptRuns) + "|" + log +
           "\n";
}

std::vector<PassReport> Decode(const std::string& report)
{
    std::vector<PassReport> passes;
    size_t start = 0;
    for (size_t end; (end = report.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = report.substr(start, end - start);
        size_t a = line.find('|'), b = line.find('|', a + 1);
        if (a == std::string::npos || b == std::string::npos)
            break;
        PassReport pass;
        pass.result = static_cast<SourceResult>(std::stoi(line.substr(0, a)));
        pass.ghostscriptRuns = std::stoi(line.substr(a + 1, b - a - 1));
        std::string log = line.substr(b + 1);
        for (size_t i = 0; i < log.size(); ++i) {
            if (log[i] == '\\' && i + 1 < log.size() && (log[i + 1] == 'n' || log[i + 1] == 'r')) {
                pass.log += log[i + 1] == 'n' ? '\n' : '\r';
                ++i;
            } else {
                pass.log += log[i];
            }
        }
        passes.push_back(pass);
    }
    return passes;
}

// One condition of the table: made by the test (after the folders were handed over),
// mended by the child after two passes (nothing: it stays), and the reason it gives.
struct Condition {
    const char* name;
    bool rootOnly;         // it needs a file system or a file of another user
    std::string reason;    // the start of the "[Reason]" value
    std::string reasonEnd; // and its end
    std::function<std::function<void()>()> make;
};

class MachineConditions : public MonitorJobTest {
protected:
    void SetUp() override
    {
        MonitorJobTest::SetUp();
        if (IsSkipped())
            return;
        fs::create_directories(dir.File("tmp"));
        tmp = std::make_unique<ScopedEnv>("TMPDIR", dir.File("tmp/"));
        job.bMonitorInterval = 1; // a failed source would go into "_failed"
    }
    void TearDown() override
    {
        for (const std::string& m : mounts)
            umount2(m.c_str(), MNT_DETACH);
        SetFreeSpaceProbe({});
        SetMachineRetryPeriod({});
    }

    // The free space of the shared /tmp moves with whatever else the machine does, and more
    // room there rightly takes a source up again: the test's folders get a steady figure,
    // but for a file system of the test's own mounted here.
    void SteadyFreeSpace()
    {
        SetFreeSpaceProbe([this](const std::string& folder) -> std::optional<std::uint64_t> {
            for (std::string m : mounts) {
                if (m.size() > 1 && m.back() == '/')
                    m.pop_back();
                if (folder.rfind(m, 0) == 0)
                    return SystemFreeSpace(folder);
            }
            return GS_FREE_SPACE_RESERVE * 4;
        });
    }

    bool MountTmpfs(const std::string& where, const std::string& options, unsigned long flags)
    {
        if (mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | flags, options.c_str()) != 0)
            return false;
        mounts.push_back(where);
        return true;
    }

    // Three passes over source as an ordinary user: two under the condition, one after it
    // was mended (by the user, mend, or by root in the test's own process, rootMend).
    // Ghostscript runs are counted.
    std::vector<PassReport> ThreePasses(const std::string& source, const std::function<void()>& mend,
                                        const std::function<void()>& rootMend = {})
    {
        int ask[2], done[2];
        if (pipe(ask) != 0 || pipe(done) != 0)
            return {};
        std::thread mender([&] {
            char c;
            if (read(ask[0], &c, 1) == 1) {
                if (rootMend)
                    rootMend();
                EXPECT_EQ(write(done[1], &c, 1), 1);
            }
        });
        std::vector<PassReport> passes = Decode(AsOrdinaryUser([&] {
            std::atomic<int> runs{0};
            job.ghostscript = [&](const std::vector<std::string>& args, const GsRunOptions& options) {
                ++runs;
                return RunMonitorGhostscript(args, options);
            };
            MakeRunFolder(job, PrivateTempDir());
            SourceWatch watch(0ms);
            StopFlag flag;
            std::string report;
            for (int pass = 0; pass < 3; ++pass) {
                if (pass == 2 && mend)
                    mend();
                if (pass == 2 && rootMend) {
                    char c = 'm';
                    if (write(ask[1], &c, 1) != 1 || read(done[0], &c, 1) != 1)
                        return std::string("no mend");
                }
                PassReport r;
                int before = runs;
                std::string passLog;
                watch.StartPass();
                r.result = ConvertWhenSettled(job, source, watch, flag, passLog);
                r.log = passLog;
                r.ghostscriptRuns = runs - before;
                report += Encode(r);
            }
            RemoveRunFolder(job);
            return report;
        }));
        close(ask[1]); // a mender never asked ends
        mender.join();
        for (int fd : {ask[0], done[0], done[1]})
            close(fd);
        return passes;
    }

    std::unique_ptr<ScopedEnv> tmp;
    std::vector<std::string> mounts;
};

TEST_F(MachineConditions, TheSourceStaysTheReasonIsLoggedOnceAndNothingRunsAgainUntilItChanges)
{
    bool root = getuid() == 0;
    std::string out = dir.File("out/");
    std::string temp = dir.File("tmp/");
    std::vector<Condition> conditions = {
        {"temporary disk short during the source", false,
         "Ghostscript ended: its output would fill the temporary disk of " + temp, " are kept free)",
         [&]() -> std::function<void()> {
             // The disk "fills" while Ghostscript writes the PDF, and is as it was once
             // the run's files are gone. More room than before takes the source up again.
             auto extra = std::make_shared<std::atomic<std::uint64_t>>(0);
             SetFreeSpaceProbe([temp, extra](const std::string& folder) -> std::optional<std::uint64_t> {
                 if (folder.rfind(temp, 0) != 0)
                     return SystemFreeSpace(folder);
                 std::error_code ec;
                 for (const auto& e : fs::recursive_directory_iterator(temp, ec))
                     if (e.path().filename() == "zrn_temp.pdf")
                         return GS_FREE_SPACE_RESERVE - 1;
                 return GS_FREE_SPACE_RESERVE * 4 + extra->load();
             });
             return [extra] { *extra = GS_FREE_SPACE_MARGIN; };
         }},
        {"output folder read-only", true, "The output folder " + out + " cannot take doc0001.png: ",
         std::strerror(EROFS),
         [&]() -> std::function<void()> {
             EXPECT_TRUE(MountTmpfs(out, "size=1m", MS_RDONLY));
             return nullptr; // only root could mount it again
         }},
        {"output folder full", true, "The output folder " + out + " cannot take doc0001.png: ",
         std::strerror(ENOSPC),
         [&]() -> std::function<void()> {
             EXPECT_TRUE(MountTmpfs(out, "size=1m,mode=0777", 0));
             {
                 std::ofstream filler(out + "filler", std::ios::binary);
                 std::string block(4096, 'f');
                 while (filler.write(block.data(), block.size()) && filler.flush()) {
                 }
             }
             HandOver(out);
             return [out] { fs::remove(out + "filler"); };
         }},
        // The image it was to replace is left as it was, under both its names.
        {"output folder full under Overwrite of an image with a second name", true,
         "The output folder " + out + " cannot take doc0001.png: ",
         std::string(std::strerror(ENOSPC)) + "; the existing doc0001.png was kept as it was",
         [&]() -> std::function<void()> {
             job.nExistsPolicy = EXISTS_OVERWRITE;
             EXPECT_TRUE(MountTmpfs(out, "size=1m,mode=0777", 0));
             std::string image = dir.Write("out/doc0001.png", "the old image");
             EXPECT_EQ(link(image.c_str(), (out + "other name.png").c_str()), 0);
             {
                 std::ofstream filler(out + "filler", std::ios::binary);
                 std::string block(4096, 'f');
                 while (filler.write(block.data(), block.size()) && filler.flush()) {
                 }
             }
             HandOver(out);
             return nullptr;
         }},
        {"output folder not permitted", false, "The output folder " + out + " cannot take doc0001.png: ",
         std::strerror(EACCES),
         [&]() -> std::function<void()> {
             chmod(out.c_str(), 0555);
             return [out] { chmod(out.c_str(), 0755); };
         }},
        {"another user's file under Overwrite in a sticky folder", true,
         "The output folder " + out + " cannot take doc.png: ", "",
         [&]() -> std::function<void()> {
             job.nExistsPolicy = EXISTS_OVERWRITE;
             std::string theirs = dir.Write("out/doc.png", "theirs");
             EXPECT_EQ(lchown(theirs.c_str(), kOtherUser, kOtherUser), 0);
             EXPECT_EQ(lchown(out.c_str(), 0, 0), 0);
             chmod(out.c_str(), 01777);
             return nullptr; // only its owner could remove it
         }},
    };
    for (Condition& c : conditions) {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && !root)
            continue; // only root can mount a file system or give a file away
        bool onePage = c.reason.find("doc.png") != std::string::npos;
        std::string source = dir.Write("in/doc.ps", PostScript(onePage ? 1 : 60));
        job.nExistsPolicy = EXISTS_NEWNAME;
        HandOver(dir.Path());
        SteadyFreeSpace();
        std::function<void()> mend = c.make();
        std::vector<PassReport> passes = ThreePasses(source, mend);
        ASSERT_EQ(passes.size(), 3u);

        // First pass: Ghostscript ran, the source is left where it is with the reason.
        EXPECT_EQ(passes[0].result, SourceResult::LeftForMachine) << passes[0].log;
        EXPECT_EQ(passes[0].ghostscriptRuns, 1);
        EXPECT_EQ(passes[0].log.rfind("[Input]: " + source + "\r\n", 0), 0u) << passes[0].log;
        EXPECT_EQ(Count(passes[0].log, "[State]: Failed\r\n[Reason]: " + c.reason), 1) << passes[0].log;
        EXPECT_EQ(passes[0].log.size() - passes[0].log.rfind(c.reasonEnd + "\r\n"), c.reasonEnd.size() + 2)
            << passes[0].log;
        // Second pass: nothing changed, so nothing is run and nothing logged.
        EXPECT_EQ(passes[1].result, SourceResult::LeftForMachine);
        EXPECT_EQ(passes[1].ghostscriptRuns, 0);
        EXPECT_EQ(passes[1].log, "");
        if (mend) {
            // Mended: taken up again.
            EXPECT_EQ(passes[2].ghostscriptRuns, 1) << passes[2].log;
        } else {
            EXPECT_EQ(passes[2].ghostscriptRuns, 0);
            EXPECT_EQ(passes[2].log, "");
        }
        if (mend && onePage == false && c.reason.rfind("The output", 0) == 0) {
            EXPECT_EQ(passes[2].result, SourceResult::Converted) << passes[2].log;
            EXPECT_TRUE(fs::exists(dir.File("in/_converted/doc.ps")));
        } else if (passes[2].result != SourceResult::Converted) {
            EXPECT_TRUE(fs::exists(source));
        }
        EXPECT_TRUE(fs::is_empty(dir.File("in/_failed")));
        if (c.reason.find("doc.png") != std::string::npos) {
            EXPECT_EQ(TempDir::Read(out + "doc.png"), "theirs");
        }
        if (fs::exists(out + "other name.png")) {
            EXPECT_EQ(TempDir::Read(out + "doc0001.png"), "the old image");
            EXPECT_EQ(TempDir::Read(out + "other name.png"), "the old image");
        }

        for (const std::string& m : mounts)
            umount2(m.c_str(), MNT_DETACH);
        mounts.clear();
        SetFreeSpaceProbe({});
        chmod(out.c_str(), 0755);
        fs::remove_all(dir.File("in"));
        fs::remove_all(out);
        fs::create_directories(dir.File("in/_converted"));
        fs::create_directories(dir.File("in/_failed"));
        fs::create_directories(out);
    }
}

// What refused a source is watched itself: the existing image it could not replace (its
// mode, owner, times, whether it is there) and each level of a kept sub-folder. Once that
// changes the source is converted, with no key pressed; meanwhile nothing runs. The reason
// names the system's own error.
TEST_F(MachineConditions, ASourceIsTakenUpAgainOnceWhatRefusedItChanges)
{
    bool root = getuid() == 0;
    std::string out = dir.File("out/");
    auto mine = [root](const std::string& path) {
        if (root)
            lchown(path.c_str(), kOrdinaryUser, kOrdinaryUser);
    };
    struct Case {
        const char* name;
        bool rootOnly;      // a file of another user
        const char* source; // below in/
        const char* image;  // below out/, once converted
        std::string reason; // the whole "[Reason]" value
        int firstRuns;      // Ghostscript runs of the first pass
        std::function<void()> make;
        std::function<void()> mend;     // by the user
        std::function<void()> rootMend; // by root (for another user)
    };
    std::string denied = std::strerror(EACCES);
    std::string kept = "; the existing doc.png was kept as it was";
    std::vector<Case> cases = {
        {"the user's own image of mode 0444 under Overwrite", false, "doc.ps", "doc.png",
         "The output folder " + out + " cannot take doc.png: " + denied + kept, 1,
         [&] {
             job.nExistsPolicy = EXISTS_OVERWRITE;
             std::string image = dir.Write("out/doc.png", "old");
             mine(image);
             chmod(image.c_str(), 0444);
         },
         [out] { chmod((out + "doc.png").c_str(), 0644); }, nullptr},
        {"another user's image under Overwrite, made writable by its owner", true, "doc.ps", "doc.png",
         "The output folder " + out + " cannot take doc.png: " + denied + kept, 1,
         [&] {
             job.nExistsPolicy = EXISTS_OVERWRITE;
             std::string image = dir.Write("out/doc.png", "theirs");
             lchown(image.c_str(), kOtherUser, kOtherUser);
             chmod(image.c_str(), 0644);
         },
         nullptr, [out] { chmod((out + "doc.png").c_str(), 0666); }},
        {"a level of the kept sub-folder of mode 0555", false, "a/b/doc.ps", "a/b/doc.png",
         "The output folder " + out + "a/b/ cannot be used: " + denied, 0,
         [&] {
             job.bKeepSubfolders = 1;
             fs::create_directories(out + "a");
             mine(out + "a");
             chmod((out + "a").c_str(), 0555);
         },
         [out] { chmod((out + "a").c_str(), 0755); }, nullptr},
        {"a level of the kept sub-folder that is a file", false, "a/b/doc.ps", "a/b/doc.png",
         "The output folder " + out + "a/b/ cannot be used: " + std::strerror(ENOTDIR), 0,
         [&] {
             job.bKeepSubfolders = 1;
             mine(dir.Write("out/a", "not a folder"));
         },
         [out] { unlink((out + "a").c_str()); }, nullptr},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && !root)
            continue; // only root can give a file to another user
        job.nExistsPolicy = EXISTS_NEWNAME;
        job.bKeepSubfolders = 0;
        std::string source = dir.Write(std::string("in/") + c.source, PostScript(1));
        HandOver(dir.Path());
        SteadyFreeSpace();
        c.make();
        std::vector<PassReport> passes = ThreePasses(source, c.mend, c.rootMend);
        ASSERT_EQ(passes.size(), 3u);

        EXPECT_EQ(passes[0].result, SourceResult::LeftForMachine) << passes[0].log;
        EXPECT_EQ(passes[0].ghostscriptRuns, c.firstRuns);
        EXPECT_EQ(passes[0].log.rfind("[Input]: " + source + "\r\n", 0), 0u) << passes[0].log;
        EXPECT_EQ(passes[0].log.substr(passes[0].log.find("[State]")),
                  "[State]: Failed\r\n[Reason]: " + c.reason + "\r\n");
        // Nothing changed: nothing run or logged.
        EXPECT_EQ(passes[1].result, SourceResult::LeftForMachine);
        EXPECT_EQ(passes[1].ghostscriptRuns, 0);
        EXPECT_EQ(passes[1].log, "");
        // Mended: converted, and moved aside as a converted source is.
        EXPECT_EQ(passes[2].result, SourceResult::Converted) << passes[2].log;
        EXPECT_EQ(passes[2].ghostscriptRuns, 1);
        EXPECT_EQ(Identify(out + c.image).rfind("PNG ", 0), 0u) << Identify(out + c.image);
        if (c.rootOnly) {
            struct stat st {};
            EXPECT_EQ(lstat((out + c.image).c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, kOtherUser) << "written into the owner's file, not replaced by ours";
        }
        std::string folder = SplitPath(source).folder;
        EXPECT_TRUE(fs::exists(folder + "_converted/doc.ps"));
        EXPECT_FALSE(fs::exists(source));

        fs::permissions(out, fs::perms::owner_all);
        fs::remove_all(dir.File("in"));
        fs::remove_all(out);
        fs::create_directories(dir.File("in/_converted"));
        fs::create_directories(dir.File("in/_failed"));
        fs::create_directories(out);
    }
}

// No list of what refuses a source is complete: one whose cause nobody watches (here a
// temporary disk that stays as short as it was) is tried again once per retry period,
// never more often, and its reason is logged once. The period is shortened for the test;
// the gaps between the tries are only ever longer on a loaded machine.
TEST_F(MachineConditions, ACauseNobodyWatchesIsTriedAgainOncePerRetryPeriod)
{
    EXPECT_EQ(MachineRetryPeriod(), MACHINE_RETRY_PERIOD);
    constexpr auto period = 300ms;
    SetMachineRetryPeriod(period);
    EXPECT_EQ(MachineRetryPeriod(), period);
    SetFreeSpaceProbe([](const std::string&) -> std::optional<std::uint64_t> { return GS_FREE_SPACE_RESERVE * 4; });
    std::vector<std::chrono::steady_clock::time_point> tries;
    job.ghostscript = [&](const std::vector<std::string>&, const GsRunOptions&) {
        tries.push_back(std::chrono::steady_clock::now());
        return GhostscriptOutcome{true, false, {}, "the disk stays short"};
    };
    MakeRunFolder(job, PrivateTempDir());
    ASSERT_FALSE(job.tempPdf.empty()) << job.runFolderProblem;
    std::string source = dir.Write("in/doc.ps", PostScript(1));
    SourceWatch watch(0ms);
    StopFlag flag;
    std::string passLog;
    auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (tries.size() < 3 && std::chrono::steady_clock::now() < giveUp) {
        watch.StartPass();
        EXPECT_EQ(ConvertWhenSettled(job, source, watch, flag, passLog), SourceResult::LeftForMachine);
        EXPECT_EQ(watch.LeftReason(source), "the disk stays short");
        flag.WaitFor(20ms);
    }
    RemoveRunFolder(job);
    ASSERT_EQ(tries.size(), 3u);
    for (size_t i = 1; i < tries.size(); ++i)
        EXPECT_GE(tries[i] - tries[i - 1], period);
    EXPECT_EQ(Count(passLog, "[Reason]: the disk stays short\r\n"), 1) << passLog;
    EXPECT_TRUE(fs::exists(source));
    EXPECT_TRUE(fs::is_empty(dir.File("in/_failed")));
}

// ---------------------------------------------------------------------------------------
// A source larger than the temporary disk

class SourceTooLargeForTheTemporaryDisk : public MonitorJobTest {
protected:
    void SetUp() override
    {
        MonitorJobTest::SetUp();
        if (IsSkipped())
            return;
        // Room for 16 MB beside the reserve and its margin.
        disk = std::make_unique<SmallTempDisk>(dir.File("small/"), 96ull << 20);
        MakeRunFolder(job, PrivateTempDir());
        ASSERT_FALSE(job.tempPdf.empty()) << job.runFolderProblem;
        job.bMonitorInterval = 1;
        job.ghostscript = [this](const std::vector<std::string>& args, const GsRunOptions& options) {
            ++runs;
            return RunMonitorGhostscript(args, options);
        };
    }
    void TearDown() override
    {
        RemoveRunFolder(job);
        disk.reset();
    }

    // One pass over source while a watcher notes the least free space seen.
    SourceResult Pass(const std::string& source, std::string& passLog)
    {
        std::atomic<bool> done{false};
        leastFree = std::min(leastFree.load(), disk->Free());
        std::thread watcher([&] {
            while (!done) {
                leastFree = std::min(leastFree.load(), disk->Free());
                std::this_thread::sleep_for(2ms);
            }
        });
        watch.StartPass();
        SourceResult result = ConvertWhenSettled(job, source, watch, flag, passLog);
        done = true;
        watcher.join();
        return result;
    }

    std::unique_ptr<SmallTempDisk> disk;
    std::atomic<int> runs{0};
    std::atomic<std::uint64_t> leastFree{~0ull};
    SourceWatch watch{0ms};
    StopFlag flag;
};

// A real document padded with comments to the size asked for.
std::string PaddedPostScript(std::uint64_t bytes)
{
    std::string ps = PostScript(1);
    std::string line = "%" + std::string(78, 'x') + "\n";
    std::string padded = "%!PS-Adobe-3.0\n";
    padded.reserve(bytes + ps.size());
    while (padded.size() + ps.size() < bytes)
        padded += line;
    return padded + ps.substr(ps.find('\n') + 1);
}

TEST_F(SourceTooLargeForTheTemporaryDisk, ItStaysIsToldOnceWithBothSizesAndIsNotCopiedAgain)
{
    std::string source = dir.Write("in/big.ps", PaddedPostScript(40ull << 20));
    std::uint64_t free = disk->Free();
    ASSERT_FALSE(BelowFreeSpaceReserve(free));
    std::string first;
    EXPECT_EQ(Pass(source, first), SourceResult::LeftForMachine);
    std::string runFolder = SplitPath(job.tempPdf).folder;
    EXPECT_EQ(first, "[Input]: " + source + "\r\n[State]: Failed\r\n[Reason]: The source (40 MB) is too large for " +
                         "the temporary disk of " + runFolder + " (" + std::to_string(free >> 20) +
                         " MB free, 80 MB are kept free)\r\n");
    std::string second;
    EXPECT_EQ(Pass(source, second), SourceResult::LeftForMachine);
    EXPECT_EQ(second, "");
    EXPECT_EQ(watch.LeftReason(source), first.substr(first.find("[Reason]: ") + 10, first.size() - first.find("[Reason]: ") - 12));
    // Nothing was copied, nothing run: the disk never lost its room.
    EXPECT_EQ(runs, 0);
    EXPECT_GE(leastFree + (1 << 20), free);
    EXPECT_TRUE(disk->Files().empty());
    EXPECT_TRUE(fs::exists(source));
    EXPECT_TRUE(fs::is_empty(dir.File("in/_failed")));

    // A smaller version of it fits: it is taken up and converted.
    dir.Write("in/big.ps", PaddedPostScript(4ull << 20));
    std::string third;
    EXPECT_EQ(Pass(source, third), SourceResult::Converted) << third;
    EXPECT_EQ(runs, 1);
    EXPECT_GE(leastFree, GS_FREE_SPACE_RESERVE);
    EXPECT_EQ(Identify(dir.File("out/big.png")), "PNG 144x144\n");
}

TEST_F(SourceTooLargeForTheTemporaryDisk, ACopyTheDiskRunsShortOfIsEndedBeforeTheReserve)
{
    // The source fits when it is looked at; then another writer takes the room, as the
    // copy goes on (played by the probe once a megabyte of the copy is written).
    std::string source = dir.Write("in/doc.ps", PaddedPostScript(8ull << 20));
    std::string copy = SplitPath(job.tempPdf).folder + "zrn_source.ps";
    std::uint64_t roomy = GS_FREE_SPACE_RESERVE * 4;
    SetFreeSpaceProbe([copy, roomy](const std::string&) -> std::optional<std::uint64_t> {
        std::error_code ec;
        std::uintmax_t copied = fs::file_size(copy, ec);
        return !ec && copied >= (1u << 20) ? GS_FREE_SPACE_RESERVE + GS_FREE_SPACE_MARGIN - 1 : roomy;
    });
    std::string passLog;
    EXPECT_EQ(Pass(source, passLog), SourceResult::LeftForMachine);
    SetFreeSpaceProbe({});
    EXPECT_NE(passLog.find("[Reason]: The source (8 MB) is too large for the temporary disk of "), std::string::npos)
        << passLog;
    EXPECT_NE(passLog.find(" (79 MB free, 80 MB are kept free)\r\n"), std::string::npos) << passLog;
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(fs::exists(source));
}

// ---------------------------------------------------------------------------------------
// The library's write error and the reason made of it

TEST(TamixWriteProblem, NamesTheFolderTheFileAndTheSystemsError)
{
    struct Case { int code; int error; const char* path; const char* reason; bool kept = false; } cases[] = {
        {TAMIX_E_WRITE, EROFS, "/mnt/out/doc0001.png", "The output folder /mnt/out/ cannot take doc0001.png: Read-only file system"},
        {TAMIX_E_WRITE, ENOSPC, "/f/doc.tif", "The output folder /f/ cannot take doc.tif: No space left on device"},
        {TAMIX_E_WRITE, EINVAL, "/fat/a:b0001.png", "The output folder /fat/ cannot take a:b0001.png: Invalid argument"},
        {TAMIX_E_WRITE, 0, "/o/x.png", "The output folder /o/ cannot take x.png: the write failed"},
        // A file the output was to replace, left as it was.
        {TAMIX_E_WRITE, ENOSPC, "/f/doc.bmp", "The output folder /f/ cannot take doc.bmp: No space left on device; the existing doc.bmp was kept as it was", true},
        // Not the machine's: no reason of this kind.
        {TAMIX_E_ARGUMENT, EACCES, "/o/x.png", ""},
        {TAMIX_E_EXISTS, EEXIST, "/o/x.png", ""},
        {TAMIX_OK, 0, "/o/x.png", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TamixWriteProblem(c.code, c.error, c.path, c.kept), c.reason) << c.path;
}

TEST(TamixWriteErrno, AWriteRefusedLeavesTheSystemsErrorInErrno)
{
    TempDir dir;
    chmod(dir.Path().c_str(), 0755);
    std::string bmp = dir.Write("page.bmp", std::string());
    {
        // A 1 x 1 24-bit BMP.
        std::string b = {'B', 'M'};
        auto le32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i)); };
        auto le16 = [&](std::uint16_t v) { b += static_cast<char>(v); b += static_cast<char>(v >> 8); };
        le32(58); le32(0); le32(54);
        le32(40); le32(1); le32(1); le16(1); le16(24); le32(0); le32(4); le32(5906); le32(5906); le32(0); le32(0);
        b += std::string("\x10\x20\x30\x00", 4);
        dir.Write("page.bmp", b);
    }
    fs::create_directories(dir.File("locked"));
    HandOver(dir.Path());
    chmod(dir.File("locked").c_str(), 0555);
    TamixExportSet set;
    LibHandle lib = nullptr;
    ASSERT_TRUE(LoadTamixExportSet(set, lib));
    std::string report = AsOrdinaryUser([&] {
        std::string out;
        for (const char* name : {"locked/doc.png", "missing/doc.png"}) {
            int h = set.TamixCreate();
            set.TamixAddImage(h, bmp.c_str());
            set.TamixSetOption(h, TXO_FORMAT, nullptr, TAMIX_FORMAT_PNG, nullptr);
            std::string path = dir.File(name);
            set.TamixSetOption(h, TXO_OUTPUT_PATH, path.c_str(), 0, nullptr);
            errno = 0;
            int rc = set.TamixSave(h);
            int error = errno;
            set.TamixRelease(h);
            out += std::to_string(rc) + " " + TamixWriteProblem(rc, error, path) + "\n";
        }
        return out;
    });
    EXPECT_EQ(report, std::to_string(TAMIX_E_WRITE) + " The output folder " + dir.File("locked/") +
                          " cannot take doc.png: " + std::strerror(EACCES) + "\n" + std::to_string(TAMIX_E_WRITE) +
                          " The output folder " + dir.File("missing/") + " cannot take doc.png: " +
                          std::strerror(ENOENT) + "\n");
}

} // namespace
