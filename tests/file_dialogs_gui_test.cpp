// The batch list's Open dialog and the folder chooser: opened on the UI thread for any
// caller, set up as asked, and scripted by tests.
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/testing.h>

#include "platform/file_dialogs.h"
#include "platform/ui_thread.h"
#include "support/gui_pump.h"
#include "support/temp_dir.h"

namespace {

// Turns a wx assertion into a test failure at the assertion's own file and line, then throws. A
// failed assertion inside a dialog call therefore shows up in EXPECT_NO_THROW instead of a message
// box.
void ThrowingAssert(const wxString& file, int line, const wxString&, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str().data(), line) << cond.utf8_str().data() << " " << msg.utf8_str().data();
    throw std::runtime_error("wx assertion");
}

class FileDialogsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // These tests meet the real dialogs (or script them themselves).
        SetFileDialogScript({});
        // The previous handler is kept so TearDown can restore it; otherwise the throwing handler
        // would stay in force for later tests.
        m_previousAssert = wxSetAssertHandler(ThrowingAssert);
    }
    void TearDown() override
    {
        // Clears whatever script the test installed, so the next test again meets the real
        // dialogs.
        SetFileDialogScript({});
        wxSetAssertHandler(m_previousAssert);
    }
    // Runs fn on a worker while the UI thread serves it.
    void OnWorker(const std::function<void()>& fn)
    {
        // done is written by the worker and read by the pumping UI thread, hence atomic. The UI
        // thread keeps serving events so calls handed to it can run, and join follows only once
        // done is set.
        std::atomic<bool> done{false};
        std::thread worker([&] {
            fn();
            done = true;
        });
        EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
        worker.join();
    }
    TempDir tmp;
    wxAssertHandler_t m_previousAssert = nullptr;
};

// Pairs of label and pattern separated by bars, ending in "||". The real-dialog test checks how
// this string is rewritten.
const char* const kAddFilter =
    "PostScript (*.ps)|*.ps|Encapsulated PostScript (*.eps)|*.eps|All Files (*.*)|*.*||";

TEST_F(FileDialogsTest, ScriptedAnswersReachAWorkerCaller)
{
    std::vector<FileDialogCall> calls;
    std::vector<bool> onUi;
    // Answers are handed out in call order: two files, a cancel, one folder, a cancel, and an OK
    // with no name.
    std::vector<FileDialogAnswer> answers = {
        {true, {"/a/one.ps", "/a/two.eps"}}, {false, {}}, {true, {"/home/out"}}, {false, {}}, {true, {}}};
    SetFileDialogScript([&](const FileDialogCall& call) {
        calls.push_back(call);
        onUi.push_back(ui::IsUiThread());
        // at() throws on a sixth call, so an extra dialog call cannot pass unnoticed.
        return answers.at(calls.size() - 1);
    });
    // Outputs start as "stale" so the checks show that every call overwrites them, and that a
    // cancel empties them.
    std::vector<std::string> paths = {"stale"};
    std::string folder = "stale";
    bool okFiles = false, cancelFiles = true, okFolder = false, cancelFolder = true, emptyOk = true;
    OnWorker([&] {
        okFiles = OpenFilesDialog(nullptr, "Quorvane", kAddFilter, tmp.Path(), paths);
        std::vector<std::string> none = {"stale"};
        cancelFiles = OpenFilesDialog(nullptr, "Quorvane", kAddFilter, tmp.Path(), none);
        EXPECT_TRUE(none.empty());
        okFolder = ChooseFolderDialog(nullptr, "Output", "/home", folder);
        std::string noFolder = "stale";
        cancelFolder = ChooseFolderDialog(nullptr, "Output", "/home", noFolder);
        EXPECT_EQ(noFolder, "");
        std::vector<std::string> emptyAnswer;
        emptyOk = OpenFilesDialog(nullptr, "Quorvane", kAddFilter, "", emptyAnswer);  // OK without a name
    });
    EXPECT_TRUE(okFiles);
    EXPECT_EQ(paths, (std::vector<std::string>{"/a/one.ps", "/a/two.eps"}));
    EXPECT_FALSE(cancelFiles);
    EXPECT_TRUE(okFolder);
    EXPECT_EQ(folder, "/home/out");
    EXPECT_FALSE(cancelFolder);
    EXPECT_FALSE(emptyOk);
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].kind, FileDialogKind::OpenFiles);
    EXPECT_EQ(calls[0].title, "Quorvane");
    EXPECT_EQ(calls[0].filter, kAddFilter);
    EXPECT_EQ(calls[0].initialDir, tmp.Path());
    EXPECT_EQ(calls[2].kind, FileDialogKind::ChooseFolder);
    EXPECT_EQ(calls[2].title, "Output");
    EXPECT_EQ(calls[2].initialDir, "/home");
    // All five scripted calls ran on the UI thread, although the caller was the worker.
    EXPECT_EQ(onUi, std::vector<bool>(5, true));
}

