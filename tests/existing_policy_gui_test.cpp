// The Save-As of "Ask always": asked for by a conversion worker, opened on the UI thread
// while the worker waits, and the real dialog's set-up.
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/testing.h>

#include "batch/existing_policy.h"
#include "batch/types.h"
#include "platform/file_dialogs.h"
#include "platform/msgbox.h"
#include "platform/ui_thread.h"
#include "support/gui_pump.h"
#include "support/temp_dir.h"

namespace {

// A dialog that is not met as expected must fail the test, never wait for a click.
void ThrowingAssert(const wxString& file, int line, const wxString&, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str().data(), line) << cond.utf8_str().data() << " " << msg.utf8_str().data();
    throw std::runtime_error("wx assertion");
}

class SaveAsTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetFileDialogScript({}); // the real Save-As, unless a test scripts it
        m_previousAssert = wxSetAssertHandler(ThrowingAssert);
        existing = tmp.Write("doc0001.tif", "old");
        page = new wxFrame(nullptr, wxID_ANY, "page");
    }
    void TearDown() override
    {
        SetFileDialogScript({});
        SetMessageBoxScript([](const MessageBoxCall& call) {
            ADD_FAILURE() << "unexpected message box: " << call.text;
            return IDCANCEL;
        });
        if (page)
            page->Destroy();
        PumpEvents();
        wxSetAssertHandler(m_previousAssert);
    }

    // Runs the batch resolver on a worker, as a conversion run does, and waits for it
    // while serving the UI thread.
    std::string ResolveOnWorker(wxWindow* owner)
    {
        std::string result;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            ResolveOutputName(existing, EXISTS_ASK, IMGTYPE_TIFF, owner, MakeNumberedFileName, result);
            done = true;
        });
        EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
        worker.join();
        return result;
    }

    TempDir tmp;
    std::string existing;
    wxFrame* page = nullptr;
    wxAssertHandler_t m_previousAssert = nullptr;
};

TEST_F(SaveAsTest, WorkerWaitsWhileTheDialogRunsOnTheUiThread)
{
    std::atomic<int> calls{0};
    bool onUiThread = false;
    std::string chosen = tmp.Write("elsewhere/picked.png", "");
    SetFileDialogScript([&](const FileDialogCall& call) {
        ++calls;
        onUiThread = ui::IsUiThread();
        EXPECT_EQ(call.filter, "TIFF File(*.tif)|*.tif||");
        EXPECT_EQ(call.title, "Quorvane");
        FileDialogAnswer answer;
        answer.ok = true;
        answer.paths.push_back(chosen);
        return answer;
    });
    EXPECT_EQ(ResolveOnWorker(page), chosen);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onUiThread);

    SetFileDialogScript([](const FileDialogCall&) { return FileDialogAnswer{}; });
    EXPECT_EQ(ResolveOnWorker(page), tmp.File("doc0001001.tif")) << "Cancel acts as Create new file";
}

TEST_F(SaveAsTest, OnlyNamesOfExistingFilesAreTaken)
{
    std::string target = tmp.Write("other/target.TIF", "x");
    std::vector<std::string> answers = {tmp.File("other/not-there.tif"), tmp.File("other"), target};
    size_t asked = 0;
    SetFileDialogScript([&](const FileDialogCall&) { return FileDialogAnswer{true, {answers.at(asked++)}}; });
    std::vector<std::string> warnings;
    SetMessageBoxScript([&](const MessageBoxCall& call) {
        warnings.push_back(call.text);
        EXPECT_EQ(call.title, "Quorvane");
        EXPECT_EQ(call.type, MB_OK | MB_ICONWARNING);
        return IDOK;
    });
    EXPECT_EQ(ResolveOnWorker(page), target);
    EXPECT_EQ(asked, 3u);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].rfind(answers[0] + "\n", 0), 0u) << warnings[0];

    // A warning not answered with OK ends the asking: a Cancel, so a numbered name.
    asked = 0;
    SetMessageBoxScript([](const MessageBoxCall&) { return IDCANCEL; });
    EXPECT_EQ(ResolveOnWorker(page), tmp.File("doc0001001.tif"));
    EXPECT_EQ(asked, 1u);
}

// Stands in for the user at the real dialog: notes how it was set up, then cancels (the
// toolkit's chooser gives no path back from a dialog that was never on screen).
class CancelSaveAs : public wxExpectModalBase<wxFileDialog, CancelSaveAs> {
public:
    explicit CancelSaveAs(wxFileDialog** seen) : m_seen(seen) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetWildcard(), "TIFF File(*.tif)|*.tif;*.Tif;*.tIf;*.TIf;*.tiF;*.TiF;*.tIF;*.TIF");
        EXPECT_EQ(dialog->GetMessage(), "Quorvane");
        EXPECT_TRUE(dialog->HasFlag(wxFD_SAVE));
        EXPECT_FALSE(dialog->HasFlag(wxFD_OVERWRITE_PROMPT));
        EXPECT_EQ(dialog->GetPath(), "");
        EXPECT_TRUE(ui::IsUiThread());
        *m_seen = dialog;
        return wxID_CANCEL;
    }

private:
    wxFileDialog** m_seen;
};

TEST_F(SaveAsTest, RealDialogIsSetUpWithTheFilterInEveryLetterCase)
{
    wxFileDialog* seen = nullptr;
    std::string chosen = "x";
    bool ok = true;
    EXPECT_NO_THROW(wxTEST_DIALOG(ok = SaveAsDialog(page, PRODUCT_NAME, SaveAsFilter(IMGTYPE_TIFF), chosen),
                                  CancelSaveAs(&seen)));
    EXPECT_NE(seen, nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(chosen, "");
}

TEST_F(SaveAsTest, RealDialogCancelled)
{
    std::string chosen = "x";
    bool ok = true;
    EXPECT_NO_THROW(wxTEST_DIALOG(ok = SaveAsDialog(page, PRODUCT_NAME, SaveAsFilter(-1), chosen),
                                  wxExpectModal<wxFileDialog>(wxString(), wxID_CANCEL)));
    EXPECT_FALSE(ok);
    EXPECT_EQ(chosen, "");
}

} // namespace
