// Entry point of the tests that need a display: a wxApp without a main loop, so that
// each test drives the events it waits for (see gui_pump.h).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "platform/file_dialogs.h"
#include "platform/msgbox.h"
#include "platform/popup_menu.h"
#include "platform/ui_thread.h"
#include "support/private_display.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {
class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// A message box nobody scripted must fail the test, never wait for a click.
int UnscriptedMessageBox(const MessageBoxCall& call)
{
    ADD_FAILURE() << "unexpected message box: \"" << call.text << "\" (" << call.title << ")";
    return IDCANCEL;
}

// A toolkit assertion opens a dialog of its own; here it fails the test instead.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE() << "toolkit assertion \"" << cond << "\" (" << msg << ") in " << func << " at " << file << ':' << line;
}

// Likewise for file and folder dialogs: a test that wants one scripts its answer.
FileDialogAnswer UnscriptedFileDialog(const FileDialogCall& call)
{
    ADD_FAILURE() << "unexpected file dialog: \"" << call.title << "\"";
    return {};
}
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest does it while building) must work without a display.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // CTest runs many test processes at once: each gets its own temporary folder, so the
    // program's private folder under it (page files, the monitor's PDF) is its own too.
    TempDir processTemp;
    setenv("TMPDIR", processTemp.Path().c_str(), 1);
    // The home folder and the desktop's folders too: a page made without a test's own
    // home (the batch page's default destination) or the toolkit's own files (recently
    // used, bookmarks) never reach the user's.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        std::string folder = processTemp.Write(std::string(name) + "/.keep", "");
        folder.resize(folder.size() - std::strlen(".keep"));
        setenv(name, folder.c_str(), 1);
    }
    // Each test process has a display of its own: another test's window can neither take the
    // keyboard focus nor cover what this one reads back from the screen, and no other
    // process's clients coming and going touch its server. QUORVANE_TEST_DISPLAY names one
    // to use instead (a display a parent test started, or one's own to watch a test on).
    std::unique_ptr<PrivateDisplay> display;
    if (const char* given = std::getenv("QUORVANE_TEST_DISPLAY"); given && *given) {
        setenv("DISPLAY", given, 1);
    } else {
        display = std::make_unique<PrivateDisplay>();
        if (display->Name().empty()) {
            std::fprintf(stderr, "No display of its own: %s\n", display->Error().c_str());
            return 2;
        }
        setenv("DISPLAY", display->Name().c_str(), 1);
    }
    unsetenv("WAYLAND_DISPLAY");
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "The toolkit could not start (DISPLAY=%s).\n", std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return 2;
    }
    ui::MarkUiThread();
    wxSetAssertHandler(FailOnAssert);
    // The toolkit's log window is a modal dialog shown at exit: send its lines to the
    // test's output instead, where nobody has to close them.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    SetMessageBoxScript(UnscriptedMessageBox);
    SetFileDialogScript(UnscriptedFileDialog);
    SetPopupMenuScript([](wxMenu&) {
        ADD_FAILURE() << "unexpected popup menu";
        return 0;
    });
    int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
