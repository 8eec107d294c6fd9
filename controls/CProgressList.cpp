/*
 * Implements a report-style list control on wxWidgets that draws itself and keeps Win32 list-view
 * terms (item states, extended styles, custom-draw stages), showing one chosen column as a
 * progress bar with its percentage. Columns and rows live in m_columns and m_rows. The list
 * operations run their work on the UI thread through OnUiThread, change that state, then adjust
 * the scrollbars and ask for a repaint. Painting goes through PaintList, which passes the
 * prepaint, item and subitem stages to OnCustomDraw; DrawProgressCell draws the progress column,
 * DrawDefaultCell draws every other cell, and the header is painted last. Mouse and keyboard
 * handlers move the selection, the focus and the anchor row used for shift-extension, resize
 * columns by dragging header dividers, and report clicks and keys to the parent as wxListEvents,
 * while ListCells gives a screen reader the same texts that are drawn.
 */
#include "controls/CProgressList.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <wx/dcbuffer.h>
#include <wx/renderer.h>

#include "platform/accessible.h"
#include "platform/keyboard_cues.h"
#include "platform/ui_thread.h"

// Sent on a left-button release that follows a press in the rows area; the event's item index is
// the row under the release or −1, and m_pointDrag holds the release point.
wxDEFINE_EVENT(QV_EVT_LIST_CLICK, wxListEvent);
// Sent in the same way for the right button.
wxDEFINE_EVENT(QV_EVT_LIST_RCLICK, wxListEvent);

namespace {

// Colour of the progress bar, and the colour the percentage over it is meant to have.
constexpr COLORREF PROGRESS_BAR_COLOR = RGB(51, 153, 255);
constexpr COLORREF PROGRESS_TEXT_COLOR = RGB(0, 0, 0);
// Padding of a default cell's text, and the zone around a column edge that resizes it.
constexpr int CELL_TEXT_MARGIN = 6;
// The grip reaches 4 pixels on each side of a column edge, 9 pixels in all.
constexpr int DIVIDER_GRIP = 4;

// Runs a list operation on the UI thread: at once there, handed over from a worker.
template <typename Fn>
auto OnUiThread(const wxWindow* window, Fn fn) -> decltype(fn())
{
    // On the UI thread fn runs directly; otherwise ui::Send gets a lambda that stores fn's result
    // in a local captured by reference, so fn's result type must be default-constructible and
    // assignable. The const_cast exists only because ui::Send takes a non-const window.
    if (ui::IsUiThread())
        return fn();
    decltype(fn()) result{};
    ui::Send(const_cast<wxWindow*>(window), [&] { result = fn(); });
    return result;
}

// The number at the start of a cell text, read as the run time's decimal conversion
// does (leading blanks, an optional sign, digits; 0 when there are none). A number too
// large for an int is no number at all: 0, so it is shown as the text it is.
int LeadingNumber(const wxString& text)
{
    // strtoll reads the UTF-8 bytes, and errno is cleared first so a stale ERANGE from an earlier
    // call is not taken for overflow here. Examples: "37% done" gives 37, "  -5" gives -5, "done"
    // gives 0, and "99999999999" gives 0 because it exceeds INT_MAX.
    std::string s = text.utf8_string();
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(s.c_str(), &end, 10);
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN)
        return 0;
    return static_cast<int>(value);
}

// What a progress cell shows of its text: a number from 1 to 100 (the bar's length) as
// its percentage, anything else as it stands.
wxString ProgressCellText(const wxString& cellText, int& barPercent)
{
    // Traces: "37.5%" reads 37, so the bar is 37 long and the text becomes "37%"; "0%" reads 0, so
    // there is no bar and the text stays "0%"; "150" is over 100 and shows unchanged with no bar.
    // A text of exactly "00%" is handled as "100%".
    wxString text = cellText == "00%" ? wxString("100%") : cellText;
    int n = LeadingNumber(text);
    barPercent = n >= 1 && n <= 100 ? n : 0;
    return barPercent ? wxString::Format("%d%%", n) : text;
}

// What a screen reader reads of the list: the rows' texts as they are drawn.
class ListCells : public AccessibleTableModel {
public:
    // m_list is not owned, so the list must outlive this model; the list's destructor calls
    // StopExposing before its members go away.
    explicit ListCells(const CProgressList* list) : m_list(list) {}
    int RowCount() const override { return m_list->GetItemCount(); }
    int ColumnCount() const override { return m_list->GetColumnCount(); }
    // Uses GetDrawnText rather than GetItemText, so the progress column is read as its normalised
    // percentage.
    wxString CellText(int row, int column) const override { return m_list->GetDrawnText(row, column); }
    wxString ColumnTitle(int column) const override { return m_list->GetColumnText(column); }
    bool IsRowSelected(int row) const override { return m_list->GetItemState(row, LVIS_SELECTED) != 0; }

private:
    const CProgressList* m_list;
};

} // namespace

// Two-step construction: the control has no native window until Create is called, and
// UpdateScrollbars does nothing before then.
CProgressList::CProgressList() = default;

CProgressList::CProgressList(wxWindow* parent, int id, const wxRect& rect)
{
    Create(parent, id, rect);
}

CProgressList::~CProgressList()
{
    // The accessibility model holds a pointer to this list, so it is withdrawn first, and a column
    // drag that still holds the mouse gives it back.
    StopExposing(this);
    if (HasCapture())
        ReleaseMouse();
}

