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
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "batch/gs_runner.h"
#include "batch/tamix_bridge.h"
#include "monitor/monitor_watch.h"
#include "monitor_fixtures.h"
#include "platform/disk_space.h"
#include "platform/paths.h"
#include "support/scoped_env.h"
#include "temp_folder_cases.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace monitor_fixtures;

namespace {

constexpr uid_t kOrdinaryUser = 65534;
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

// Runs play in a child as an ordinary user and gives back what it wrote: gtest's checks
// do not cross the fork.
std::string AsOrdinaryUser(const std::function<std::string()>& play)
{
    int out[2];
    if (pipe(out) != 0)
        return "no pipe";
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        if (geteuid() == 0 && (setgid(kOrdinaryUser) != 0 || setuid(kOrdinaryUser) != 0))
            _exit(10);
        std::string report = play();
        size_t at = 0;
        while (at < report.size()) {
            ssize_t n = write(out[1], report.data() + at, report.size() - at);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(out[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child failed: " + std::to_string(status);
    return report;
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
    }

    bool MountTmpfs(const std::string& where, const std::string& options, unsigned long flags)
    {
        if (mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | flags, options.c_str()) != 0)
            return false;
        mounts.push_back(where);
        return true;
    }

    // Three passes over source as an ordinary user: two under the condition, one after it
    // was mended. Ghostscript runs are counted.
    std::vector<PassReport> ThreePasses(const std::string& source, const std::function<void()>& mend)
    {
        return Decode(AsOrdinaryUser([&] {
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

} // namespace
