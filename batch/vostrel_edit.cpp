// The batch page's list editing: remove, move, clear, select all, the list's clicks, its
// context menu and its keys. Rows and m_vecFiles change together, one entry per row.
// Nothing here acts while a run is going on: the worker reads the rows and records then.
#include "batch/CVostrel.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include <wx/menu.h>
#include <wx/utils.h>

#include "controls/CProgressList.h"
#include "platform/msgbox.h"

namespace {

std::mutex g_hookLock;
CVostrel::PopupMenuHook g_popupHook;
CVostrel::KeyStateHook g_keyStateHook;

bool IsKeyDown(int key)
{
    CVostrel::KeyStateHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        hook = g_keyStateHook;
    }
    return hook ? hook(key) : wxGetKeyState(static_cast<wxKeyCode>(key));
}

// Moves row from to the adjacent place to, with its three cell texts and its record (the
// processed flag included); the row that was there takes from's place.
void MoveRow(CProgressList& list, std::vector<PSFILEINFO>& files, int from, int to)
{
    wxString texts[3];
    for (int col = 0; col < 3; ++col)
        texts[col] = list.GetItemText(from, col);
    list.DeleteItem(from);
    list.InsertItem(to, texts[0]);
    list.SetItemText(to, 1, texts[1]);
    list.SetItemText(to, 2, texts[2]);
    std::swap(files[static_cast<size_t>(from)], files[static_cast<size_t>(to)]);
}

std::vector<int> SelectedRows(const CProgressList& list)
{
    std::vector<int> rows;
    for (int row = list.GetNextItem(-1, LVNI_SELECTED); row != -1; row = list.GetNextItem(row, LVNI_SELECTED))
        rows.push_back(row);
    return rows;
}

// Menu 170 ("list"). The key names after the spaces are only text: the keys themselves
// are handled by OnLvnKeydownList.
std::vector<CVostrel::ListMenuItem> LoadFileListMenu()
{
    return {
        {CVostrel::ID_LIST_ADDFILES, "Add Files(s)...", true},
        {CVostrel::ID_LIST_ADDFOLDER, "Add Folder...", true},
        {0, "", false},
        {CVostrel::ID_LIST_REMOVE, "Remove" + std::string(26, ' ') + "Del", true},
        {CVostrel::ID_LIST_CLEARALL, "Clear All", true},
        {0, "", false},
        {CVostrel::ID_LIST_UP, "Up", true},
        {CVostrel::ID_LIST_DOWN, "Down", true},
        {0, "", false},
        {CVostrel::ID_LIST_SELECTALL, "Select All" + std::string(18, ' ') + "Ctrl+A", true},
    };
}

void DisableMenuItem(std::vector<CVostrel::ListMenuItem>& menu, int command)
{
    for (auto& item : menu)
        if (item.command == command)
            item.enabled = false;
}

// The toolkit numbers menu items below 0x7FFF, under the page's command numbers: the
// popup's items carry the command less this offset.
constexpr int MENU_ITEM_OFFSET = 30000;

// Pops the menu up at a point of the window and gives the chosen command, 0 for none.
int TrackPopupMenu(wxWindow* window, const std::vector<CVostrel::ListMenuItem>& items, const wxPoint& point)
{
    wxMenu menu;
    for (const auto& item : items) {
        if (item.command == 0) {
            menu.AppendSeparator();
            continue;
        }
        menu.Append(item.command - MENU_ITEM_OFFSET, wxString::FromUTF8(item.text));
        menu.Enable(item.command - MENU_ITEM_OFFSET, item.enabled);
    }
    int chosen = window->GetPopupMenuSelectionFromUser(menu, point);
    return chosen == wxID_NONE ? 0 : chosen + MENU_ITEM_OFFSET;
}

} // namespace

void CVostrel::SetPopupMenuHook(PopupMenuHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_popupHook = std::move(hook);
}

void CVostrel::SetKeyStateHook(KeyStateHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_keyStateHook = std::move(hook);
}

void CVostrel::OnBnClickedRemove()
{
    if (m_bConverting == 1)
        return;
    int selected = m_listFiles->GetSelectedCount();
    if (selected > 0 &&
        (selected < 2 || MessageBoxA(this, "Are you sure to delete selected item(s)?", PRODUCT_NAME,
                                     MB_OKCANCEL | MB_ICONWARNING) == IDOK)) {
        std::vector<int> rows = SelectedRows(*m_listFiles);
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            m_listFiles->DeleteItem(*it);
            m_vecFiles.erase(m_vecFiles.begin() + *it);
        }
        if (m_listFiles->GetItemCount() > 0) {
            SelectRow(std::max(rows.front() - 1, 0));
            for (int id : {IDC_BTN_REMOVE, IDC_BTN_UP, IDC_BTN_DOWN})
                GetDlgItem(id)->Enable(true);
        } else {
            for (int id : {IDC_BTN_CONVERT, IDC_BTN_REMOVE, IDC_BTN_UP, IDC_BTN_DOWN})
                GetDlgItem(id)->Enable(false);
        }
        m_listFiles->SetFocus();
    }
    SetFileCountHeader();
}

