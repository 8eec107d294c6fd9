/*
 * Implements a clickable link label. Creation stores the style, then attaching sets up the fonts,
 * cursor, tooltip and accessibility callbacks and fits the window to its text. Mouse motion
 * underlines the text and starts a 100 ms timer that polls the pointer until it leaves. A press
 * and release inside the window open the target, record visited or beep, repaint, tell the
 * accessibility layer and, if enabled, the parent.
 */
#include "controls/CXHyperLink.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/utils.h>

#include "platform/accessible.h"
#include "platform/accessible_link.h"
#include "platform/msgbox.h"
#include "platform/shell_open.h"

wxDEFINE_EVENT(WM_XHYPERLINK_CLICKED, wxCommandEvent);

namespace {
// Results of opening a target: above 32 is success.
constexpr int OPEN_EMPTY_TARGET = 36;
// Like OPEN_EMPTY_TARGET this is above 32, so both count as success; OPEN_FAILED is below it,
// which OnClicked turns into a beep.
constexpr int OPEN_DONE = 42;
constexpr int OPEN_FAILED = 2;
} // namespace

CXHyperLink::CXHyperLink() = default;

CXHyperLink::CXHyperLink(wxWindow* parent, int id, const wxString& text, const wxRect& rect, DWORD dwStyle)
{
    Create(parent, id, text, rect, dwStyle);
}

CXHyperLink::~CXHyperLink()
{
    StopExposing(this);
    m_hoverTimer.Stop();
}

bool CXHyperLink::Create(wxWindow* parent, int id, const wxString& text, const wxRect& rect, DWORD dwStyle)
{
    // Set before the window is created, because the buffered paint DC in OnPaint relies on the
    // paint background style; erasing is suppressed separately.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxControl::Create(parent, id, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE))
        return false;
    m_dwStyle = dwStyle;
    wxControl::SetLabel(text);
    SetInitialSize(rect.GetSize());
    SetSize(rect);
    m_hoverTimer.SetOwner(this, static_cast<int>(m_nHoverTimerId));

    Bind(wxEVT_PAINT, &CXHyperLink::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, &CXHyperLink::OnEraseBkgnd, this);
    Bind(wxEVT_SET_CURSOR, &CXHyperLink::OnSetCursor, this);
    Bind(wxEVT_MOTION, &CXHyperLink::OnMouseMove, this);
    Bind(wxEVT_TIMER, &CXHyperLink::OnTimer, this, static_cast<int>(m_nHoverTimerId));
    Bind(wxEVT_LEFT_DOWN, &CXHyperLink::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CXHyperLink::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CXHyperLink::OnLeftUp, this);

    PreSubclassWindow();
    // The accessibility layer gets callbacks that read the current target and visited flag and one
    // that runs a click, so later changes need no new registration.
    ExposeAsLink(this, {[this] { return m_strUrl; }, [this] { return m_bVisited != FALSE; }, [this] { OnClicked(); }});
    return true;
}

void CXHyperLink::PreSubclassWindow()
{
    m_dwStyle |= SS_NOTIFY;
    if (m_strUrl.empty())
        m_strUrl = GetLabel().utf8_string();
    // This first fit runs before the fonts below exist, so it measures with the window's own font;
    // the fit after the fonts are made redoes it.
    if (GetLabel().empty()) {
        wxControl::SetLabel(wxString());
        Refresh();
        Update();
        wxControl::SetLabel(wxString::FromUTF8(m_strUrl));
        FitWindowToText();
    }
    wxFont font = GetFont();
    if (!font.IsOk())
        font = *wxNORMAL_FONT;
    m_fontNormal = font;
    // Both fonts come from the window's font, so hovering only adds the underline; fitting
    // measures the underlined font, so hovering never outgrows the window.
    m_fontUnderline = font.Underlined();
    m_fontCurrent = font;
    FitWindowToText();
    LoadLinkCursor();
    if (!m_strUrl.empty())
        SetToolTip(wxString::FromUTF8(m_strUrl));
}

void CXHyperLink::SetLabel(const wxString& label)
{
    wxControl::SetLabel(label);
    Refresh();
    LinkChanged(this);
}

void CXHyperLink::SetTargetUrl(std::string strUrl)
{
    m_strUrl = std::move(strUrl);
    if (GetHandle()) {
        FitWindowToText();
        if (m_strUrl.empty())
            UnsetToolTip();
        else
            SetToolTip(wxString::FromUTF8(m_strUrl));
    }
}

bool CXHyperLink::DestroyWindow()
{
    m_hoverTimer.Stop();
    return Destroy();
}

void CXHyperLink::FitWindowToText()
{
    if (!GetHandle())
        return;
    wxRect window = GetRect(); // in the parent's client coordinates
    wxSize client = GetClientSize();
    int textW = 0, textH = 0;
    {
        // Fitting can come before attaching has made the fonts: then the window's own.
        wxClientDC dc(this);
        wxFont font = m_fontUnderline.IsOk() ? m_fontUnderline : GetFont();
        dc.GetTextExtent(GetLabel(), &textW, &textH, nullptr, nullptr, &font);
    }
    // The text extent plus the non-client frame (window size minus client size) gives the outer
    // size the window needs.
    const int W = textW + window.GetWidth() - client.GetWidth();
    const int H = textH + window.GetHeight() - client.GetHeight();
    RECT r = ToRECT(window);

    // A vertically centred label shrinks equally from both edges: a 30-pixel-high window that fits
    // H = 16 moves its top down by 7 and its bottom up by 7; otherwise the top stays put.
    if (m_dwStyle & SS_CENTERIMAGE) {
        int d = (RectHeight(r) - H) / 2;
        r.top += d;
        r.bottom -= d;
    } else {
        r.bottom = r.top + H;
    }
    // Horizontally the anchor follows the alignment: centred shrinks both sides, right-aligned
    // keeps the right edge, left-aligned keeps the left edge.
    if (m_dwStyle & SS_CENTER) {
        int d = (RectWidth(r) - W) / 2;
        r.left += d;
        r.right -= d;
    } else if (m_dwStyle & SS_RIGHT) {
        r.left = r.right - W;
    } else {
        r.right = r.left + W;
    }
    SetSize(ToWxRect(r));
    Refresh();
}

