#pragma once
// Owner-drawn push button: flat look with a hover highlight, an icon or a masked bitmap
// beside or above the caption, six state colours, a pressed offset and a focus frame; it
// tracks the pointer, can act as a check box, and on click can pop up a menu or open a
// link. It paints itself entirely (see DrawItem and the five drawing steps after it).
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <wx/control.h>
#include <wx/cursor.h>
#include <wx/icon.h>
#include <wx/menu.h>

#include "platform/gdi.h"
#include "platform/win_types.h"

// Button styles the button is created with; the low five bits are its type.
inline constexpr DWORD BS_PUSHBUTTON = 0x0;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
inline constexpr DWORD BS_CHECKBOX = 0x2;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3;
inline constexpr DWORD BS_OWNERDRAW = 0xB;
inline constexpr DWORD BS_TYPEMASK = 0x1F;
// Created disabled, as a control a dialog template marks disabled (no focus move).
inline constexpr DWORD WS_DISABLED = 0x08000000;

inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;
inline constexpr int BST_INDETERMINATE = 2;

inline constexpr UINT DLGC_DEFPUSHBUTTON = 0x10;
inline constexpr UINT DLGC_UNDEFPUSHBUTTON = 0x20;
inline constexpr UINT DLGC_BUTTON = 0x2000;

// Owner-draw item state bits.
inline constexpr UINT ODS_SELECTED = 0x1;
inline constexpr UINT ODS_DISABLED = 0x4;
inline constexpr UINT ODS_FOCUS = 0x10;
// Ours, past the platform's bits: the keyboard moved the focus last, so focus marks are
// shown (the keyboard cues).
inline constexpr UINT ODS_FOCUSCUES = 0x100000;

// Key flag of a mouse move: the left button is down.
inline constexpr UINT MK_LBUTTON = 0x1;
inline constexpr UINT WA_INACTIVE = 0;

// Image placement against the caption (m_nImageAlign).
inline constexpr unsigned char BTNALIGN_LEFT = 0;
inline constexpr unsigned char BTNALIGN_ABOVE = 1;
inline constexpr unsigned char BTNALIGN_RIGHT = 2;

// State colour slots (m_crStateColors).
enum {
    BTNCOLOR_HOT_BK = 0,
    BTNCOLOR_HOT_TEXT,
    BTNCOLOR_NORMAL_BK,
    BTNCOLOR_NORMAL_TEXT,
    BTNCOLOR_FOCUS_BK,
    BTNCOLOR_FOCUS_TEXT,
    BTNCOLOR_MAX
};

// Second-icon requests of SetIcons: a gray or a darker copy of the first icon.
inline constexpr int BTNICON_GRAY = -2;
inline constexpr int BTNICON_DARKER = -3;

struct BTNICON {
    wxIcon hIcon; // none when !IsOk()
    DWORD dwWidth = 0;
    DWORD dwHeight = 0;
};

struct BTNBITMAP {
    wxBitmap hBitmap; // none when !IsOk()
    DWORD dwWidth = 0;
    DWORD dwHeight = 0;
    wxBitmap hMask; // monochrome: white keeps the background, black shows the bitmap
};

struct BTNSOUND {
    std::string pszSound; // empty = no sound
    const void* hModule = nullptr;
    DWORD dwFlags = 0;
};

// Sent (processed at once) to hWnd just before the popup menu opens: a wxCommandEvent of
// type nMessage whose client data is the submenu about to show and whose extra long is
// lParam, so the receiver can adjust the submenu.
struct BTNMENUNOTIFY {
    wxEvtHandler* hWnd = nullptr;
    wxEventType nMessage = 0;
    LPARAM lParam = 0;
};

// What the platform hands DrawItem.
struct DRAWITEMSTRUCT {
    CDC* pDC;
    RECT rcItem;
    UINT itemState;
};

class CButtonST : public wxControl {
public:
    CButtonST();
    // Creates the window at once (see Create).
    CButtonST(wxWindow* parent, int id, const wxString& caption, const wxRect& rect,
              DWORD dwStyle = BS_PUSHBUTTON);
    ~CButtonST() override;

    // Creates the button window with a caption, at a rectangle in the parent's pixels,
    // with a button type (BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_CHECKBOX) and optionally
    // WS_DISABLED; the window becomes owner-drawn as it is attached (PreSubclassWindow).
    // A click reaches the parent as wxEVT_BUTTON with the button's id, after the
    // button's own click actions.
    bool Create(wxWindow* parent, int id, const wxString& caption, const wxRect& rect,
                DWORD dwStyle = BS_PUSHBUTTON);

