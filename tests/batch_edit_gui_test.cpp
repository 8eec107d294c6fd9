// The batch list's editing: moving blocks of rows, removing, clearing, selecting all, the
// context menu and the keys, and the rows staying in step with their records through any
// sequence of edits.
#include "batch_page_fixture.h"

#include <random>
#include <set>

#include "controls/CProgressList.h"
#include "platform/msgbox.h"

namespace {

using V = CVostrel;

// Every message box the page raises is recorded and answered from a field. Rows are built so that
// each of their three texts and their record carry the row's letter, which lets a move be checked
// as whole.
class BatchEdit : public BatchPageTest {
protected:
    // Each message box is pushed onto questions and answered with the current value of answer. A
    // case sets answer before the call that may ask, and clears questions when it counts them.
    void SetUp() override
    {
        BatchPageTest::SetUp();
        SetMessageBoxScript([this](const MessageBoxCall& call) {
            questions.push_back(call);
            return answer;
        });
    }
    // The popup and key-state hooks are reset so that a script from one case cannot reach the
    // next. From here on, any message box, such as one raised while the page closes, fails the
    // case and is answered IDCANCEL.
    void TearDown() override
    {
        V::SetPopupMenuHook({});
        V::SetKeyStateHook({});
        SetMessageBoxScript([](const MessageBoxCall& call) {
            ADD_FAILURE() << "unexpected message box: " << call.text;
            return IDCANCEL;
        });
        BatchPageTest::TearDown();
    }

    // This dereferences page->m_listFiles, so it is only usable after Open() has built the page.
    CProgressList& List() const { return *page->m_listFiles; }

    // Rows named by one letter each; every row's size and status texts and its record's
    // processed flag carry marks of their own, so that a row can be seen to travel whole.
    void AddRows(const std::string& letters)
    {
        // For each letter the file src/<letter>.ps is written and added. The new row is the last
        // one, so GetItemCount() - 1 is its index.
        for (char c : letters) {
            std::string path = dir.Write("src/" + std::string(1, c) + ".ps", "%!PS\n");
            page->AddFile(path.c_str());
            int row = List().GetItemCount() - 1;
            // Column 2 gets "st-" and the letter, for example "st-B", so the status text can be
            // followed through moves.
            List().SetItemText(row, 2, std::string("st-") + c);
            // bProcessed is given the letter's character code as a mark, for example 'B', rather
            // than a true or false value.
            page->m_vecFiles.back().bProcessed = c;
        }
        // This runs once after the loop, because AddFile alone leaves the header count as it was.
        page->FinishAdd();
    }
    // A row path ends in "X.ps", so the fourth character from the end is the letter. For
    // ".../src/B.ps", size() - 4 points at 'B'.
    static char Letter(const std::string& path) { return path[path.size() - 4]; }
    // Returns the column 0 letters from top to bottom. For example, three rows A, B, C with C
    // moved up gives "ACB".
    std::string Order() const
    {
        std::string order;
        for (int i = 0; i < List().GetItemCount(); ++i)
            order += Letter(List().GetItemText(i, 0).utf8_string());
        return order;
    }
    // Every row and its record describe the same file, and travelled together.
    void ExpectRowsMatchRecords() const
    {
        // This is an ASSERT so the loop never indexes m_vecFiles past its end when the counts
        // differ.
        ASSERT_EQ(static_cast<size_t>(List().GetItemCount()), page->m_vecFiles.size());
        for (int i = 0; i < List().GetItemCount(); ++i) {
            // Row i is compared with record i. The path and size text must match the record, and
            // the status text and processed mark must match the letter taken from the path. A row
            // moved without its record, or with a text left behind, fails here.
            const PSFILEINFO& info = page->m_vecFiles[static_cast<size_t>(i)];
            std::string path = List().GetItemText(i, 0).utf8_string();
            EXPECT_EQ(path, info.szPath) << i;
            EXPECT_EQ(List().GetItemText(i, 1).utf8_string(), info.szSize) << i;
            EXPECT_EQ(List().GetItemText(i, 2).utf8_string(), std::string("st-") + Letter(path)) << i;
            EXPECT_EQ(info.bProcessed, Letter(path)) << i;
        }
    }
    void Select(const std::string& letters)
    {
        // Index -1 clears the selected state on every row first, so afterwards exactly the given
        // letters are selected. An empty string selects nothing, and letters not in the list are
        // ignored.
        List().SetItemState(-1, 0, LVIS_SELECTED);
        for (int i = 0; i < List().GetItemCount(); ++i)
            if (letters.find(Letter(List().GetItemText(i, 0).utf8_string())) != std::string::npos)
                List().SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    }
    std::string Selected() const
    {
        std::string s;
        for (int i = 0; i < List().GetItemCount(); ++i)
            if (List().GetItemState(i, LVIS_SELECTED))
                s += Letter(List().GetItemText(i, 0).utf8_string());
        return s;
    }
    char Focused() const
    {
        // Returns '-' when no row has the focus.
        int row = List().GetNextItem(-1, LVNI_FOCUSED);
        return row < 0 ? '-' : Letter(List().GetItemText(row, 0).utf8_string());
    }
    std::string Header() const { return List().GetColumnText(0).utf8_string(); }
    std::string ListButtons() const
    {
        std::string s;
        // Builds one character per button in the order Remove, Up, Down, Convert. "1111" means all
        // four are enabled.
        for (int id : {V::IDC_BTN_REMOVE, V::IDC_BTN_UP, V::IDC_BTN_DOWN, V::IDC_BTN_CONVERT})
            s += Item(id)->IsEnabled() ? '1' : '0';
        return s;
    }