bool CProgressList::Create(wxWindow* parent, int id, const wxRect& rect)
{
    // The background style must be set before the native window exists; with wxBG_STYLE_PAINT no
    // erase pass runs, and OnPaint covers the header strip and the rows area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // wxWANTS_CHARS lets arrow keys, Tab and other navigation keys reach OnKeyDown instead of
    // going to dialog navigation, which is why OnKeyDown handles Tab itself.
    if (!wxControl::Create(parent, id, rect.GetPosition(), rect.GetSize(),
                           wxBORDER_SIMPLE | wxVSCROLL | wxHSCROLL | wxWANTS_CHARS))
        return false;
    SetInitialSize(rect.GetSize());
    WatchKeyboardCues();
    Bind(wxEVT_PAINT, &CProgressList::OnPaint, this);
    Bind(wxEVT_SIZE, &CProgressList::OnSize, this);
    Bind(wxEVT_SCROLLWIN_TOP, &CProgressList::OnScrollWin, this);
    Bind(wxEVT_SCROLLWIN_BOTTOM, &CProgressList::OnScrollWin, this);
    Bind(wxEVT_SCROLLWIN_LINEUP, &CProgressList::OnScrollWin, this);
    Bind(wxEVT_SCROLLWIN_LINEDOWN, &CProgressList::OnScrollWin, this);
    Bind(wxEVT_SCROLLWIN_PAGEUP, &CProgressList::OnScrollWin, this);
    Bind(wxEVT_SCROLLWIN_PAGEDOWN, &CProgressList::OnScrollWin, this);
    Bind(wxEVT_SCROLLWIN_THUMBTRACK, &CProgressList::OnScrollWin, this);
    Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &CProgressList::OnScrollWin, this);
    Bind(wxEVT_MOUSEWHEEL, &CProgressList::OnMouseWheel, this);
    Bind(wxEVT_LEFT_DOWN, &CProgressList::OnLeftDown, this);
    // The second press of a double click is handled as a plain press, so its release sends a
    // second click event.
    Bind(wxEVT_LEFT_DCLICK, &CProgressList::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CProgressList::OnLeftUp, this);
    Bind(wxEVT_RIGHT_DOWN, &CProgressList::OnRightDown, this);
    Bind(wxEVT_RIGHT_UP, &CProgressList::OnRightUp, this);
    Bind(wxEVT_MOTION, &CProgressList::OnMotion, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CProgressList::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &CProgressList::OnKeyDown, this);
    Bind(wxEVT_SET_FOCUS, &CProgressList::OnFocusChange, this);
    Bind(wxEVT_KILL_FOCUS, &CProgressList::OnFocusChange, this);
    // Called once the native window exists, so the scrollbars match the empty list from the start.
    UpdateScrollbars();
    ExposeAsTable(this, std::make_unique<ListCells>(this));
    return true;
}

wxSize CProgressList::DoGetBestSize() const
{
    // Example: a 13-pixel character height gives a 21-pixel header and 17-pixel rows, so the
    // height is 21 + 4 × 17 = 89; the width is the columns' total, never under 100.
    return wxSize(std::max(100, TotalColumnWidth()), GetHeaderHeight() + 4 * GetRowHeight());
}

DWORD CProgressList::SetExtendedStyle(DWORD dwNewStyle)
{
    return OnUiThread(this, [&] {
        // Of the style bits, painting and hit testing here read only LVS_EX_FULLROWSELECT; the
        // previous value is returned to the caller.
        DWORD old = m_dwExStyle;
        m_dwExStyle = dwNewStyle;
        Refresh();
        return old;
    });
}

DWORD CProgressList::GetExtendedStyle() const
{
    return OnUiThread(this, [&] { return m_dwExStyle; });
}

// --- Geometry ---

int CProgressList::GetHeaderHeight() const
{
    // Four pixels of padding above and below the heading text, following the font.
    return GetCharHeight() + 8;
}

int CProgressList::GetRowHeight() const
{
    // Two pixels of padding above and below, with a 16-pixel floor so small fonts still give
    // usable rows.
    return std::max(16, GetCharHeight() + 4);
}

RECT CProgressList::RowsArea() const
{
    RECT client = ToRECT(GetClientRect());
    // Clamping top to bottom turns a client shorter than the header into an empty rows area rather
    // than an inverted one, so row counts computed from it come out as zero, not negative.
    client.top = std::min(client.bottom, client.top + GetHeaderHeight());
    return client;
}

int CProgressList::ColumnLeft(int nCol) const
{
    // Sums the widths before nCol in unscrolled content coordinates; an nCol past the end sums
    // every column, which TotalColumnWidth relies on.
    int left = 0;
    for (int i = 0; i < nCol && i < static_cast<int>(m_columns.size()); ++i)
        left += m_columns[static_cast<size_t>(i)].width;
    return left;
}

int CProgressList::TotalColumnWidth() const
{
    return ColumnLeft(static_cast<int>(m_columns.size()));
}

int CProgressList::GetTopIndex() const
{
    return OnUiThread(this, [&] { return m_nTopIndex; });
}

int CProgressList::GetCountPerPage() const
{
    // Counts whole rows only: a 100-pixel rows area with 17-pixel rows gives 5, and the partly
    // shown sixth row is not counted.
    return OnUiThread(this, [&] { return std::max(0, RectHeight(RowsArea()) / GetRowHeight()); });
}

int CProgressList::HitTest(const wxPoint& point) const
{
    return OnUiThread(this, [&] {
        RECT rows = RowsArea();
        // Points in the header, left of the client or below the rows area hit nothing.
        if (point.y < rows.top || point.y >= rows.bottom || point.x < 0)
            return -1;
        // point.x is in client coordinates, so the scroll offset is added before comparing with
        // the content width; blank space right of the last column counts as its row only with
        // full-row select.
        if (point.x + m_nScrollX >= TotalColumnWidth() && !(m_dwExStyle & LVS_EX_FULLROWSELECT))
            return -1;
        // Example: with the rows area starting at 21, rows 17 pixels high and top index 10, y 60
        // gives (60 − 21) / 17 = 2, so row 12 if it exists.
        int row = m_nTopIndex + (point.y - rows.top) / GetRowHeight();
        return row < static_cast<int>(m_rows.size()) ? row : -1;
    });
}

BOOL CProgressList::GetSubItemRect(int nItem, int nSubItem, int nArea, RECT& rect) const
{
    return OnUiThread(this, [&]() -> BOOL {
        // Only LVIR_BOUNDS is answered.
        if (nArea != LVIR_BOUNDS || nItem < 0 || nItem >= static_cast<int>(m_rows.size()) || nSubItem < 0 ||
            nSubItem >= static_cast<int>(m_columns.size()))
            return FALSE;
        // Every column, the first included, answers with its own cell.
        rect.left = ColumnLeft(nSubItem) - m_nScrollX;
        rect.right = rect.left + m_columns[static_cast<size_t>(nSubItem)].width;
        // The rectangle is in client coordinates and is not clipped: row 2 with top index 5 lies
        // three row heights above the rows area.
        rect.top = RowsArea().top + (nItem - m_nTopIndex) * GetRowHeight();
        rect.bottom = rect.top + GetRowHeight();
        return TRUE;
    });
}