    // --- Images ---
    // Installs an icon and an optional second icon, shown while the button is at rest.
    // The icons belong to the button from now on. 0 on success; 1 when an icon cannot be
    // read (the button then has no image at all). No first icon (std::nullopt) clears
    // the images. Callable from any thread: a worker's call runs on the UI thread.
    int SetIcons(std::optional<wxIcon> hIcon, std::optional<wxIcon> hSecondIcon = std::nullopt);
    // The second icon generated from the first: BTNICON_GRAY or BTNICON_DARKER (any other
    // value, NULL included, means no second icon).
    int SetIcons(std::optional<wxIcon> hIcon, int nGeneratedSecond);
    int SetIcons(std::optional<wxIcon> hIcon, std::nullptr_t) { return SetIcons(std::move(hIcon), 0); }
    // A masked bitmap and an optional second one; 0 on success, 1 when one is unusable.
    int SetBitmaps(const MaskedBitmap& bitmap, const MaskedBitmap* pSecond = nullptr);
    void FreeImages();

    static std::optional<wxIcon> MakeGrayIcon(const wxIcon& hIcon);
    static std::optional<wxIcon> MakeDarkerIcon(const wxIcon& hIcon);
    static COLORREF DarkenColor(COLORREF crColor, double dFactor);

    // --- Settings nobody in the program changes, kept for completeness ---
    // nIndex is a BTNCOLOR_ slot; 0 on success, 1 for an unknown slot.
    DWORD SetColor(int nIndex, COLORREF crColor, BOOL bRepaint = TRUE);
    DWORD GetColor(int nIndex, COLORREF* crpColor) const;
    // Puts the system colours back into the six slots.
    DWORD SetDefaultColors(BOOL bRepaint = TRUE);
    void SetFlat(BOOL bFlat = TRUE, BOOL bRepaint = TRUE);
    void SetAlign(unsigned char byAlign, BOOL bRepaint = TRUE);
    void DrawBorder(BOOL bEnable = TRUE, BOOL bRepaint = TRUE);
    void DrawFlatFocus(BOOL bDrawFlatFocus, BOOL bRepaint = TRUE);
    void DrawTransparent(BOOL bRepaint = FALSE);
    void SetPressedStyle(POINT ptShift, BOOL bRepaint = TRUE);
    void SetImageMargin(POINT ptMargin, BOOL bRepaint = TRUE);
    void SetTrackAlways(BOOL bTrackAlways) { m_bTrackAlways = bTrackAlways; }
    void SetEmbossDisabledBitmap(BOOL bEmboss) { m_bEmbossDisabledBitmap = bEmboss; }
    // The cursor shown over the button; an invalid cursor removes it.
    void SetBtnCursor(const wxCursor& cursor);
    // The popup menu whose first submenu opens on click, and the window that receives
    // the chosen command as wxEVT_MENU; null removes it.
    void SetMenu(std::unique_ptr<wxMenu> pMenu, wxWindow* pOwner, BOOL bRepaint = TRUE);
    void SetMenuCallback(wxEvtHandler* hWnd, wxEventType nMessage, LPARAM lParam = 0);
    // The link opened on click: an absolute http, https or mailto address. FALSE (and the
    // old target kept) for a target that does not fit 260 characters with its terminator.
    BOOL SetURL(const char* pszURL);
    // Hover or click sound: a sound file and its flags; null removes it.
    void SetSound(const char* pszSound, const void* hModule = nullptr, BOOL bPlayOnClick = FALSE,
                  DWORD dwFlags = 0);
    // Tooltip text, shown only once the tooltip is activated.
    void SetTooltipText(const wxString& text, BOOL bActivate = FALSE);
    void ActivateTooltip(BOOL bActivate = TRUE);
    void SetTooltipStyle(DWORD dwStyle) { m_dwTipStyle = dwStyle; }

