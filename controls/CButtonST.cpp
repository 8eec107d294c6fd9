/*
 * Draws and drives an owner-drawn push button on top of wxWidgets: toolkit events are bound in
 * Create and turned into the button's own handlers, which keep the press, hover, focus and check
 * state in members and call Repaint. Each paint goes through OnPaint, which packs GetItemState
 * into a DRAWITEMSTRUCT for DrawItem. Mouse release inside the button, space release and the
 * accessibility default action all meet in FireClick, which runs OnClicked (sound, check toggle,
 * popup menu or link) before sending wxEVT_BUTTON. Icons and bitmaps share FreeImages, so
 * installing one kind drops the other.
 */
#include "controls/CButtonST.h"

#include <cmath>
#include <cstring>
#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/nonownedwnd.h>
#include <wx/toplevel.h>
#include <wx/tooltip.h>

#include "platform/accessible.h"
#include "platform/keyboard_cues.h"
#include "platform/popup_menu.h"
#include "platform/shell_open.h"
#include "platform/sound.h"
#include "platform/ui_thread.h"

namespace {

// A copy of an icon with every pixel but black (and but the transparent ones) replaced.
template <typename PixelFn>
std::optional<wxIcon> RecolourIcon(const wxIcon& hIcon, PixelFn recolour)
{
    // Returns nullopt at any failed conversion step, so callers never get a half-made icon.
    if (!hIcon.IsOk())
        return std::nullopt;
    wxBitmap source;
    if (!source.CopyFromIcon(hIcon) || !source.IsOk())
        return std::nullopt;
    wxImage image = source.ConvertToImage();
    if (!image.IsOk())
        return std::nullopt;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            // Pixels with alpha 0 (threshold 0) keep their colour, so the icon's outline is
            // unchanged.
            if (image.IsTransparent(x, y, 0))
                continue; // the icon's own mask stays as it is
            COLORREF pixel = RGB(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
            // Pure black (RGB 0,0,0) is skipped, so outlines drawn in black stay black in the gray
            // and darker copies.
            if (pixel == 0)
                continue;
            COLORREF out = recolour(pixel);
            image.SetRGB(x, y, static_cast<unsigned char>(GetRValue(out)), static_cast<unsigned char>(GetGValue(out)),
                         static_cast<unsigned char>(GetBValue(out)));
        }
    wxIcon result;
    // The icon's scale factor is carried over, so the copy keeps the original's logical size.
    result.CopyFromBitmap(wxBitmap(image, -1, hIcon.GetScaleFactor()));
    if (!result.IsOk())
        return std::nullopt;
    return result;
}

COLORREF GrayOf(COLORREF pixel)
{
    double r = GetRValue(pixel), g = GetGValue(pixel), b = GetBValue(pixel);
    // Weighted luminance; for example pure red (255,0,0) gives 0.299*255 = 76, so the gray is
    // (76,76,76).
    int luminance = static_cast<int>(((0.587 * g) + (0.299 * r)) + (0.114 * b)) & 0xFF;
    return RGB(luminance, luminance, luminance);
}

// The next control after this one in its parent's tab order that can take the focus,
// wrapping around, or none.
wxWindow* NextTabItem(wxWindow* self)
{
    wxWindow* parent = self->GetParent();
    if (!parent)
        return nullptr;
    const wxWindowList& children = parent->GetChildren();
    auto it = children.Find(self);
    if (!it)
        return nullptr;
    // Starts at the child after self, wraps from the last child to the first, and stops on
    // reaching self again, so every sibling is tried once and self is never returned.
    for (auto node = it->GetNext() ? it->GetNext() : children.GetFirst(); node && node->GetData() != self;
         node = node->GetNext() ? node->GetNext() : children.GetFirst()) {
        wxWindow* w = node->GetData();
        // Top-level children, such as dialogs owned by the parent, are passed over.
        if (w->IsShown() && w->IsEnabled() && w->AcceptsFocus() && !w->IsTopLevel())
            return w;
    }
    return nullptr;
}

} // namespace

