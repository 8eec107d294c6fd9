// The monitor's run on the page, end to end with real Ghostscript and the companion
// library: the folder check, one pass with its log and action, interval passes stopped
// during their wait, and the automatic start.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "app/main_window_link.h"
#include "app/settings.h"
#include "batch/existing_policy.h"
#include "batch/gs_runner.h"
#include "batch/log_text.h"
#include "batch/tamix_bridge.h"
#include "batch_fixtures.h"
#include "monitor_fixtures.h"
#include "controls/CXPStyleButtonST.h"
#include "monitor/CDirectory.h"
#include "monitor/page_renderer.h"
#include "platform/byte_text.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/power.h"
#include "platform/shell_open.h"
#include "support/fat_folder.h"
#include "support/gui_pump.h"
#include "support/ordinary_user.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/unwritable_folder.h"
#include "output_folder_cases.h"
#include "temp_folder_cases.h"

namespace fs = std::filesystem;

namespace {

std::string PostScript(int pages)
{
    std::string ps = "%!PS\n<< /PageSize [72 72] >> setpagedevice\n/Helvetica findfont 30 scalefont setfont\n";
    for (int p = 1; p <= pages; ++p)
        ps += "10 20 moveto (" + std::to_string(p) + ") show showpage\n";
    return ps;
}

// The largest resident set this process has had, in MB.
long PeakResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6) / 1024;
    return -1;
}

// This process's page renderers (children of any thread) by process id, each with its
// resident set in MB; the test's other children (its display server) are not counted.
std::map<pid_t, long> Renderers()
{
    std::map<pid_t, long> renderers;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        for (pid_t pid; children >> pid;) {
            std::string name;
            std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
            if (name != RENDER_RUNNER_NAME)
                continue;
            std::ifstream status("/proc/" + std::to_string(pid) + "/status");
            std::string line;
            while (std::getline(status, line))
                if (line.rfind("VmRSS:", 0) == 0)
                    renderers[pid] = std::atol(line.c_str() + 6) / 1024;
        }
    }
    return renderers;
}

int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

class MonitorRun : public testing::Test {
protected:
    void SetUp() override
    {
        SetSettingsPath(ini);
        SetShellOpener([this](const std::string& uri) {
            events.push_back("open " + uri);
            return true;
        });
        SetPowerBackend([this](PowerRequest) {
            events.push_back("power");
            return true;
        });
        SetProcessExitHook([this](int) { events.push_back("exit"); });
        SetMessageBoxScript([this](const MessageBoxCall& call) {
            boxes.push_back(call.text);
            EXPECT_EQ(call.title, "Quorvane");
            EXPECT_EQ(call.type, MB_ICONERROR);
            return IDOK;
        });
        MainWindowLink link;
        link.onBusy = [this](int busy) { events.push_back("busy " + std::to_string(busy)); };
        SetMainWindowLink(link);
        frame = new wxFrame(nullptr, wxID_ANY, "host");
        fs::create_directories(in);
        fs::create_directories(out);
        Set("log", "1");
        Set("logpath", logs);
        Set("type", "4"); // PNG
        Set("xdpi", "72");
        Set("ydpi", "72");
        Set("input", in);
        Set("doutput", out.substr(0, out.size() - 1)); // without its '/'
    }

    void TearDown() override
    {
        if (page)
            page->DestroyWindow();
        frame->Destroy();
        PumpEvents();
        SetShellOpener({});
        SetPowerBackend({});
        SetProcessExitHook({});
        SetMessageBoxScript([](const MessageBoxCall& call) {
            ADD_FAILURE() << "unexpected message box: " << call.text;
            return IDCANCEL;
        });
        SetMainWindowLink({});
        SetGsTimeLimits({});
        SetBeforeOutputCommitHook(nullptr);
        SetRenderRunnerPath({});
    }

    void Set(const char* key, const std::string& value) { WritePrivateProfileStringA("Settings", key, value.c_str(), ini.c_str()); }

    void Show()
    {
        page = new CDirectory();
        ASSERT_TRUE(page->Create(frame));
        page->ShowWindow(true);
        PumpEvents();
    }
    void ClickStart()
    {
        wxCommandEvent event(wxEVT_BUTTON, CDirectory::IDC_BTN_START);
        page->GetDlgItem(CDirectory::IDC_BTN_START)->ProcessWindowEvent(event);
    }
    bool WaitIdle() { return PumpUntil([this] { return page->m_bRunning.load() == 0; }); }
    wxString Status() { return page->GetDlgItem(CDirectory::IDC_STATIC_STATUS)->GetLabel(); }
    std::string LogFile() { return logs + "/" + LogFileName(MONITOR_LOG_PREFIX, GetLogTime()); }

    TempDir dir;
    // The run's temporary folders are the test's own.
    ScopedEnv tmpdir{"TMPDIR", (fs::create_directories(dir.File("tmp")), dir.File("tmp"))};
    std::string ini = dir.File("Settings.ini");
    std::string in = dir.File("in/");
    std::string out = dir.File("out/");
    std::string logs = dir.File("logs");
    wxFrame* frame = nullptr;
    CDirectory* page = nullptr;
    std::vector<std::string> events;
    std::vector<std::string> boxes;
};

TEST_F(MonitorRun, MissingFoldersAreRefusedAndTheMainWindowToldIdle)
{
    Set("input", "");
    Show();
    ClickStart();
    EXPECT_EQ(boxes, (std::vector<std::string>{"You must select a folder for monitoring."}));
    EXPECT_EQ(events, (std::vector<std::string>{"busy 0"}));

    // A folder that is not there: a Start the user clicks is told so at once.
    boxes.clear();
    static_cast<wxTextCtrl*>(page->GetDlgItem(CDirectory::IDC_EDIT_INPUT))->ChangeValue(dir.File("missing-in"));
    ClickStart();
    EXPECT_EQ(boxes, (std::vector<std::string>{"You must select a folder for monitoring."}));

    boxes.clear();
    static_cast<wxTextCtrl*>(page->GetDlgItem(CDirectory::IDC_EDIT_INPUT))->ChangeValue(in);
    static_cast<wxTextCtrl*>(page->GetDlgItem(CDirectory::IDC_EDIT_OUTPUT))->ChangeValue(dir.File("missing"));
    ClickStart();
    EXPECT_EQ(boxes, (std::vector<std::string>{"You must select a output folder which the image file will be saved to."}));
    EXPECT_EQ(std::string(page->m_szInputFolder), in); // taken before the output was checked
    EXPECT_EQ(page->m_bRunning.load(), 0);
}