    // --- The button messages ---
    // BM_SETCHECK / BM_GETCHECK (meaningful in check-box mode only).
    void SetCheck(int nCheck);
    int GetCheck() const;
    // BM_SETSTYLE: the dialog manager moving the default state between push buttons.
    void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE);
    UINT GetButtonStyle() const { return m_dwStyle; }
    // WM_GETDLGCODE: whether the button takes part as a default or ordinary push button.
    UINT OnGetDlgCode() const;

    bool Enable(bool enable = true) override;
    // The caption; a new one repaints the button.
    void SetLabel(const wxString& label) override;
    bool AcceptsFocus() const override { return true; }

    // The item state DrawItem would receive now (ODS_ bits).
    UINT GetItemState() const;
    // Paints the button on a device context; the paint handler calls it for every repaint.
    virtual void DrawItem(const DRAWITEMSTRUCT* lpDIS);

    // --- Drawing steps, in their fixed order ---
    virtual DWORD DrawButtonBackground(CDC* pDC, RECT* pRect);
    virtual DWORD DrawButtonBorder(CDC* pDC, RECT* pRect);
    virtual DWORD DrawButtonIcon(CDC* pDC, BOOL bHasTitle, RECT* rpItem, RECT* rpCaption, BOOL bIsPressed,
                                 BOOL bIsDisabled);
    virtual DWORD DrawButtonBitmap(CDC* pDC, BOOL bHasTitle, RECT* rpItem, RECT* rpCaption, BOOL bIsPressed,
                                   BOOL bIsDisabled);
    virtual DWORD DrawButtonText(CDC* pDC, const wxString& title, RECT* rpItem, RECT* rpCaption,
                                 BOOL bIsPressed, BOOL bIsDisabled);
    void CalcImageRect(BOOL bHasTitle, const RECT* rpItem, RECT* rpTitle, BOOL bIsPressed, DWORD dwWidth,
                       DWORD dwHeight, RECT* rpImage) const;
    void CopyParentBackground(CDC* pDC);

    // Members, in the order of the button's design.
    BOOL m_bEmbossDisabledBitmap = TRUE;
    POINT m_ptImageMargin{3, 3};
    POINT m_ptPressedShift{1, 1};
    BOOL m_bFlat = TRUE;
    BOOL m_bHover = FALSE;
    BOOL m_bTransparent = FALSE;
    BOOL m_bPressed = FALSE;
    BOOL m_bFocused = FALSE;
    BOOL m_bDisabled = FALSE;
    BOOL m_bDefault = FALSE;
    BOOL m_bCheckMode = FALSE;
    unsigned char m_nImageAlign = BTNALIGN_LEFT;
    BOOL m_bShowBorder = TRUE;
    BOOL m_bFocusRectWhenFlat = FALSE;
    COLORREF m_crStateColors[BTNCOLOR_MAX] = {};
    wxWindow* m_hMenuOwner = nullptr;
    BOOL m_bMenuOpen = FALSE;
    std::unique_ptr<wxMenu> m_hPopupMenu;
    wxCursor m_hButtonCursor;
    wxBitmap m_bmpParentCopy; // the parent's background behind a transparent button
    BOOL m_bTrackAlways = TRUE;
    int m_nCheckState = 0;
    DWORD m_dwTipStyle = 0;
    char m_szLinkTarget[MAX_PATH] = {};
    BTNICON m_icons[2];
    BTNBITMAP m_bitmaps[2];
    BTNMENUNOTIFY m_menuNotify;
    BTNSOUND m_sndHover;
    BTNSOUND m_sndClick;

protected:
    // The message handlers.
    void OnSetCursor(wxSetCursorEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnMouseMove(UINT nFlags, POINT point);
    void OnSysColorChange(wxSysColourChangedEvent& event);
    void OnClicked();
    void OnActivate(UINT nState);
    void OnEnable(BOOL bEnable);
    void OnCancelMode();
    void OnMouseLeave();
    void OnSetStyle(UINT nStyle, BOOL bRedraw);
    void OnSetCheck(int nCheck);
    int OnGetCheck() const { return m_nCheckState; }
    void PreSubclassWindow(DWORD dwStyle);
    // Drops the hover state: repaints when a flat button was hovered.
    void CancelHover();
    // InvalidateRect of the whole window with erase.
    void Repaint();

private:
    void Init();
    int InstallIcons(std::optional<wxIcon> hIcon, std::optional<wxIcon> hSecondIcon, int nGenerated);
    static bool ReadIconInfo(BTNICON& record);
    void TrackActivationOf(wxWindow* topLevel);
    void OnPaint(wxPaintEvent& event);
    void OnMotionEvent(wxMouseEvent& event);
    void OnEnterEvent(wxMouseEvent& event);
    void OnLeaveEvent(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnFocusIn(wxFocusEvent& event);
    void OnTopLevelActivate(wxActivateEvent& event);
    void ReleasePress();
    void FireClick();
    wxSize DoGetBestSize() const override;

    DWORD m_dwStyle = BS_OWNERDRAW;
    bool m_bMouseDown = false;  // the left button went down on the button and is held
    bool m_bMouseInside = false;
    bool m_bSpaceDown = false;
    bool m_bTipActive = false;
    wxString m_strTip;
    wxWindow* m_pActivationSource = nullptr;
};