    // This is the answer given to the next message box. It stays IDOK unless a case changes it.
    int answer = IDOK;
    std::vector<MessageBoxCall> questions;
};

TEST_F(BatchEdit, UpAndDownMoveBlocksOfSelectedRows)
{
    // A case gives the rows, the selected letters, the direction, the expected order and the
    // expected focused letter.
    struct Case {
        const char* rows;
        const char* selected;
        bool up;
        const char* order;
        // Traced examples: with ABCDE and B, D selected, moving up swaps each selected row with
        // the one above it, giving BADCE. With C, D, E selected, the block moves above B as one
        // unit, giving ACDEB. If the first row (for up) or the last row (for down) is selected, no
        // row moves at all.
        char focused; // '-' none: nothing moved, states as they were
    } cases[] = {
        {"ABCDE", "BD", true, "BADCE", 'B'},
        {"ABCDE", "BC", true, "BCADE", 'B'},
        {"ABCDE", "CDE", true, "ACDEB", 'C'},
        {"ABC", "AB", false, "CAB", 'A'},
        {"ABCDE", "BD", false, "ACBED", 'B'},
        {"ABCDE", "AC", true, "ABCDE", '-'},  // row 0 selected: nothing moves
        {"ABCDE", "CE", false, "ABCDE", '-'}, // last row selected: nothing moves
        {"ABCDE", "", true, "ABCDE", '-'},
        {"ABCDE", "", false, "ABCDE", '-'},
    };
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rows) + " [" + c.selected + "] " + (c.up ? "up" : "down"));
        // The records and rows are both cleared so each case starts from an empty list.
        page->m_vecFiles.clear();
        List().DeleteAllItems();
        AddRows(c.rows);
        Select(c.selected);
        char focusBefore = Focused();
        // The header is set to a marker so the check can show that a move leaves the header text
        // alone.
        List().SetColumnText(0, "untouched");
        if (c.up)
            page->OnBnClickedUp();
        else
            page->OnBnClickedDown();
        EXPECT_EQ(Order(), c.order);
        EXPECT_EQ(Selected(), std::string(c.selected)) << "every moved row ends selected";
        // When nothing moved, the focus must be where it was before the click.
        EXPECT_EQ(Focused(), c.focused == '-' ? focusBefore : c.focused);
        EXPECT_EQ(Header(), "untouched");
        ExpectRowsMatchRecords();
        EXPECT_TRUE(questions.empty());
    }
}