// --- Columns ---

int CProgressList::InsertColumn(int nCol, const wxString& heading, int nFormat, int nWidth)
{
    return OnUiThread(this, [&] {
        // A negative index fails; an index at or past the end appends.
        if (nCol < 0)
            return -1;
        nCol = std::min(nCol, static_cast<int>(m_columns.size()));
        // A negative width means fit the heading: its text extent plus the cell margin on both
        // sides and 8 more pixels.
        if (nWidth < 0) {
            wxClientDC dc(this);
            dc.SetFont(GetFont());
            nWidth = dc.GetTextExtent(heading).GetWidth() + 2 * CELL_TEXT_MARGIN + 8;
        }
        m_columns.insert(m_columns.begin() + nCol, Column{heading, nFormat, nWidth});
        // Inserting at 0 changes the first heading, which names the list.
        AnnounceNameChange(this);
        // Rows whose cells end at or before nCol are left alone, because SetItemText grows cells
        // on demand and missing cells read as empty; only rows holding a cell at nCol get a blank
        // inserted, which shifts their later cells right.
        for (auto& row : m_rows)
            if (static_cast<int>(row.cells.size()) > nCol)
                row.cells.insert(row.cells.begin() + nCol, wxString());
        UpdateScrollbars();
        Refresh();
        return nCol;
    });
}

BOOL CProgressList::DeleteColumn(int nCol)
{
    return OnUiThread(this, [&]() -> BOOL {
        if (nCol < 0 || nCol >= static_cast<int>(m_columns.size()))
            return FALSE;
        // Follows the insertion rule: only rows holding a cell at nCol lose it, and their later
        // cells shift left.
        m_columns.erase(m_columns.begin() + nCol);
        AnnounceNameChange(this);
        for (auto& row : m_rows)
            if (static_cast<int>(row.cells.size()) > nCol)
                row.cells.erase(row.cells.begin() + nCol);
        UpdateScrollbars();
        Refresh();
        return TRUE;
    });
}

int CProgressList::GetColumnCount() const
{
    return OnUiThread(this, [&] { return static_cast<int>(m_columns.size()); });
}

BOOL CProgressList::SetColumnText(int nCol, const wxString& heading)
{
    return OnUiThread(this, [&]() -> BOOL {
        if (nCol < 0 || nCol >= static_cast<int>(m_columns.size()))
            return FALSE;
        m_columns[static_cast<size_t>(nCol)].heading = heading;
        AnnounceNameChange(this); // the first heading names the list
        // Only the header strip is repainted, since rows do not show headings.
        RefreshRect(wxRect(0, 0, GetClientSize().GetWidth(), GetHeaderHeight()));
        return TRUE;
    });
}

wxString CProgressList::GetColumnText(int nCol) const
{
    return OnUiThread(this, [&] {
        if (nCol < 0 || nCol >= static_cast<int>(m_columns.size()))
            return wxString();
        return m_columns[static_cast<size_t>(nCol)].heading;
    });
}

BOOL CProgressList::SetColumnWidth(int nCol, int cx)
{
    return OnUiThread(this, [&]() -> BOOL {
        // Zero is allowed and hides the column: DrawHeader skips it and its cells draw nothing
        // visible. Unlike InsertColumn, a negative width is rejected here, not measured.
        if (nCol < 0 || nCol >= static_cast<int>(m_columns.size()) || cx < 0)
            return FALSE;
        m_columns[static_cast<size_t>(nCol)].width = cx;
        UpdateScrollbars();
        Refresh();
        return TRUE;
    });
}

int CProgressList::GetColumnWidth(int nCol) const
{
    return OnUiThread(this, [&] {
        if (nCol < 0 || nCol >= static_cast<int>(m_columns.size()))
            return 0;
        return m_columns[static_cast<size_t>(nCol)].width;
    });
}

// --- Rows ---

int CProgressList::InsertItem(int nItem, const wxString& text)
{
    return OnUiThread(this, [&] {
        if (nItem < 0)
            return -1;
        // Uses the same index rules as InsertColumn.
        nItem = std::min(nItem, static_cast<int>(m_rows.size()));
        Row row;
        // Holds at least one cell even with no columns, so the given text always has slot 0.
        row.cells.assign(std::max<size_t>(1, m_columns.size()), wxString());
        row.cells[0] = text;
        m_rows.insert(m_rows.begin() + nItem, std::move(row));
        // The anchor follows its row: with the anchor on row 3, inserting at 2 or 3 moves it to 4.
        // The top index is not shifted, so rows from nItem on move down on screen.
        if (m_nAnchor >= nItem)
            ++m_nAnchor;
        UpdateScrollbars();
        Refresh();
        return nItem;
    });
}

BOOL CProgressList::DeleteItem(int nItem)
{
    return OnUiThread(this, [&]() -> BOOL {
        if (nItem < 0 || nItem >= static_cast<int>(m_rows.size()))
            return FALSE;
        m_rows.erase(m_rows.begin() + nItem);
        // An anchor on the deleted row is dropped; an anchor after it moves up with its row.
        if (m_nAnchor == nItem)
            m_nAnchor = -1;
        else if (m_nAnchor > nItem)
            --m_nAnchor;
        // Clamps the top index again, so a list scrolled to its end does not show blank rows after
        // losing one.
        ScrollToRow(m_nTopIndex);
        UpdateScrollbars();
        Refresh();
        return TRUE;
    });
}

BOOL CProgressList::DeleteAllItems()
{
    return OnUiThread(this, [&]() -> BOOL {
        // Columns stay; only the rows, the anchor and the vertical scroll position are reset.
        m_rows.clear();
        m_nAnchor = -1;
        m_nTopIndex = 0;
        UpdateScrollbars();
        Refresh();
        return TRUE;
    });
}

