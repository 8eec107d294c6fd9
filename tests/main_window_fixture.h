/*
 * Each RecordingPage appends "name:event" strings to the shared log, so tests compare the whole
 * log, or its Tail, against expected sequences. The pages are made in SetUp and handed to the
 * window in Start; after that, TearDown leaves them to the window's closing instead of deleting
 * them. SetUp points the settings at this fixture's temporary folder and installs a message box
 * script that records each box and answers OK. TearDown installs a script that fails the test on
 * any further box. The window is watched through a weak reference, so Gone can tell when it has
 * really been deleted.
 */
#pragma once
// Shared by the main window's GUI tests: pages that record what happens to them, a main
// window whose minimising can be seen without a window manager, and a fixture with its own
// settings file and a script that answers and records message boxes.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>
#include <wx/app.h>
#include <wx/weakref.h>

#include "app/CConverterDlg.h"
#include "app/main_window_link.h"
#include "app/settings.h"
#include "platform/msgbox.h"
#include "res/resource.h"
#include "support/gui_pump.h"
#include "support/temp_dir.h"

// What happened to the pages, in order: "batch:init", "prefs:hide", "about:destroy", ...
using PageLog = std::vector<std::string>;

class RecordingPage : public CDialogPage {
public:
    // The log is held by reference, so it must outlive the page; here both belong to the fixture,
    // and the page dies earlier, in TearDown or when the window closes.
    RecordingPage(std::string name, int idd, PageLog& log)
        : CDialogPage(idd, 396, 276), m_name(std::move(name)), m_log(log)
    {
    }
    // A test sets these before Start to act during creation or showing; an empty function is
    // skipped.
    std::function<void()> onInit;
    std::function<void(bool)> onShow;

protected:
    BOOL OnInitDialog() override
    {
        // The entry is logged before the hook runs, so it comes before anything the hook sets off,
        // such as a close request.
        Record("init");
        if (onInit)
            onInit();
        return TRUE;
    }
    void OnShowWindow(BOOL bShow) override
    {
        Record(bShow ? "show" : "hide");
        if (onShow)
            onShow(bShow != FALSE);
    }
    // Only records, so the order of destruction can be read from the log.
    void OnDestroy() override { Record("destroy"); }

private:
    void Record(const char* what) { m_log.push_back(m_name + ":" + what); }
    std::string m_name;
    PageLog& m_log;
};

class TestConverterDlg : public CConverterDlg {
public:
    using CConverterDlg::CConverterDlg;
    // Counts calls to ShowMinimized, which here replaces the real minimising.
    int minimized = 0;

protected:
    void ShowMinimized() override { ++minimized; }
};

// Integer centre: x=10 and width=25 give 10+12=22.
inline wxPoint Middle(const wxRect& r)
{
    return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
}

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetSettingsPath(dir.File("Settings.ini"));
        SetMessageBoxScript([this](const MessageBoxCall& call) {
            boxes.push_back(call);
            return IDOK;
        });
        about = new RecordingPage("about", IDD_ABOUT, log);
        batch = new RecordingPage("batch", IDD_BATCH, log);
        prefs = new RecordingPage("prefs", IDD_PREFERENCES, log);
        monitor = new RecordingPage("monitor", IDD_MONITOR, log);
    }

    void TearDown() override
    {
        // There are three cases: with no window, the pages were never handed over; with the window
        // alive, it is closed; with the window already gone, the pages went with it.
        if (!dlg) {
            delete about;
            delete batch;
            delete prefs;
            delete monitor;
        } else if (window) {
            // Clearing the busy state first keeps Close from being refused with a warning box.
            dlg->OnBusyState(0, 0);
            dlg->Close();
            EXPECT_TRUE(Gone());
        }
        // Replacing the recording script drops its capture of this fixture, which is destroyed
        // after TearDown.
        SetMessageBoxScript([](const MessageBoxCall& call) {
            ADD_FAILURE() << "unexpected message box: \"" << call.text << "\"";
            return IDCANCEL;
        });
    }

    void Start()
    {
        // The log follows this creation order, but the tabs do not: tab 1 is batch, 2 monitor and
        // 3 prefs.
        dlg = new TestConverterDlg(ConverterPages{about, batch, prefs, monitor});
        // Set before Create, so a deletion during Create is still seen.
        window = dlg;
        // A failed ASSERT returns only from Start; the caller keeps running.
        ASSERT_TRUE(dlg->Create());
        PumpEvents();
    }

    // Whether the window has closed and been deleted (its pages first).
    bool Gone()
    {
        return PumpUntil(
            [this] {
                // wxWidgets deletes closed top-level windows during idle time, so idle is
                // processed on each round.
                wxTheApp->ProcessIdle();
                return !window;
            });
    }

    void ClickAt(wxPoint point)
    {
        // The release handler is called directly, since only the release makes a click.
        dlg->OnLButtonUp(point);
        PumpEvents();
    }
    void ClickTab(int k) { ClickAt(Middle(dlg->GetTabRect(k))); }

    std::vector<int> ShownArrows() const
    {
        std::vector<int> shown;
        for (int id = IDC_ARROW1; id < IDC_ARROW1 + 4; ++id)
            if (dlg->IsControlShown(id))
                shown.push_back(id);
        return shown;
    }
    std::vector<int> ShownPages() const
    {
        std::vector<int> shown;
        for (int k = 1; k <= 4; ++k)
            if (dlg->GetPage(k)->IsShown())
                shown.push_back(k);
        return shown;
    }
    std::vector<std::string> Tail(size_t n) const
    {
        // Gives the last n entries, or the whole log if it is shorter: n=4 on nine entries gives
        // entries 5 to 8.
        return std::vector<std::string>(log.end() - static_cast<long>(std::min(n, log.size())), log.end());
    }

    static std::vector<std::string> DestroyedInOrder()
    {
        // The reverse of the creation order.
        return {"monitor:destroy", "prefs:destroy", "batch:destroy", "about:destroy"};
    }

    TempDir dir;
    PageLog log;
    std::vector<MessageBoxCall> boxes;
    RecordingPage* about = nullptr;
    RecordingPage* batch = nullptr;
    RecordingPage* prefs = nullptr;
    RecordingPage* monitor = nullptr;
    TestConverterDlg* dlg = nullptr;
    // Becomes null when the window is deleted, while dlg is left dangling, so checks for deletion
    // use this.
    wxWeakRef<wxWindow> window;
};