TEST_F(MonitorRun, SinglePassConvertsLogsAndThenOpensTheOutput)
{
    Set("after", "6");
    std::string one = dir.Write("in/one.ps", PostScript(1));
    dir.Write("in/two.EPS", PostScript(2));
    Show();
    ClickStart();
    EXPECT_EQ(page->m_bRunning.load(), 1);
    EXPECT_EQ(page->m_btnStart->GetLabel(), "Stop");
    EXPECT_FALSE(page->GetDlgItem(CDirectory::IDC_COMBO_TYPE)->IsEnabled());
    EXPECT_TRUE(page->GetDlgItem(CDirectory::IDC_EDIT_INPUT)->IsEnabled());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(page->m_btnStart->GetLabel(), "Start");
    EXPECT_TRUE(page->GetDlgItem(CDirectory::IDC_COMBO_TYPE)->IsEnabled());
    EXPECT_TRUE(fs::exists(out + "one.png"));
    EXPECT_TRUE(fs::exists(out + "two0001.png"));
    EXPECT_TRUE(fs::exists(out + "two0002.png"));
    EXPECT_TRUE(fs::exists(one)); // single pass, no deletion: left in place
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(events, (std::vector<std::string>{"busy 1", "open " + FileUri(out), "busy 0"}));

    std::string log = TempDir::Read(LogFile());
    EXPECT_EQ(log.rfind("\r\n[Time]: ", 0), 0u);
    EXPECT_NE(log.find("[Input]: " + one + "\r\n[Output]: " + out + "\r\n[State]: Succeed\r\n"), std::string::npos);
    EXPECT_EQ(std::string(page->m_szOutputFolder), out);
}

TEST_F(MonitorRun, EmptyFolderLeavesTheNoticeAndStillRunsTheAction)
{
    Set("after", "6");
    Show();
    ClickStart();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(), "Current: Please add more supported files to the folder!");
    EXPECT_EQ(events, (std::vector<std::string>{"busy 1", "open " + FileUri(out), "busy 0"}));
}

// Nobody may be watching the monitor: a log it cannot write shows in its status line, no
// box waits for a click, and monitoring goes on with the next sources.
TEST_F(MonitorRun, ALogThatCannotBeWrittenShowsInTheStatusLineAndMonitoringGoesOn)
{
    UnwritableFolder full(dir, UnwritableFolder::Full, "full-logs");
    Set("logpath", full.Path());
    Set("runsec", "1");
    Set("second", "1");
    dir.Write("in/a.ps", PostScript(1));
    std::this_thread::sleep_for(QUIET_PERIOD + std::chrono::milliseconds(100));
    Show();
    ClickStart();
    const std::string failure = "The log could not be written to " + full.Path() +
                                LogFileName(MONITOR_LOG_PREFIX, GetLogTime()) + ": " + full.Reason() + ".";
    ASSERT_TRUE(PumpUntil([&] { return Status() == wxString::FromUTF8(failure); })) << Status();
    EXPECT_TRUE(fs::exists(out + "a.png"));
    dir.Write("in/b.ps", PostScript(1));
    EXPECT_TRUE(PumpUntil([&] { return fs::exists(out + "b.png"); }));
    ClickStart(); // Stop
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(boxes.empty());
}