int CProgressList::GetItemCount() const
{
    return OnUiThread(this, [&] { return static_cast<int>(m_rows.size()); });
}

BOOL CProgressList::SetItemText(int nItem, int nSubItem, const wxString& text)
{
    // Subitem 0 can always be written, even with no columns, matching InsertItem's one-cell
    // minimum; any other subitem must name an existing column.
    return OnUiThread(this, [&]() -> BOOL {
        if (nItem < 0 || nItem >= static_cast<int>(m_rows.size()) || nSubItem < 0 ||
            nSubItem >= std::max(1, static_cast<int>(m_columns.size())))
            return FALSE;
        auto& cells = m_rows[static_cast<size_t>(nItem)].cells;
        // Rows shorter than the column count are padded here, on the first write to a later cell.
        if (static_cast<int>(cells.size()) <= nSubItem)
            cells.resize(static_cast<size_t>(nSubItem) + 1);
        // A change is announced only when the text differs, so repeated writes of the same status
        // raise no accessibility event.
        if (cells[static_cast<size_t>(nSubItem)] != text)
            AnnounceCellChange(this, nItem, nSubItem);
        cells[static_cast<size_t>(nSubItem)] = text;
        // Only the row repaints: a run writes its status cell many times a second.
        RECT rows = RowsArea();
        // A row outside the visible range gives a strip outside the rows area (top index 10 and
        // row 3 give a negative top), so nothing on screen repaints for it.
        int top = rows.top + (nItem - m_nTopIndex) * GetRowHeight();
        RefreshRect(wxRect(0, top, GetClientSize().GetWidth(), GetRowHeight()));
        return TRUE;
    });
}

wxString CProgressList::GetDrawnText(int nItem, int nSubItem) const
{
    // Only the progress column differs from the stored text; the bar length is computed and then
    // discarded.
    wxString text = GetItemText(nItem, nSubItem);
    int barPercent = 0;
    return nSubItem == m_nProgressColumn ? ProgressCellText(text, barPercent) : text;
}

wxString CProgressList::GetItemText(int nItem, int nSubItem) const
{
    return OnUiThread(this, [&] {
        if (nItem < 0 || nItem >= static_cast<int>(m_rows.size()) || nSubItem < 0)
            return wxString();
        const auto& cells = m_rows[static_cast<size_t>(nItem)].cells;
        // A cell that was never written, past the end of the row's cell vector, reads as empty.
        return nSubItem < static_cast<int>(cells.size()) ? cells[static_cast<size_t>(nSubItem)] : wxString();
    });
}

// --- Selection and focus ---

BOOL CProgressList::SetItemState(int nItem, UINT nState, UINT nMask)
{
    return OnUiThread(this, [&]() -> BOOL {
        // −1 addresses every row; any other index must exist.
        if (nItem < -1 || nItem >= static_cast<int>(m_rows.size()))
            return FALSE;
        // Only the mask bits change: the new state is (old & ~mask) | (state & mask). Example: a
        // row with SELECTED|FOCUSED, given mask SELECTED and state 0, keeps FOCUSED alone.
        auto apply = [&](Row& row) { row.state = (row.state & ~nMask) | (nState & nMask); };
        // With −1 each row takes the bits as given; the rule below that keeps the focus on one row
        // applies only to a single index.
        if (nItem == -1) {
            for (auto& row : m_rows)
                apply(row);
        } else {
            // One row at most holds the focus.
            if ((nMask & LVIS_FOCUSED) && (nState & LVIS_FOCUSED))
                for (auto& row : m_rows)
                    row.state &= ~LVIS_FOCUSED;
            apply(m_rows[static_cast<size_t>(nItem)]);
            // The newly focused row becomes the anchor, so a later shift-extension starts from it.
            if ((nMask & LVIS_FOCUSED) && (nState & LVIS_FOCUSED))
                m_nAnchor = nItem;
        }
        Refresh();
        return TRUE;
    });
}

UINT CProgressList::GetItemState(int nItem, UINT nMask) const
{
    return OnUiThread(this, [&]() -> UINT {
        if (nItem < 0 || nItem >= static_cast<int>(m_rows.size()))
            return 0;
        return m_rows[static_cast<size_t>(nItem)].state & nMask;
    });
}

int CProgressList::GetSelectedCount() const
{
    return OnUiThread(this, [&] {
        return static_cast<int>(
            std::count_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; }));
    });
}

int CProgressList::GetNextItem(int nItem, UINT nFlags) const
{
    return OnUiThread(this, [&] {
        // The search starts after nItem (at row 0 for −1) and does not wrap; a row matches only
        // when it holds every bit in nFlags, so flags of 0 match the next row.
        for (int i = std::max(0, nItem + 1); i < static_cast<int>(m_rows.size()); ++i)
            if ((m_rows[static_cast<size_t>(i)].state & nFlags) == nFlags)
                return i;
        return -1;
    });
}

BOOL CProgressList::EnsureVisible(int nItem, BOOL bPartialOK)
{
    return OnUiThread(this, [&]() -> BOOL {
        if (nItem < 0 || nItem >= static_cast<int>(m_rows.size()))
            return FALSE;
        int rowHeight = GetRowHeight();
        int areaHeight = RectHeight(RowsArea());
        // fullRows counts rows wholly in view, and partRows also counts the partly shown one.
        // Example: a 100-pixel area with 17-pixel rows gives 5 and 6. With top 10, row 15 passes
        // when partial is allowed; otherwise the top moves to 15 − 5 + 1 = 11, making it the last
        // full row. A row above the top becomes the new top.
        int fullRows = std::max(1, areaHeight / rowHeight);
        int partRows = std::max(1, (areaHeight + rowHeight - 1) / rowHeight);
        if (nItem < m_nTopIndex)
            ScrollToRow(nItem);
        else if (nItem >= m_nTopIndex + (bPartialOK ? partRows : fullRows))
            ScrollToRow(nItem - fullRows + 1);
        return TRUE;
    });
}

