// The folder picker: what it reads on opening, what OK and Cancel leave in the settings
// file it was handed, and the real modal run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dirctrl.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include "batch/CDirdlg.h"
#include "platform/accessible_own.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "support/gui_pump.h"
#include "support/temp_dir.h"

namespace {

// Reads one key of the [Settings] section. The "<missing>" default tells an absent key from an
// empty value. Values longer than the 256-byte buffer come back cut.
std::string ReadKey(const std::string& ini, const char* key, const char* def = "<missing>")
{
    char buffer[256];
    GetPrivateProfileStringA("Settings", key, def, buffer, sizeof buffer, ini.c_str());
    return buffer;
}

class DirdlgTest : public testing::Test {
protected:
    // Clearing the script makes any later DoModal run the real dialog.
    void TearDown() override { CDirdlg::SetModalScript({}); }

    // Runs one picker on ini with the script, the way the batch page does.
    int Run(const std::string& ini, CDirdlg::ModalScript script)
    {
        // The script is installed globally before DoModal. The tests expect DoModal to return what
        // the script returns, with the settings written as for that button.
        CDirdlg::SetModalScript(std::move(script));
        CDirdlg dlg;
        // The dialog takes the settings file from this fixed-size member, and the copy leaves room
        // for its last byte.
        std::strncpy(dlg.m_szSettingsFile, ini.c_str(), sizeof dlg.m_szSettingsFile - 1);
        int result = dlg.DoModal();
        return result;
    }