// The sentence stays whatever the passes show after it (sources taken, passes that find
// nothing), and goes once the log takes lines again.
TEST_F(MonitorRun, ALostLogIsToldUntilTheLogTakesLinesAgain)
{
    auto full = std::make_unique<UnwritableFolder>(dir, UnwritableFolder::Full, "full-logs");
    const std::string logFolder = full->Path();
    Set("logpath", logFolder);
    Set("runsec", "1");
    Set("second", "0"); // passes back to back
    dir.Write("in/a.ps", PostScript(1));
    Show();
    ClickStart();
    const wxString failure = wxString::FromUTF8("The log could not be written to " + logFolder +
                                                LogFileName(MONITOR_LOG_PREFIX, GetLogTime()) + ": " +
                                                full->Reason() + ".");
    ASSERT_TRUE(PumpUntil([&] { return Status().StartsWith(failure); })) << Status();
    std::vector<wxString> hiding; // statuses seen without the sentence
    auto watching = [&](const std::function<bool()>& done) {
        return PumpUntil([&] {
            if (!Status().StartsWith(failure))
                hiding.push_back(Status());
            return done();
        });
    };
    for (const char* name : {"b", "c"}) {
        dir.Write(std::string("in/") + name + ".ps", PostScript(1));
        EXPECT_TRUE(watching([&] { return fs::exists(in + "_converted/" + name + ".ps"); })) << name;
    }
    auto quietUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    watching([&] { return std::chrono::steady_clock::now() > quietUntil; }); // passes that take nothing
    EXPECT_EQ(hiding, std::vector<wxString>{});
    // The pass's own status follows it.
    EXPECT_EQ(Status().utf8_string(), (failure + " Current: Please add more supported files to the folder!").utf8_string());

    full.reset(); // the log folder takes lines again
    std::string d = dir.Write("in/d.ps", PostScript(1));
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(in + "_converted/d.ps"); }));
    EXPECT_TRUE(PumpUntil([&] { return !Status().Contains("The log could not be written"); })) << Status();
    ClickStart(); // Stop
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(), "");
    std::string log = TempDir::Read(logFolder + LogFileName(MONITOR_LOG_PREFIX, GetLogTime()));
    EXPECT_NE(log.find("[Input]: " + d + "\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("a.ps"), std::string::npos) << log; // that pass's lines were lost
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MonitorRun, ASinglePassWhoseLogIsRefusedSaysSoAtItsEnd)
{
    UnwritableFolder readOnly(dir, UnwritableFolder::ReadOnly, "ro-logs");
    Set("logpath", readOnly.Path());
    dir.Write("in/a.ps", PostScript(1));
    Show();
    ClickStart();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(fs::exists(out + "a.png"));
    EXPECT_EQ(Status(), wxString::FromUTF8("The log could not be written to " + readOnly.Path() +
                                           LogFileName(MONITOR_LOG_PREFIX, GetLogTime()) + ": " + readOnly.Reason() + "."));
    EXPECT_TRUE(boxes.empty());
}

// Files named like sources that cannot be taken: each is logged once with its reason,
// however many passes see it, and the status line does not call the folder empty.
TEST_F(MonitorRun, SkippedFilesAreLoggedOnceWithTheirReasonAndTheFolderIsNotCalledEmpty)
{
    std::string empty = dir.Write("in/empty.ps", "");
    std::string longName = in + std::string(256 - in.size() - 3, 'n') + ".ps";
    ASSERT_EQ(longName.size(), 256u);
    dir.Write(longName.substr(dir.Path().size()), "%!PS\nshowpage\n");

    // Single pass with only the empty file: named on the status line.
    fs::rename(longName, dir.File("aside.ps"));
    Show();
    ClickStart();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Status(), "Skipped: " + empty + " (the file is empty)");
    std::string log = TempDir::Read(LogFile());
    EXPECT_EQ(log.rfind("\r\n[Time]: ", 0), 0u) << log;
    EXPECT_NE(log.find("[Skipped]: " + empty + ": the file is empty\r\n"), std::string::npos) << log;

    // Passes back to back: both files are told once, and the status line says so.
    fs::rename(dir.File("aside.ps"), longName);
    fs::remove(LogFile());
    page->DestroyWindow(); // it keeps its own settings as it goes
    page = nullptr;
    Set("runsec", "1");
    Set("second", "0");
    Show();
    ClickStart();
    ASSERT_TRUE(PumpUntil([&] { return Status().StartsWith("Skipped 2 files, such as "); }));
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(LogFile()); }));
    wxMilliSleep(500); // many more passes
    PumpEvents();
    EXPECT_NE(Status(), "Current: Please add more supported files to the folder!");
    ClickStart();
    ASSERT_TRUE(WaitIdle());
    log = TempDir::Read(LogFile());
    EXPECT_EQ(Count(log, "[Skipped]: " + empty + ": the file is empty\r\n"), 1) << log;
    EXPECT_EQ(Count(log, "[Skipped]: " + longName + ": Path too long\r\n"), 1) << log;
    EXPECT_EQ(Count(log, "[Time]"), 1) << log;
}

// "Overwrite", sub-folders scanned but not kept: two sources named doc.ps in one pass both
// keep their images, each set matching its own source.
TEST_F(MonitorRun, OnePassNeverOverwritesItsOwnImages)
{
    Set("subdir", "1");
    Set("exists", "1");
    std::string small = PostScript(2);
    small.replace(small.find("[72 72]"), 7, "[50 50]");
    dir.Write("in/a/doc.ps", PostScript(3));
    dir.Write("in/b/doc.ps", small);
    dir.Write("out/doc0002.png", "earlier run");
    Show();
    ClickStart();
    ASSERT_TRUE(WaitIdle());
    // The pass takes the folders in the file system's order: whichever came first kept the
    // plain names.
    bool aFirst = fixtures::ReadImage(out + "doc0001.png").width == 72;
    std::vector<std::pair<std::string, int>> expected = {
        {"doc0001.png", aFirst ? 72 : 50}, {"doc0002.png", aFirst ? 72 : 50}, {"doc0003.png", 72},
        {"doc0001(NEW001).png", aFirst ? 50 : 72}, {"doc0002(NEW001).png", aFirst ? 50 : 72},
    };
    for (const auto& [name, side] : expected) {
        fixtures::Image image = fixtures::ReadImage(out + name);
        EXPECT_EQ(image.format, "PNG") << name << ": " << image.error;
        EXPECT_EQ(image.width, side) << name;
    }
    int images = 0;
    for (const auto& e : fs::directory_iterator(out))
        images += e.path().extension() == ".png";
    EXPECT_EQ(images, 5);
}

// A FAT output folder, where doc.png and DOC.png are one name, under "Overwrite": doc.ps
// (red) and DOC.ps (blue) in one pass both keep their images, the second under the
// numbered name an image of the same pass gets, whatever case the file system matched.
TEST_F(MonitorRun, OnePassKeepsItsOwnImagesOnAFolderThatIgnoresCase)
{
    FatFolder fat(dir, "fat");
    REQUIRE_FAT_FOLDER(fat);
    Set("doutput", fat.Path().substr(0, fat.Path().size() - 1));
    Set("exists", "1");
    const std::map<std::string, std::string> colours = {{"doc", "255 0 0"}, {"DOC", "0 0 255"}};
    dir.Write("in/doc.ps", fixtures::FilledPage("1 0 0"));
    dir.Write("in/DOC.ps", fixtures::FilledPage("0 0 1"));
    Show();
    ClickStart();
    ASSERT_TRUE(WaitIdle());
    // The pass takes the sources in the file system's order.
    std::string log = TempDir::Read(LogFile());
    size_t red = log.find("[Input]: " + in + "doc.ps\r\n"), blue = log.find("[Input]: " + in + "DOC.ps\r\n");
    ASSERT_TRUE(red != std::string::npos && blue != std::string::npos) << log;
    const std::string first = red < blue ? "doc" : "DOC", second = red < blue ? "DOC" : "doc";
    std::map<std::string, std::string> found;
    for (const auto& e : fs::directory_iterator(fat.Path()))
        found[e.path().filename().string()] = fixtures::MiddleColour(e.path().string());
    const std::map<std::string, std::string> expected = {{first + ".png", colours.at(first)},
                                                         {second + "(NEW001).png", colours.at(second)}};
    EXPECT_EQ(found, expected) << log;
    EXPECT_EQ(Count(log, "[Written]: " + fat.Path() + second + "(NEW001).png (" + fat.Path() + second +
                             ".png was kept)\r\n"),
              1)
        << log;
    EXPECT_EQ(Count(log, "[State]: Succeed"), 2) << log;
}

