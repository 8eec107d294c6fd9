#pragma once
// A report list (a header of columns over rows of cells, several rows selectable, whole
// rows highlighted, the selection shown also without the focus) whose progress column
// draws a number from 1 to 100 as a bar with its percentage over it. The whole list is
// painted here, so that one column can be drawn differently from the others.
//
// Every operation may be called from a worker thread as well: it is then carried out on
// the UI thread and the worker waits for it (a status-cell write during a run).
#include <vector>
#include <wx/control.h>
#include <wx/listbase.h>

#include "platform/gdi.h"
#include "platform/win_types.h"

// Column alignment.
inline constexpr int LVCFMT_LEFT = 0x0;
inline constexpr int LVCFMT_RIGHT = 0x1;
inline constexpr int LVCFMT_CENTER = 0x2;

// Row states and the GetNextItem flags.
inline constexpr UINT LVIS_FOCUSED = 0x1;
inline constexpr UINT LVIS_SELECTED = 0x2;
inline constexpr UINT LVNI_ALL = 0x0;
inline constexpr UINT LVNI_FOCUSED = 0x1;
inline constexpr UINT LVNI_SELECTED = 0x2;

// Extended styles.
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x20;

// Cell rectangles.
inline constexpr int LVIR_BOUNDS = 0;

// Custom-draw stages and answers.
inline constexpr DWORD CDDS_PREPAINT = 0x1;
inline constexpr DWORD CDDS_ITEM = 0x10000;
inline constexpr DWORD CDDS_SUBITEM = 0x20000;
inline constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
inline constexpr LRESULT CDRF_DODEFAULT = 0x0;
inline constexpr LRESULT CDRF_SKIPDEFAULT = 0x4;
inline constexpr LRESULT CDRF_NOTIFYSUBITEMDRAW = 0x20;

// The custom-draw notification of one stage of the list's painting.
struct NMLVCUSTOMDRAW {
    DWORD dwDrawStage;
    CDC* pDC;
    int nItem;    // row, for item stages
    int iSubItem; // column, for sub-item stages
};

// Notifications to the parent, carrying the list's id (wxListEvent: GetIndex is the row
// under the pointer or -1, GetPoint the point in the list's client coordinates):
// a click (left button released over the list) and a right click. A key pressed in the
// list arrives before the list acts on it as wxEVT_LIST_KEY_DOWN (GetKeyCode).
wxDECLARE_EVENT(QV_EVT_LIST_CLICK, wxListEvent);
wxDECLARE_EVENT(QV_EVT_LIST_RCLICK, wxListEvent);

class CProgressList : public wxControl {
public:
    CProgressList();
    CProgressList(wxWindow* parent, int id, const wxRect& rect);
    ~CProgressList() override;

    // Creates the list in report view with a border, at a rectangle in the parent's pixels.
    bool Create(wxWindow* parent, int id, const wxRect& rect);

    DWORD SetExtendedStyle(DWORD dwNewStyle);
    DWORD GetExtendedStyle() const;

    // --- Columns ---
    // Inserts a column before nCol (at the end when nCol is past it); its index, or -1.
    int InsertColumn(int nCol, const wxString& heading, int nFormat = LVCFMT_LEFT, int nWidth = -1);
    BOOL DeleteColumn(int nCol);
    int GetColumnCount() const;
    BOOL SetColumnText(int nCol, const wxString& heading);
    wxString GetColumnText(int nCol) const;
    BOOL SetColumnWidth(int nCol, int cx);
    int GetColumnWidth(int nCol) const;

    // --- Rows ---
    // Inserts a row before nItem (at the end when nItem is past it) with its column 0
    // text; the new row's index, or -1.
    int InsertItem(int nItem, const wxString& text);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    BOOL SetItemText(int nItem, int nSubItem, const wxString& text);
    wxString GetItemText(int nItem, int nSubItem) const;
    // A cell's text as the list draws it: a progress value reads as its percentage.
    wxString GetDrawnText(int nItem, int nSubItem) const;

    // --- Selection and focus ---
    // nItem -1 sets the states of every row. Only the bits in nMask change.
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    UINT GetItemState(int nItem, UINT nMask) const;
    int GetSelectedCount() const;
    // The next row after nItem (-1: from the start) with all the states in nFlags
    // (LVNI_ALL: any row); -1 when there is none.
    int GetNextItem(int nItem, UINT nFlags) const;
    // Scrolls the row into view: entirely, or partly visible is enough with bPartialOK.
    BOOL EnsureVisible(int nItem, BOOL bPartialOK);
    int GetTopIndex() const;
    int GetCountPerPage() const;
    // The row under a point in client coordinates, or -1.
    int HitTest(const wxPoint& point) const;
    // A cell's rectangle in client coordinates (LVIR_BOUNDS).
    BOOL GetSubItemRect(int nItem, int nSubItem, int nArea, RECT& rect) const;

    // --- Painting ---
    // Paints the whole list on a device context; the paint handler calls it.
    void PaintList(CDC& dc);
    // The custom-draw answer of one painting stage (below the stages of the design).
    void OnCustomDraw(NMLVCUSTOMDRAW* pNMCD, LRESULT* pResult);
    // Paints one cell of the progress column.
    void DrawProgressCell(int nItem, int nSubItem, const RECT& rcCell, CDC* pDC);

    // Column drawn as progress.
    int m_nProgressColumn = 0;

    // Geometry of the painting (pixels): header height and row height.
    int GetHeaderHeight() const;
    int GetRowHeight() const;

private:
    struct Column {
        wxString heading;
        int format;
        int width;
    };
    struct Row {
        std::vector<wxString> cells;
        UINT state = 0;
    };

    void Init();
    void DrawHeader(CDC& dc, const RECT& client);
    void DrawDefaultCell(CDC& dc, int nItem, int nSubItem, const RECT& rcCell);
    RECT RowsArea() const;
    int ColumnLeft(int nCol) const;
    int TotalColumnWidth() const;
    void UpdateScrollbars();
    void ScrollToRow(int nTop);
    void SelectOnly(int nItem);
    void SelectRange(int nFrom, int nTo);
    void SetFocusedRow(int nItem);
    void MoveFocusTo(int nItem, bool extend, bool keepSelection);
    void SendListEvent(wxEventType type, int nItem, const wxPoint& point, int keyCode = 0);
    int HitDivider(const wxPoint& point) const;

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnScrollWin(wxScrollWinEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnFocusChange(wxFocusEvent& event);
    wxSize DoGetBestSize() const override;

    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    DWORD m_dwExStyle = 0;
    int m_nTopIndex = 0;
    int m_nScrollX = 0;
    int m_nAnchor = -1;
    bool m_bLeftDown = false;
    bool m_bRightDown = false;
    int m_nResizeColumn = -1; // column whose right edge is being dragged
    int m_nResizeStartX = 0;
    int m_nResizeStartWidth = 0;
};
