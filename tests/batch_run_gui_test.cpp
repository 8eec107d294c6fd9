// The batch run with a converter the test controls: which rows a run takes up, the
// continue question, Stop, the statuses, the busy notice, the controls during and after a
// run, the destination folder, the log file and the after-conversion action.
#include "batch_page_fixture.h"

#include <atomic>
#include <thread>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "batch/after_action.h"
#include "batch/log_text.h"
#include "controls/CProgressList.h"
#include "controls/CXPStyleButtonST.h"
#include "platform/held_folder.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/power.h"
#include "platform/shell_open.h"
#include "platform/ui_thread.h"
#include "support/unwritable_folder.h"

namespace fs = std::filesystem;

namespace {

using V = CVostrel;

// Asked when some rows are already processed. Its text is compared character for character, line
// break included.
constexpr const char* CONTINUE_QUESTION = "Some files has been processed,\r\nYes = Continue convert, No = New convert";

// Installs hooks for power requests, process exit, shell opening, the busy notice, message boxes
// and the log clock. Each hook records its calls in members, and the hooks the worker may reach
// take the mutex.
class BatchRun : public BatchPageTest {
protected:
    void SetUp() override
    {
        BatchPageTest::SetUp();
        // No test may ever act on the machine or end itself.
        SetPowerBackend([this](PowerRequest request) {
            std::lock_guard<std::mutex> lock(m_lock);
            powerRequests.push_back(request);
            return true;
        });
        // Reads the log file at the moment of exit, so a test can see what had been written before
        // the program would end.
        SetProcessExitHook([this](int code) {
            std::lock_guard<std::mutex> lock(m_lock);
            exitCodes.push_back(code);
            logAtExit = TempDir::Read(logFile);
        });
        SetShellOpener([this](const std::string& uri) {
            std::lock_guard<std::mutex> lock(m_lock);
            opened.push_back(uri);
            return true;
        });
        SetMainWindowLink({[this](int busy) { busyNotices.push_back(busy); }, nullptr, nullptr, nullptr});
        // Every box is recorded and answered with the member answer, so a test sets answer before
        // a run to steer the continue question.
        SetMessageBoxScript([this](const MessageBoxCall& call) {
            questions.push_back(call);
            return answer;
        });
        // A fixed local time makes both the log's [Time] line and the day's log file name
        // predictable.
        SetLogClock([] { return LocalTime{2016, 3, 7, 9, 5, 2}; });
    }

    void TearDown() override
    {
        // Waits for any run to finish before the page and frame are destroyed, so the worker never
        // touches destroyed controls.
        if (page)
            PumpUntil([&] { return page->m_bConverting == 0; });
        BatchPageTest::TearDown();
        SetPowerBackend({});
        SetProcessExitHook({});
        SetShellOpener({});
        SetLogClock({});
        SetMessageBoxScript([](const MessageBoxCall& call) {
            ADD_FAILURE() << "unexpected message box: " << call.text;
            return IDCANCEL;
        });
    }

    // A page with n rows; processed marks the rows a stopped run took up already.
    void OpenWithRows(int n, const std::string& processed = "")
    {
        // Open shows the page first; then n PostScript files under src/ are added and the add is
        // finished before rows are marked.
        Open();
        for (int i = 0; i < n; ++i) {
            std::string path = dir.Write("src/doc" + std::to_string(i) + ".ps", "%!PS\n");
            page->AddFile(path.c_str());
        }
        page->FinishAdd();
        // Only a '1' marks a row, in both m_vecFiles and its status cell. A shorter string leaves
        // the later rows unprocessed.
        for (std::size_t i = 0; i < processed.size(); ++i)
            if (processed[i] == '1') {
                page->m_vecFiles[i].bProcessed = 1;
                page->m_listFiles->SetItemText(static_cast<int>(i), 2, "Completed");
            }
        // Records every status-cell write with its row; the worker calls it, hence the lock.
        page->m_statusObserver = [this](int row, const std::string& text) {
            std::lock_guard<std::mutex> lock(m_lock);
            statusWrites.emplace_back(row, text);
        };
        // Each row's conversion runs Convert below.
        page->m_convertRow = [this](int row) { Convert(row); };
        // Cleared so each test sees only the busy notices of its own run.
        busyNotices.clear();
    }

