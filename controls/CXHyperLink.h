#pragma once
// A text label that behaves like a web link: drawn in a link colour, in a visited colour
// once opened, in a hover colour and underlined under the mouse, with a hand cursor and a
// tooltip naming its target; it sizes itself to its text and opens its target on click.
// Only absolute http, https and mailto targets are ever opened, by the desktop's default
// handler; anything else fails like a failed click (a beep, not visited).
#include <string>
#include <wx/control.h>
#include <wx/cursor.h>
#include <wx/font.h>
#include <wx/timer.h>

#include "platform/gdi.h"
#include "platform/win_types.h"

// Static-text styles of the label (the alignment decides how fitting keeps it in place).
inline constexpr DWORD SS_LEFT = 0x0;
inline constexpr DWORD SS_CENTER = 0x1;
inline constexpr DWORD SS_RIGHT = 0x2;
inline constexpr DWORD SS_NOTIFY = 0x100;
inline constexpr DWORD SS_CENTERIMAGE = 0x200;

// Sent to the parent after each click when parent notification is on: a wxCommandEvent
// whose id and int are the link's control id.
wxDECLARE_EVENT(WM_XHYPERLINK_CLICKED, wxCommandEvent);

class CXHyperLink : public wxControl {
public:
    CXHyperLink();
    CXHyperLink(wxWindow* parent, int id, const wxString& text, const wxRect& rect, DWORD dwStyle = SS_LEFT);
    ~CXHyperLink() override;

    // Creates the label window and attaches the link to it (PreSubclassWindow): a label
    // without a target takes its text as the target, one without text shows its target;
    // then it fits itself to the text and gets its cursor and tooltip.
    bool Create(wxWindow* parent, int id, const wxString& text, const wxRect& rect, DWORD dwStyle = SS_LEFT);

    // Makes the target the link's target and tooltip; re-fits the window to its current
    // text, which it never changes.
    void SetTargetUrl(std::string strUrl);
    const std::string& GetTargetUrl() const { return m_strUrl; }
    void EnableNotifyParent(BOOL bNotify) { m_bNotifyParent = bNotify; }
    void SetColours(COLORREF crLink, COLORREF crVisited, COLORREF crHover)
    {
        m_clrLink = crLink;
        m_clrVisited = crVisited;
        m_clrHover = crHover;
        Refresh();
    }
    void SetLinkBackground(COLORREF crBackground)
    {
        m_clrBackground = crBackground;
        Refresh();
    }
    // The text colour as it is now: hover, else visited, else link.
    COLORREF GetTextColour() const;
    // The font the label is drawn with now (its own until first hovered).
    wxFont GetCurrentFont() const { return m_fontCurrent; }
    bool DestroyWindow();
    // A label, like the static text it stands for: the pointer opens it, Tab passes it by.
    bool AcceptsFocusFromKeyboard() const override { return false; }
    // A new text repaints, and a screen reader hears the new name; the window keeps its
    // size until the target is set again.
    void SetLabel(const wxString& label) override;

    // Paints the label on a device context (the paint handler calls it).
    void Paint(CDC& dc);

    // Opens a target: above 32 on success (an empty target succeeds without opening
    // anything), 32 or below when it is refused or cannot be opened.
    static int OpenTargetUrl(const std::string& strUrl);

    // Members, in the order of the link's design.
    COLORREF m_clrLink = RGB(0, 0, 238);
    COLORREF m_clrVisited = RGB(85, 26, 139);
    COLORREF m_clrHover = RGB(255, 0, 0);
    COLORREF m_clrBackground = RGB(255, 255, 255);
    BOOL m_bHovering = FALSE;
    BOOL m_bVisited = FALSE;
    std::string m_strUrl;
    wxFont m_fontUnderline;
    wxFont m_fontNormal;
    wxCursor m_hLinkCursor;
    unsigned m_nHoverTimerId = 100;
    BOOL m_bNotifyParent = FALSE;

protected:
    void PreSubclassWindow();
    void FitWindowToText();
    void LoadLinkCursor();
    void OnSetCursor(wxSetCursorEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnClicked();

private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBkgnd(wxEraseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void SetLinkFont(const wxFont& font);
    wxSize DoGetBestSize() const override;

    DWORD m_dwStyle = SS_LEFT;
    wxFont m_fontCurrent;
    wxTimer m_hoverTimer;
    bool m_bPressedInside = false;
};