void CVostrel::OnBnClickedUp()
{
    if (m_bConverting == 1)
        return;
    int row = m_listFiles->GetNextItem(-1, LVNI_SELECTED);
    if (row == -1)
        return;
    std::vector<int> moved;
    while (row != -1) {
        int next = m_listFiles->GetNextItem(row, LVNI_SELECTED);
        // Only the first selected row can be row 0; then no row moves at all.
        if (row == 0) {
            m_listFiles->SetFocus();
            return;
        }
        MoveRow(*m_listFiles, m_vecFiles, row, row - 1);
        moved.push_back(row - 1);
        row = next;
    }
    m_listFiles->SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        m_listFiles->SetItemState(*it, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_listFiles->EnsureVisible(*it, FALSE);
    }
    m_listFiles->SetFocus();
}

void CVostrel::OnBnClickedDown()
{
    if (m_bConverting == 1)
        return;
    int rows = m_listFiles->GetItemCount();
    std::vector<int> selected = SelectedRows(*m_listFiles);
    if (selected.empty())
        return;
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        // Only the first visited can be the last row; then no row moves at all.
        if (*it + 1 >= rows) {
            m_listFiles->SetFocus();
            return;
        }
        MoveRow(*m_listFiles, m_vecFiles, *it, *it + 1);
    }
    m_listFiles->SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        m_listFiles->SetItemState(*it + 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_listFiles->EnsureVisible(*it + 1, FALSE);
    }
    m_listFiles->SetFocus();
}

void CVostrel::OnMenuAddFiles()
{
    OnBnClickedAdd();
}

void CVostrel::OnMenuAddFolder()
{
    OnBnClickedAddFolder();
}

void CVostrel::OnMenuRemove()
{
    OnBnClickedRemove();
}

void CVostrel::OnMenuClearAll()
{
    if (m_bConverting == 1)
        return;
    if (m_listFiles->GetItemCount() > 0 &&
        MessageBoxA(this, "Are you sure to clear all items?", PRODUCT_NAME, MB_OKCANCEL | MB_ICONWARNING) == IDOK) {
        m_vecFiles.clear();
        m_listFiles->DeleteAllItems();
        for (int id : {IDC_BTN_CONVERT, IDC_BTN_REMOVE, IDC_BTN_UP, IDC_BTN_DOWN})
            GetDlgItem(id)->Enable(false);
        m_listFiles->SetFocus();
    }
    SetFileCountHeader();
}

void CVostrel::OnMenuUp()
{
    OnBnClickedUp();
}

void CVostrel::OnMenuDown()
{
    OnBnClickedDown();
}

void CVostrel::OnMenuSelectAll()
{
    if (m_bConverting == 1)
        return;
    int rows = m_listFiles->GetItemCount();
    for (int row = 0; row < rows; ++row)
        m_listFiles->SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    for (int id : {IDC_BTN_REMOVE, IDC_BTN_UP, IDC_BTN_DOWN})
        GetDlgItem(id)->Enable(rows > 0);
    m_listFiles->SetFocus();
}

void CVostrel::OnNMClickList()
{
    if (m_bConverting == 1)
        return;
    UpdateListButtons(m_listFiles->GetSelectedCount());
}

void CVostrel::OnNMRClickList()
{
    if (m_bConverting == 1)
        return;
    UpdateListButtons(m_listFiles->GetSelectedCount());
    wxPoint cursor = ScreenToClient(wxGetMousePosition());
    std::vector<ListMenuItem> menu = LoadFileListMenu();
    if (m_listFiles->GetSelectedCount() == 0)
        for (int id : {ID_LIST_REMOVE, ID_LIST_UP, ID_LIST_DOWN})
            DisableMenuItem(menu, id);
    if (m_listFiles->GetItemCount() == 0)
        for (int id : {ID_LIST_CLEARALL, ID_LIST_SELECTALL})
            DisableMenuItem(menu, id);

    PopupMenuHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        hook = g_popupHook;
    }
    int command = hook ? hook(menu) : TrackPopupMenu(this, menu, cursor);
    auto chosen = std::find_if(menu.begin(), menu.end(),
                               [command](const ListMenuItem& item) { return command != 0 && item.command == command; });
    if (chosen == menu.end() || !chosen->enabled)
        return;
    // The command goes to the page, as the menu's owner.
    wxCommandEvent choice(wxEVT_MENU, command);
    choice.SetEventObject(this);
    ProcessWindowEvent(choice);
}

void CVostrel::OnLvnKeydownList(int nVKey)
{
    if (m_bConverting == 1)
        return;
    if (nVKey == WXK_DELETE || nVKey == WXK_NUMPAD_DELETE)
        OnBnClickedRemove();
    if (IsKeyDown(WXK_CONTROL) && IsKeyDown('A'))
        OnMenuSelectAll();
}

void CVostrel::BindListNotifications()
{
    Bind(QV_EVT_LIST_CLICK, [this](wxListEvent&) { OnNMClickList(); }, IDC_LIST_FILES);
    Bind(QV_EVT_LIST_RCLICK, [this](wxListEvent&) { OnNMRClickList(); }, IDC_LIST_FILES);
    Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& event) { OnLvnKeydownList(event.GetKeyCode()); }, IDC_LIST_FILES);
}