    // The stand-in for the conversion of one row, on the worker.
    void Convert(int row)
    {
        // Runs on the worker. Adds the row's input path to the run's log text as an input line.
        converted.push_back(row);
        AppendLogLine(page->m_strLog, LOG_INPUT, page->m_vecFiles[static_cast<size_t>(row)].szPath);
        // Control states are read on the UI thread. Clicking Convert there while the row runs is
        // the Stop the case asks for.
        ui::Send([&] {
            labelDuringRun = page->m_btnConvert->GetLabel().utf8_string();
            addEnabledDuringRun = Item(V::IDC_BTN_ADD)->IsEnabled();
            convertEnabledDuringRun = Item(V::IDC_BTN_CONVERT)->IsEnabled();
            if (row == stopAt)
                page->OnBnClickedConvert(); // the user clicks Stop while this row converts
        });
        // Set last, so "Completed" is the row's final status write.
        page->SetStatusCell(row, "Completed");
    }

    void RunToTheEnd()
    {
        Click(V::IDC_BTN_CONVERT);
        // The run is over once m_bConverting is back to 0. Pumping keeps UI events flowing, which
        // the worker's ui::Send calls depend on.
        ASSERT_TRUE(PumpUntil([&] { return page->m_bConverting == 0; }));
    }

    std::string Statuses() const
    {
        std::string s;
        // Joins the status column's texts with commas, e.g. "Completed,Completed,-".
        for (int i = 0; i < page->m_listFiles->GetItemCount(); ++i)
            s += (i ? "," : "") + page->m_listFiles->GetItemText(i, 2).utf8_string();
        return s;
    }
    std::string Processed() const
    {
        std::string s;
        // Gives '1' for each row whose bProcessed is set.
        for (const PSFILEINFO& info : page->m_vecFiles)
            s += info.bProcessed ? '1' : '0';
        return s;
    }
    std::vector<std::string> WritesOf(int row)
    {
        std::vector<std::string> texts;
        // statusWrites keeps its order, so this returns the texts written to the row in sequence.
        for (const auto& [r, text] : statusWrites)
            if (r == row)
                texts.push_back(text);
        return texts;
    }