TEST_F(MonitorRun, IntervalPassesMoveSourcesAsideAndStopEndsTheWaitAtOnce)
{
    Set("after", "1"); // never in interval mode
    Set("runsec", "1");
    Set("second", "999");
    Set("subdir", "1");
    dir.Write("in/a.ps", PostScript(1));
    dir.Write("in/sub/b.ps", PostScript(1));
    dir.Write("in/bad.ps", "%!PS\n(unclosed\n");
    // Sources written just now are left for a later pass until they have been quiet a
    // while, and the next pass is 999 seconds away.
    std::this_thread::sleep_for(QUIET_PERIOD + std::chrono::milliseconds(100));
    Show();
    ClickStart();
    EXPECT_EQ(page->m_nIntervalSec, 999);
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(in + "sub/_converted/b.ps") && fs::exists(in + "_failed/bad.ps"); }));
    EXPECT_TRUE(fs::exists(in + "_converted/a.ps"));
    EXPECT_TRUE(fs::exists(out + "a.png"));
    EXPECT_TRUE(fs::exists(out + "b.png"));
    // The pass's lines reach the file while the monitor waits for its next pass.
    ASSERT_TRUE(PumpUntil([&] {
        return fs::exists(LogFile()) && TempDir::Read(LogFile()).find("[State]: Failed") != std::string::npos;
    }));
    EXPECT_NE(TempDir::Read(LogFile()).find("[State]: Succeed"), std::string::npos);

    ClickStart(); // Stop during the 999-second wait
    EXPECT_FALSE(page->m_btnStart->IsEnabled());
    ASSERT_TRUE(PumpUntil([this] { return page->m_bRunning.load() == 0; }, std::chrono::seconds(10)));
    EXPECT_TRUE(page->m_btnStart->IsEnabled());
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(events, (std::vector<std::string>{"busy 1", "busy 0"}));
}

TEST_F(MonitorRun, PassesThatTakeNothingLeaveNoLinesAndTheRunLeavesNoTemporaryFiles)
{
    Set("runsec", "1");
    Set("second", "0"); // passes back to back
    Set("del_success", "1");
    std::string tmp = dir.File("tmp");
    fs::create_directories(tmp);
    std::string oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    std::string src = dir.Write("in/doc.ps", PostScript(1)); // not settled yet at Start
    Show();
    ClickStart();
    ASSERT_TRUE(PumpUntil([&] { return !fs::exists(src); }));
    ClickStart();
    ASSERT_TRUE(WaitIdle());
    if (oldTmp.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", oldTmp.c_str(), 1);
    std::string log = TempDir::Read(LogFile());
    // Only the pass that converted it has a time line, not the many that waited for it.
    EXPECT_EQ(log.rfind("\r\n[Time]: ", 0), 0u);
    EXPECT_EQ(log.find("[Time]", 3), std::string::npos) << log;
    EXPECT_NE(log.find("[Input]: " + src + "\r\n[Output]: " + out + "\r\n[State]: Succeed\r\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(out + "doc.png"));
    EXPECT_TRUE(fs::is_empty(tmp + "/quorvane-" + std::to_string(getuid())));
}

TEST_F(MonitorRun, StopDoesNotReadTheControlsIntoWhatTheWorkerReads)
{
    Set("runsec", "1");
    Set("second", "999");
    Set("subdir", "0");
    Show();
    ClickStart();
    ASSERT_EQ(page->m_bRunning.load(), 1);
    // Disabled while the run goes on, but a control can still change (from code, here).
    static_cast<wxCheckBox*>(page->GetDlgItem(CDirectory::IDC_CHECK_SUBDIR))->SetValue(true);
    static_cast<wxCheckBox*>(page->GetDlgItem(CDirectory::IDC_CHECK_INTERVAL))->SetValue(false);
    ClickStart(); // Stop
    EXPECT_EQ(page->m_bIncludeSubfolders, 0);
    EXPECT_EQ(page->m_bMonitorInterval, 1);
    ASSERT_TRUE(WaitIdle());
}

TEST_F(MonitorRun, StartSaysWhatIsWrongWithTheTemporaryFolderOrTheRunner)
{
    std::string src = dir.Write("in/doc.ps", PostScript(1));
    // What a killed run left goes at Start.
    std::string left = PrivateTempDir() + "monitor-killed/";
    ASSERT_EQ(left, dir.File("tmp/quorvane-") + std::to_string(getuid()) + "/monitor-killed/");
    fs::create_directories(left);
    dir.Write(left.substr(dir.Path().size()) + "zrn_temp.pdf", "partial");
    Show();
    ClickStart();
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(fs::exists(left));
    long outputs = 1;
    ForEachTempCase([&](const TempCaseSetup& setup) {
        boxes.clear();
        events.clear();
        ClickStart();
        if (setup.converts) {
            EXPECT_TRUE(WaitIdle());
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), ++outputs);
            EXPECT_TRUE(fs::is_empty(setup.planted)) << setup.planted;
        } else {
            EXPECT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes.back().find(setup.reason), std::string::npos) << boxes.back();
            EXPECT_EQ(events, (std::vector<std::string>{"busy 0"}));
            EXPECT_EQ(page->m_bRunning.load(), 0);
        }
        EXPECT_TRUE(fs::exists(src));
    });
}