// Notes how the real Open dialog was set up, then cancels.
class SeeOpen : public wxExpectModalBase<wxFileDialog, SeeOpen> {
public:
    SeeOpen(wxString* wildcard, wxString* dir, long* style) : m_wildcard(wildcard), m_dir(dir), m_style(style) {}

protected:
    // Reads the dialog's setup while it is open, then cancels, so paths stays empty.
    int OnInvoked(wxFileDialog* dialog) const override
    {
        *m_wildcard = dialog->GetWildcard();
        *m_dir = dialog->GetDirectory();
        *m_style = dialog->GetWindowStyle();
        return wxID_CANCEL;
    }

private:
    wxString* m_wildcard;
    wxString* m_dir;
    long* m_style;
};

TEST_F(FileDialogsTest, RealOpenDialogIsMultiSelectWithEveryLetterCaseAndTheInitialFolder)
{
    wxString wildcard, dir;
    long style = 0;
    std::vector<std::string> paths;
    std::string start = tmp.Path() + "start";
    std::filesystem::create_directories(start);
    EXPECT_NO_THROW(wxTEST_DIALOG(OpenFilesDialog(nullptr, "Quorvane", kAddFilter, start, paths),
                                  SeeOpen(&wildcard, &dir, &style)));
    // Each extension pattern is expanded to every mix of letter case. "ps" has 2 letters and gives
    // 4 patterns, "eps" has 3 and gives 8, "*.*" is kept as it is, and the trailing "||" is
    // dropped.
    EXPECT_EQ(wildcard, "PostScript (*.ps)|*.ps;*.Ps;*.pS;*.PS|Encapsulated PostScript (*.eps)|*.eps;*.Eps;*.ePs;*.EPs;*.epS;*.EpS;*.ePS;*.EPS|All Files (*.*)|*.*");
    EXPECT_EQ(dir, start);
    EXPECT_TRUE(style & wxFD_OPEN);
    EXPECT_TRUE(style & wxFD_MULTIPLE);
    EXPECT_TRUE(style & wxFD_FILE_MUST_EXIST);
}

// Notes the real folder chooser's title, then cancels (the toolkit gives no path back from
// a chooser that was never on screen).
class SeeFolder : public wxExpectModalBase<wxDirDialog, SeeFolder> {
public:
    explicit SeeFolder(wxString* title) : m_title(title) {}

protected:
    int OnInvoked(wxDirDialog* dialog) const override
    {
        *m_title = dialog->GetMessage();
        EXPECT_TRUE(dialog->HasFlag(wxDD_DIR_MUST_EXIST));
        return wxID_CANCEL;
    }

private:
    wxString* m_title;
};

TEST_F(FileDialogsTest, RealFolderChooserCancelled)
{
    wxString title;
    std::string folder = "stale";
    bool ok = true;
    // The initial folder does not exist. A cancel must return false and clear folder from "stale"
    // to "".
    EXPECT_NO_THROW(wxTEST_DIALOG(ok = ChooseFolderDialog(nullptr, "Output", tmp.Path() + "missing", folder),
                                  SeeFolder(&title)));
    EXPECT_FALSE(ok);
    EXPECT_EQ(folder, "");
    EXPECT_EQ(title, "Output");
}

} // namespace