CButtonST::CButtonST()
{
    Init();
}

CButtonST::CButtonST(wxWindow* parent, int id, const wxString& caption, const wxRect& rect, DWORD dwStyle)
{
    Init();
    Create(parent, id, caption, rect, dwStyle);
}

void CButtonST::Init()
{
    // Six slots in BTNCOLOR_ order: background and text for the hot, normal and focus states, all
    // from the face and text system colours.
    static const int kDefaults[BTNCOLOR_MAX] = {COLOR_BTNFACE, COLOR_BTNTEXT, COLOR_BTNFACE,
                                                COLOR_BTNTEXT, COLOR_BTNFACE, COLOR_BTNTEXT};
    for (int i = 0; i < BTNCOLOR_MAX; ++i)
        m_crStateColors[i] = GetSysColor(kDefaults[i]);
}

CButtonST::~CButtonST()
{
    // Accessibility exposure ends before the images and handlers go, so no default action reaches
    // a half-destroyed button.
    StopExposing(this);
    FreeImages();
    // The handler bound in TrackActivationOf is removed, so the top-level window keeps no handler
    // pointing at this button.
    if (m_pActivationSource)
        m_pActivationSource->Unbind(wxEVT_ACTIVATE, &CButtonST::OnTopLevelActivate, this);
    if (HasCapture())
        ReleaseMouse();
}

bool CButtonST::Create(wxWindow* parent, int id, const wxString& caption, const wxRect& rect, DWORD dwStyle)
{
    // Paint-only background: OnPaint draws every pixel with a buffered DC and no erase runs before
    // it.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxControl::Create(parent, id, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE | wxTAB_TRAVERSAL))
        return false;
    // The base SetLabel is used here, so no name-change announcement happens before the window is
    // exposed.
    wxControl::SetLabel(caption);
    SetInitialSize(rect.GetSize());
    WatchKeyboardCues();

    Bind(wxEVT_PAINT, &CButtonST::OnPaint, this);
    Bind(wxEVT_SET_CURSOR, &CButtonST::OnSetCursor, this);
    Bind(wxEVT_KILL_FOCUS, &CButtonST::OnKillFocus, this);
    Bind(wxEVT_SET_FOCUS, &CButtonST::OnFocusIn, this);
    Bind(wxEVT_MOTION, &CButtonST::OnMotionEvent, this);
    Bind(wxEVT_ENTER_WINDOW, &CButtonST::OnEnterEvent, this);
    Bind(wxEVT_LEAVE_WINDOW, &CButtonST::OnLeaveEvent, this);
    Bind(wxEVT_SYS_COLOUR_CHANGED, &CButtonST::OnSysColorChange, this);
    Bind(wxEVT_LEFT_DOWN, &CButtonST::OnLeftDown, this);
    // A double click acts as a second press: two clicks.
    Bind(wxEVT_LEFT_DCLICK, &CButtonST::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CButtonST::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CButtonST::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &CButtonST::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &CButtonST::OnKeyUp, this);

    // Reads the type bits before the disabled flag is applied.
    PreSubclassWindow(dwStyle);
    if (dwStyle & WS_DISABLED)
        wxControl::Enable(false);
    TrackActivationOf(wxGetTopLevelParent(this));
    // The accessibility default action goes through the same click path as a mouse or space click.
    ExposeAsPushButton(this, [this] { FireClick(); });
    return true;
}