// A Start the user clicks: an output folder that cannot take images is told in a box and
// nothing starts; once the folder is put back, Start converts.
TEST_F(MonitorRun, StartSaysWhatIsWrongWithTheOutputFolder)
{
    std::string src = dir.Write("in/doc.ps", PostScript(1));
    Show();
    for (OutputCase c : AllOutputCases()) {
        SCOPED_TRACE(OutputCaseName(c));
        OutputCaseSetup setup(c, out);
        if (!setup.ready)
            continue;
        boxes.clear();
        events.clear();
        ClickStart();
        EXPECT_EQ(boxes, (std::vector<std::string>{"The output folder " + out + " cannot be used: " + setup.reason}));
        EXPECT_EQ(events, (std::vector<std::string>{"busy 0"}));
        EXPECT_EQ(page->m_bRunning.load(), 0);
        EXPECT_EQ(page->m_btnStart->GetLabel(), "Start");
        PumpEvents();
        EXPECT_FALSE(fs::exists(out + "doc.png"));

        setup.PutBack();
        ClickStart();
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(fs::exists(out + "doc.png"));
        fs::remove(out + "doc.png");
    }
    EXPECT_TRUE(fs::exists(src));
}

// A source the temporary disk cannot take beside the runs' reserve is told in the status
// line as well as the log: nobody may read the log of an unattended monitor.
TEST_F(MonitorRun, ASourceTooLargeForTheTemporaryDiskIsToldInTheStatusLine)
{
    SmallTempDisk disk(dir.File("small/"), 96ull << 20);
    std::string padded = "%!PS\n";
    while (padded.size() < (40ull << 20))
        padded += "%" + std::string(78, 'x') + "\n";
    std::string big = dir.Write("in/big.ps", padded + PostScript(1).substr(5));
    Show();
    ClickStart();
    ASSERT_TRUE(WaitIdle());
    std::string status = Status().utf8_string();
    EXPECT_EQ(status.rfind("The source (40 MB) is too large for the temporary disk of " + disk.Path(), 0), 0u) << status;
    EXPECT_NE(status.find(" MB free, 80 MB are kept free)"), std::string::npos) << status;
    EXPECT_TRUE(fs::exists(big));
    std::string log = TempDir::Read(LogFile());
    EXPECT_EQ(Count(log, "[Reason]: " + status + "\r\n"), 1) << log;
    EXPECT_TRUE(boxes.empty());
}

// The image format an independent decoder reads in file ("PNG", ...), empty when none.
std::string ImageFormat(const std::string& file)
{
    std::string format;
    if (FILE* p = popen(("/usr/bin/identify -format '%m' '" + file + "' 2>/dev/null").c_str(), "r")) {
        char buffer[64];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, p))
            format.append(buffer, n);
        pclose(p);
    }
    return format;
}

// An unattended hot folder, run by an ordinary user: a source the machine refused (the
// user's own image of mode 0444 that Overwrite could not replace, a kept sub-folder below
// a level of mode 0555) stays where it is with the reason, which names the system's error,
// in the status line and once in the log; once what refused it is made writable, the
// running monitor converts it with no key pressed.
TEST_F(MonitorRun, ASourceLeftForTheMachineIsConvertedWithoutAKeyOnceWhatRefusedItChanges)
{
    Set("runsec", "1");
    Set("second", "1");
    Set("subdir", "1");
    Set("keepsub", "1");
    Set("exists", std::to_string(EXISTS_OVERWRITE));
    std::string doc = dir.Write("in/doc.ps", PostScript(1));
    std::string deep = dir.Write("in/a/b/deep.ps", PostScript(1));
    std::string image = dir.Write("out/doc.png", "old");
    std::string level = out + "a";
    fs::create_directories(level);
    if (getuid() == 0) {
        // Everything the run uses is the ordinary user's, as it would be the user's own.
        for (const auto& e : fs::recursive_directory_iterator(dir.Path()))
            ASSERT_EQ(lchown(e.path().c_str(), kOrdinaryUser, kOrdinaryUser), 0);
        ASSERT_EQ(lchown(dir.Path().c_str(), kOrdinaryUser, kOrdinaryUser), 0);
    }
    ASSERT_EQ(chmod(image.c_str(), 0444), 0);
    ASSERT_EQ(chmod(level.c_str(), 0555), 0);
    // The test process's own temporary folder, which holds the test's, is passed through
    // (not read) by the user while the test lasts.
    std::string processTemp = fs::path(dir.Path()).parent_path().parent_path().string();
    struct stat before {};
    ASSERT_EQ(stat(processTemp.c_str(), &before), 0);
    ASSERT_EQ(chmod(processTemp.c_str(), (before.st_mode & 07777) | 0111), 0);
    std::shared_ptr<void> restore(nullptr, [&](void*) { chmod(processTemp.c_str(), before.st_mode & 07777); });
    OrdinaryUserWhileAlive user;
    if (!user.Ordinary())
        GTEST_SKIP() << "root without the right to change its user here: permissions would not count";
    std::string denied = std::strerror(EACCES);
    std::string imageReason =
        "The output folder " + out + " cannot take doc.png: " + denied + "; the existing doc.png was kept as it was";
    std::string keptReason = "The output folder " + out + "a/b/ cannot be used: " + denied;
    auto logged = [&](const std::string& reason) {
        return fs::exists(LogFile()) && TempDir::Read(LogFile()).find("[Reason]: " + reason + "\r\n") != std::string::npos;
    };
    Show();
    ClickStart();

    // Both are left; the first is told in the status line, both in the log.
    ASSERT_TRUE(PumpUntil([&] { return Status().utf8_string() == imageReason; })) << Status().utf8_string();
    ASSERT_TRUE(PumpUntil([&] { return logged(imageReason) && logged(keptReason); }));
    EXPECT_TRUE(fs::exists(doc));
    EXPECT_TRUE(fs::exists(deep));
    EXPECT_EQ(TempDir::Read(image), "old");

    ASSERT_EQ(chmod(image.c_str(), 0644), 0);
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(in + "_converted/doc.ps"); }));
    EXPECT_EQ(ImageFormat(image), "PNG");
    ASSERT_TRUE(PumpUntil([&] { return Status().utf8_string() == keptReason; })) << Status().utf8_string();
    EXPECT_TRUE(fs::exists(deep));

    ASSERT_EQ(chmod(level.c_str(), 0755), 0);
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(in + "a/b/_converted/deep.ps"); }));
    EXPECT_EQ(ImageFormat(out + "a/b/deep.png"), "PNG");
    ASSERT_TRUE(PumpUntil([&] { return Status().utf8_string().find("cannot") == std::string::npos; }))
        << Status().utf8_string();

    ClickStart(); // Stop
    ASSERT_TRUE(WaitIdle());
    std::string log = TempDir::Read(LogFile());
    EXPECT_EQ(Count(log, "[Reason]: " + imageReason + "\r\n"), 1) << log;
    EXPECT_EQ(Count(log, "[Reason]: " + keptReason + "\r\n"), 1) << log;
    EXPECT_EQ(Count(log, "[State]: Succeed\r\n"), 2) << log;
    EXPECT_TRUE(boxes.empty());
}

