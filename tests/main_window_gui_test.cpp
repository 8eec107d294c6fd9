// The main window: start-up, layout of the skin, page switching, the busy state, closing,
// and the keys it swallows. The pointer is fed to the handlers directly here; the tests
// that move the real pointer are in main_window_pointer_gui_test.cpp.
#include <algorithm>

#include "main_window_fixture.h"
#include "platform/dialog_page.h"
#include "platform/ui_thread.h"

namespace {

// The exact text each refused action must show.
const char* const kRefusal = "Converting, don't allow this operation.";

void ExpectRefusal(const std::vector<MessageBoxCall>& boxes)
{
    // Each refused action gives exactly one box; an ASSERT failure ends only this helper.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kRefusal);
    EXPECT_EQ(boxes[0].title, "Quorvane");
    EXPECT_EQ(boxes[0].type, MB_ICONWARNING | MB_OK);
}

} // namespace

TEST_F(MainWindowTest, StartCreatesThePagesInOrderAndShowsTheBatchPage)
{
    Start();
    // Each page is initialised in creation order, and then only the batch page is shown.
    EXPECT_EQ(log, (PageLog{"about:init", "batch:init", "prefs:init", "monitor:init", "batch:show"}));
    EXPECT_EQ(dlg->GetCurrentPage(), 1);
    EXPECT_EQ(dlg->IsBusy(), 0);
    EXPECT_EQ(ShownArrows(), std::vector<int>{IDC_ARROW1});
    EXPECT_EQ(ShownPages(), std::vector<int>{1});
    for (int k = 1; k <= 4; ++k) {
        // Tab k's plain image is IDC_TAB1+2(k-1) and its hot image is the next id: for k=3 that is
        // +4 and +5.
        EXPECT_TRUE(dlg->IsControlShown(IDC_TAB1 + 2 * (k - 1))) << "tab " << k;
        EXPECT_FALSE(dlg->IsControlShown(IDC_TAB1 + 2 * (k - 1) + 1)) << "tab " << k;
    }
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_EQ(dlg->GetTitle(), "Quorvane");
    EXPECT_EQ(MainWindow(), dlg);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, SkinPartsFrameThePageHostAndThePagesFillIt)
{
    Start();
    EXPECT_EQ(dlg->GetClientSize(), DluSizeToPixels(dlg, 515, 326));
    wxRect host = dlg->GetControlRect(IDC_PAGE_HOST);
    // wxRect's right and bottom are inclusive, hence the +1: a panel ending at x=99 puts the
    // host's left at 100.
    EXPECT_EQ(host.GetLeft(), dlg->GetControlRect(IDC_LEFT_PANEL).GetRight() + 1);
    EXPECT_EQ(host.GetTop(), dlg->GetControlRect(IDC_HEADER).GetBottom() + 1);
    EXPECT_EQ(host.GetRight() + 1, dlg->GetControlRect(IDC_RIGHT_BORDER).GetLeft());
    EXPECT_EQ(host.GetBottom() + 1, dlg->GetControlRect(IDC_BOTTOM_BORDER).GetTop());
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(dlg->GetPage(k)->GetRect(), wxRect(wxPoint(0, 0), host.GetSize())) << "page " << k;

    // The header spans the window; the borders reach its right and bottom edges.
    wxSize client = dlg->GetClientSize();
    // GE allows a skin part to run past the client area.
    EXPECT_GE(dlg->GetControlRect(IDC_HEADER).GetRight() + 1, client.x);
    EXPECT_GE(dlg->GetControlRect(IDC_BOTTOM_BORDER).GetBottom() + 1, client.y);
    EXPECT_GE(dlg->GetControlRect(IDC_LEFT_LOWER).GetBottom() + 1, client.y);
}