    TempDir dir;
    std::string ini = dir.File("Settings.ini");
};

TEST_F(DirdlgTest, OkWithAFolderWritesBothKeys)
{
    // The folder name contains a space, so the stored value must survive one unquoted.
    std::string folder = dir.Path() + "pick me";
    std::filesystem::create_directories(folder);
    int result = Run(ini, [&](CDirdlg& dlg) {
        dlg.IncludeSubfolderBox()->SetValue(true);
        dlg.SelectFolder(folder);
        return IDOK;
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(ReadKey(ini, "subdir"), "1");
    // openDir must read back as exactly the selected path, with nothing added.
    EXPECT_EQ(ReadKey(ini, "openDir"), folder);
}

TEST_F(DirdlgTest, TheSelectedFolderIsHighlightedAcrossTheWholeRow)
{
    std::string folder = dir.Path() + "a";
    std::filesystem::create_directories(folder);
    wxColour textEnd, rowEnd, otherRowEnd;
    Run(ini, [&](CDirdlg& dlg) {
        // The dialog is shown so that the tree really paints; five rounds of pumping with 20 ms
        // sleeps give it time to finish.
        dlg.Show();
        dlg.SelectFolder(folder);
        wxTreeCtrl* tree = dlg.m_wndShellTree->GetTreeCtrl();
        tree->Refresh();
        for (int i = 0; i < 5; ++i) {
            PumpEvents();
            wxMilliSleep(20);
        }
        wxRect text;
        // With textOnly set to true, the rectangle covers only the label of the selected item, not
        // the whole row.
        EXPECT_TRUE(tree->GetBoundingRect(tree->GetSelection(), text, true));
        // What the tree shows, read back from the screen.
        wxSize size = tree->GetClientSize();
        wxBitmap shot(size);
        {
            wxClientDC screen(tree);
            wxMemoryDC memory(shot);
            // The tree's client area is copied from the screen into a bitmap, so the test reads
            // what was actually drawn.
            memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
        }
        wxImage image = shot.ConvertToImage();
        // Samples are taken on the middle line of the selected row. One is 2 pixels into the label
        // and one is 4 pixels short of the right edge, and that second point must lie more than 10
        // pixels past the label's end.
        int y = text.y + text.height / 2;
        int right = size.x - 4;
        EXPECT_LT(text.GetRight() + 10, right) << "the folder's name reaches the right edge";
        auto at = [&](int x, int row) {
            return wxColour(image.GetRed(x, row), image.GetGreen(x, row), image.GetBlue(x, row));
        };
        textEnd = at(text.x + 2, y);
        rowEnd = at(right, y);
        // The comparison row is two rows away from the selected one, upward when the selection is
        // in the lower half, so the sample stays inside the tree.
        otherRowEnd = at(right, y > size.y / 2 ? y - 2 * text.height : y + 2 * text.height);
        dlg.Hide();
        return IDCANCEL;
    });
    // The row's far end has the selection's colour, not the tree's background.
    auto distance = [](const wxColour& a, const wxColour& b) {
        // The distance between two colours is their largest difference in any one channel. Here
        // the row's end must be within 24 of the colour behind the name and at least 60 away from
        // another row's end.
        return std::max({std::abs(a.Red() - b.Red()), std::abs(a.Green() - b.Green()), std::abs(a.Blue() - b.Blue())});
    };
    auto name = [](const wxColour& c) { return c.GetAsString(wxC2S_HTML_SYNTAX).utf8_string(); };
    EXPECT_LE(distance(rowEnd, textEnd), 24) << name(rowEnd) << " at the row's end, " << name(textEnd) << " behind the name";
    EXPECT_GE(distance(rowEnd, otherRowEnd), 60) << name(rowEnd) << " against " << name(otherRowEnd);
}

TEST_F(DirdlgTest, OkWithNothingSelectedWritesAnEmptyFolder)
{
    // An earlier openDir must be replaced by an empty value when OK comes with no folder selected,
    // and subdir reads "0".
    WritePrivateProfileStringA("Settings", "openDir", "/somewhere/else", ini.c_str());
    int result = Run(ini, [](CDirdlg& dlg) {
        EXPECT_EQ(dlg.GetSelectedFolder(), "");
        return IDOK;
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(ReadKey(ini, "subdir"), "0");
    EXPECT_EQ(ReadKey(ini, "openDir"), "");
}

TEST_F(DirdlgTest, CancelAfterTogglingWritesNothing)
{
    // The file uses CRLF line ends; Cancel must leave it byte for byte as it was, even after the
    // box is ticked and a folder is selected.
    dir.Write("Settings.ini", "[Settings]\r\nsubdir=0\r\nopenDir=/kept/\r\n");
    std::string before = TempDir::Read(ini);
    int result = Run(ini, [&](CDirdlg& dlg) {
        dlg.IncludeSubfolderBox()->SetValue(true);
        dlg.SelectFolder(dir.Path());
        return IDCANCEL;
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(TempDir::Read(ini), before);
}

TEST_F(DirdlgTest, TheBoxOpensWithTheStoredSubdir)
{
    // A stored subdir of 1 ticks the box. A missing file, a missing key, 0 or 7 leave it unticked.
    struct Case { const char* file; bool ticked; } cases[] = {
        {nullptr, false},                       // no settings file at all
        {"[Settings]\r\nother=1\r\n", false},  // no "subdir"
        {"[Settings]\r\nsubdir=1\r\n", true},
        {"[Settings]\r\nsubdir=0\r\n", false},
        {"[Settings]\r\nsubdir=7\r\n", false},  // a check box knows only 0 and 1
    };
    for (const auto& c : cases) {
        std::filesystem::remove(ini);
        if (c.file)
            dir.Write("Settings.ini", c.file);
        // The value starts as the opposite of the expected one, so a script that never ran fails
        // the check.
        bool ticked = !c.ticked;
        Run(ini, [&](CDirdlg& dlg) {
            ticked = dlg.IncludeSubfolderBox()->GetValue();
            return IDCANCEL;
        });
        EXPECT_EQ(ticked, c.ticked) << (c.file ? c.file : "(no file)");
    }
}

TEST_F(DirdlgTest, TheTreeOpensWithItsFirstLevelShownAndNothingSelected)
{
    Run(ini, [](CDirdlg& dlg) {
        wxTreeCtrl* tree = dlg.m_wndShellTree->GetTreeCtrl();
        wxTreeItemId root = tree->GetRootItem();
        wxTreeItemIdValue cookie;
        bool sawFileSystemRoot = false;
        // Every top-level item must be expanded, and the one whose path is "/" must already list
        // its children.
        for (wxTreeItemId item = tree->GetFirstChild(root, cookie); item.IsOk(); item = tree->GetNextChild(root, cookie)) {
            EXPECT_TRUE(tree->IsExpanded(item)) << tree->GetItemText(item);
            if (dlg.m_wndShellTree->GetPath(item) == "/") {
                sawFileSystemRoot = true;
                EXPECT_GT(tree->GetChildrenCount(item, false), 0u);
            }
        }
        EXPECT_TRUE(sawFileSystemRoot);
        EXPECT_FALSE(tree->GetSelection().IsOk());
        return IDCANCEL;
    });
}

TEST_F(DirdlgTest, AFolderThatCannotBeHandedOverWhole)
{
    // One that the reader would cut, and one that would break the file into lines: both
    // read back as no selection, never as another folder.
    std::string deep = dir.Path();
    // The path grows by 41 characters at a time until it is longer than 256. That is past the
    // 256-byte buffer ReadKey reads into.
    while (deep.size() <= 256)
        deep += std::string(40, 'd') + "/";
    std::string lined = dir.Path() + "two\nlines";
    for (const std::string& folder : {deep, lined}) {
        std::filesystem::create_directories(folder);
        WritePrivateProfileStringA("Settings", "openDir", "/old/", ini.c_str());
        Run(ini, [&](CDirdlg& dlg) {
            dlg.SelectFolder(folder);
            // Inside the dialog the selection is not empty, yet after OK openDir reads back empty.
            // The newline's second half must not appear anywhere in the file either.
            EXPECT_FALSE(dlg.GetSelectedFolder().empty());
            return IDOK;
        });
        EXPECT_EQ(ReadKey(ini, "openDir"), "");
    }
    EXPECT_EQ(TempDir::Read(ini).find("lines"), std::string::npos);
}

// The dialog on screen: the buttons end the modal run the way a click does.
TEST_F(DirdlgTest, RealModalRunClosesWithTheButtons)
{
    std::string folder = dir.Path() + "shown";
    std::filesystem::create_directories(folder);
    for (int button : {wxID_OK, wxID_CANCEL}) {
        std::filesystem::remove(ini);
        CDirdlg dlg;
        std::strncpy(dlg.m_szSettingsFile, ini.c_str(), sizeof dlg.m_szSettingsFile - 1);
        bool clicked = false;
        // The queued call runs once DoModal's loop handles events. It sends the button's click
        // event to that button's own handler, the way a real click would reach it.
        wxTheApp->CallAfter([&] {
            EXPECT_TRUE(dlg.IsModal());
            dlg.IncludeSubfolderBox()->SetValue(true);
            dlg.SelectFolder(folder);
            wxCommandEvent click(wxEVT_BUTTON, button);
            click.SetEventObject(dlg.FindWindow(button));
            dlg.FindWindow(button)->GetEventHandler()->ProcessEvent(click);
            clicked = true;
        });
        // Never wait for a person: a run the click did not end is ended here.
        wxTimer guard;
        guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (dlg.IsModal())
                dlg.EndModal(wxID_ABORT);
        });
        // After 15 seconds, any run the click did not end is closed with wxID_ABORT, which then
        // fails the result check.
        guard.StartOnce(15000);
        int result = dlg.DoModal();
        guard.Stop();
        EXPECT_TRUE(clicked);
        // OK writes both keys. Cancel must not even create the file, which was removed at the
        // start of each round.
        if (button == wxID_OK) {
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(ReadKey(ini, "subdir"), "1");
            EXPECT_EQ(ReadKey(ini, "openDir"), folder);
        } else {
            EXPECT_EQ(result, IDCANCEL);
            EXPECT_FALSE(std::filesystem::exists(ini));
        }
    }
}

AtkObject* ParentRow(AtkObject* row)
{
    // Returns the first target of the row's "node child of" relation, or null. The relation set is
    // released here, and the parent returned carries no reference of its own, so it serves only
    // for comparison.
    AtkRelationSet* set = atk_object_ref_relation_set(row);
    AtkRelation* relation = atk_relation_set_get_relation_by_type(set, ATK_RELATION_NODE_CHILD_OF);
    GPtrArray* targets = relation ? atk_relation_get_target(relation) : nullptr;
    AtkObject* parent = targets && targets->len > 0 ? ATK_OBJECT(g_ptr_array_index(targets, 0)) : nullptr;
    g_object_unref(set);
    return parent;
}

// A row of the tree as a screen reader finds it, under the row given (any row: null), or
// null; referenced. The tree shows the shared temporary folder, where others' folders may
// carry the same names.
AtkObject* RowNamed(AtkObject* tree, const std::string& name, AtkObject* under = nullptr)
{
    // The tree table's rows are its direct children in one flat list, scanned in order. The first
    // row with the name, and with the given parent when one is given, is returned still
    // referenced; every other row fetched is released.
    for (int i = 0, n = atk_object_get_n_accessible_children(tree); i < n; ++i) {
        AtkObject* row = atk_object_ref_accessible_child(tree, i);
        if (row && name == atk_object_get_name(row) && (!under || ParentRow(row) == under))
            return row;
        if (row)
            g_object_unref(row);
    }
    return nullptr;
}

bool HasState(AtkObject* object, AtkStateType state)
{
    // The state set is fetched with a reference of its own and released before the answer is
    // returned.
    AtkStateSet* set = atk_object_ref_state_set(object);
    bool has = atk_state_set_contains_state(set, state);
    g_object_unref(set);
    return has;
}

// The tree as a screen reader finds it, read in the program itself: rows that go when their
// folder is collapsed (the picker forgets the folders inside) and come back with it, and
// rows a reader still holds once the dialog has gone, which read as gone.
TEST_F(DirdlgTest, AScreenReadersRowsGoAndComeWithTheirFolders)
{
    for (const char* sub : {"a/x", "a/y"})
        std::filesystem::create_directories(dir.Path() + sub);
    AtkObject* heldTree = nullptr;
    AtkObject* heldRow = nullptr;
    Run(ini, [&](CDirdlg& dlg) {
        dlg.Show();
        dlg.SelectFolder(dir.Path() + "a/x");
        wxTreeCtrl* tree = dlg.m_wndShellTree->GetTreeCtrl();
        // The selected folder "x" sits under "a", so its parent item is the one the reader's
        // action will collapse and expand.
        wxTreeItemId folderA = tree->GetItemParent(tree->GetSelection());
        AtkObject* table = HandedOutAccessible(tree);
        EXPECT_TRUE(table && atk_object_get_role(table) == ATK_ROLE_TREE_TABLE);
        if (!table)
            return IDCANCEL;
        // The trailing separator is dropped so that rfind finds the last name in the path, that of
        // the temporary folder. Rows are then found one level at a time, each under the previous
        // row, because other tests' folders may share these names.
        std::string base = dir.Path().substr(0, dir.Path().size() - 1);
        AtkObject* temp = RowNamed(table, base.substr(base.rfind('/') + 1));
        AtkObject* a = temp ? RowNamed(table, "a", temp) : nullptr;
        AtkObject* x = a ? RowNamed(table, "x", a) : nullptr;
        EXPECT_TRUE(temp && a && x);
        if (!x)
            return IDCANCEL;
        // In the flat list, x comes right after a, and its relation names a as its parent.
        EXPECT_EQ(atk_object_get_index_in_parent(x), atk_object_get_index_in_parent(a) + 1);
        EXPECT_EQ(ParentRow(x), a);
        EXPECT_TRUE(HasState(x, ATK_STATE_SELECTED));
        EXPECT_TRUE(HasState(a, ATK_STATE_EXPANDED));

        // Collapsed by the reader's action: its folders' rows go.
        EXPECT_STREQ(atk_action_get_name(ATK_ACTION(a), 0), "expand or contract");
        // Action 0 toggles the folder, and the tree is pumped for up to 5 seconds until it reports
        // the folder collapsed.
        EXPECT_TRUE(atk_action_do_action(ATK_ACTION(a), 0));
        EXPECT_TRUE(PumpUntil([&] { return !tree->IsExpanded(folderA); }, std::chrono::seconds(5)));
        // After the collapse x has no index and cannot be found under a, so its row was removed
        // rather than hidden.
        EXPECT_EQ(atk_object_get_index_in_parent(x), -1);
        EXPECT_EQ(RowNamed(table, "x", a), nullptr);
        EXPECT_FALSE(HasState(a, ATK_STATE_EXPANDED));
        EXPECT_TRUE(HasState(a, ATK_STATE_EXPANDABLE));

        // Expanded again, they are back under it.
        EXPECT_TRUE(atk_action_do_action(ATK_ACTION(a), 0));
        EXPECT_TRUE(PumpUntil([&] { return tree->IsExpanded(folderA); }, std::chrono::seconds(5)));
        // The y row and the table are kept referenced past the end of the dialog. The rows the
        // lookups returned are released.
        heldRow = RowNamed(table, "y", a);
        AtkObject* again = RowNamed(table, "x", a);
        EXPECT_TRUE(heldRow && again);
        if (again)
            g_object_unref(again);
        heldTree = ATK_OBJECT(g_object_ref(table));
        g_object_unref(temp);
        g_object_unref(a);
        g_object_unref(x);
        return IDCANCEL;
    });
    ASSERT_TRUE(heldTree && heldRow);
    // Once the dialog has gone and events are pumped, the held row reads as defunct, with an empty
    // name and no index, and the held table reports no rows.
    PumpEvents();
    EXPECT_TRUE(HasState(heldRow, ATK_STATE_DEFUNCT));
    EXPECT_STREQ(atk_object_get_name(heldRow), "");
    EXPECT_EQ(atk_object_get_index_in_parent(heldRow), -1);
    EXPECT_EQ(atk_object_get_n_accessible_children(heldTree), 0);
    g_object_unref(heldRow);
    g_object_unref(heldTree);
}

} // namespace