// An automatic single pass that a missing runner kept from converting anything does not
// go on to the after-conversion action (here: shut down).
TEST_F(MonitorRun, AnAutomaticPassTheMachineBlockedTakesNoAfterAction)
{
    Set("autorun", "1");
    Set("after", "1");
    std::string src = dir.Write("in/doc.ps", PostScript(1));
    std::string missing = dir.File("no runner/") + GS_RUNNER_NAME;
    SetGsRunnerPath(missing);
    Show();
    bool idle = WaitIdle();
    SetGsRunnerPath({});
    ASSERT_TRUE(idle);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(std::count(events.begin(), events.end(), "power"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "exit"), 0);
    EXPECT_NE(Status().utf8_string().find(missing), std::string::npos) << Status();
    EXPECT_TRUE(fs::exists(src));
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(MonitorRun, StartSaysThatThePageRendererIsMissingAndStartsNothing)
{
    std::string src = dir.Write("in/doc.ps", PostScript(1));
    std::string missing = dir.File("gone/quorvane-render");
    SetRenderRunnerPath(missing);
    Show();
    ClickStart();
    SetRenderRunnerPath({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.back(), "The page renderer " + missing + " cannot be started: No such file or directory");
    EXPECT_EQ(events, (std::vector<std::string>{"busy 0"}));
    EXPECT_EQ(page->m_bRunning.load(), 0);
    EXPECT_TRUE(fs::exists(src));
    EXPECT_TRUE(fs::is_empty(out));
}

// The companion library gone from under a running monitor (moved away, a package being
// upgraded): the renderer could not load it, so no source is taken and no Ghostscript run
// made for it, however fast passes follow each other; the reason is told once, and the
// source is converted as soon as the library is back. A Start the user clicks says so.
TEST_F(MonitorRun, AMissingLibraryRunsNoGhostscriptAndTheSourceIsConvertedOnceItIsBack)
{
    Set("runsec", "1");
    Set("second", "0"); // passes back to back
    // The real runner behind a script that counts its starts.
    const std::string starts = dir.File("starts");
    const std::string runner = dir.Write(std::string("bin/") + GS_RUNNER_NAME,
                                         "#!/bin/sh\necho started >> '" + starts + "'\nexec '" +
                                             ProgramBesideExecutable(GS_RUNNER_NAME) + "' \"$@\"\n");
    ASSERT_EQ(chmod(runner.c_str(), 0755), 0);
    auto started = [&] { return fs::exists(starts) ? Count(TempDir::Read(starts), "started") : 0; };
    // The run's renderer loads a copy of the library of its own.
    fs::create_directories(dir.File("lib"));
    const std::string library = dir.File("lib/") + fs::path(RenderLibraryPath({})).filename().string();
    const std::string away = dir.File("lib/away.so");
    fs::copy_file(RenderLibraryPath({}), library);
    struct Restore {
        ~Restore()
        {
            SetGsRunnerPath({});
            CDirectory::SetImageLibraryPath({});
        }
    } restore;
    SetGsRunnerPath(runner);
    Show();
    CDirectory::SetImageLibraryPath(library);
    const std::string reason = TamixMissingText(library);

    fs::rename(library, away);
    ClickStart();
    EXPECT_EQ(boxes, std::vector<std::string>{reason});
    EXPECT_EQ(page->m_bRunning.load(), 0);
    boxes.clear();

    fs::rename(away, library);
    ClickStart();
    ASSERT_EQ(page->m_bRunning.load(), 1);
    ASSERT_TRUE(PumpUntil([&] { return Status().utf8_string().find("Please add more") != std::string::npos; }))
        << Status();
    fs::rename(library, away);
    const std::string src = dir.Write("in/doc.ps", PostScript(3));
    EXPECT_TRUE(PumpUntil([&] { return Status().utf8_string() == reason; })) << Status();
    auto log = [&] { return fs::exists(LogFile()) ? TempDir::Read(LogFile()) : std::string(); };
    EXPECT_TRUE(PumpUntil([&] { return log().find(reason) != std::string::npos; })) << log();
    // More passes: before, each rendered the whole source again.
    auto later = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    PumpUntil([&] { return std::chrono::steady_clock::now() > later; });
    EXPECT_EQ(started(), 0);
    EXPECT_TRUE(fs::exists(src));
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_EQ(Status().utf8_string(), reason);

    fs::rename(away, library);
    EXPECT_TRUE(PumpUntil([&] { return fs::exists(in + "_converted/doc.ps"); }, std::chrono::seconds(60)));
    for (const char* image : {"doc0001.png", "doc0002.png", "doc0003.png"})
        EXPECT_EQ(monitor_fixtures::Identify(out + image), "PNG 72x72\n") << image;
    EXPECT_EQ(started(), 1);
    ClickStart(); // Stop
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Count(log(), "[Reason]: "), 1) << log();
    EXPECT_EQ(Count(log(), "[State]: Succeed"), 1) << log();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MonitorRun, MissingCompanionLibraryClosesTheProgramAndStartsNothing)
{
    Set("autorun", "1");
    dir.Write("in/doc.ps", PostScript(1));
    int closeRequests = 0;
    MainWindowLink link;
    link.onBusy = [this](int busy) { events.push_back("busy " + std::to_string(busy)); };
    link.onClose = [&] { ++closeRequests; };
    SetMainWindowLink(link);
    std::vector<MessageBoxCall> calls;
    SetMessageBoxScript([&](const MessageBoxCall& call) {
        calls.push_back(call);
        return IDOK;
    });
    CDirectory::SetImageLibraryPath(dir.File("no-such-libtamix.so"));
    Show();
    CDirectory::SetImageLibraryPath("");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "Can't find dynamic library: " + dir.File("no-such-libtamix.so") + ",please reinstall!");
    EXPECT_EQ(calls[0].title, "Error");
    EXPECT_EQ(calls[0].type, MB_ICONERROR);
    EXPECT_EQ(closeRequests, 1);
    EXPECT_EQ(page->m_hTamix, nullptr);
    EXPECT_EQ(page->m_tamix.TamixOpenDocument, nullptr);
    EXPECT_EQ(page->m_bRunning.load(), 0); // no automatic start
    EXPECT_TRUE(events.empty());
    // The rest of the first showing ran all the same.
    EXPECT_EQ(static_cast<wxTextCtrl*>(page->GetDlgItem(CDirectory::IDC_EDIT_INPUT))->GetValue(), in);
}

