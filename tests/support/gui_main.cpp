// Entry point of the tests that need a display: a wxApp without a main loop, so that
// each test drives the events it waits for (see gui_pump.h).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include "platform/msgbox.h"
#include "platform/ui_thread.h"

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
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest does it while building) must work without a display.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 2;
    ui::MarkUiThread();
    SetMessageBoxScript(UnscriptedMessageBox);
    int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