wxSize CXHyperLink::DoGetBestSize() const
{
    int w = 0, h = 0;
    wxClientDC dc(const_cast<CXHyperLink*>(this));
    dc.GetTextExtent(GetLabel(), &w, &h, nullptr, nullptr, m_fontUnderline.IsOk() ? &m_fontUnderline : nullptr);
    return wxSize(w, h);
}

void CXHyperLink::LoadLinkCursor()
{
    if (!m_hLinkCursor.IsOk())
        m_hLinkCursor = wxCursor(wxCURSOR_HAND);
}

void CXHyperLink::OnSetCursor(wxSetCursorEvent& event)
{
    if (m_hLinkCursor.IsOk())
        event.SetCursor(m_hLinkCursor);
    // Without a cursor of its own the link leaves the cursor alone.
}

COLORREF CXHyperLink::GetTextColour() const
{
    if (m_bHovering)
        return m_clrHover;
    return m_bVisited ? m_clrVisited : m_clrLink;
}

void CXHyperLink::SetLinkFont(const wxFont& font)
{
    m_fontCurrent = font;
    Refresh();
}

void CXHyperLink::OnMouseMove(wxMouseEvent& event)
{
    // Only the first move of a hover changes the font and starts the timer; no leave event is
    // bound, so the timer's polling is what ends the hover.
    if (!m_bHovering) {
        m_bHovering = TRUE;
        SetLinkFont(m_fontUnderline);
        m_hoverTimer.Start(100);
    }
    event.Skip();
}

void CXHyperLink::OnTimer(wxTimerEvent& event)
{
    // Polls the global pointer position every 100 ms; once it is outside the client area the hover
    // ends, the timer stops and the normal font returns.
    wxPoint pointer = ScreenToClient(wxGetMousePosition());
    if (!GetClientRect().Contains(pointer)) {
        m_bHovering = FALSE;
        m_hoverTimer.Stop();
        SetLinkFont(m_fontNormal);
    }
    event.Skip();
}

void CXHyperLink::OnLeftDown(wxMouseEvent&)
{
    m_bPressedInside = true;
}

void CXHyperLink::OnLeftUp(wxMouseEvent& event)
{
    // A click needs both the press and the release in this window; the flag is cleared either way,
    // so a release alone never opens the target.
    bool click = m_bPressedInside && GetClientRect().Contains(event.GetPosition());
    m_bPressedInside = false;
    if (click)
        OnClicked();
}

void CXHyperLink::OnClicked()
{
    // Clearing the hover makes the repaint show the visited or link colour instead of the hover
    // colour.
    m_bHovering = FALSE;
    int result = OpenTargetUrl(m_strUrl);
    // Example: an empty target returns 36 and counts as visited; a refused target returns 2,
    // leaves the link unvisited and beeps.
    m_bVisited = result > 32 ? TRUE : FALSE;
    if (!m_bVisited)
        MessageBeep();
    // Success shows the visited colour; a failure after an earlier success must show the
    // link colour again, so both repaint, and a screen reader hears of it.
    Refresh();
    LinkChanged(this);
    if (m_bNotifyParent && GetParent()) {
        wxCommandEvent clicked(WM_XHYPERLINK_CLICKED, GetId());
        clicked.SetEventObject(this);
        clicked.SetInt(GetId());
        GetParent()->GetEventHandler()->ProcessEvent(clicked);
    }
}

int CXHyperLink::OpenTargetUrl(const std::string& strUrl)
{
    if (strUrl.empty())
        return OPEN_EMPTY_TARGET;
    // Only an absolute http, https or mailto target is opened, as one argument to the
    // desktop's default handler; there is no fallback that builds a command line.
    return ShellOpenUrl(strUrl) ? OPEN_DONE : OPEN_FAILED;
}

void CXHyperLink::OnEraseBkgnd(wxEraseEvent&)
{
    // The paint handler fills the background itself.
}

void CXHyperLink::Paint(CDC& dc)
{
    RECT client = ToRECT(GetClientRect());
    dc.FillSolidRect(client, m_clrBackground);
    // Until it is attached the label has only the window's own font.
    dc.SelectFont(m_fontCurrent.IsOk() ? m_fontCurrent : GetFont());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetTextColour());
    UINT format = DT_NOPREFIX;
    if (m_dwStyle & SS_CENTER)
        format |= DT_CENTER;
    else if (m_dwStyle & SS_RIGHT)
        format |= DT_RIGHT;
    // With SS_CENTERIMAGE the text is one line, centred vertically; otherwise it wraps from the
    // top.
    format |= (m_dwStyle & SS_CENTERIMAGE) ? (DT_SINGLELINE | DT_VCENTER) : DT_WORDBREAK;
    dc.DrawText(GetLabel(), client, format);
}

void CXHyperLink::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC paintDc(this);
    CDC dc(paintDc);
    Paint(dc);
}
