// The program's start-up with its real pages when the companion library is missing and
// "autorun" is set: both pages show their error box, each a real message box with its
// own nested event loop, answered from a timer as a user would. The program must end
// without crashing, without monitoring, and leave Settings.ini byte for byte as it was.
// And with "autorun" when the runner, the temporary folder or the output folder cannot be
// used for a while, or the input or output folder is not there yet: nobody may be there
// to answer a box, so none appears; the monitor says why and converts once the condition
// has passed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <glib-object.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "app/CAbout.h"
#include "app/CConverterDlg.h"
#include "app/CPPre.h"
#include "app/settings.h"
#include "batch/CVostrel.h"
#include "batch/gs_runner.h"
#include "batch/log_text.h"
#include "monitor/CDirectory.h"
#include "monitor/monitor_places.h"
#include "output_folder_cases.h"
#include "platform/disk_space.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "support/gui_pump.h"
#include "support/scoped_env.h"
#include "support/started_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The toolkit's answer code for OK on this platform's native message box.
constexpr int kNativeResponseOk = -5;

// Watches the modal dialogs the program opens and lets each one really run; a timer
// presses OK on every message box that is up, from inside the box's own loop.
class BoxAnswerer : public wxModalDialogHook {
public:
    BoxAnswerer()
    {
        Register();
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { AnswerOpenBoxes(); });
        m_timer.Start(100);
    }
    ~BoxAnswerer() override
    {
        m_timer.Stop();
        Unregister();
    }

    std::vector<std::string> texts; // of every box shown, in order
    int nestedLoopsSeen = 0;        // boxes answered while their own loop ran

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            texts.push_back(box->GetMessage().utf8_string());
        m_open.push_back(dialog);
        return wxID_NONE; // show it
    }
    void Exit(wxDialog* dialog) override { m_open.erase(std::remove(m_open.begin(), m_open.end(), dialog), m_open.end()); }

private:
    void AnswerOpenBoxes()
    {
        for (wxDialog* dialog : m_open) {
            auto* widget = static_cast<GObject*>(static_cast<void*>(dialog->GetHandle()));
            if (!dynamic_cast<wxMessageDialog*>(dialog) || !widget)
                continue;
            ++nestedLoopsSeen;
            g_signal_emit_by_name(widget, "response", kNativeResponseOk);
        }
    }

    wxTimer m_timer;
    std::vector<wxDialog*> m_open;
};

TEST(MainWindowStartUp, AutorunWithoutTheCompanionLibraryEndsAndKeepsEverySetting)
{
    TempDir dir;
    fs::create_directories(dir.File("in"));
    fs::create_directories(dir.File("out"));
    dir.Write("in/doc.ps", "%!PS\nshowpage\n");
    const std::string stored = "[Settings]\r\ninput=" + dir.File("in/") + "\r\ndoutput=" + dir.File("out/") +
                               "\r\nautorun=1\r\nsecond=30\r\nrunsec=1\r\n";
    std::string ini = dir.Write("Settings.ini", stored);
    SetSettingsPath(ini);
    // The batch page makes its default destination folder in the home folder.
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", dir.File("home").c_str(), 1);
    SetMessageBoxScript({}); // the real boxes
    const std::string missing = dir.File("no/libtamix.so");
    CDirectory::SetImageLibraryPath(missing);

    {
        BoxAnswerer answerer;
        auto* batch = new CVostrel();
        batch->m_strTamixPath = missing;
        auto* dlg = new CConverterDlg(ConverterPages{new CAbout(), batch, new CPPre(), new CDirectory()});
        wxWeakRef<wxWindow> window(dlg);
        ASSERT_TRUE(dlg->Create());
        EXPECT_FALSE(dlg->IsShown());
        EXPECT_TRUE(PumpUntil(
            [&] {
                wxTheApp->ProcessIdle();
                return !window;
            },
            std::chrono::seconds(10)));
        // One box, naming the file the program looked for.
        const std::string missingText = "Can't find dynamic library: " + missing + ",please reinstall!";
        EXPECT_EQ(answerer.texts, (std::vector<std::string>{missingText}));
        EXPECT_EQ(answerer.nestedLoopsSeen, 1);
    }
    CDirectory::SetImageLibraryPath("");
    setenv("HOME", home.c_str(), 1);
    SetMessageBoxScript([](const MessageBoxCall& call) {
        ADD_FAILURE() << "unexpected message box: \"" << call.text << "\"";
        return IDCANCEL;
    });

    EXPECT_EQ(TempDir::Read(ini), stored);
    EXPECT_TRUE(fs::exists(dir.File("in/doc.ps"))); // nothing was monitored
    EXPECT_TRUE(fs::is_empty(dir.File("out")));
}