TEST_F(MainWindowTest, DragAreaIsTheCaptionStripLeftOfMinimise)
{
    Start();
    wxRect drag = dlg->GetDragArea();
    EXPECT_EQ(drag.GetTopLeft(), wxPoint(0, 0));
    EXPECT_EQ(drag.GetHeight(), DluSizeToPixels(dlg, 0, 20).y);
    EXPECT_EQ(drag.GetRight() + 1, dlg->GetMinimizeRect().GetLeft());
    EXPECT_LT(drag.GetBottom(), dlg->GetControlRect(IDC_HEADER).GetBottom());
}

TEST_F(MainWindowTest, HitAreasDoNotOverlapAndTabImagesSitOnThem)
{
    Start();
    // Indexes used in failure messages: 0 is drag, 1 minimise, 2 close, and 3 to 6 are tabs 1 to
    // 4.
    std::vector<wxRect> areas{dlg->GetDragArea(), dlg->GetMinimizeRect(), dlg->GetCloseRect()};
    for (int k = 1; k <= 4; ++k) {
        areas.push_back(dlg->GetTabRect(k));
        wxRect image = dlg->GetControlRect(IDC_TAB1 + 2 * (k - 1));
        EXPECT_EQ(image.GetTopLeft(), dlg->GetTabRect(k).GetTopLeft()) << "tab " << k;
        // The hot image covers exactly the plain image.
        EXPECT_EQ(dlg->GetControlRect(IDC_TAB1 + 2 * (k - 1) + 1), image) << "tab " << k;
        // IDC_TAB1+6 is tab 4's plain image; every tab image must match its size.
        EXPECT_EQ(image.GetSize(), dlg->GetControlRect(IDC_TAB1 + 6).GetSize()) << "tab " << k;
    }
    for (size_t i = 0; i < areas.size(); ++i) {
        EXPECT_FALSE(areas[i].IsEmpty()) << i;
        for (size_t j = i + 1; j < areas.size(); ++j)
            EXPECT_FALSE(areas[i].Intersects(areas[j])) << i << " and " << j;
    }
}

// --- the busy state ------------------------------------------------------------------------

enum class Action { OtherTab, CurrentTab, CloseButton, SystemClose, Minimise };
// End means the window was deleted; Nothing means no change at all.
enum class Outcome { Switch, Nothing, Warning, End, Minimise };

struct BusyCase {
    int busy;
    Action action;
    Outcome outcome;
    const char* name;
};

class BusyTable : public MainWindowTest, public testing::WithParamInterface<BusyCase> {};

TEST_P(BusyTable, ActionGivesOutcome)
{
    const BusyCase& c = GetParam();
    Start();
    SendConverterBusy(c.busy); // as a conversion page does
    ASSERT_EQ(dlg->IsBusy(), c.busy);
    // Snapshot used to show that a refused or no-op action reaches no page.
    PageLog before = log;

    switch (c.action) {
    case Action::OtherTab: ClickTab(3); break;
    case Action::CurrentTab: ClickTab(1); break;
    case Action::CloseButton: ClickAt(Middle(dlg->GetCloseRect())); break;
    // The system close goes through Close instead of the close button.
    case Action::SystemClose: dlg->Close(); PumpEvents(); break;
    case Action::Minimise: ClickAt(Middle(dlg->GetMinimizeRect())); break;
    }

    // Returns early because dlg points to a deleted window once Gone succeeds.
    if (c.outcome == Outcome::End) {
        EXPECT_TRUE(boxes.empty());
        ASSERT_TRUE(Gone());
        EXPECT_EQ(Tail(4), DestroyedInOrder());
        return;
    }
    EXPECT_FALSE(dlg->IsEnding());
    // Minimising counts whether or not the window is busy.
    EXPECT_EQ(dlg->minimized, c.outcome == Outcome::Minimise ? 1 : 0);
    if (c.outcome == Outcome::Warning)
        ExpectRefusal(boxes);
    else
        EXPECT_TRUE(boxes.empty());
    if (c.outcome == Outcome::Switch) {
        EXPECT_EQ(dlg->GetCurrentPage(), 3);
        EXPECT_EQ(ShownArrows(), std::vector<int>{IDC_ARROW1 + 2});
        EXPECT_EQ(ShownPages(), std::vector<int>{3});
    } else {
        EXPECT_EQ(dlg->GetCurrentPage(), 1);
        EXPECT_EQ(ShownArrows(), std::vector<int>{IDC_ARROW1});
        EXPECT_EQ(ShownPages(), std::vector<int>{1});
        // Neither a refusal nor clicking the current tab may show, hide or destroy a page.
        EXPECT_EQ(log, before);
    }
}