TEST_F(BatchEdit, RemoveAsksForTwoOrMoreAndSelectsTheRowAbove)
{
    // Traced examples: removing C from ABCDE gives ABDE with B selected, the row above the first
    // removed row. Removing A and B from ABC leaves C, which is now the top row, selected.
    // Cancelling keeps both the rows and the selection.
    struct Case {
        const char* rows;
        const char* selected;
        int answer;
        bool asked;
        const char* order;
        const char* selectedAfter;
    } cases[] = {
        {"ABCDE", "C", IDOK, false, "ABDE", "B"},
        {"ABCDE", "CD", IDOK, true, "ABE", "B"},
        {"ABC", "AB", IDOK, true, "C", "C"},
        {"ABCDE", "BD", IDCANCEL, true, "ABCDE", "BD"},
        {"ABCDE", "", IDOK, false, "ABCDE", ""},
    };
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rows) + " [" + c.selected + "]");
        page->m_vecFiles.clear();
        List().DeleteAllItems();
        AddRows(c.rows);
        Select(c.selected);
        // Questions are cleared per case so the count below covers only this removal.
        questions.clear();
        answer = c.answer;
        // The stale marker shows that Remove rewrites the header even when it asks and is
        // cancelled, or when nothing is selected; the case with "" selected expects "PS Files
        // (5)".
        List().SetColumnText(0, "stale");
        page->OnBnClickedRemove();
        EXPECT_EQ(Order(), c.order);
        EXPECT_EQ(Selected(), c.selectedAfter);
        ASSERT_EQ(questions.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(questions[0].text, "Are you sure to delete selected item(s)?");
            EXPECT_EQ(questions[0].title, "Quorvane");
            EXPECT_EQ(questions[0].type, MB_OKCANCEL | MB_ICONWARNING);
        }
        // The expected count is the length of the expected order, for example "ABE" gives "PS
        // Files (3)".
        EXPECT_EQ(Header(), "PS Files (" + std::to_string(std::string(c.order).size()) + ")");
        ExpectRowsMatchRecords();
    }
}

TEST_F(BatchEdit, RemovingTheLastRowOrClearingDisablesTheListButtons)
{
    Open();
    AddRows("A");
    EXPECT_EQ(ListButtons(), "1111");
    // Only one row is selected after AddRows, so it is removed without a question.
    page->OnBnClickedRemove();
    EXPECT_EQ(Order(), "");
    EXPECT_EQ(ListButtons(), "0000");
    EXPECT_EQ(Header(), "PS Files (0)");

    // Clear All: no question on an empty list, only the header.
    List().SetColumnText(0, "stale");
    page->OnMenuClearAll();
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(Header(), "PS Files (0)");

    AddRows("ABC");
    // Cancelling Clear All keeps every row, yet the header is still rewritten over the "stale"
    // marker.
    answer = IDCANCEL;
    List().SetColumnText(0, "stale");
    page->OnMenuClearAll();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "Are you sure to clear all items?");
    EXPECT_EQ(questions[0].type, MB_OKCANCEL | MB_ICONWARNING);
    EXPECT_EQ(Order(), "ABC");
    EXPECT_EQ(Header(), "PS Files (3)");

    answer = IDOK;
    page->OnMenuClearAll();
    EXPECT_EQ(Order(), "");
    EXPECT_TRUE(page->m_vecFiles.empty());
    EXPECT_EQ(ListButtons(), "0000");
    EXPECT_EQ(Header(), "PS Files (0)");
}

TEST_F(BatchEdit, SelectAllSelectsEveryRowAndSetsTheButtons)
{
    Open();
    page->OnMenuSelectAll();
    // On an empty list, Select All leaves every list button off.
    EXPECT_EQ(ListButtons(), "0000");
    AddRows("ABC");
    Select("");
    // The three buttons are disabled by hand so that the check at the end can show Select All
    // enabling them again.
    for (int id : {V::IDC_BTN_REMOVE, V::IDC_BTN_UP, V::IDC_BTN_DOWN})
        Item(id)->Enable(false);
    page->OnMenuSelectAll();
    EXPECT_EQ(Selected(), "ABC");
    EXPECT_EQ(ListButtons(), "1111");
}

// Which of the menu's commands are usable when it opens, by the list's state.
TEST_F(BatchEdit, TheContextMenuEnablesByTheListsState)
{
    // The enabled string has one character per command, in menu order: Add Files, Add Folder,
    // Remove, Clear All, Up, Down, Select All. Separators are left out. An empty list enables only
    // the two adds. Rows with no selection also enable Clear All and Select All.
    struct Case { const char* rows; const char* selected; const char* enabled; } cases[] = {
        {"", "", "1100000"},
        {"AB", "", "1101001"},
        {"AB", "B", "1111111"},
    };
    Open();
    std::vector<std::string> texts;
    for (const auto& c : cases) {
        page->m_vecFiles.clear();
        List().DeleteAllItems();
        AddRows(c.rows);
        Select(c.selected);
        std::string enabled;
        // Returning 0 chooses no command, so opening the menu runs nothing further.
        V::SetPopupMenuHook([&](const std::vector<V::ListMenuItem>& menu) {
            enabled.clear();
            texts.clear();
            for (const auto& item : menu) {
                texts.push_back(item.command ? item.text : "-");
                if (item.command)
                    enabled += item.enabled ? '1' : '0';
            }
            return 0;
        });
        page->OnNMRClickList();
        EXPECT_EQ(enabled, c.enabled) << "[" << c.rows << "] [" << c.selected << "]";
        // Opening the menu also sets Remove, Up and Down according to whether any row is selected.
        EXPECT_EQ(ListButtons().substr(0, 3), *c.selected ? "111" : "000");
    }
    // The texts come from the last case's menu, with "-" standing for each separator.
    EXPECT_EQ(texts, (std::vector<std::string>{"Add Files(s)...", "Add Folder...", "-",
                                               "Remove" + std::string(26, ' ') + "Del", "Clear All", "-", "Up", "Down",
                                               "-", "Select All" + std::string(18, ' ') + "Ctrl+A"}));
}