void CProgressList::ScrollToRow(int nTop)
{
    // maxTop keeps the last page full: 20 rows with 5 full rows per page allow a top of at most
    // 15, and fewer rows than a page pin the top at 0.
    int fullRows = std::max(1, RectHeight(RowsArea()) / GetRowHeight());
    int maxTop = std::max(0, static_cast<int>(m_rows.size()) - fullRows);
    nTop = std::clamp(nTop, 0, maxTop);
    if (nTop != m_nTopIndex) {
        m_nTopIndex = nTop;
        Refresh();
    }
    // Runs even when the top did not move, so the scrollbars also follow changes in row count or
    // area height.
    UpdateScrollbars();
}

void CProgressList::UpdateScrollbars()
{
    // Before Create there is no native window to carry scrollbars.
    if (!GetHandle())
        return;
    int fullRows = std::max(1, RectHeight(RowsArea()) / GetRowHeight());
    // Vertical units are rows: the position is the top index, the thumb a page of full rows, and
    // the range the row count.
    SetScrollbar(wxVERTICAL, m_nTopIndex, fullRows, static_cast<int>(m_rows.size()));
    int width = GetClientSize().GetWidth();
    int total = TotalColumnWidth();
    // Horizontal units are pixels, and the offset is clamped to the overflow: 500 pixels of
    // columns in a 300-pixel client allow at most 200, and 0 when everything fits.
    m_nScrollX = std::clamp(m_nScrollX, 0, std::max(0, total - width));
    SetScrollbar(wxHORIZONTAL, m_nScrollX, std::max(1, width), total);
}

void CProgressList::SelectOnly(int nItem)
{
    // Passing −1, or any index not in the list, clears every selection.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (static_cast<int>(i) == nItem)
            m_rows[i].state |= LVIS_SELECTED;
        else
            m_rows[i].state &= ~LVIS_SELECTED;
    }
}

void CProgressList::SelectRange(int nFrom, int nTo)
{
    // The range is inclusive in either order, and ends outside the list are cut to it.
    if (nFrom > nTo)
        std::swap(nFrom, nTo);
    for (int i = std::max(0, nFrom); i <= nTo && i < static_cast<int>(m_rows.size()); ++i)
        m_rows[static_cast<size_t>(i)].state |= LVIS_SELECTED;
}

void CProgressList::SetFocusedRow(int nItem)
{
    // Uses the same −1 convention as SelectOnly: then no row keeps the focus.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (static_cast<int>(i) == nItem)
            m_rows[i].state |= LVIS_FOCUSED;
        else
            m_rows[i].state &= ~LVIS_FOCUSED;
    }
}

void CProgressList::MoveFocusTo(int nItem, bool extend, bool keepSelection)
{
    // An empty list has no row to focus, so nothing changes.
    if (m_rows.empty())
        return;
    nItem = std::clamp(nItem, 0, static_cast<int>(m_rows.size()) - 1);
    if (extend) {
        // Shift-extension replaces the selection with the span from the anchor to the new row and
        // keeps the anchor, so repeated shift-moves pivot on one row; with no anchor the target
        // row becomes it.
        int anchor = m_nAnchor >= 0 ? m_nAnchor : nItem;
        SelectOnly(-1);
        SelectRange(anchor, nItem);
        m_nAnchor = anchor;
    } else if (!keepSelection) {
        SelectOnly(nItem);
        m_nAnchor = nItem;
    }
    SetFocusedRow(nItem);
    // FALSE asks for the row to be wholly in view, not just partly.
    EnsureVisible(nItem, FALSE);
    Refresh();
}

// --- Painting ---

void CProgressList::OnCustomDraw(NMLVCUSTOMDRAW* pNMCD, LRESULT* pResult)
{
    *pResult = CDRF_DODEFAULT;
    // The stages follow the Win32 custom-draw protocol: prepaint and item prepaint both ask for
    // subitem calls, which PaintList then makes for each cell.
    if (pNMCD->dwDrawStage == CDDS_PREPAINT || pNMCD->dwDrawStage == CDDS_ITEMPREPAINT) {
        *pResult = CDRF_NOTIFYSUBITEMDRAW;
    } else if (pNMCD->dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
        // Only the progress column is drawn here; for other cells the result stays CDRF_DODEFAULT
        // and PaintList draws the default cell.
        if (pNMCD->iSubItem != m_nProgressColumn)
            return;
        RECT cell;
        // Fails when the row or the progress column index does not exist, and the default drawing
        // is left in place.
        if (!GetSubItemRect(pNMCD->nItem, pNMCD->iSubItem, LVIR_BOUNDS, cell))
            return;
        DrawProgressCell(pNMCD->nItem, pNMCD->iSubItem, cell, pNMCD->pDC);
        *pResult = CDRF_SKIPDEFAULT;
    }
}