// While busy, only minimising goes through; every other action, even clicking the current tab,
// gives the refusal. Each name becomes the test's name.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, BusyTable,
    testing::Values(BusyCase{0, Action::OtherTab, Outcome::Switch, "IdleOtherTabSwitches"},
                    BusyCase{0, Action::CurrentTab, Outcome::Nothing, "IdleCurrentTabDoesNothing"},
                    BusyCase{0, Action::CloseButton, Outcome::End, "IdleCloseButtonEnds"},
                    BusyCase{0, Action::SystemClose, Outcome::End, "IdleSystemCloseEnds"},
                    BusyCase{0, Action::Minimise, Outcome::Minimise, "IdleMinimiseMinimises"},
                    BusyCase{1, Action::OtherTab, Outcome::Warning, "BusyOtherTabWarns"},
                    BusyCase{1, Action::CurrentTab, Outcome::Warning, "BusyCurrentTabWarns"},
                    BusyCase{1, Action::CloseButton, Outcome::Warning, "BusyCloseButtonWarns"},
                    BusyCase{1, Action::SystemClose, Outcome::Warning, "BusySystemCloseWarns"},
                    BusyCase{1, Action::Minimise, Outcome::Minimise, "BusyMinimiseMinimises"}),
    [](const testing::TestParamInfo<BusyCase>& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, BusyNoticeFromAWorkerReachesTheWindow)
{
    Start();
    ui::WorkerThread worker;
    ASSERT_TRUE(worker.Start([] { SendConverterBusy(1); }));
    worker.Join(); // keeps serving the hand-over while it waits
    // The busy value is checked after Join, once the notice has reached the window's thread.
    EXPECT_EQ(dlg->IsBusy(), 1);
    ASSERT_TRUE(worker.Start([] { SendConverterBusy(0); }));
    worker.Join();
    EXPECT_EQ(dlg->IsBusy(), 0);
    // Once idle again, switching tabs works.
    ClickTab(2);
    EXPECT_EQ(dlg->GetCurrentPage(), 2);
}