    // The name follows the fixed clock's date, in the folder that tests store as logpath.
    std::string logFile = dir.File("logs/Quorvane_2016_03_07.log");
    // -1 means Stop is never clicked, and the default answer to the continue question is Yes.
    int stopAt = -1;
    int answer = IDYES;
    std::vector<int> converted;
    std::vector<int> busyNotices;
    std::vector<MessageBoxCall> questions;
    std::vector<std::pair<int, std::string>> statusWrites;
    std::vector<PowerRequest> powerRequests;
    std::vector<int> exitCodes;
    std::vector<std::string> opened;
    std::string logAtExit;
    std::string labelDuringRun;
    // Each starts opposite to its expected value, so a run whose UI check never happens fails the
    // test.
    bool addEnabledDuringRun = true;
    bool convertEnabledDuringRun = false;

private:
    std::mutex m_lock;
};

// With processed rows, a Yes continues and a No starts anew. For example, "11000" with Yes
// converts rows 2..4, while with No it converts 0..4. "0101" with Yes converts 0 and 2. With "111"
// no question is asked and all three rows run again. Stop during row 1 lets that row finish and
// leaves rows 2..4 at "-".
TEST_F(BatchRun, RowsProcessedAnswerAndStopDecideWhatIsConverted)
{
    struct Case {
        int rows;
        const char* processed;
        int answer;       // the answer to the continue question, when it is asked
        int stopAt;       // the row during which Stop is clicked, -1 for none
        bool asked;
        std::vector<int> converted;
        const char* statuses;
        const char* processedAfter;
        bool afterAction;
    } cases[] = {
        {3, "", IDYES, -1, false, {0, 1, 2}, "Completed,Completed,Completed", "111", true},
        {5, "", IDYES, 1, false, {0, 1}, "Completed,Completed,-,-,-", "11000", false},
        {5, "11000", IDYES, -1, true, {2, 3, 4}, "Completed,Completed,Completed,Completed,Completed", "11111", true},
        {5, "11000", IDNO, -1, true, {0, 1, 2, 3, 4}, "Completed,Completed,Completed,Completed,Completed", "11111", true},
        {5, "11000", IDYES, 3, true, {2, 3}, "Completed,Completed,Completed,Completed,-", "11110", false},
        {3, "111", IDYES, -1, false, {0, 1, 2}, "Completed,Completed,Completed", "111", true},
        {4, "0101", IDYES, -1, true, {0, 2}, "Completed,Completed,Completed,Completed", "1111", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows [" + c.processed + "] answer " + std::to_string(c.answer) +
                     " stop " + std::to_string(c.stopAt));
        // With shutdown as the after-action, every full run sends one power request and a stopped
        // run sends none.
        Store("after", AFTER_SHUTDOWN);
        OpenWithRows(c.rows, c.processed);
        answer = c.answer;
        stopAt = c.stopAt;
        converted.clear();
        questions.clear();
        powerRequests.clear();
        statusWrites.clear();
        RunToTheEnd();

        EXPECT_EQ(converted, c.converted);
        EXPECT_EQ(Statuses(), c.statuses);
        EXPECT_EQ(Processed(), c.processedAfter);
        // ASSERT ensures questions[0] is read only when a question was asked.
        ASSERT_EQ(questions.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(questions[0].text, CONTINUE_QUESTION);
            EXPECT_EQ(questions[0].title, "Quorvane");
            EXPECT_EQ(questions[0].type, MB_YESNO | MB_ICONINFORMATION);
        }
        // Every row taken up shows "1" first; a new run resets every row to "-" first.
        bool newRun = !c.asked || c.answer == IDNO;
        // For the "11000"/No case, rows 0..4 each get "-", "1" and "Completed". With Yes, rows
        // 2..4 get only "1" and "Completed".
        for (int row : c.converted) {
            std::vector<std::string> expected = {"1", "Completed"};
            if (newRun)
                expected.insert(expected.begin(), "-");
            EXPECT_EQ(WritesOf(row), expected) << row;
        }
        EXPECT_EQ(powerRequests.size(), c.afterAction ? 1u : 0u);
        // One busy notice on and one off per run, whether or not it was stopped.
        EXPECT_EQ(busyNotices, (std::vector<int>{1, 0}));
        EXPECT_EQ(labelDuringRun, "Stop");
        EXPECT_FALSE(addEnabledDuringRun);
        EXPECT_TRUE(convertEnabledDuringRun) << "Convert stays usable as Stop";
        EXPECT_EQ(page->m_btnConvert->GetLabel(), "Convert");
        EXPECT_TRUE(Item(V::IDC_BTN_ADD)->IsEnabled());
        // The stop request is cleared after the run, so the next Convert starts without it.
        EXPECT_EQ(page->m_bStopRequested, 0);
        // The row taken up last is the selected one.
        int last = c.stopAt >= 0 ? c.stopAt : c.rows - 1;
        // For a full run this is the last row even when that row was skipped as processed, as the
        // "0101" case shows with row 3.
        EXPECT_EQ(page->m_listFiles->GetNextItem(-1, LVNI_SELECTED), last);
        // A new page per case, so stored settings and row marks do not carry over.
        page->DestroyWindow();
        page = nullptr;
    }
}

// A run removes the page folders that dead runs left under the private temp group, but keeps a
// folder that a live HeldFolder holds.
TEST_F(BatchRun, ARunRemovesWhatKilledRunsLeftButNotWhatALiveRunHolds)
{
    std::string group = PrivateTempDir() + PAGE_FOLDER_GROUP + "/";
    fs::create_directories(group + "src-killed");
    // substr strips the test folder's path because dir.Write takes a relative path, so the group
    // has to lie inside the test folder.
    std::string killedPage = dir.Write(group.substr(dir.Path().size()) + "src-killed/p0001.bmp", "page");
    // The live holder uses the same "src-" prefix as the dead run's folder; only the holding tells
    // them apart.
    std::unique_ptr<HeldFolder> live = HeldFolder::Make(group, "src-");
    ASSERT_TRUE(live);
    std::string livePage = dir.Write(live->Path().substr(dir.Path().size()) + "p0001.bmp", "page");
    OpenWithRows(1);
    RunToTheEnd();
    EXPECT_FALSE(fs::exists(group + "src-killed"));
    EXPECT_EQ(TempDir::Read(livePage), "page");
}

// With no rows, Convert starts no run, sends no busy notice and leaves the label as "Convert".
TEST_F(BatchRun, ConvertOnAnEmptyListDoesNothing)
{
    OpenWithRows(0);
    Click(V::IDC_BTN_CONVERT);
    EXPECT_EQ(page->m_bConverting, 0);
    EXPECT_TRUE(busyNotices.empty());
    EXPECT_EQ(page->m_btnConvert->GetLabel(), "Convert");
}

// Stopping during row 1 leaves a log block with the time line and the inputs of rows 0 and 1, runs
// no after-action and empties m_strLog once it is written. The second run continues with rows
// 2..4, adds a new block to the same file and, as a full run, requests the reboot.
TEST_F(BatchRun, AStoppedRunLogsWhatItDidAndRunsNoAfterAction)
{
    Store("log", 1);
    Store("logpath", dir.Path() + "logs");
    Store("after", AFTER_RESTART);
    OpenWithRows(5);
    stopAt = 1;
    RunToTheEnd();
    std::string src = dir.Path() + "src/";
    // Each block opens with an empty line and a [Time] line, and every line ends in CRLF.
    EXPECT_EQ(TempDir::Read(logFile),
              "\r\n[Time]: 2016/03/07 9:05:02\r\n[Input]: " + src + "doc0.ps\r\n[Input]: " + src + "doc1.ps\r\n");
    EXPECT_TRUE(powerRequests.empty());
    EXPECT_EQ(page->m_strLog, "");

    // The next run appends to the same day's file.
    std::string firstRun = TempDir::Read(logFile);
    stopAt = -1;
    answer = IDYES;
    RunToTheEnd();
    std::string secondRun = "\r\n[Time]: 2016/03/07 9:05:02\r\n";
    for (int row : {2, 3, 4})
        secondRun += "[Input]: " + src + "doc" + std::to_string(row) + ".ps\r\n";
    EXPECT_EQ(TempDir::Read(logFile), firstRun + secondRun);
    EXPECT_EQ(powerRequests, std::vector<PowerRequest>{PowerRequest::Reboot});
}

// "log" holds 2 (or any value but 0): the run is logged.
TEST_F(BatchRun, AnyStoredLogValueButZeroLogsTheRun)
{
    // 2 is neither 0 nor 1, which shows the stored value is read as on or off.
    Store("log", 2);
    Store("logpath", dir.Path() + "logs");
    OpenWithRows(1);
    RunToTheEnd();
    EXPECT_EQ(TempDir::Read(logFile), "\r\n[Time]: 2016/03/07 9:05:02\r\n[Input]: " + dir.Path() + "src/doc0.ps\r\n");
}

// A log folder that is read-only or full, and a link planted under the day's name: the
// rows still say what became of them, and one box after the run names the log file and
// why it was not written. The link's target is left as it was.
TEST_F(BatchRun, ALogThatCannotBeWrittenIsToldOnceAfterTheRun)
{
    // Its content is checked after each case, which shows the planted link was never written
    // through.
    std::string precious = dir.Write("precious.txt", "keep");
    struct Case {
        const char* what;
        // Each prepare sets the log folder and the reason expected in the box. It returns the
        // owner of an unwritable folder, or null for the link case, which needs none.
        std::function<std::unique_ptr<UnwritableFolder>(std::string& folder, std::string& reason)> prepare;
    } cases[] = {
        {"read-only", [&](std::string& folder, std::string& reason) {
             auto f = std::make_unique<UnwritableFolder>(dir, UnwritableFolder::ReadOnly, "ro-logs");
             folder = f->Path();
             reason = f->Reason();
             return f;
         }},
        {"full", [&](std::string& folder, std::string& reason) {
             auto f = std::make_unique<UnwritableFolder>(dir, UnwritableFolder::Full, "full-logs");
             folder = f->Path();
             reason = f->Reason();
             return f;
         }},
        {"link", [&](std::string& folder, std::string& reason) {
             folder = dir.Path() + "linked-logs/";
             fs::create_directories(folder);
             // A symbolic link named as the day's log file and pointing at precious.txt.
             fs::create_symlink(precious, folder + "Quorvane_2016_03_07.log");
             reason = "it is a symbolic link";
             return std::unique_ptr<UnwritableFolder>();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string folder, reason;
        auto unwritable = c.prepare(folder, reason);
        Store("log", 1);
        Store("logpath", folder);
        OpenWithRows(2);
        questions.clear();
        RunToTheEnd();
        // Both rows still complete even though the log fails.
        EXPECT_EQ(Statuses(), "Completed,Completed");
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].text, "The log could not be written to " + folder + "Quorvane_2016_03_07.log: " + reason + ".");
        EXPECT_EQ(questions[0].title, "Quorvane");
        // Exactly one warning box. The cast makes both sides unsigned for the comparison.
        EXPECT_EQ(questions[0].type, static_cast<unsigned>(MB_OK | MB_ICONWARNING));
        EXPECT_EQ(TempDir::Read(precious), "keep");
        // The next run with a log that can be written says nothing.
        unwritable.reset();
        // The next run logs to the writable logs folder.
        Store("logpath", dir.Path() + "logs");
        // Hiding and showing rereads the settings, so the new logpath takes effect.
        page->ShowWindow(false);
        page->ShowWindow(true);
        questions.clear();
        RunToTheEnd(); // every row was processed: no question either
        EXPECT_TRUE(questions.empty());
        page->DestroyWindow();
        page = nullptr;
    }
}

// "Exit Program" ends the program after the run: the user hears of the lost log first.
TEST_F(BatchRun, ALostLogIsToldBeforeExitProgramEndsTheProgram)
{
    UnwritableFolder readOnly(dir, UnwritableFolder::ReadOnly, "ro-logs");
    Store("log", 1);
    Store("logpath", readOnly.Path());
    Store("after", AFTER_EXIT);
    OpenWithRows(1);
    std::vector<std::string> order;
    SetMessageBoxScript([&](const MessageBoxCall& call) {
        // Records whether each box came before the exit hook ran; exitCodes stays empty until the
        // after-action ends the program.
        order.push_back(exitCodes.empty() ? "box" : "box after exit");
        // rfind with position 0 tests that the text starts with the read-only folder's prefix.
        EXPECT_EQ(call.text.rfind("The log could not be written to " + readOnly.Path(), 0), 0u) << call.text;
        return IDOK;
    });
    RunToTheEnd();
    EXPECT_EQ(order, std::vector<std::string>{"box"});
    EXPECT_EQ(exitCodes, std::vector<int>{0});
}

// After a full two-row run, each stored after value leads to at most one effect: a power request,
// an exit with code 0, or opening the output folder. The values 7 and -1 match no action and do
// nothing.
TEST_F(BatchRun, EachAfterActionAfterAFullRun)
{
    struct Case { int after; std::vector<PowerRequest> power; int exits; int opens; } cases[] = {
        {AFTER_NOTHING, {}, 0, 0},
        {AFTER_SHUTDOWN, {PowerRequest::PowerOff}, 0, 0},
        {AFTER_STANDBY, {PowerRequest::Suspend}, 0, 0},
        {AFTER_RESTART, {PowerRequest::Reboot}, 0, 0},
        {AFTER_LOGOFF, {PowerRequest::TerminateSession}, 0, 0},
        {AFTER_EXIT, {}, 1, 0},
        {AFTER_OPENOUTPUT, {}, 0, 1},
        {7, {}, 0, 0},
        {-1, {}, 0, 0},
    };
    Store("log", 1);
    Store("logpath", dir.Path() + "logs");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        Store("after", c.after);
        OpenWithRows(2);
        powerRequests.clear();
        exitCodes.clear();
        opened.clear();
        // The log is removed on each pass, so the exit check sees only this run's lines.
        fs::remove(logFile);
        RunToTheEnd();
        EXPECT_EQ(powerRequests, c.power);
        EXPECT_EQ(exitCodes, std::vector<int>(static_cast<size_t>(c.exits), 0));
        if (c.exits) {
            // logAtExit was read inside the exit hook, so this shows row 1's input was already in
            // the file at exit.
            EXPECT_NE(logAtExit.find("[Input]: " + dir.Path() + "src/doc1.ps\r\n"), std::string::npos)
                << "the log is written before the program ends";
        }
        // Outputs beside the sources: the first row's folder opens.
        EXPECT_EQ(opened, std::vector<std::string>(static_cast<size_t>(c.opens), FileUri(dir.Path() + "src/")));
        page->DestroyWindow();
        page = nullptr;
    }
}