void CButtonST::PreSubclassWindow(DWORD dwStyle)
{
    DWORD low = dwStyle & 0xFFFF;
    // Tests one bit: BS_CHECKBOX (0x2) and BS_AUTOCHECKBOX (0x3) both turn check mode on.
    if (low & BS_CHECKBOX)
        m_bCheckMode = TRUE;
    if ((low & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
        m_bDefault = TRUE;
    // The stored style keeps the other bits but loses the type and WS_DISABLED, and is always
    // owner-drawn.
    m_dwStyle = (dwStyle & ~BS_TYPEMASK & ~WS_DISABLED) | BS_OWNERDRAW;
}

void CButtonST::TrackActivationOf(wxWindow* topLevel)
{
    // The hover state ends when the window the button sits in stops being active.
    if (topLevel && topLevel != this) {
        // Remembered so the destructor can unbind the handler.
        m_pActivationSource = topLevel;
        topLevel->Bind(wxEVT_ACTIVATE, &CButtonST::OnTopLevelActivate, this);
    }
}

void CButtonST::SetLabel(const wxString& label)
{
    wxControl::SetLabel(label);
    // Screen readers hear the new caption before the repaint.
    AnnounceNameChange(this);
    Repaint();
}

wxSize CButtonST::DoGetBestSize() const
{
    wxClientDC dc(const_cast<CButtonST*>(this));
    dc.SetFont(GetFont());
    wxSize text = dc.GetTextExtent(StripMnemonics(GetLabel()));
    // The caption's extent plus 16 wide and 10 high; for example a 60x15 caption with a 32x32 icon
    // and margin 3 gives 60+16+32+3 = 111 wide and max(25, 32+6) = 38 high.
    int w = text.GetWidth() + 16, h = text.GetHeight() + 10;
    // Only the first icon counts; bitmaps do not enlarge the best size.
    if (m_icons[0].hIcon.IsOk()) {
        w += static_cast<int>(m_icons[0].dwWidth) + m_ptImageMargin.x;
        h = std::max(h, static_cast<int>(m_icons[0].dwHeight) + 6);
    }
    return wxSize(w, h);
}

void CButtonST::Repaint()
{
    Refresh(true);
}

void CButtonST::CancelHover()
{
    // Only a flat button ever sets m_bHover, so others never repaint here.
    if (m_bFlat && m_bHover) {
        m_bHover = FALSE;
        Repaint();
    }
}

// --- Message handling ---

void CButtonST::OnSetCursor(wxSetCursorEvent& event)
{
    // With no button cursor set the event goes on and the default cursor shows.
    if (m_hButtonCursor.IsOk())
        event.SetCursor(m_hButtonCursor);
    else
        event.Skip();
}

void CButtonST::OnKillFocus(wxFocusEvent& event)
{
    event.Skip();
    // Cleared without a repaint of its own: the Repaint below shows the released look.
    m_bSpaceDown = false; // a space press that loses the focus is no click
    Repaint();
    CancelHover();
}

void CButtonST::OnFocusIn(wxFocusEvent& event)
{
    event.Skip();
    Repaint();
}

void CButtonST::OnMotionEvent(wxMouseEvent& event)
{
    event.Skip();
    // While a press is held, leaving and re-entering the button switches the pressed look off and
    // on (GetItemState needs both flags).
    if (m_bMouseDown) {
        bool inside = GetClientRect().Contains(event.GetPosition());
        if (inside != m_bMouseInside) {
            m_bMouseInside = inside;
            Repaint();
        }
    }
    OnMouseMove(event.LeftIsDown() ? MK_LBUTTON : 0, POINT{event.GetX(), event.GetY()});
}

void CButtonST::OnMouseMove(UINT nFlags, POINT point)
{
    // The window under the pointer is this button when the point lies in its client
    // area: the button has no child windows, and a window above it would get the move.
    bool overThis = PtInRect(ToRECT(GetClientRect()), point);
    // A drag that started elsewhere does not light the button, but one that started while hovered
    // keeps going.
    if ((nFlags & MK_LBUTTON) && !m_bHover)
        return; // a press dragged onto the button does not light it
    if (!m_bFlat)
        return;
    // Unless tracking always, the button lights only while some window of the program is active.
    bool active = m_bTrackAlways || wxGetActiveWindow() != nullptr;
    if (overThis && active) {
        if (m_bHover)
            return;
        m_bHover = TRUE;
        Repaint();
        // The hover sound plays once per entry, since a hovered button returns early above.
        if (!m_sndHover.pszSound.empty())
            PlaySoundA(m_sndHover.pszSound.c_str(), m_sndHover.hModule, m_sndHover.dwFlags);
        // The toolkit reports the leave by itself (OnMouseLeave).
        return;
    }
    // Reached for a point outside, or when no window is active.
    CancelHover();
}

void CButtonST::OnEnterEvent(wxMouseEvent& event)
{
    // The toolkit reports the pointer's arrival apart from its moves: the first move
    // inside the button is this one, and it lights the button at once.
    event.Skip();
    OnMouseMove(event.LeftIsDown() ? MK_LBUTTON : 0, POINT{event.GetX(), event.GetY()});
}

void CButtonST::OnLeaveEvent(wxMouseEvent& event)
{
    event.Skip();
    OnMouseLeave();
}

void CButtonST::OnMouseLeave()
{
    CancelHover();
}

void CButtonST::OnSysColorChange(wxSysColourChangedEvent& event)
{
    event.Skip();
    // The cached parent background is dropped so it is copied again in the new colours.
    m_bmpParentCopy = wxNullBitmap;
    // Resets all six slots to system colours, so colours set with SetColor are lost on a theme
    // change.
    SetDefaultColors(FALSE);
    Repaint();
}

void CButtonST::OnTopLevelActivate(wxActivateEvent& event)
{
    event.Skip();
    // Only deactivation matters; activation leaves the hover as it is.
    if (!event.GetActive())
        OnActivate(WA_INACTIVE);
}

void CButtonST::OnActivate(UINT nState)
{
    if (nState == WA_INACTIVE)
        CancelHover();
}

bool CButtonST::Enable(bool enable)
{
    // wxControl::Enable returns true only when the state changed, so a repeated call does nothing.
    bool changed = wxControl::Enable(enable);
    if (changed) {
        Repaint();
        OnEnable(enable ? TRUE : FALSE);
    }
    return changed;
}

void CButtonST::OnEnable(BOOL bEnable)
{
    if (bEnable)
        return;
    // A press or held space in progress ends with no click.
    ReleasePress();
    // The focus moves on whether or not the button had it.
    if (wxWindow* next = NextTabItem(this))
        next->SetFocus();
    else if (GetParent())
        GetParent()->SetFocus();
    CancelHover();
}

void CButtonST::OnCancelMode()
{
    ReleasePress();
    CancelHover();
}

UINT CButtonST::OnGetDlgCode() const
{
    // The default bit follows m_bDefault, which both Create and SetButtonStyle set.
    return DLGC_BUTTON | (m_bDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
}

void CButtonST::SetButtonStyle(UINT nStyle, BOOL bRedraw)
{
    OnSetStyle(nStyle, bRedraw);
}

void CButtonST::OnSetStyle(UINT nStyle, BOOL bRedraw)
{
    UINT type = nStyle & BS_TYPEMASK;
    // Types other than the two push types leave m_bDefault and check mode as they are.
    if (type == BS_DEFPUSHBUTTON)
        m_bDefault = TRUE;
    else if (type == BS_PUSHBUTTON)
        m_bDefault = FALSE;
    // The window stays owner-drawn whatever type it is given.
    m_dwStyle = (nStyle & ~BS_TYPEMASK) | BS_OWNERDRAW;
    if (bRedraw)
        Repaint();
}

void CButtonST::SetCheck(int nCheck)
{
    OnSetCheck(nCheck);
}

int CButtonST::GetCheck() const
{
    return OnGetCheck();
}

void CButtonST::OnSetCheck(int nCheck)
{
    if (!m_bCheckMode)
        return;
    // Indeterminate is shown as checked; any value other than checked or indeterminate unchecks.
    m_nCheckState = (nCheck == BST_CHECKED || nCheck == BST_INDETERMINATE) ? 1 : 0;
    Repaint();
}

// --- Pressing and clicking ---

void CButtonST::OnLeftDown(wxMouseEvent& event)
{
    // The button's own flag, so a press is refused only when this button itself is disabled.
    if (!IsThisEnabled())
        return;
    SetFocus();
    // The capture makes the left up arrive here even when the pointer has left the button.
    if (!HasCapture())
        CaptureMouse();
    m_bMouseDown = true;
    m_bMouseInside = true;
    Repaint();
    // The press is consumed, so no other handler sees it.
    event.Skip(false);
}

void CButtonST::OnLeftUp(wxMouseEvent& event)
{
    if (!m_bMouseDown) {
        event.Skip();
        return;
    }
    // Measured before ReleasePress, which only clears flags; a release outside the button gives no
    // click.
    bool inside = GetClientRect().Contains(event.GetPosition());
    ReleasePress();
    if (inside)
        FireClick();
}

void CButtonST::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    m_bMouseDown = false;
    OnCancelMode();
}

void CButtonST::ReleasePress()
{
    // Repaints only when there was a press to undo.
    bool wasPressed = m_bMouseDown || m_bSpaceDown;
    m_bMouseDown = false;
    m_bSpaceDown = false;
    if (HasCapture())
        ReleaseMouse();
    if (wasPressed)
        Repaint();
}

void CButtonST::OnKeyDown(wxKeyEvent& event)
{
    // Modified spaces, and all other keys, go on to the default handling such as dialog
    // navigation.
    if (event.GetKeyCode() == WXK_SPACE && !event.HasAnyModifiers()) {
        // Auto-repeat key downs find the flag set and do not repaint again.
        if (!m_bSpaceDown) {
            m_bSpaceDown = true;
            Repaint();
        }
        return;
    }
    event.Skip();
}

void CButtonST::OnKeyUp(wxKeyEvent& event)
{
    // A space pressed elsewhere and released over this button gives no click, since m_bSpaceDown
    // was never set here.
    if (event.GetKeyCode() == WXK_SPACE && m_bSpaceDown) {
        m_bSpaceDown = false;
        Repaint();
        FireClick();
        return;
    }
    event.Skip();
}

void CButtonST::FireClick()
{
    // The button's own click actions run first; the parent then hears of the click.
    OnClicked();
    wxCommandEvent clicked(wxEVT_BUTTON, GetId());
    clicked.SetEventObject(this);
    // Processed at once; as a command event it travels up to the parent.
    ProcessWindowEvent(clicked);
}

void CButtonST::OnClicked()
{
    SetFocus();
    if (!m_sndClick.pszSound.empty())
        PlaySoundA(m_sndClick.pszSound.c_str(), m_sndClick.hModule, m_sndClick.dwFlags);

    // Check mode only toggles: no menu and no link in that mode.
    if (m_bCheckMode) {
        m_nCheckState = m_nCheckState == 0 ? 1 : 0;
        Repaint();
        return;
    }

    if (m_hPopupMenu) {
        m_bMenuOpen = TRUE;
        Repaint();
        // Paints the open look now, before the popup takes over the event loop.
        Update();
        // Only the first item's submenu is ever shown; a first item with no submenu shows nothing.
        wxMenuItem* first = m_hPopupMenu->GetMenuItemCount() > 0 ? m_hPopupMenu->FindItemByPosition(0) : nullptr;
        wxMenu* subMenu = first ? first->GetSubMenu() : nullptr;
        if (subMenu && m_menuNotify.hWnd) {
            wxCommandEvent notify(m_menuNotify.nMessage, GetId());
            notify.SetEventObject(this);
            notify.SetClientData(subMenu);
            notify.SetExtraLong(static_cast<long>(m_menuNotify.lParam));
            m_menuNotify.hWnd->ProcessEvent(notify);
        }
        int command = 0;
        if (subMenu) {
            // The toolkit pops up only menus of their own: the submenu leaves its holder
            // while it shows and goes back to its place afterwards.
            wxMenuItem* holder = m_hPopupMenu->Remove(first);
            // Opens just under the button's left corner, and returns 0 when nothing was chosen.
            command = TrackPopupMenuReturnCmd(this, *subMenu, wxPoint(0, GetClientSize().GetHeight()));
            m_hPopupMenu->Insert(0, holder);
        }
        m_bMenuOpen = FALSE;
        Repaint();
        if (command != 0 && m_hMenuOwner) {
            // Only the low 16 bits of the command become the menu event's id.
            wxCommandEvent chosen(wxEVT_MENU, command & 0xFFFF);
            chosen.SetEventObject(m_hMenuOwner);
            // Queued, not processed, so the owner handles the command after this click finishes.
            wxQueueEvent(m_hMenuOwner->GetEventHandler(), chosen.Clone());
        }
        return;
    }

    // Reached only without check mode and without a popup menu.
    if (m_szLinkTarget[0] != '\0') {
        // Only an absolute http, https or mailto link is handed to the desktop; a failure
        // shows nothing, as before.
        ShellOpenUrl(m_szLinkTarget);
    }
}

// --- Settings ---

DWORD CButtonST::SetColor(int nIndex, COLORREF crColor, BOOL bRepaint)
{
    // Out-of-range slots return 1 and change nothing.
    if (nIndex < 0 || nIndex >= BTNCOLOR_MAX)
        return 1;
    m_crStateColors[nIndex] = crColor;
    if (bRepaint)
        Repaint();
    return 0;
}

DWORD CButtonST::GetColor(int nIndex, COLORREF* crpColor) const
{
    if (nIndex < 0 || nIndex >= BTNCOLOR_MAX || !crpColor)
        return 1;
    *crpColor = m_crStateColors[nIndex];
    return 0;
}

DWORD CButtonST::SetDefaultColors(BOOL bRepaint)
{
    // Init touches only the six colour slots, so other settings stay.
    Init();
    if (bRepaint)
        Repaint();
    return 0;
}

void CButtonST::SetFlat(BOOL bFlat, BOOL bRepaint)
{
    m_bFlat = bFlat;
    if (bRepaint)
        Repaint();
}

void CButtonST::SetAlign(unsigned char byAlign, BOOL bRepaint)
{
    m_nImageAlign = byAlign;
    if (bRepaint)
        Repaint();
}

void CButtonST::DrawBorder(BOOL bEnable, BOOL bRepaint)
{
    m_bShowBorder = bEnable;
    if (bRepaint)
        Repaint();
}

void CButtonST::DrawFlatFocus(BOOL bDrawFlatFocus, BOOL bRepaint)
{
    m_bFocusRectWhenFlat = bDrawFlatFocus;
    if (bRepaint)
        Repaint();
}

void CButtonST::DrawTransparent(BOOL bRepaint)
{
    m_bTransparent = TRUE;
    if (bRepaint)
        Repaint();
}

void CButtonST::SetPressedStyle(POINT ptShift, BOOL bRepaint)
{
    m_ptPressedShift = ptShift;
    if (bRepaint)
        Repaint();
}

void CButtonST::SetImageMargin(POINT ptMargin, BOOL bRepaint)
{
    m_ptImageMargin = ptMargin;
    if (bRepaint)
        Repaint();
}

void CButtonST::SetBtnCursor(const wxCursor& cursor)
{
    // An invalid cursor is stored as an empty wxCursor, which makes OnSetCursor pass the event on.
    m_hButtonCursor = cursor.IsOk() ? cursor : wxCursor();
}

void CButtonST::SetMenu(std::unique_ptr<wxMenu> pMenu, wxWindow* pOwner, BOOL bRepaint)
{
    m_hPopupMenu = std::move(pMenu);
    // The owner is dropped with the menu, so no command can reach a stale owner.
    m_hMenuOwner = m_hPopupMenu ? pOwner : nullptr;
    if (bRepaint)
        Repaint();
}

void CButtonST::SetMenuCallback(wxEvtHandler* hWnd, wxEventType nMessage, LPARAM lParam)
{
    m_menuNotify = BTNMENUNOTIFY{hWnd, nMessage, lParam};
}

BOOL CButtonST::SetURL(const char* pszURL)
{
    if (!pszURL) {
        m_szLinkTarget[0] = '\0';
        return TRUE;
    }
    // A target that does not fit is refused whole, never cut.
    size_t length = std::strlen(pszURL);
    // With 260 bytes a 259-character target fits with its terminator; 260 characters are refused
    // and the old target stays.
    if (length >= sizeof(m_szLinkTarget))
        return FALSE;
    std::memcpy(m_szLinkTarget, pszURL, length + 1);
    return TRUE;
}

void CButtonST::SetSound(const char* pszSound, const void* hModule, BOOL bPlayOnClick, DWORD dwFlags)
{
    BTNSOUND& record = bPlayOnClick ? m_sndClick : m_sndHover;
    // Cleared first, so a null or empty name removes the sound.
    record = BTNSOUND{};
    if (pszSound && *pszSound)
        record = BTNSOUND{pszSound, hModule, dwFlags ? dwFlags : (SND_ASYNC | SND_FILENAME | SND_NODEFAULT)};
}

void CButtonST::SetTooltipText(const wxString& text, BOOL bActivate)
{
    m_strTip = text;
    // Once active, the tooltip stays active when only the text changes.
    ActivateTooltip(bActivate || m_bTipActive);
}

void CButtonST::ActivateTooltip(BOOL bActivate)
{
    m_bTipActive = bActivate != FALSE;
    // Empty text removes the tooltip even while active.
    if (m_bTipActive && !m_strTip.empty()) {
        SetToolTip(m_strTip);
    } else {
        UnsetToolTip();
    }
}

// --- Images ---

void CButtonST::FreeImages()
{
    // Both icon slots and both bitmap slots are reset, so setting icons drops bitmaps and the
    // reverse.
    for (auto& icon : m_icons)
        icon = BTNICON{};
    for (auto& bitmap : m_bitmaps)
        bitmap = BTNBITMAP{};
}

bool CButtonST::ReadIconInfo(BTNICON& record)
{
    // In the window's pixels: an icon drawn for a scale factor has more of its own.
    wxSize size = record.hIcon.IsOk() ? record.hIcon.GetLogicalSize() : wxSize();
    if (size.x <= 0 || size.y <= 0)
        return false;
    // Twice the hotspot, which lies at the middle of an icon.
    record.dwWidth = static_cast<DWORD>(2 * (size.x / 2));
    record.dwHeight = static_cast<DWORD>(2 * (size.y / 2));
    return true;
}

int CButtonST::SetIcons(std::optional<wxIcon> hIcon, std::optional<wxIcon> hSecondIcon)
{
    return InstallIcons(std::move(hIcon), std::move(hSecondIcon), 0);
}

int CButtonST::SetIcons(std::optional<wxIcon> hIcon, int nGeneratedSecond)
{
    return InstallIcons(std::move(hIcon), std::nullopt, nGeneratedSecond);
}

int CButtonST::InstallIcons(std::optional<wxIcon> hIcon, std::optional<wxIcon> hSecondIcon, int nGenerated)
{
    if (!ui::IsUiThread()) {
        // The button reads its icons while it paints: a worker's call runs on the UI thread.
        int result = 1;
        // The lambda captures by reference; result stays 1 unless the sent call sets it.
        ui::Send(this, [&] { result = InstallIcons(std::move(hIcon), std::move(hSecondIcon), nGenerated); });
        return result;
    }
    FreeImages();
    // No first icon only clears the images, and still counts as success.
    if (!hIcon) {
        Repaint();
        return 0;
    }
    m_icons[0].hIcon = *hIcon;
    if (!ReadIconInfo(m_icons[0])) {
        FreeImages();
        return 1;
    }
    bool wantSecond = hSecondIcon.has_value() || nGenerated == BTNICON_GRAY || nGenerated == BTNICON_DARKER;
    if (wantSecond) {
        std::optional<wxIcon> second = hSecondIcon;
        // A generated second icon replaces one passed explicitly.
        if (nGenerated == BTNICON_DARKER)
            second = MakeDarkerIcon(*hIcon);
        else if (nGenerated == BTNICON_GRAY)
            second = MakeGrayIcon(*hIcon);
        if (!second) {
            // Any failure leaves the button with no image at all, never just the first icon.
            FreeImages();
            return 1;
        }
        m_icons[1].hIcon = *second;
        if (!ReadIconInfo(m_icons[1])) {
            FreeImages();
            return 1;
        }
    }
    Repaint();
    return 0;
}

int CButtonST::SetBitmaps(const MaskedBitmap& bitmap, const MaskedBitmap* pSecond)
{
    FreeImages();
    auto install = [](BTNBITMAP& record, const MaskedBitmap& source) {
        if (!source.bitmap.IsOk())
            return false;
        // A mask must match the bitmap exactly; any size mismatch refuses the bitmap.
        if (source.mask.IsOk() && source.mask.GetSize() != source.bitmap.GetSize())
            return false;
        record.hBitmap = source.bitmap;
        record.dwWidth = static_cast<DWORD>(source.bitmap.GetWidth());
        record.dwHeight = static_cast<DWORD>(source.bitmap.GetHeight());
        if (source.mask.IsOk()) {
            record.hMask = source.mask;
        } else {
            // No mask: the whole bitmap shows.
            wxImage black(source.bitmap.GetWidth(), source.bitmap.GetHeight(), true);
            record.hMask = wxBitmap(black);
        }
        return true;
    };
    // A second bitmap is tried only when given; its failure also removes the first.
    if (!install(m_bitmaps[0], bitmap) || (pSecond && !install(m_bitmaps[1], *pSecond))) {
        FreeImages();
        return 1;
    }
    Repaint();
    return 0;
}

std::optional<wxIcon> CButtonST::MakeGrayIcon(const wxIcon& hIcon)
{
    return RecolourIcon(hIcon, GrayOf);
}

std::optional<wxIcon> CButtonST::MakeDarkerIcon(const wxIcon& hIcon)
{
    // Each channel loses a quarter; for example 200 becomes 200 - 50 = 150.
    return RecolourIcon(hIcon, [](COLORREF pixel) { return DarkenColor(pixel, 0.25); });
}

COLORREF CButtonST::DarkenColor(COLORREF crColor, double dFactor)
{
    // Written as a negated test so a NaN factor, which fails every comparison, also returns the
    // colour unchanged.
    if (!(dFactor <= 1.0))
        return crColor; // greater than 1, or not a number
    auto darken = [dFactor](int c) {
        double v = c - dFactor * c;
        // Fractions are cut toward zero; 0.25 of 101 gives 101 - 25.25 = 75.75, so 75.
        return static_cast<int>(static_cast<long long>(std::trunc(v)) & 0xFF);
    };
    return RGB(darken(GetRValue(crColor)), darken(GetGValue(crColor)), darken(GetBValue(crColor)));
}

// --- Painting ---

UINT CButtonST::GetItemState() const
{
    UINT state = 0;
    // A mouse press counts only while the pointer is inside; a held space counts wherever the
    // pointer is.
    if ((m_bMouseDown && m_bMouseInside) || m_bSpaceDown)
        state |= ODS_SELECTED;
    // The button's own enabled state: a page disabled for a moment leaves it as it is.
    if (!IsThisEnabled())
        state |= ODS_DISABLED;
    if (HasFocus())
        state |= ODS_FOCUS;
    // The focus cue bit lets DrawItem show the focus frame only after keyboard use.
    if (KeyboardCuesShown())
        state |= ODS_FOCUSCUES;
    return state;
}

void CButtonST::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC paintDc(this);
    paintDc.SetFont(GetFont());
    // CDC wraps the buffered context so the drawing steps work on one device context.
    CDC dc(paintDc);
    // The whole client rectangle is the item, with the state taken at this moment.
    DRAWITEMSTRUCT dis{&dc, ToRECT(GetClientRect()), GetItemState()};
    DrawItem(&dis);
}