TEST_F(MainWindowTest, EveryTabShowsOnlyItsPageAndArrow)
{
    Start();
    // Returns to tabs already visited and ends on tab 1, so switching back is covered as well.
    for (int k : {2, 4, 3, 1, 4}) {
        ClickTab(k);
        EXPECT_EQ(dlg->GetCurrentPage(), k);
        EXPECT_EQ(ShownArrows(), std::vector<int>{IDC_ARROW1 + k - 1}) << "tab " << k;
        EXPECT_EQ(ShownPages(), std::vector<int>{k}) << "tab " << k;
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, SwitchingPreferencesToBatchSavesBeforeTheBatchPageReads)
{
    prefs->onShow = [](bool show) {
        if (!show) {
            WriteSetting(keys::log, 1);
            WriteSetting(keys::logpath, "/var/log/quorvane/");
        }
    };
    std::vector<std::pair<int, std::string>> seenByBatch;
    batch->onShow = [&](bool show) {
        if (show)
            seenByBatch.emplace_back(ReadSetting(keys::log), ReadSetting(keys::logpath));
    };
    Start();
    ClickTab(3);
    ClickTab(1);
    ASSERT_EQ(seenByBatch.size(), 2u);
    // The batch page's first show, at Start, reads the defaults, 0 and an empty path.
    EXPECT_EQ(seenByBatch[0], std::make_pair(0, std::string()));
    EXPECT_EQ(seenByBatch[1], std::make_pair(1, std::string("/var/log/quorvane/")));
    // Preferences hides before batch shows; that order is what lets batch read what preferences
    // saved.
    EXPECT_EQ(Tail(2), (std::vector<std::string>{"prefs:hide", "batch:show"}));
}

TEST_F(MainWindowTest, AutorunOpensOnTheMonitorPageBusy)
{
    WriteSetting(keys::autorun, 1);
    Start();
    EXPECT_EQ(dlg->GetCurrentPage(), 2);
    EXPECT_EQ(dlg->IsBusy(), 1);
    EXPECT_EQ(ShownArrows(), std::vector<int>{IDC_ARROW1 + 1});
    EXPECT_EQ(ShownPages(), std::vector<int>{2});
    // Start first shows the batch page, then switches to the monitor page.
    EXPECT_EQ(Tail(3), (std::vector<std::string>{"batch:show", "batch:hide", "monitor:show"}));

    for (int k : {1, 2, 3, 4})
        ClickTab(k);
    // Each click gives a refusal, including on tab 2, the current one.
    EXPECT_EQ(boxes.size(), 4u);
    EXPECT_EQ(dlg->GetCurrentPage(), 2);

    boxes.clear();
    SendConverterBusy(0); // monitoring has stopped
    ClickTab(1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(dlg->GetCurrentPage(), 1);
}

TEST_F(MainWindowTest, AutorunWhoseFoldersFailLetsTheTabsWork)
{
    WriteSetting(keys::autorun, 1);
    monitor->onShow = [](bool show) {
        // Stands for a monitor page that clears the busy state while being shown.
        if (show)
            SendConverterBusy(0); // Start refused the folders
    };
    Start();
    EXPECT_EQ(dlg->GetCurrentPage(), 2);
    EXPECT_EQ(dlg->IsBusy(), 0);
    ClickTab(3);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(dlg->GetCurrentPage(), 3);
}

TEST_F(MainWindowTest, AutorunOtherThanOneOpensOnTheBatchPage)
{
    for (const char* value : {"0", "2", "-1", "yes"}) {
        // Raw text is written so that values that are not numbers reach the reader.
        WritePrivateProfileStringA("Settings", "autorun", value, g_szSettingsFile);
        // New pages are needed because the earlier ones were destroyed with the closed window.
        SetUp(); // fresh pages
        Start();
        EXPECT_EQ(dlg->GetCurrentPage(), 1) << value;
        EXPECT_EQ(dlg->IsBusy(), 0) << value;
        // The window is idle here, so Close is not refused; afterwards window is null, so TearDown
        // skips closing.
        dlg->Close();
        ASSERT_TRUE(Gone()) << value;
    }
}

// --- pointer -------------------------------------------------------------------------------

TEST_F(MainWindowTest, ImagesUnderThePointerFollowIt)
{
    Start();
    // The hot images of minimise, close and the four tabs, the last four at odd offsets from
    // IDC_TAB1.
    std::vector<int> hot{IDC_MINIMIZE_HOT, IDC_CLOSE_HOT, IDC_TAB1 + 1, IDC_TAB1 + 3, IDC_TAB1 + 5, IDC_TAB1 + 7};
    auto shownHot = [&] {
        std::vector<int> shown;
        for (int id : hot)
            if (dlg->IsControlShown(id))
                shown.push_back(id);
        return shown;
    };
    struct Case {
        wxPoint point;
        std::vector<int> shown;
    } cases[] = {
        {Middle(dlg->GetMinimizeRect()), {IDC_MINIMIZE_HOT}},
        {Middle(dlg->GetCloseRect()), {IDC_CLOSE_HOT}},
        {Middle(dlg->GetTabRect(1)), {IDC_TAB1 + 1}},
        {Middle(dlg->GetTabRect(2)), {IDC_TAB1 + 3}},
        {Middle(dlg->GetTabRect(3)), {IDC_TAB1 + 5}},
        {Middle(dlg->GetTabRect(4)), {IDC_TAB1 + 7}},
        {Middle(dlg->GetDragArea()), {}},
        {Middle(dlg->GetControlRect(IDC_LEFT_LOWER)), {}},
    };
    for (const Case& c : cases) {
        // Moves are fed straight to the handler; the drag area and the lower left panel must leave
        // every hot image hidden.
        dlg->OnMouseMove(c.point);
        EXPECT_EQ(shownHot(), c.shown) << c.point.x << "," << c.point.y;
    }

    // Minimising hides its image at once, with no move reported.
    dlg->OnMouseMove(Middle(dlg->GetMinimizeRect()));
    ClickAt(Middle(dlg->GetMinimizeRect()));
    EXPECT_EQ(dlg->minimized, 1);
    EXPECT_EQ(shownHot(), std::vector<int>{});
}

TEST_F(MainWindowTest, OnlyTheReleaseCountsForAClick)
{
    Start();
    // Pressed on a tab, released on another: the second one opens.
    dlg->OnLButtonDown(Middle(dlg->GetTabRect(2)));
    ClickTab(4);
    EXPECT_EQ(dlg->GetCurrentPage(), 4);
    // Pressed on the left panel, released over close: the program closes.
    dlg->OnLButtonDown(Middle(dlg->GetControlRect(IDC_LEFT_LOWER)));
    ClickAt(Middle(dlg->GetCloseRect()));
    EXPECT_TRUE(Gone());
}

// --- closing -------------------------------------------------------------------------------

TEST_F(MainWindowTest, ClosingDestroysEveryPageSoThatTheySave)
{
    Start();
    ClickTab(3);
    ClickAt(Middle(dlg->GetCloseRect()));
    ASSERT_TRUE(Gone());
    EXPECT_EQ(Tail(4), DestroyedInOrder());
    // Destroying is not hiding: the preferences page was not told it hides.
    EXPECT_EQ(std::count(log.begin(), log.end(), "prefs:hide"), 0);
}

TEST_F(MainWindowTest, APageCloseRequestEndsTheProgramEvenWhileBusy)
{
    Start();
    SendConverterBusy(1);
    // A close request from a page goes through the busy state with no box.
    SendMainWindowClose(); // the companion library could not be loaded
    EXPECT_TRUE(boxes.empty());
    ASSERT_TRUE(Gone());
    EXPECT_EQ(Tail(4), DestroyedInOrder());
}

TEST_F(MainWindowTest, ACloseRequestDuringStartEndsOnceStartIsDone)
{
    // The close is requested from inside Create, while the batch page initialises.
    batch->onInit = [] { SendMainWindowClose(); };
    dlg = new TestConverterDlg(ConverterPages{about, batch, prefs, monitor});
    window = dlg;
    ASSERT_TRUE(dlg->Create());
    // The window is never shown; the close waits for Create to finish.
    EXPECT_FALSE(dlg->IsShown());
    ASSERT_TRUE(Gone());
    // Every page was created and then destroyed, none while being created.
    EXPECT_EQ(log, (PageLog{"about:init", "batch:init", "prefs:init", "monitor:init", "batch:show",
                            "monitor:destroy", "prefs:destroy", "batch:destroy", "about:destroy"}));
}

// --- keys ----------------------------------------------------------------------------------

TEST_F(MainWindowTest, EnterAndEscapeAreSwallowedOtherKeysPass)
{
    Start();
    struct Case {
        int key;
        bool swallowed;
    } cases[] = {{WXK_ESCAPE, true}, {WXK_RETURN, true}, {WXK_NUMPAD_ENTER, true}, {'A', false}, {WXK_TAB, false}};
    for (const Case& c : cases) {
        // m_keyCode is set directly; ProcessWindowEvent returns whether some handler consumed the
        // key.
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = c.key;
        key.SetEventObject(dlg);
        bool handled = dlg->ProcessWindowEvent(key);
        EXPECT_EQ(handled, c.swallowed) << c.key;
        // Escape must not start closing the window.
        EXPECT_FALSE(dlg->IsEnding()) << c.key;
    }
    // Pumping lets any deferred close run before checking that the window still shows.
    PumpEvents();
    EXPECT_TRUE(dlg->IsShown());
}
