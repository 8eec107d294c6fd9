// A child process of the program: what it writes and reports comes back, it can be ended
// at any moment, its file-size limit ends it, and only its own streams reach it.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/child_process.h"
#include "platform/safe_fs.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Runs a shell script as the child until it ends (or kills it after killAfter polls).
struct Ran {
    std::string output;
    std::string report;
    ChildExit exit;
};
Ran RunScript(const std::string& script, const ChildLimits& limits = {}, int killAfter = -1)
{
    ChildProcess child;
    Ran ran;
    EXPECT_TRUE(child.Start("/bin/sh", {"-c", script}, limits));
    for (int polls = 0; child.Poll(20ms); ++polls) {
        ran.output += child.TakeOutput();
        if (polls == killAfter)
            child.Kill();
    }
    ran.output += child.TakeOutput();
    ran.report = child.Report();
    ran.exit = child.Exit();
    return ran;
}

TEST(ChildProcess, OutputReportAndExitStatusComeBack)
{
    Ran ran = RunScript("echo out; echo err >&2; echo 'ok 0' >&3; read line; echo \"stdin:$line\"; exit 7");
    EXPECT_EQ(ran.output, "out\nerr\nstdin:\n"); // standard input is empty
    EXPECT_EQ(ran.report, "ok 0\n");
    EXPECT_TRUE(ran.exit.exited);
    EXPECT_EQ(ran.exit.code, 7);
}

TEST(ChildProcess, AChildThatNeverEndsIsKilled)
{
    Ran ran = RunScript("echo started; while :; do :; done", {}, 10);
    EXPECT_EQ(ran.output, "started\n");
    EXPECT_FALSE(ran.exit.exited);
    EXPECT_EQ(ran.exit.signal, SIGKILL);
}

TEST(ChildProcess, AFileBeyondTheSizeLimitEndsTheChild)
{
    TempDir dir;
    std::string file = dir.File("big");
    ChildLimits limits;
    limits.fileSizeBytes = 1 << 20;
    // The program itself may ignore the signal: the child must still end by it.
    auto previous = signal(SIGXFSZ, SIG_IGN);
    Ran ran = RunScript("head -c 8000000 /dev/zero > '" + file + "'; echo 'ok 0' >&3", limits);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(ran.report, "ok 0\n"); // the shell went on after its writer was ended
    EXPECT_EQ(fs::file_size(file), std::uintmax_t(1 << 20));
}

TEST(ChildProcess, OnlyItsOwnStreamsReachTheChild)
{
    TempDir dir;
    int opened = open(dir.Write("open.txt", "x").c_str(), O_RDONLY);
    int inherited = fcntl(opened, F_DUPFD, 20); // not close-on-exec
    close(opened);
    ASSERT_GE(inherited, 20);
    Ran ran = RunScript("for fd in 0 1 2 3 " + std::to_string(inherited) +
                        "; do if [ -e /proc/$$/fd/$fd ]; then echo $fd; fi; done");
    close(inherited);
    EXPECT_EQ(ran.output, "0\n1\n2\n3\n");
}

TEST(ChildProcess, AProgramThatCannotBeRunIsNotStartedAndSaysWhy)
{
    // Told apart from a program that started and ended: it is the caller's trouble, not
    // the work's.
    TempDir dir;
    std::string plain = dir.Write("plain", "#!/bin/sh\nexit 0\n");
    chmod(plain.c_str(), 0644);
    std::string folder = dir.File("folder/");
    std::filesystem::create_directories(folder);
    struct Case { std::string program; int error; } cases[] = {
        {"/nonexistent/program", ENOENT},
        {plain, EACCES},
        {folder, EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        ChildProcess child;
        EXPECT_FALSE(child.Start(c.program, {}, {}));
        EXPECT_EQ(child.StartError(), c.error);
        EXPECT_FALSE(child.Poll(0ms));
        EXPECT_EQ(ProgramProblem(c.program), std::strerror(c.error));
    }
    EXPECT_EQ(ProgramProblem("/bin/sh"), "");
}

TEST(ChildProcess, AWorkingFolderIsAlsoTheTemporaryFolder)
{
    // The child works in the open folder, whatever bytes its path holds, and its own
    // temporary files go there.
    TempDir dir;
    std::string odd = dir.File("t\xe9mp/");
    std::filesystem::create_directories(odd);
    FsHandle folder = OpenFolder(odd);
    ChildProcess child;
    ASSERT_TRUE(child.Start("/bin/sh", {"-c", "echo \"$TMPDIR\" > where; mktemp -p \"$TMPDIR\" x.XXXX > /dev/null"}, {},
                            folder.Fd()));
    child.WaitForEnd();
    EXPECT_TRUE(child.Exit().exited);
    EXPECT_EQ(TempDir::Read(odd + "where"), ".\n");
    int made = 0;
    for (const auto& entry : std::filesystem::directory_iterator(odd))
        made += entry.path().filename().string().rfind("x.", 0) == 0;
    EXPECT_EQ(made, 1);
}

} // namespace