TEST_F(BatchEdit, AChosenCommandRunsItsHandlerAndADisabledOneNothing)
{
    Open();
    AddRows("ABC");
    Select("C");
    // The hook returns a command id as if it were picked. Up with C selected in ABC gives ACB.
    V::SetPopupMenuHook([](const std::vector<V::ListMenuItem>&) { return V::ID_LIST_UP; });
    page->OnNMRClickList();
    EXPECT_EQ(Order(), "ACB");

    Select("");
    V::SetPopupMenuHook([](const std::vector<V::ListMenuItem>&) { return V::ID_LIST_REMOVE; }); // disabled without a selection
    page->OnNMRClickList();
    EXPECT_EQ(Order(), "ACB");

    V::SetPopupMenuHook([](const std::vector<V::ListMenuItem>&) { return V::ID_LIST_SELECTALL; });
    page->OnNMRClickList();
    EXPECT_EQ(Selected(), "ACB");
    ExpectRowsMatchRecords();
}

TEST_F(BatchEdit, TheListHandlersDoNothingDuringARun)
{
    Open();
    AddRows("ABC");
    Select("B");
    // The buttons are disabled first, so if any handler touched them during the run it would show
    // in the "0001" check below, where Convert stays on.
    for (int id : {V::IDC_BTN_REMOVE, V::IDC_BTN_UP, V::IDC_BTN_DOWN})
        Item(id)->Enable(false);
    bool menuShown = false;
    V::SetPopupMenuHook([&](const std::vector<V::ListMenuItem>&) {
        menuShown = true;
        return 0;
    });
    // With m_bConverting set, each list handler listed below must return without changing rows,
    // selection, buttons or the menu.
    page->m_bConverting = 1;
    page->OnNMClickList();
    page->OnNMRClickList();
    page->OnLvnKeydownList(WXK_DELETE);
    page->OnBnClickedRemove();
    page->OnBnClickedUp();
    page->OnBnClickedDown();
    page->OnMenuClearAll();
    page->OnMenuSelectAll();
    page->m_bConverting = 0;
    EXPECT_FALSE(menuShown);
    EXPECT_EQ(Order(), "ABC");
    EXPECT_EQ(Selected(), "B");
    EXPECT_EQ(ListButtons(), "0001");
    EXPECT_TRUE(questions.empty());
}