// Row 0 is already processed and Yes continues, so only row 1 converts. The folder opened is still
// row 0's "first/".
TEST_F(BatchRun, OpenOutputOpensTheFirstRowsFolderAlsoWhenOnlyLaterRowsRan)
{
    Store("after", AFTER_OPENOUTPUT);
    Open();
    std::string first = dir.Write("first/a.ps", "%!PS\n"), second = dir.Write("second/b.ps", "%!PS\n");
    page->AddFile(first.c_str());
    page->AddFile(second.c_str());
    page->FinishAdd();
    page->m_vecFiles[0].bProcessed = 1;
    page->m_convertRow = [this](int row) { Convert(row); };
    answer = IDYES;
    RunToTheEnd();
    // Only row 1 is taken up, because row 0 was marked processed and the run continued.
    EXPECT_EQ(converted, std::vector<int>{1});
    EXPECT_EQ(opened, std::vector<std::string>{FileUri(dir.Path() + "first/")});
}

// In destination mode, the field's text is taken at Convert: a missing trailing slash is added,
// the folder is created, and empty text gives the home folder. For example, ".../out/deeper"
// becomes ".../out/deeper/".
TEST_F(BatchRun, TheDestinationFolderIsCreatedWithItsSeparator)
{
    struct Case { std::string text; std::string folder; } cases[] = {
        {dir.Path() + "out/deeper", dir.Path() + "out/deeper/"},
        {dir.Path() + "out2/", dir.Path() + "out2/"},
        {"", home}, // the drive root of the original design
    };
    Store("outMode", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // For the empty case, the stored output differs from the field, so the result shows that
        // the field is what counts.
        Store("output", c.text.empty() ? dir.Path() + "unused/" : c.text);
        OpenWithRows(1);
        Edit(V::IDC_EDIT_DESTFOLDER)->SetValue(wxString::FromUTF8(c.text));
        RunToTheEnd();
        // Read from the page's record as a C string.
        EXPECT_EQ(std::string(page->m_szDestFolder), c.folder);
        EXPECT_TRUE(fs::is_directory(c.folder));
        page->DestroyWindow();
        page = nullptr;
    }
}

