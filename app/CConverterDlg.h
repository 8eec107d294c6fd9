#pragma once
// The program's main window: a borderless, round-cornered frame drawn from skin pictures,
// hosting the four pages and switching between them with four picture tabs. While a
// conversion runs it is busy and refuses to switch pages or to close.
#include <array>
#include <functional>
#include <vector>
#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/frame.h>
#include <wx/icon.h>

#include "platform/dialog_page.h"
#include "platform/win_types.h"

class wxCloseEvent;
class wxMouseCaptureLostEvent;

// Controls of the main window's template (dialog 102).
enum : int {
    IDC_HEADER = 1000,
    IDC_LEFT_PANEL = 1001,
    IDC_DRAG_AREA = 1002,
    IDC_MINIMIZE = 1003,
    IDC_MINIMIZE_HOT = 1004,
    IDC_LEFT_LOWER = 1005,
    IDC_CLOSE = 1006,
    IDC_CLOSE_HOT = 1007,
    IDC_CAPTION = 1008,
    IDC_PAGE_HOST = 1009,
    IDC_TAB_AREA1 = 1010, // to 1013: hit areas of tabs 1 to 4
    IDC_ARROW1 = 1015,    // to 1018: arrow of the current tab
    IDC_TAB1 = 1020,      // tab k normal: 1018 + 2k, under the pointer: 1019 + 2k
    IDC_RIGHT_BORDER = 1028,
    IDC_BOTTOM_BORDER = 1029,
};

// The pages the window hosts, not yet created. The program passes its own four; tests
// pass pages that record what happens to them.
struct ConverterPages {
    CDialogPage* about;
    CDialogPage* batch;
    CDialogPage* prefs;
    CDialogPage* monitor;
};

class CConverterDlg : public wxFrame {
public:
    CConverterDlg();
    explicit CConverterDlg(const ConverterPages& pages);
    ~CConverterDlg() override;

    // Builds the window from its template and initialises it (OnInitDialog). It shows
    // itself unless a page asked to close during its initialisation.
    bool Create();

    // WM_CONVERTER_BUSY: wParam is the sender's running flag.
    LRESULT OnBusyState(WPARAM wParam, LPARAM lParam);

    // The pointer handlers, in client coordinates. Mouse events arrive here; tests may call
    // them directly. OnLButtonUp answers whether default processing follows (a refused
    // click ends at the warning).
    void OnMouseMove(wxPoint point);
    bool OnLButtonUp(wxPoint point);
    void OnLButtonDown(wxPoint point);

    int GetCurrentPage() const { return m_nCurPage; }
    int IsBusy() const { return m_bBusy; }
    // 1 batch, 2 monitor, 3 preferences, 4 about.
    CDialogPage* GetPage(int k) const;
    const wxRect& GetDragArea() const { return m_rcDragArea; }
    const wxRect& GetMinimizeRect() const { return m_rcMinimize; }
    const wxRect& GetCloseRect() const { return m_rcClose; }
    const wxRect& GetTabRect(int k) const { return m_rcTabs.at(static_cast<size_t>(k - 1)); }
    // The skin's controls (pictures, frames, caption text) and the page host.
    bool IsControlShown(int id) const;
    wxRect GetControlRect(int id) const;
    // Whether the window has been told to end (close button, system close, a page's request).
    bool IsEnding() const { return m_bEnding; }

    // The whole window is laid out by its template.
    bool Layout() override { return true; }

protected:
    virtual BOOL OnInitDialog();
    // SW_MINIMIZE. Virtual so that tests without a window manager can see it happen.
    virtual void ShowMinimized();

private:
    struct SkinControl {
        int id;
        int picture; // 0: no picture (frame, caption text)
        wxRect rect; // client coordinates
        bool shown;
        wxBitmap bitmap;
    };

    void CreateSkinControls();
    SkinControl* FindControl(int id);
    const SkinControl* FindControl(int id) const;
    void ShowControl(int id, bool show);
    void MoveControl(int id, const wxRect& rect);

    void CollectHitRects();
    void LayoutTabs();
    void HideAllPages();
    void CreatePages();
    void DestroyPages();
    // What the pages save when destroyed, saved now: the program ends without destroying them.
    void SavePageSettings();
    void RegisterWithPages();
    void CreateCaptionFont();
    void SetWindowIcons();
    void RefuseWhileBusy();
    void HideHotImages();

    // Ends the window like the end of its modal loop: the pages are destroyed (they save
    // their settings) once the handler that asked has returned, then the window goes.
    void EndDialog();
    void FinishDialog();
    // Runs a call into the pages (start-up, a tab switch). A close asked for meanwhile
    // waits until the call has returned, also when a message box's loop inside it
    // dispatches the close: a page is never destroyed inside its own handler.
    void CallPages(const std::function<void()>& call);

    void OnPaint(wxPaintEvent& event);
    void OnMouseMoveEvent(wxMouseEvent& event);
    void OnLButtonUpEvent(wxMouseEvent& event);
    void OnLButtonDownEvent(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    wxRect m_rcDragArea;
    wxRect m_rcMinimize;
    wxRect m_rcClose;
    std::array<wxRect, 4> m_rcTabs;
    CDialogPage* m_pageAbout;
    CDialogPage* m_pageBatch;
    CDialogPage* m_pagePrefs;
    CDialogPage* m_pageMonitor;
    int m_nCurPage = 1;
    wxFont m_fontCaption;
    int m_bBusy = 0;
    wxIcon m_hIcon;

    std::vector<SkinControl> m_skin; // in the template's order, which is the painting order
    wxWindow* m_pageHost = nullptr;
    wxRealPoint m_skinScale{1.0, 1.0};
    bool m_bDragging = false;
    wxPoint m_dragOffset;
    bool m_bEnding = false;
    bool m_bFinished = false;
    bool m_bStartingUp = false;
    int m_nPageCalls = 0;
    bool m_bFinishDeferred = false;
};