TEST_F(MonitorRun, AutorunStartsOnTheFirstShowingOnly)
{
    Set("autorun", "1");
    dir.Write("in/doc.ps", PostScript(1));
    Show();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(fs::exists(out + "doc.png"));
    EXPECT_EQ(events, (std::vector<std::string>{"busy 1", "busy 0"}));
    page->ShowWindow(false);
    page->ShowWindow(true);
    PumpEvents();
    EXPECT_EQ(page->m_bRunning.load(), 0);
    EXPECT_EQ(events.size(), 2u);
}

// Folders whose names are not UTF-8 (a Latin-1 "é"), as stored: the automatic start finds
// the input folder, converts into the output folder, logs into the log folder, and the page
// writes every folder back as it was read.
TEST_F(MonitorRun, FoldersNamedInOtherBytesAreMonitoredAndKept)
{
    std::string latinIn = dir.File("in_caf\xE9/");
    std::string latinOut = dir.File("out_caf\xE9/");
    std::string latinLogs = dir.File("logs_caf\xE9");
    fs::create_directories(latinIn);
    fs::create_directories(latinOut);
    dir.Write("in_caf\xE9/doc.ps", PostScript(1));
    Set("input", latinIn);
    Set("doutput", latinOut);
    Set("logpath", latinLogs);
    Set("autorun", "1");
    Show();
    EXPECT_TRUE(boxes.empty());
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(fs::exists(latinOut + "doc.png"));
    EXPECT_EQ(std::string(page->m_szInputFolder), latinIn);
    std::string log = TempDir::Read(latinLogs + "/" + LogFileName(MONITOR_LOG_PREFIX, GetLogTime()));
    EXPECT_NE(log.find("[Input]: " + ReadableUtf8(latinIn) + "doc.ps\r\n[Output]: " + ReadableUtf8(latinOut) +
                       "\r\n[State]: Succeed"),
              std::string::npos);
    page->ShowWindow(false);
    EXPECT_EQ(ReadSetting(keys::input), latinIn);
    EXPECT_EQ(ReadSetting(keys::doutput), latinOut);
}

TEST_F(MonitorRun, StopEndsAnEndlessSourceOnceItsGracePeriodHasPassed)
{
    using namespace std::chrono_literals;
    SetGsTimeLimits({500ms, GS_MONITOR_TIME_LIMIT});
    std::string loop = dir.Write("in/loop.ps", "%!PS\n{} loop\n");
    // Settled before Start, so that Stop finds Ghostscript interpreting it, not the pass
    // waiting for it to settle.
    std::this_thread::sleep_for(QUIET_PERIOD + std::chrono::milliseconds(100));
    Show();
    ClickStart();
    ASSERT_TRUE(PumpUntil([&] { return Status() == wxString::FromUTF8("Current: " + loop); }));
    ClickStart(); // Stop while Ghostscript interprets the loop
    EXPECT_FALSE(page->m_btnStart->IsEnabled());
    ASSERT_TRUE(PumpUntil([this] { return page->m_bRunning.load() == 0; }, std::chrono::seconds(30)));
    EXPECT_TRUE(page->m_btnStart->IsEnabled());
    EXPECT_EQ(page->m_btnStart->GetLabel(), "Start");
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(events, (std::vector<std::string>{"busy 1", "busy 0"}));
    std::string log = TempDir::Read(LogFile());
    EXPECT_NE(log.find("[Input]: " + loop + "\r\n[Output]: " + out + "\r\n[State]: Failed\r\n"), std::string::npos)
        << log;
    EXPECT_TRUE(fs::exists(loop));
}