// 255 characters fit in the field, but the separator would make 256. Convert therefore shows one
// warning box and starts nothing: no busy notice, no conversion, and the status stays "-".
TEST_F(BatchRun, ADestinationTooLongForItsRecordIsRefusedBeforeTheRun)
{
    Store("outMode", 1);
    OpenWithRows(1);
    // Pads with 'o' so the whole text, the test folder's path included, is exactly 255 characters.
    std::string text = dir.Path() + std::string(255 - dir.Path().size(), 'o'); // the '/' would make 256
    Edit(V::IDC_EDIT_DESTFOLDER)->SetValue(text);
    ASSERT_EQ(Edit(V::IDC_EDIT_DESTFOLDER)->GetValue().size(), 255u);
    Click(V::IDC_BTN_CONVERT);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].type, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(page->m_bConverting, 0);
    EXPECT_TRUE(busyNotices.empty());
    EXPECT_TRUE(converted.empty());
    EXPECT_EQ(Statuses(), "-");
}

// What the run disables, what it leaves alone, and what its end enables by the colour.
TEST_F(BatchRun, TheControlsDuringAndAfterARun)
{
    // TIFF with black/white and CCITT G4 gives a state whose radios after the run are known.
    Store("type", IMGTYPE_TIFF);
    OpenWithRows(1);
    Choose(V::IDC_COMBO_COLORS, 5); // "2 black/white (1bits)"
    Click(V::IDC_RADIO_COMP_CCITTG4);
    // Controls that the conversion of each row must find disabled, read on the UI thread while the
    // run is live.
    const int disabled[] = {V::IDC_BTN_ADD, V::IDC_BTN_ADDFOLDER, V::IDC_BTN_REMOVE, V::IDC_BTN_UP, V::IDC_BTN_DOWN,
                            V::IDC_COMBO_XDPI, V::IDC_COMBO_YDPI, V::IDC_RADIO_SAMEFOLDER, V::IDC_RADIO_DESTFOLDER,
                            V::IDC_COMBO_TYPE, V::IDC_COMBO_COLORS, V::IDC_CHECK_MULTIPAGE, V::IDC_SLIDER_JPEG,
                            V::IDC_RADIO_COMP_NONE, V::IDC_RADIO_COMP_LZW, V::IDC_BTN_BROWSE, V::IDC_BTN_OPEN,
                            V::IDC_RADIO_COMP_PACKBITS, V::IDC_RADIO_COMP_RLE, V::IDC_RADIO_COMP_CCITTG3,
                            V::IDC_RADIO_COMP_CCITTG4, V::IDC_RADIO_COMP_JPEG, V::IDC_SLIDER_TIFF};
    // Controls the run must leave as they were; Convert stays enabled so it can act as Stop.
    const int untouched[] = {V::IDC_BTN_CONVERT, V::IDC_CHECK_CUSTOMSIZE, V::IDC_COMBO_PAGESIZE,
                             V::IDC_STATIC_JPEG_QUALITY};
    std::map<int, bool> before;
    for (int id : untouched)
        before[id] = Item(id)->IsEnabled();
    std::vector<int> wronglyEnabled, changed;
    // This conversion only checks control states and completes the row; it does not call Convert,
    // so nothing else is recorded.
    page->m_convertRow = [&](int row) {
        ui::Send([&] {
            for (int id : disabled)
                if (Item(id)->IsEnabled())
                    wronglyEnabled.push_back(id);
            for (int id : untouched)
                if (Item(id)->IsEnabled() != before[id])
                    changed.push_back(id);
        });
        page->SetStatusCell(row, "Completed");
    };
    RunToTheEnd();
    // Empty lists mean no control was wrongly enabled and none of the untouched ones changed.
    EXPECT_EQ(wronglyEnabled, std::vector<int>{});
    EXPECT_EQ(changed, std::vector<int>{});

    std::string radios;
    for (int id = V::IDC_RADIO_COMP_NONE; id <= V::IDC_RADIO_COMP_JPEG; ++id)
        radios += Item(id)->IsEnabled() ? '1' : '0';
    // At the end, the radios follow the colour again: black/white enables None, LZW, RLE, G3 and
    // G4.
    EXPECT_EQ(radios, "1101110"); // None LZW Packbits RLE G3 G4 JPEG
    EXPECT_FALSE(Item(V::IDC_SLIDER_TIFF)->IsEnabled());
    // Browse stays disabled because the output mode is still "same folder".
    EXPECT_FALSE(Item(V::IDC_BTN_BROWSE)->IsEnabled()) << "outputs beside the source";
    EXPECT_TRUE(Item(V::IDC_BTN_ADD)->IsEnabled());
    EXPECT_TRUE(Item(V::IDC_COMBO_TYPE)->IsEnabled());
}