void CProgressList::DrawProgressCell(int nItem, int nSubItem, const RECT& rcCell, CDC* pDC)
{
    // The whole cell starts as window colour, and nothing in this function reads the row's
    // selection state.
    pDC->FillSolidRect(rcCell, GetSysColor(COLOR_WINDOW));
    int n = 0;
    wxString text = ProgressCellText(GetItemText(nItem, nSubItem), n);
    RECT bar{};
    if (n != 0) {
        // The frame is drawn with the DC's current pen and brush; the split-colour text below
        // treats the brush colour as what fills its inside.
        pDC->Rectangle(rcCell);
        bar = rcCell;
        bar.left = rcCell.left + 1;
        // Example: a 201-pixel cell at 37 percent gives a bar from left + 1 to left + 1 + 74.
        bar.right = rcCell.left + 1 + RectWidth(rcCell) * n / 100;
        bar.top = rcCell.top + 1;
        bar.bottom = rcCell.bottom - 1;
        // A full bar reaches one pixel past the cell: it stops at the cell's edge.
        bar.right = std::min(bar.right, rcCell.right);
        pDC->FillSolidRect(bar, PROGRESS_BAR_COLOR);
    }
    if (text.empty())
        return;
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetBkColor(GetSysColor(COLOR_WINDOW));
    // Centred text wider than the cell would lose both its ends: it keeps its start.
    text = wxControl::Ellipsize(text, pDC->GetDC(), wxELLIPSIZE_END, RectWidth(rcCell), wxELLIPSIZE_FLAGS_NONE);
    // With no bar (a text that is not a number from 1 to 100) the text is drawn once, centred, in
    // one colour.
    if (IsRectEmpty(bar)) {
        // The list's own text colour: the window colour behind it is the theme's, and may
        // be dark.
        pDC->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        RECT r = rcCell;
        pDC->DrawText(text, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        return;
    }
    // The percentage stands partly on the bar and partly on what the frame filled the
    // cell with (whatever the theme's window colour): each part is drawn in a colour that
    // reads on what lies beneath it.
    RECT rest = rcCell;
    // The cell splits at the bar's right end: onBar runs from the cell's left edge to it, and rest
    // from it to the cell's right edge. At 100 percent rest is empty and skipped.
    rest.left = bar.right;
    RECT onBar = rcCell;
    onBar.right = bar.right;
    const struct {
        RECT part;
        COLORREF beneath;
    } parts[] = {{onBar, PROGRESS_BAR_COLOR}, {rest, pDC->GetBrushColor()}};
    // The same centred text is drawn once per part, each time clipped to that part, so a digit
    // lying across the bar's end takes both colours.
    for (const auto& p : parts) {
        if (IsRectEmpty(p.part))
            continue;
        wxDCClipper clip(pDC->GetDC(), ToWxRect(p.part));
        pDC->SetTextColor(ReadableOn(PROGRESS_TEXT_COLOR, p.beneath, kReadableContrast));
        RECT r = rcCell;
        pDC->DrawText(text, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

void CProgressList::DrawDefaultCell(CDC& dc, int nItem, int nSubItem, const RECT& rcCell)
{
    // Callers must pass an existing row and column; no bounds are checked here.
    const Row& row = m_rows[static_cast<size_t>(nItem)];
    // Without full-row select only the first cell shows the selection colour.
    bool selected = (row.state & LVIS_SELECTED) && (nSubItem == 0 || (m_dwExStyle & LVS_EX_FULLROWSELECT));
    dc.FillSolidRect(rcCell, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    wxString text = nSubItem < static_cast<int>(row.cells.size()) ? row.cells[static_cast<size_t>(nSubItem)] : wxString();
    if (text.empty())
        return;
    const Column& column = m_columns[static_cast<size_t>(nSubItem)];
    RECT box = rcCell;
    // Six pixels of padding on each side, so cells narrower than 12 pixels show no text.
    InflateRect(box, -CELL_TEXT_MARGIN, 0);
    if (IsRectEmpty(box))
        return;
    // The text is shortened to the padded box's width, and a long text ends in an ellipsis.
    text = wxControl::Ellipsize(text, dc.GetDC(), wxELLIPSIZE_END, RectWidth(box));
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    // Any other format, LVCFMT_LEFT included, draws left-aligned.
    if (column.format == LVCFMT_CENTER)
        format |= DT_CENTER;
    else if (column.format == LVCFMT_RIGHT)
        format |= DT_RIGHT;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    dc.DrawText(text, box, format);
}

void CProgressList::DrawHeader(CDC& dc, const RECT& client)
{
    RECT header = client;
    header.bottom = header.top + GetHeaderHeight();
    dc.FillSolidRect(header, GetSysColor(COLOR_BTNFACE));
    wxRendererNative& renderer = wxRendererNative::Get();
    // Header buttons scroll horizontally with the rows.
    int x = -m_nScrollX;
    for (const Column& column : m_columns) {
        wxRect cell(x, header.top, column.width, RectHeight(header));
        // Zero-width columns draw no button but still count in the running x.
        if (column.width > 0) {
            wxHeaderButtonParams params;
            params.m_labelText = column.heading;
            params.m_labelFont = GetFont();
            params.m_labelColour = ToWxColour(GetSysColor(COLOR_BTNTEXT));
            params.m_labelAlignment = column.format == LVCFMT_CENTER  ? wxALIGN_CENTER
                                      : column.format == LVCFMT_RIGHT ? wxALIGN_RIGHT
                                                                      : wxALIGN_LEFT;
            // The clip keeps a heading longer than its column from painting over the next button.
            wxDCClipper clip(dc.GetDC(), cell);
            renderer.DrawHeaderButton(this, dc.GetDC(), cell, 0, wxHDR_SORT_ICON_NONE, &params);
        }
        x += column.width;
    }
    // A blank button fills any space right of the last column, so the header strip has no gap.
    if (x < header.right)
        renderer.DrawHeaderButton(this, dc.GetDC(), wxRect(x, header.top, header.right - x, RectHeight(header)));
}

void CProgressList::PaintList(CDC& dc)
{
    RECT client = ToRECT(GetClientRect());
    RECT rows = RowsArea();
    // Only the rows area is filled here; the header paints its own strip last.
    dc.FillSolidRect(rows, GetSysColor(COLOR_WINDOW));

    // Starts the custom-draw sequence for the whole list; its answer decides whether each row is
    // offered in turn.
    NMLVCUSTOMDRAW draw{CDDS_PREPAINT, &dc, -1, 0};
    LRESULT result = CDRF_DODEFAULT;
    OnCustomDraw(&draw, &result);
    const bool announceRows = (result & CDRF_NOTIFYSUBITEMDRAW) != 0;
    {
        // Clipping to the rows area keeps a partly shown last row and any cell pieces off the
        // header.
        wxDCClipper clip(dc.GetDC(), ToWxRect(rows));
        const int rowHeight = GetRowHeight();
        for (int item = m_nTopIndex; item < static_cast<int>(m_rows.size()); ++item) {
            int top = rows.top + (item - m_nTopIndex) * rowHeight;
            // The first row starting below the area ends the loop; a row partly inside is still
            // drawn, and the clip cuts it.
            if (top >= rows.bottom)
                break;
            bool announceCells = false;
            if (announceRows) {
                draw = NMLVCUSTOMDRAW{CDDS_ITEMPREPAINT, &dc, item, 0};
                OnCustomDraw(&draw, &result);
                announceCells = (result & CDRF_NOTIFYSUBITEMDRAW) != 0;
            }
            for (int col = 0; col < static_cast<int>(m_columns.size()); ++col) {
                RECT cell;
                GetSubItemRect(item, col, LVIR_BOUNDS, cell);
                // Cells wholly left or right of the visible area are skipped, including those
                // scrolled out horizontally.
                if (cell.right <= rows.left || cell.left >= rows.right)
                    continue;
                if (announceCells) {
                    draw = NMLVCUSTOMDRAW{CDDS_ITEMPREPAINT | CDDS_SUBITEM, &dc, item, col};
                    OnCustomDraw(&draw, &result);
                    // A cell the custom-draw step handled, here the progress column, is not drawn
                    // again by default.
                    if (result & CDRF_SKIPDEFAULT)
                        continue;
                }
                DrawDefaultCell(dc, item, col, cell);
            }
            // Whole-row selection also colours the space right of the last column.
            const Row& row = m_rows[static_cast<size_t>(item)];
            // The focus mark covers only the first column without full-row select, and never
            // reaches past the last column.
            if ((row.state & LVIS_FOCUSED) && HasFocus()) {
                RECT focus{-m_nScrollX, top, std::max(rows.right, TotalColumnWidth() - m_nScrollX), top + rowHeight};
                if (!(m_dwExStyle & LVS_EX_FULLROWSELECT) && !m_columns.empty())
                    focus.right = focus.left + m_columns[0].width;
                focus.right = std::min(focus.right, TotalColumnWidth() - m_nScrollX);
                // Once the keyboard is used the mark must read on the selection's colour
                // and on the window's, whatever the theme made them.
                if (KeyboardCuesShown())
                    dc.DrawFocusCue(focus);
                else
                    dc.DrawFocusRect(focus);
            }
        }
        // Reached by the keyboard with no row to mark (none yet, or none focused): the
        // list itself shows that it has the focus.
        if (HasFocus() && KeyboardCuesShown() && GetNextItem(-1, LVNI_FOCUSED) < 0) {
            // A one-pixel inset keeps the cue off the edges of the rows area.
            RECT inside = rows;
            InflateRect(inside, -1, -1);
            dc.DrawFocusCue(inside);
        }
    }
    // Drawn after the rows so nothing from them covers it.
    DrawHeader(dc, client);
}

void CProgressList::OnPaint(wxPaintEvent&)
{
    // Buffered painting keeps frequent row repaints from flickering; the font is set on the DC so
    // text drawn and shortened matches the row sizes derived from GetCharHeight.
    wxAutoBufferedPaintDC paintDc(this);
    paintDc.SetFont(GetFont());
    // CDC wraps the wx DC for the Win32-style drawing calls the cell painters use.
    CDC dc(paintDc);
    PaintList(dc);
}

// --- Events ---

void CProgressList::OnSize(wxSizeEvent& event)
{
    // Skip lets default size handling continue.
    event.Skip();
    // A taller window may leave blank space below the last row; clamping the top again pulls
    // earlier rows into view to fill it.
    ScrollToRow(m_nTopIndex);
    UpdateScrollbars();
    Refresh();
}

void CProgressList::OnScrollWin(wxScrollWinEvent& event)
{
    const wxEventType type = event.GetEventType();
    const bool vertical = event.GetOrientation() == wxVERTICAL;
    // Vertical scrolling counts rows and horizontal scrolling counts pixels: a line is one row or
    // 16 pixels, and a page is a screen of full rows or the client width.
    const int page = vertical ? GetCountPerPage() : GetClientSize().GetWidth();
    const int line = vertical ? 1 : 16;
    int pos = vertical ? m_nTopIndex : m_nScrollX;
    // Top and bottom jump to the ends, and bottom uses a position beyond any range, which
    // ScrollToRow or UpdateScrollbars clamps to the real end; thumb tracking and release take the
    // scrollbar's own position.
    if (type == wxEVT_SCROLLWIN_TOP)
        pos = 0;
    else if (type == wxEVT_SCROLLWIN_BOTTOM)
        pos = INT_MAX / 2;
    else if (type == wxEVT_SCROLLWIN_LINEUP)
        pos -= line;
    else if (type == wxEVT_SCROLLWIN_LINEDOWN)
        pos += line;
    else if (type == wxEVT_SCROLLWIN_PAGEUP)
        pos -= std::max(1, page);
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
        pos += std::max(1, page);
    else
        pos = event.GetPosition();
    if (vertical) {
        ScrollToRow(pos);
    } else {
        // Negative positions stop at 0 here, and UpdateScrollbars clamps the far end.
        m_nScrollX = std::max(0, pos);
        UpdateScrollbars();
        Refresh();
    }
}

void CProgressList::OnMouseWheel(wxMouseEvent& event)
{
    // Example: a rotation of 240 with a delta of 120 is 2 notches, which moves the top up 6 rows;
    // a negative rotation scrolls down. The max guards against dividing by a zero delta.
    int notches = event.GetWheelRotation() / std::max(1, event.GetWheelDelta());
    ScrollToRow(m_nTopIndex - 3 * notches);
}

int CProgressList::HitDivider(const wxPoint& point) const
{
    // Dividers can be grabbed only in the header band.
    if (point.y < 0 || point.y >= GetHeaderHeight())
        return -1;
    int x = -m_nScrollX;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        x += m_columns[i].width;
        // Each column's right edge grabs within 4 pixels on either side. With widths 100 and 80
        // and no scroll the edges sit at 100 and 180, so x 103 hits column 0; when edges lie
        // close, the first match wins.
        if (std::abs(point.x - x) <= DIVIDER_GRIP)
            return static_cast<int>(i);
    }
    return -1;
}

void CProgressList::OnLeftDown(wxMouseEvent& event)
{
    // Taking the focus first makes the focus mark and keyboard handling follow any click.
    SetFocus();
    wxPoint point = event.GetPosition();
    int divider = HitDivider(point);
    if (divider >= 0) {
        m_nResizeColumn = divider;
        m_nResizeStartX = point.x;
        m_nResizeStartWidth = m_columns[static_cast<size_t>(divider)].width;
        // The capture keeps motion and release events coming while the drag leaves the control.
        if (!HasCapture())
            CaptureMouse();
        return;
    }
    // Other clicks in the header do nothing.
    if (point.y < GetHeaderHeight())
        return;
    // Marks a press inside the rows, so only a matching release sends a click.
    m_bLeftDown = true;
    int item = HitTest(point);
    if (item < 0) {
        // A plain click on blank space clears the selection; with Ctrl or Shift held it is kept.
        if (!event.ControlDown() && !event.ShiftDown())
            SelectOnly(-1);
    } else if (event.ControlDown()) {
        // Ctrl toggles this row alone and makes it the focused row and the anchor.
        m_rows[static_cast<size_t>(item)].state ^= LVIS_SELECTED;
        SetFocusedRow(item);
        m_nAnchor = item;
    } else if (event.ShiftDown()) {
        // Shift selects from the anchor to this row and scrolls it wholly into view.
        MoveFocusTo(item, true, false);
    } else {
        SelectOnly(item);
        SetFocusedRow(item);
        m_nAnchor = item;
    }
    Refresh();
}

void CProgressList::OnLeftUp(wxMouseEvent& event)
{
    if (m_nResizeColumn >= 0) {
        // Ending a column drag sends no click.
        m_nResizeColumn = -1;
        if (HasCapture())
            ReleaseMouse();
        return;
    }
    if (!m_bLeftDown)
        return;
    m_bLeftDown = false;
    // The reported row is the one under the release, −1 over blank space, and may differ from the
    // row that was pressed.
    SendListEvent(QV_EVT_LIST_CLICK, HitTest(event.GetPosition()), event.GetPosition());
}

void CProgressList::OnRightDown(wxMouseEvent& event)
{
    SetFocus();
    wxPoint point = event.GetPosition();
    if (point.y < GetHeaderHeight())
        return;
    m_bRightDown = true;
    int item = HitTest(point);
    // A right click on blank space clears the selection; on a row that is already selected it
    // keeps the whole selection and the anchor, and an unselected row becomes the only selection.
    if (item < 0) {
        SelectOnly(-1);
    } else if (!(m_rows[static_cast<size_t>(item)].state & LVIS_SELECTED)) {
        SelectOnly(item);
        m_nAnchor = item;
    }
    if (item >= 0)
        SetFocusedRow(item);
    Refresh();
}

void CProgressList::OnRightUp(wxMouseEvent& event)
{
    if (!m_bRightDown)
        return;
    m_bRightDown = false;
    // The reported row is the one under the release, as for the left button.
    SendListEvent(QV_EVT_LIST_RCLICK, HitTest(event.GetPosition()), event.GetPosition());
}

void CProgressList::OnMotion(wxMouseEvent& event)
{
    if (m_nResizeColumn >= 0) {
        // The width follows the pointer's travel since the press: a 120-pixel column grabbed at x
        // 200 and dragged to 170 becomes 90, and it never goes below 0.
        int width = std::max(0, m_nResizeStartWidth + event.GetX() - m_nResizeStartX);
        m_columns[static_cast<size_t>(m_nResizeColumn)].width = width;
        UpdateScrollbars();
        Refresh();
        return;
    }
    // Outside a drag, the cursor only shows whether a divider can be grabbed.
    SetCursor(HitDivider(event.GetPosition()) >= 0 ? wxCursor(wxCURSOR_SIZEWE) : wxNullCursor);
    event.Skip();
}

void CProgressList::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The drag ends at its last width, and any pending left click is dropped.
    m_nResizeColumn = -1;
    m_bLeftDown = false;
}

void CProgressList::OnKeyDown(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    // The parent hears of the key before the list acts on it (and may change the rows).
    SendListEvent(wxEVT_LIST_KEY_DOWN, GetNextItem(-1, LVNI_FOCUSED), wxDefaultPosition, key);
    // With wxWANTS_CHARS, Tab reaches this handler, so it moves to the next or previous control
    // itself.
    if (key == WXK_TAB) {
        Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
        return;
    }
    // Read after the notification, because its handler may have changed the rows or the focus.
    const int focused = GetNextItem(-1, LVNI_FOCUSED);
    if (m_rows.empty()) {
        event.Skip();
        return;
    }
    const int last = static_cast<int>(m_rows.size()) - 1;
    // A page step keeps one row of the old page in view: 5 rows per page give a step of 4.
    const int page = std::max(1, GetCountPerPage() - 1);
    const int from = focused >= 0 ? focused : 0;
    const bool shift = event.ShiftDown(), ctrl = event.ControlDown();
    switch (key) {
    // Shift extends the selection and Ctrl moves only the focus; with no focused row, Up and Down
    // land on row 0.
    case WXK_UP: MoveFocusTo(focused < 0 ? 0 : from - 1, shift, ctrl); break;
    case WXK_DOWN: MoveFocusTo(focused < 0 ? 0 : from + 1, shift, ctrl); break;
    case WXK_HOME: MoveFocusTo(0, shift, ctrl); break;
    case WXK_END: MoveFocusTo(last, shift, ctrl); break;
    case WXK_PAGEUP: MoveFocusTo(from - page, shift, ctrl); break;
    case WXK_PAGEDOWN: MoveFocusTo(from + page, shift, ctrl); break;
    // Space selects the focused row, or toggles it with Ctrl; the anchor stays where it was.
    case WXK_SPACE:
        if (focused >= 0) {
            if (ctrl)
                m_rows[static_cast<size_t>(focused)].state ^= LVIS_SELECTED;
            else
                m_rows[static_cast<size_t>(focused)].state |= LVIS_SELECTED;
            Refresh();
        }
        break;
    // Unhandled keys go on to default processing.
    default: event.Skip(); break;
    }
}

void CProgressList::OnFocusChange(wxFocusEvent& event)
{
    // The focus mark is drawn only while the list has the focus, so gaining or losing it repaints.
    event.Skip();
    Refresh();
}

void CProgressList::SendListEvent(wxEventType type, int nItem, const wxPoint& point, int keyCode)
{
    // wxListEvent is a command event, so after the control's own handlers it travels up to the
    // parent; ProcessEvent handles it before returning.
    wxListEvent notify(type, GetId());
    notify.SetEventObject(this);
    notify.m_itemIndex = nItem;
    notify.m_pointDrag = point;
    notify.m_code = keyCode;
    GetEventHandler()->ProcessEvent(notify);
}