TEST_F(MonitorRun, NamesThatAreNotUtf8OrHoldALineBreakAreConvertedAndLoggedAsWholeLines)
{
    std::string latin1 = dir.Write("in/caf\xe9.ps", PostScript(1));
    std::string broken = dir.Write("in/line\n[State]: Succeed.ps", PostScript(1));
    Show();
    ClickStart();
    ASSERT_TRUE(WaitIdle());
    for (const std::string& image : {out + "caf\xe9.png", out + "line\n[State]: Succeed.png"}) {
        fixtures::Image read = fixtures::ReadImage(image);
        EXPECT_EQ(read.format, "PNG") << read.error;
        EXPECT_EQ(read.width, 72); // 72 points at 72 dpi
    }
    std::string log = TempDir::Read(LogFile());
    EXPECT_NE(log.find("[Input]: " + in + "caf\xEF\xBF\xBD.ps\r\n[Output]: " + out + "\r\n[State]: Succeed\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[Input]: " + in + "line\\n[State]: Succeed.ps\r\n[Output]: " + out +
                       "\r\n[State]: Succeed\r\n"),
              std::string::npos)
        << log;
    // Every line is one of the log's own: none was forged by a name.
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = log.find('\n', at)) != std::string::npos; ++at) {
        ++lines;
        EXPECT_EQ(log[at - 1], '\r');
    }
    EXPECT_EQ(lines, 8u); // the empty line, the time, and three lines per source
    EXPECT_EQ(log.find("\n[State]: Succeed.ps"), std::string::npos);
}

// A pass's sources share one page renderer, which the pass's end ends: while the monitor
// waits for its next pass, no renderer is left holding memory.
TEST_F(MonitorRun, APassSharesOneRendererThatNoneOutlives)
{
    using namespace std::chrono_literals;
    // The real renderer, started through a script that writes its process number first.
    monitor_fixtures::CountedRenderer counted(dir);
    Set("runsec", "1");
    Set("second", "999");
    for (const char* name : {"a.ps", "b.ps", "c.ps"})
        dir.Write(std::string("in/") + name, PostScript(2));
    // Settled before Start, so that one pass takes them all.
    std::this_thread::sleep_for(QUIET_PERIOD + 100ms);
    Show();
    ClickStart();
    ASSERT_TRUE(PumpUntil([&] {
        return fs::exists(in + "_converted/a.ps") && fs::exists(in + "_converted/b.ps") &&
               fs::exists(in + "_converted/c.ps");
    }));
    ASSERT_EQ(counted.Started().size(), 1u);
    // Ended with the pass, while the monitor waits 999 seconds for the next.
    EXPECT_TRUE(PumpUntil([&] { return !monitor_fixtures::CountedRenderer::Alive(counted.Started()[0]); }));
    EXPECT_EQ(page->m_bRunning.load(), 1);
    for (const char* image : {"a0002.png", "b0002.png", "c0002.png"})
        EXPECT_TRUE(fs::exists(out + image)) << image;
    ClickStart();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(counted.Started().size(), 1u);
}

// A page that renders for minutes (a million strokes) or wants gigabytes (115 x 115 inches
// of a tiling pattern) holds neither Stop nor the page's end for longer than the grace
// period, and its memory is the renderer's, not the program's.
TEST_F(MonitorRun, StopAndCloseEndAHeavyPageAfterTheGraceAndItsMemoryIsNotTheProgramsOwn)
{
    using namespace std::chrono_literals;
    const std::string strokes = "%!PS\n0 1 999999 { pop 0 0 moveto 595 842 lineto stroke } for showpage\n";
    const std::string tiling = "%!PS\n<< /PageSize [8280 8280] >> setpagedevice\n"
                               "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10\n"
                               "/PaintProc { pop 1 0 0 setrgbcolor 0 0 5 5 rectfill } >> matrix makepattern\n"
                               "setpattern 0 0 8280 8280 rectfill showpage\n";
    Set("xdpi", "150");
    Set("ydpi", "150");
    SetGsTimeLimits({500ms, GS_MONITOR_TIME_LIMIT});
    std::atomic<bool> rendering{false};
    SetBeforeOutputCommitHook([&](const std::string&) { rendering = true; });
    struct Case {
        const char* name;
        const std::string& source;
        bool close; // the page is destroyed instead of stopped
        long childMegabytes; // what the renderer takes before it is stopped
    } const cases[] = {
        {"strokes.ps", strokes, false, 10},
        {"tiling.ps", tiling, false, 600},
        {"strokes2.ps", strokes, true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rendering = false;
        fs::remove(LogFile());
        std::string src = dir.Write(std::string("in/") + c.name, c.source);
        // Settled before Start, so that the pass takes it at once.
        std::this_thread::sleep_for(QUIET_PERIOD + 100ms);
        Show();
        ClickStart();
        // However long a loaded machine takes to get there: no deadline but the test's own.
        ASSERT_TRUE(PumpUntil([&] { return rendering.load(); }, std::chrono::hours(1)));
        // The renderer is well into its page (the tiling page's bitmap grows to gigabytes).
        pid_t renderer = 0;
        ASSERT_TRUE(PumpUntil(
            [&] {
                for (const auto& [pid, megabytes] : Renderers())
                    if (megabytes >= c.childMegabytes)
                        renderer = pid;
                return renderer != 0;
            },
            std::chrono::hours(1)));
        // Frozen there, it can never finish its page, whatever the machine's speed: only
        // the program's ending it after the grace period makes it go.
        ASSERT_EQ(kill(renderer, SIGSTOP), 0);
        if (c.close) {
            page->DestroyWindow();
            page = nullptr;
        } else {
            ClickStart();
            ASSERT_TRUE(PumpUntil([this] { return page->m_bRunning.load() == 0; }, std::chrono::hours(1)));
            EXPECT_EQ(Status(), "");
            std::string log = TempDir::Read(LogFile());
            EXPECT_NE(log.find("[State]: Failed\r\n[Reason]: Page 1: The page renderer was ended: still rendering "
                               "after the stop\r\n"),
                      std::string::npos)
                << log;
            page->DestroyWindow();
            page = nullptr;
        }
        EXPECT_TRUE(PumpUntil([] { return Renderers().empty(); }, std::chrono::hours(1)));
        PumpEvents();
        EXPECT_TRUE(fs::exists(src)); // single pass: left in place
        EXPECT_TRUE(fs::is_empty(out));
        fs::remove(src); // the next pass takes the next case's source
    }
    // Not the program's own memory.
    EXPECT_LT(PeakResidentMegabytes(), 400);
}

} // namespace