// With High Color and JPEG compression, the end of the run re-enables that colour's radios and
// also the TIFF quality controls, because JPEG is selected.
TEST_F(BatchRun, JpegCompressionEnablesTheTiffQualityAtTheEnd)
{
    Store("type", IMGTYPE_TIFF);
    OpenWithRows(1);
    Choose(V::IDC_COMBO_COLORS, 0);
    Click(V::IDC_RADIO_COMP_JPEG);
    RunToTheEnd();
    std::string radios;
    for (int id = V::IDC_RADIO_COMP_NONE; id <= V::IDC_RADIO_COMP_JPEG; ++id)
        radios += Item(id)->IsEnabled() ? '1' : '0';
    EXPECT_EQ(radios, "1110001");
    EXPECT_TRUE(Item(V::IDC_SLIDER_TIFF)->IsEnabled());
    EXPECT_TRUE(Item(V::IDC_STATIC_TIFF_QUALITY)->IsEnabled());
}

} // namespace

namespace {

// The session's end closes the window even during a run: the page stops the run and
// waits for it before its controls and the companion library go.
TEST_F(BatchRun, DestroyingThePageDuringARunStopsTheRunFirst)
{
    // Three rows, where the first row's conversion waits for the stop request; destroying the page
    // must set the request and wait for the run.
    OpenWithRows(3);
    std::atomic<bool> started{false};
    std::atomic<bool> sawStop{false};
    std::vector<int> rows;
    page->m_convertRow = [&](int row) {
        rows.push_back(row);
        started = true;
        // Polls every 2 ms for at most 5000 passes, about 10 seconds, so the test ends even if no
        // stop arrives.
        for (int i = 0; i < 5000 && page->m_bStopRequested != 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        sawStop = page->m_bStopRequested == 1;
        page->SetStatusCell(row, "Completed");
    };
    Click(V::IDC_BTN_CONVERT);
    // Waits until the worker is inside row 0 before destroying the page.
    ASSERT_TRUE(PumpUntil([&] { return started.load(); }));
    // The checks below rely on DestroyWindow returning only after the worker has stopped.
    page->DestroyWindow();
    page = nullptr;
    EXPECT_TRUE(sawStop);
    // Only row 0 began; the stop ended the run before row 1.
    EXPECT_EQ(rows, std::vector<int>{0});
    // The busy notice is still turned off when destruction ends the run.
    EXPECT_EQ(busyNotices, (std::vector<int>{1, 0}));
}

} // namespace
