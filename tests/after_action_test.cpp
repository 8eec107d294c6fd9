/*
 * Tests what DoAfterConversionAction and the power functions do, with every effect caught by hooks
 * that record into the fixture's lists. SetUp installs recorders for power requests, process exits
 * and folder openings. TearDown swaps in hooks that fail the test or refuse, so an effect that
 * comes after a test is reported, not carried out. Each case compares the recorded requests, exit
 * codes or URIs with the expected ones. The exit test clears the hook and checks the real exit
 * inside death-test child processes.
 */
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "batch/after_action.h"
#include "platform/power.h"
#include "platform/shell_open.h"
#include "support/temp_dir.h"

namespace {

// Every power request, exit and folder opening of the test goes to this recorder;
// nothing reaches the machine, and after the test nothing can.
class AfterActionTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Answering true lets the power functions' TRUE results below show that the backend's
        // answer is passed on.
        SetPowerBackend([this](PowerRequest r) {
            power.push_back(r);
            return true;
        });
        SetProcessExitHook([this](int code) { exits.push_back(code); });
        SetShellOpener([this](const std::string& uri) {
            opened.push_back(uri);
            return true;
        });
    }
    void TearDown() override
    {
        SetPowerBackend([](PowerRequest) {
            ADD_FAILURE() << "power request outside a test";
            return false;
        });
        SetProcessExitHook([](int) { ADD_FAILURE() << "exit outside a test"; });
        SetShellOpener([](const std::string&) { return false; });
    }
    size_t Effects() const { return power.size() + exits.size() + opened.size(); }

    std::vector<PowerRequest> power;
    std::vector<int> exits;
    std::vector<std::string> opened;
};

TEST_F(AfterActionTest, EachActionCarriesOutExactlyItsOwnEffect)
{
    TempDir tmp;
    struct Case {
        int action;
        std::vector<PowerRequest> power;
        std::vector<int> exits;
    };
    // Values outside the named actions on both sides (INT_MIN, -1, 7, INT_MAX) must do nothing,
    // like AFTER_NOTHING. Each named action yields exactly one request, or exit code 0.
    const Case cases[] = {
        {INT_MIN, {}, {}},
        {-1, {}, {}},
        {AFTER_NOTHING, {}, {}},
        {AFTER_SHUTDOWN, {PowerRequest::PowerOff}, {}},
        {AFTER_STANDBY, {PowerRequest::Suspend}, {}},
        {AFTER_RESTART, {PowerRequest::Reboot}, {}},
        {AFTER_LOGOFF, {PowerRequest::TerminateSession}, {}},
        {AFTER_EXIT, {}, {0}},
        {7, {}, {}},
        {INT_MAX, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // opened is never cleared in this loop, so the check below proves that no case in the
        // whole table opened anything.
        power.clear();
        exits.clear();
        // The folder is used by AFTER_OPENOUTPUT only.
        DoAfterConversionAction(c.action, tmp.Path());
        EXPECT_EQ(power, c.power);
        EXPECT_EQ(exits, c.exits);
        EXPECT_TRUE(opened.empty());
    }
}

TEST_F(AfterActionTest, PowerFunctionsAskTheBackendOnceAndPassOnItsAnswer)
{
    EXPECT_EQ(ShutDownComputer(), TRUE);
    EXPECT_EQ(StandByComputer(), TRUE);
    EXPECT_EQ(RestartComputer(), TRUE);
    EXPECT_EQ(LogOffUser(), TRUE);
    EXPECT_EQ(power, (std::vector<PowerRequest>{PowerRequest::PowerOff, PowerRequest::Suspend,
                                                PowerRequest::Reboot, PowerRequest::TerminateSession}));
    // A refusing backend shows that a failed request comes back from DoAfterConversionAction as
    // FALSE.
    SetPowerBackend([](PowerRequest) { return false; });
    EXPECT_EQ(DoAfterConversionAction(AFTER_SHUTDOWN, ""), FALSE);
}

TEST_F(AfterActionTest, OpenOutputOpensOnlyAnExistingFolder)
{
    TempDir tmp;
    std::string file = tmp.Write("out/page0001.png", "x");
    // The name holds a space, a semicolon, a command substitution and both kinds of quote.
    std::string weird = tmp.Path() + "a b;$(touch x)'\"";
    std::filesystem::create_directories(weird);
    struct Case {
        std::string folder;
        std::vector<std::string> uris;
    };
    // An empty string, a file and a missing folder open nothing and give FALSE. An existing folder
    // is opened with or without its trailing slash.
    const Case cases[] = {
        {"", {}},
        {file, {}},
        {tmp.File("missing/"), {}},
        {tmp.File("out/"), {FileUri(tmp.File("out/"))}},
        {tmp.File("out"), {FileUri(tmp.File("out"))}},
        // One argument, never a shell: the name arrives as one escaped URI.
        {weird, {FileUri(weird)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        opened.clear();
        EXPECT_EQ(DoAfterConversionAction(AFTER_OPENOUTPUT, c.folder), c.uris.empty() ? FALSE : TRUE);
        EXPECT_EQ(opened, c.uris);
        EXPECT_TRUE(power.empty() && exits.empty());
    }
}

TEST_F(AfterActionTest, OpenOutputTakesARelativeFolderAgainstTheCurrentDirectory)
{
    TempDir tmp;
    std::filesystem::create_directories(tmp.File("rel/out"));
    // The current directory is process-wide, so it is restored right after the call. The expected
    // URI is built from the absolute path under tmp.
    std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(tmp.Path());
    DoAfterConversionAction(AFTER_OPENOUTPUT, "rel/out/");
    std::filesystem::current_path(cwd);
    EXPECT_EQ(opened, std::vector<std::string>{FileUri(tmp.File("rel/out/"))});
}

// Whatever clean-up an exit would run (atexit handlers, static destructors) must not run:
// this one would change the exit code.
void ChangeExitCode()
{
    std::_Exit(3);
}

void RealExitFrom(bool workerThread)
{
    // Without the hook, AFTER_EXIT reaches the real exit. If atexit handlers ran, ChangeExitCode
    // would make the code 3. If the action returned, the code would be 9.
    SetProcessExitHook({});
    std::atexit(ChangeExitCode);
    if (workerThread) {
        std::thread worker([] { DoAfterConversionAction(AFTER_EXIT, ""); });
        worker.join();
    } else {
        DoAfterConversionAction(AFTER_EXIT, "");
    }
    std::exit(9);  // not reached
}

TEST_F(AfterActionTest, ExitEndsTheProcessWithCodeZeroAtOnce)
{
    // The threadsafe style re-executes the test binary for each death test, which the case that
    // starts a worker thread needs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RealExitFrom(false), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(RealExitFrom(true), testing::ExitedWithCode(0), "");
    // The hook was cleared only inside the death-test children, so this process recorded nothing.
    EXPECT_TRUE(exits.empty());
}

} // namespace