// What keeps the sources of an automatic start from converting for a while. A folder
// missing is one on a drive not mounted yet: it cannot be made (its mount point is not
// ours to write), and it appears later.
enum class Lack { RunnerMissing, TemporaryDiskFull, OutputUnwritable, OutputFull, InputMissing, OutputMissing };

int RerunAsOrdinaryUser();

int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

class AutorunWhileLacking : public testing::TestWithParam<Lack> {
protected:
    void TearDown() override
    {
        SetGsRunnerPath({});
        SetFreeSpaceProbe({});
        SetMessageBoxScript([](const MessageBoxCall& call) {
            ADD_FAILURE() << "unexpected message box: \"" << call.text << "\"";
            return IDCANCEL;
        });
    }
};

// Interval mode, as a hot folder runs. No key is pressed and no box answered.
TEST_P(AutorunWhileLacking, TellsWhyInTheStatusLineAndLogOnceThenConvertsOnceItPasses)
{
    const bool folderMissing = GetParam() == Lack::InputMissing || GetParam() == Lack::OutputMissing;
    if (folderMissing && geteuid() == 0) {
        EXPECT_EQ(RerunAsOrdinaryUser(), 0) << "the test as uid 65534 (its output above)";
        return;
    }
    TempDir dir;
    for (const char* folder : {"in", "out", "logs", "tmp", "home", "media"})
        fs::create_directories(dir.File(folder));
    // The drive's mount point: the user may not make folders in it.
    const std::string media = dir.File("media");
    ASSERT_EQ(chmod(media.c_str(), 0555), 0);
    const std::string drive = "media/usb/";
    const std::string in = GetParam() == Lack::InputMissing ? drive + "in/" : "in/";
    const std::string out = GetParam() == Lack::OutputMissing ? drive + "out/" : "out/";
    ScopedEnv tmpdir("TMPDIR", dir.File("tmp/"));
    ScopedEnv home("HOME", dir.File("home")); // the batch page makes its default destination there
    SetSettingsPath(dir.Write("Settings.ini", "[Settings]\r\ninput=" + dir.File(in) + "\r\ndoutput=" +
                                                  dir.File(out) + "\r\nautorun=1\r\nrunsec=1\r\nsecond=1\r\n"
                                                  "log=1\r\nlogpath=" + dir.File("logs/") +
                                                  "\r\ntype=4\r\nxdpi=72\r\nydpi=72\r\n"));
    const std::string source = "%!PS\n<< /PageSize [72 72] >> setpagedevice showpage\n";
    const std::string src = dir.File(in + "doc.ps");
    if (GetParam() != Lack::InputMissing)
        dir.Write(in + "doc.ps", source);
    const std::string image = dir.File(out + "doc.png");

    // Parts of what the program says, and how the condition is put back.
    std::vector<std::string> told;
    std::unique_ptr<OutputCaseSetup> output;
    switch (GetParam()) {
    case Lack::RunnerMissing:
        SetGsRunnerPath(dir.File("no runner/") + GS_RUNNER_NAME);
        told = {GsRunnerProblem()};
        break;
    case Lack::TemporaryDiskFull: {
        const std::string tmp = dir.File("tmp/");
        SetFreeSpaceProbe([tmp](const std::string& path) -> std::optional<std::uint64_t> {
            return path.rfind(tmp, 0) == 0 ? std::optional<std::uint64_t>(32ull << 20) : std::nullopt;
        });
        told = {"The temporary folder " + PrivateTempDir() + "monitor-", " MB free on its disk"};
        break;
    }
    case Lack::OutputUnwritable:
    case Lack::OutputFull:
        output = std::make_unique<OutputCaseSetup>(
            GetParam() == Lack::OutputFull ? OutputCase::Full : OutputCase::Unwritable, dir.File("out/"));
        if (!output->ready)
            GTEST_SKIP() << "no read-only file system can be mounted here, and root writes into any folder";
        told = {output->Problem()};
        break;
    case Lack::InputMissing:
        told = {InputFolderProblemText(dir.File(in), std::strerror(ENOENT))};
        break;
    case Lack::OutputMissing:
        told = {OutputFolderProblemText(dir.File(out), std::strerror(ENOENT))};
        break;
    }
    auto putBack = [&] {
        SetGsRunnerPath({});
        SetFreeSpaceProbe({});
        if (output)
            output->PutBack();
        if (folderMissing) { // the drive is mounted, with the folder on it
            chmod(media.c_str(), 0755);
            fs::create_directories(dir.File(GetParam() == Lack::InputMissing ? in : out));
            chmod(media.c_str(), 0555);
        }
        if (GetParam() == Lack::InputMissing)
            dir.Write(in + "doc.ps", source);
    };

    SetMessageBoxScript({}); // the real boxes
    BoxAnswerer answerer;
    auto* dlg = new CConverterDlg();
    wxWeakRef<wxWindow> window(dlg);
    ASSERT_TRUE(dlg->Create());
    auto* page = static_cast<CDirectory*>(dlg->GetPage(2));
    auto status = [&] { return page->GetDlgItem(CDirectory::IDC_STATIC_STATUS)->GetLabel().utf8_string(); };
    auto tells = [&](const std::string& text) {
        return std::all_of(told.begin(), told.end(),
                           [&](const std::string& part) { return text.find(part) != std::string::npos; });
    };
    const std::string logFile = dir.File("logs/") + LogFileName(MONITOR_LOG_PREFIX, GetLogTime());
    auto log = [&] { return fs::exists(logFile) ? TempDir::Read(logFile) : std::string(); };

    EXPECT_TRUE(PumpUntil([&] { return tells(status()); })) << status();
    EXPECT_EQ(page->m_bRunning.load(), 1);
    EXPECT_EQ(dlg->IsBusy(), 1);
    EXPECT_TRUE(PumpUntil([&] { return tells(log()); })) << log();
    // A few more passes: still told, the source left where it is, nothing written.
    auto later = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    PumpUntil([&] { return std::chrono::steady_clock::now() > later; });
    EXPECT_TRUE(tells(status())) << status();
    EXPECT_EQ(fs::exists(src), GetParam() != Lack::InputMissing);
    EXPECT_FALSE(fs::exists(image));
    EXPECT_FALSE(fs::exists(dir.File(drive))); // nothing made where the drive will be

    putBack();
    EXPECT_TRUE(PumpUntil([&] { return fs::exists(dir.File(in + "_converted/doc.ps")); }, std::chrono::seconds(30)));
    EXPECT_TRUE(fs::exists(image));
    EXPECT_TRUE(PumpUntil([&] { return log().find("[State]: Succeed") != std::string::npos; })) << log();
    EXPECT_FALSE(tells(status())) << status();
    EXPECT_EQ(Count(log(), "[Reason]: "), 1) << log();
    EXPECT_EQ(answerer.texts, std::vector<std::string>{});

    // Stop, then close the window.
    wxCommandEvent stop(wxEVT_BUTTON, CDirectory::IDC_BTN_START);
    page->GetDlgItem(CDirectory::IDC_BTN_START)->ProcessWindowEvent(stop);
    EXPECT_TRUE(PumpUntil([&] { return page->m_bRunning.load() == 0; }));
    dlg->OnLButtonUp(dlg->GetCloseRect().GetPosition());
    EXPECT_TRUE(PumpUntil([&] { return !window; }));
    SetSettingsPath("");
    chmod(media.c_str(), 0755); // for the folder's removal
}