// Clicks and keys as the list receives them: a click and a right click on a row, Del,
// and Del while Ctrl and A are held down, sent to the list itself.
TEST_F(BatchEdit, ClicksAndKeysOnTheList)
{
    Open();
    AddRows("ABCD");
    // Passing -1 clears the selection on every row.
    List().SetItemState(-1, 0, LVIS_SELECTED);
    // The buttons are disabled so that the click's own handling has to enable them again.
    for (int id : {V::IDC_BTN_REMOVE, V::IDC_BTN_UP, V::IDC_BTN_DOWN})
        Item(id)->Enable(false);

    RECT cell{};
    // This gets the rectangle of row 1 (B), column 0. The point is taken 10 pixels in from the
    // left edge and halfway down the row.
    ASSERT_TRUE(List().GetSubItemRect(1, 0, LVIR_BOUNDS, cell));
    wxPoint rowB(cell.left + 10, (cell.top + cell.bottom) / 2);
    // The events go through the list's own handler, the way a real click would arrive.
    auto mouse = [&](wxEventType type) {
        wxMouseEvent event(type);
        event.SetPosition(rowB);
        event.SetEventObject(&List());
        List().GetEventHandler()->ProcessEvent(event);
    };
    auto key = [&](int code) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.SetEventObject(&List());
        List().GetEventHandler()->ProcessEvent(event);
    };

    mouse(wxEVT_LEFT_DOWN);
    mouse(wxEVT_LEFT_UP);
    EXPECT_EQ(Selected(), "B");
    EXPECT_EQ(ListButtons(), "1111");

    int menus = 0;
    V::SetPopupMenuHook([&](const std::vector<V::ListMenuItem>&) {
        ++menus;
        return 0;
    });
    mouse(wxEVT_RIGHT_DOWN);
    mouse(wxEVT_RIGHT_UP);
    EXPECT_EQ(menus, 1);

    // With one row selected, Del removes B without asking, and A, the row above it, becomes
    // selected.
    key(WXK_DELETE);
    EXPECT_EQ(Order(), "ACD");
    EXPECT_EQ(Selected(), "A");

    // One key-down can do both: Del removes the selected row, then, with Ctrl and A held
    // down at that moment, every remaining row is selected.
    std::set<int> held = {WXK_CONTROL, 'A'};
    // The key-state hook reports a key as down only when it is in the held set.
    V::SetKeyStateHook([&](int code) { return held.count(code) > 0; });
    Select("C");
    key(WXK_DELETE);
    EXPECT_EQ(Order(), "AD");
    EXPECT_EQ(Selected(), "AD");
    // Ctrl alone, or A alone, selects nothing more.
    for (int only : {static_cast<int>(WXK_CONTROL), static_cast<int>('A')}) {
        held = {only};
        Select("A");
        // The list ignores F5 itself, so only the Ctrl+A check could change the selection.
        key(WXK_F5); // a key the list itself ignores
        EXPECT_EQ(Selected(), "A");
    }
    // The key-state hook is cleared so no key stays reported as down after this point.
    V::SetKeyStateHook({});
    EXPECT_TRUE(questions.empty());
    ExpectRowsMatchRecords();
}

// Any sequence of adds, removes, moves, clears and select-alls keeps every row with its
// record, and the header counts the rows after every change of their number.
TEST_F(BatchEdit, ARandomSequenceOfEditsKeepsRowsAndRecordsTogether)
{
    Open();
    // A fixed seed makes the same 300 steps repeat on every run, so a failing step can be
    // reproduced.
    std::mt19937 random(20160307);
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        // The row count is taken before the step, for the loops and the check at the end of the
        // round-trip case.
        int rows = List().GetItemCount();
        // Of the seven outcomes, adds take two, Remove takes one, moves take two, Clear All or
        // Select All takes one, and the round trip takes one.
        switch (random() % 7) {
        case 0:
        case 1:
            AddRows(std::string(1, letters[random() % letters.size()]));
            break;
        case 2: {
            // Every selection is cleared, then each row is selected with a one-in-three chance, so
            // the selection may be empty.
            List().SetItemState(-1, 0, LVIS_SELECTED);
            for (int i = 0; i < rows; ++i)
                if (random() % 3 == 0)
                    List().SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
            // One removal in four is cancelled, which checks that a refused question changes
            // nothing.
            answer = random() % 4 == 0 ? IDCANCEL : IDOK;
            page->OnBnClickedRemove();
            break;
        }
        case 3:
        case 4:
            List().SetItemState(-1, 0, LVIS_SELECTED);
            for (int i = 0; i < rows; ++i)
                if (random() % 3 == 0)
                    List().SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
            if (random() % 2)
                page->OnBnClickedUp();
            else
                page->OnBnClickedDown();
            break;
        case 5:
            // Clear All is rare, one in six of this branch, so the list can grow between clears.
            if (random() % 6 == 0) {
                answer = IDOK;
                page->OnMenuClearAll();
            } else {
                page->OnMenuSelectAll();
            }
            break;
        default: {
            // Down and up again with the same rows selected puts them back, unless the
            // first or the last row is among them (then one of the two moves nothing).
            Select(std::string(1, letters[random() % letters.size()]));
            std::string before = Order();
            int first = List().GetNextItem(-1, LVNI_SELECTED);
            // first <= 0 covers both no selection (-1) and a selected row 0. Because of the short
            // circuit, row rows - 1 is only read when rows > 0.
            bool stops = first <= 0 || List().GetItemState(rows - 1, LVIS_SELECTED);
            page->OnBnClickedDown();
            page->OnBnClickedUp();
            if (!stops) {
                EXPECT_EQ(Order(), before);
            }
            break;
        }
        }
        ExpectRowsMatchRecords();
        EXPECT_EQ(Header(), "PS Files (" + std::to_string(List().GetItemCount()) + ")");
        // The loop stops at the first failure so only the step that broke is reported.
        if (HasFailure())
            break;
    }
}

} // namespace