INSTANTIATE_TEST_SUITE_P(Lacks, AutorunWhileLacking,
                         testing::Values(Lack::RunnerMissing, Lack::TemporaryDiskFull, Lack::OutputUnwritable,
                                         Lack::OutputFull, Lack::InputMissing, Lack::OutputMissing));

// Runs the current test again in a process of its own as uid 65534, on a display of the
// test's own (the test runner's display is not open to other users), with a temporary
// folder that user owns. Its exit code: 0 when the test passed there.
int RerunAsOrdinaryUser()
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    TempDir dir;
    std::string tmp = dir.File("tmp/");
    fs::create_directories(tmp);
    // The other user passes through this process's temporary folder (without reading it)
    // into a folder of its own.
    std::string processTemp = fs::path(dir.Path()).parent_path().parent_path().string();
    if (chmod(processTemp.c_str(), 0711) != 0 || chmod(dir.Path().c_str(), 0711) != 0 ||
        chown(tmp.c_str(), 65534, 65534) != 0)
        return 100;
    PrivateDisplay display;
    if (display.Name().empty())
        return 101;
    std::vector<std::string> env = InheritedEnvironment(
        {{"QUORVANE_TEST_DISPLAY", display.Name()}, {"TMPDIR", tmp}, {"XAUTHORITY", ""}, {"WAYLAND_DISPLAY", ""}});
    std::string self = ExecutableDir() + "main_window_startup_gui_test";
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{self.data(), filter.data(), nullptr};
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(102);
        execve(self.c_str(), argv.data(), envp.data());
        _exit(103);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A Settings.ini the user made read-only (0444, the user's own) is what a plain writer
// may not write: a start, a page switch and a close with the real pages leave it byte for
// byte and inode for inode as it was. As root (which writes any file) the test runs again
// as an ordinary user.
TEST(MainWindowStartUp, AReadOnlySettingsFileKeepsItsBytesAndInode)
{
    if (geteuid() == 0) {
        EXPECT_EQ(RerunAsOrdinaryUser(), 0) << "the test as uid 65534 (its output above)";
        return;
    }
    TempDir dir;
    fs::create_directories(dir.File("out"));
    const std::string stored = "[Settings]\r\ntype=2\r\noutput=" + dir.File("out/") + "\r\nexists=1\r\n";
    std::string ini = dir.Write("Settings.ini", stored);
    ASSERT_EQ(chmod(ini.c_str(), 0444), 0);
    struct stat before {};
    ASSERT_EQ(stat(ini.c_str(), &before), 0);
    SetSettingsPath(ini);
    std::vector<std::string> boxes;
    SetMessageBoxScript([&](const MessageBoxCall& call) {
        boxes.push_back(call.text);
        return IDOK;
    });

    auto* dlg = new CConverterDlg(ConverterPages{new CAbout(), new CVostrel(), new CPPre(), new CDirectory()});
    wxWeakRef<wxWindow> window(dlg);
    ASSERT_TRUE(dlg->Create());
    PumpEvents();
    for (int tab : {3, 4, 2}) { // preferences, monitor, batch: each switch saves the page left
        dlg->OnLButtonUp(wxPoint(dlg->GetTabRect(tab).x + dlg->GetTabRect(tab).width / 2,
                                 dlg->GetTabRect(tab).y + dlg->GetTabRect(tab).height / 2));
        PumpEvents();
    }
    dlg->Close();
    EXPECT_TRUE(PumpUntil(
        [&] {
            wxTheApp->ProcessIdle();
            return !window;
        },
        std::chrono::seconds(10)));
    SetMessageBoxScript([](const MessageBoxCall& call) {
        ADD_FAILURE() << "unexpected message box: \"" << call.text << "\"";
        return IDCANCEL;
    });

    EXPECT_TRUE(boxes.empty()) << boxes.front();
    struct stat after {};
    ASSERT_EQ(stat(ini.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0444u);
    EXPECT_EQ(TempDir::Read(ini), stored);
}

} // namespace
