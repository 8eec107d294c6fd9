// How CButtonST paints itself: DrawItem records the paint state and runs the five
// drawing steps in their fixed order.
#include <wx/image.h>
#include <wx/window.h>

#include "controls/CButtonST.h"

namespace {

// Colour slot pair chosen by the paint state: hot, else focus, else normal.
int BackgroundSlot(const CButtonST& b)
{
    // Hover or pressed selects the hot pair, else focus, else normal; being disabled does not
    // change the slot.
    if (b.m_bHover || b.m_bPressed)
        return BTNCOLOR_HOT_BK;
    return b.m_bFocused ? BTNCOLOR_FOCUS_BK : BTNCOLOR_NORMAL_BK;
}

int TextSlot(const CButtonST& b)
{
    // Each background slot is followed by its text slot, so a focused, unhovered button draws its
    // text in colour BTNCOLOR_FOCUS_BK + 1.
    return BackgroundSlot(b) + 1;
}

// The second record is used at rest: set, not pressed, and in check-box mode or not hovered.
template <typename Record>
const Record& PickRecord(const CButtonST& b, const Record (&records)[2], bool set1, BOOL bIsPressed)
{
    // Trace for a push button that has both records: at rest records[1], hovered records[0],
    // pressed records[0] whatever the hover. In check-box mode hover is ignored, so only pressing
    // picks records[0].
    if (set1 && !bIsPressed && (b.m_bCheckMode || !b.m_bHover))
        return records[1];
    return records[0];
}

// The temporary bitmap of an embossed disabled bitmap: white, the mask ANDed onto it,
// then the bitmap ORed onto that.
wxBitmap WhiteAndMaskOrBitmap(const BTNBITMAP& record)
{
    wxImage colour = record.hBitmap.ConvertToImage();
    wxImage mask = record.hMask.ConvertToImage();
    int w = static_cast<int>(record.dwWidth), h = static_cast<int>(record.dwHeight);
    wxImage out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool inside = x < colour.GetWidth() && y < colour.GetHeight();
            bool maskInside = mask.IsOk() && x < mask.GetWidth() && y < mask.GetHeight();
            // 255 & m is just m: a black mask pixel under a bitmap value of 200 gives 200, and a
            // white mask pixel stays 255 whatever the bitmap holds.
            unsigned char r = 255 & (maskInside ? mask.GetRed(x, y) : 255);
            unsigned char g = 255 & (maskInside ? mask.GetGreen(x, y) : 255);
            unsigned char bl = 255 & (maskInside ? mask.GetBlue(x, y) : 255);
            if (inside) {
                r |= colour.GetRed(x, y);
                g |= colour.GetGreen(x, y);
                bl |= colour.GetBlue(x, y);
            }
            out.SetRGB(x, y, r, g, bl);
        }
    return wxBitmap(out);
}

} // namespace

void CButtonST::DrawItem(const DRAWITEMSTRUCT* lpDIS)
{
    CDC* pDC = lpDIS->pDC;
    // Pressed comes from the selected state, or in check-box mode from a nonzero check state, or
    // otherwise from an open popup menu; every drawing step below reads these flags.
    if (m_bCheckMode)
        m_bPressed = ((lpDIS->itemState & ODS_SELECTED) || m_nCheckState != 0) ? TRUE : FALSE;
    else
        m_bPressed = ((lpDIS->itemState & ODS_SELECTED) || (m_hPopupMenu && m_bMenuOpen)) ? TRUE : FALSE;
    m_bFocused = (lpDIS->itemState & ODS_FOCUS) ? TRUE : FALSE;
    m_bDisabled = (lpDIS->itemState & ODS_DISABLED) ? TRUE : FALSE;

    // The background step may shrink itemRect, and the border and focus frame then use the shrunk
    // rectangle; the image and caption steps work on fresh copies of rcItem.
    RECT itemRect = lpDIS->rcItem;
    pDC->SetBkMode(TRANSPARENT);

    // A transparent button paints the cached parent colour and skips DrawButtonBackground, so an
    // overriding background is not used then; the border is still drawn.
    if (m_bTransparent)
        CopyParentBackground(pDC);
    else
        DrawButtonBackground(pDC, &itemRect);
    DrawButtonBorder(pDC, &itemRect);

    wxString title = GetLabel();
    BOOL bHasTitle = title.empty() ? FALSE : TRUE;
    RECT captionRect = lpDIS->rcItem;
    RECT item = lpDIS->rcItem;

    // Each image step can move captionRect's edges to make room for the image, which is why the
    // text is drawn last.
    if (m_icons[0].hIcon.IsOk())
        DrawButtonIcon(pDC, bHasTitle, &item, &captionRect, m_bPressed, m_bDisabled);
    if (m_bitmaps[0].hBitmap.IsOk()) {
        pDC->SetBkColor(RGB(255, 255, 255));
        DrawButtonBitmap(pDC, bHasTitle, &item, &captionRect, m_bPressed, m_bDisabled);
    }
    if (bHasTitle)
        DrawButtonText(pDC, title, &item, &captionRect, m_bPressed, m_bDisabled);

    if (m_bFocused) {
        RECT focusRect = itemRect;
        InflateRect(focusRect, -3, -3);
        // The focus frame sits 3 pixels inside the possibly shrunk rectangle; non-flat buttons, or
        // flat ones asked for it, get the dotted frame, and other flat buttons show a cue only
        // when focus cues are on.
        if (!m_bFlat || m_bFocusRectWhenFlat)
            pDC->DrawFocusRect(focusRect);
        else if (lpDIS->itemState & ODS_FOCUSCUES)
            // A flat button shows no focus to the pointer, but the keyboard user must see
            // where Space will act; the mark reads on whatever face the theme gave it.
            pDC->DrawFocusCue(focusRect);
    }
}

DWORD CButtonST::DrawButtonBackground(CDC* pDC, RECT* pRect)
{
    if (!pDC || !pRect)
        return 0;
    // Flat buttons never get the black frame; an 80x24 default button frames its edge and fills
    // the inner 78x22 at (1,1), handing the shrunk rectangle back to the caller.
    if (!m_bFlat && (m_bFocused || m_bDefault)) {
        pDC->FrameRect(*pRect, RGB(0, 0, 0));
        InflateRect(*pRect, -1, -1);
    }
    pDC->FillSolidRect(*pRect, m_crStateColors[BackgroundSlot(*this)]);
    return 0;
}

DWORD CButtonST::DrawButtonBorder(CDC* pDC, RECT* pRect)
{
    if (!pDC || !pRect)
        return 0;
    const RECT& r = *pRect;
    // Pressed: a flat button shows a sunken edge only with m_bShowBorder, a non-flat one a single
    // shadow-coloured frame; nothing else is drawn.
    if (m_bPressed) {
        if (m_bFlat) {
            if (m_bShowBorder)
                pDC->Draw3dRect(r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        } else {
            pDC->FrameRect(r, GetSysColor(COLOR_BTNSHADOW));
        }
        return 0;
    }
    // A flat button at rest shows a raised edge only while hovered and only with m_bShowBorder.
    if (m_bFlat) {
        if (m_bHover && m_bShowBorder)
            pDC->Draw3dRect(r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        return 0;
    }
    // Four lines make the raised look: highlight and then 3D-light along the top and left (outer,
    // then inner), dark shadow and then shadow along the bottom and right; the old pen is restored
    // at the end.
    COLORREF oldPen = pDC->SelectPen(GetSysColor(COLOR_BTNHIGHLIGHT));
    pDC->MoveTo(r.left, r.bottom - 1);
    pDC->LineTo(r.left, r.top);
    pDC->LineTo(r.right, r.top);
    pDC->SelectPen(GetSysColor(COLOR_3DLIGHT));
    pDC->MoveTo(r.left + 1, r.bottom - 1);
    pDC->LineTo(r.left + 1, r.top + 1);
    pDC->LineTo(r.right, r.top + 1);
    pDC->SelectPen(GetSysColor(COLOR_3DDKSHADOW));
    pDC->MoveTo(r.left, r.bottom - 1);
    pDC->LineTo(r.right - 1, r.bottom - 1);
    pDC->LineTo(r.right - 1, r.top - 1);
    pDC->SelectPen(GetSysColor(COLOR_BTNSHADOW));
    pDC->MoveTo(r.left + 1, r.bottom - 2);
    pDC->LineTo(r.right - 2, r.bottom - 2);
    pDC->LineTo(r.right - 2, r.top);
    pDC->SelectPen(oldPen);
    return 0;
}

void CButtonST::CalcImageRect(BOOL bHasTitle, const RECT* rpItem, RECT* rpTitle, BOOL bIsPressed, DWORD dwWidth,
                              DWORD dwHeight, RECT* rpImage) const
{
    RECT& i = *rpImage;
    RECT& c = *rpTitle;
    const int w = static_cast<int>(dwWidth), h = static_cast<int>(dwHeight);
    // Only the left and top edges move, so the right and bottom stay at the item's edges;
    // DrawButtonIcon therefore passes the remaining item extent, not the icon size, as width and
    // height.
    i = *rpItem;
    auto centreHorizontally = [&] { i.left += (i.right - i.left - w) / 2; };
    auto centreVertically = [&] { i.top += (i.bottom - i.top - h) / 2; };
    const POINT m = m_ptImageMargin;

    switch (m_nImageAlign) {
    case BTNALIGN_LEFT:
        // Example with a horizontal margin of 3 and a 16-pixel image beside a title: the image
        // starts 3 pixels in and the caption's left edge moves right by 19.
        if (bHasTitle) {
            i.left += m.x;
            c.left += w + m.x;
        } else {
            centreHorizontally();
        }
        centreVertically();
        break;
    case BTNALIGN_ABOVE:
        centreHorizontally();
        if (bHasTitle) {
            // The image top is the margin itself, counted from 0 rather than from the item's top,
            // and the caption's top moves down by the image height.
            i.top = m.y;
            c.top += h;
        } else {
            centreVertically();
        }
        break;
    case BTNALIGN_RIGHT:
        if (bHasTitle) {
            // Example: caption from 0 to 100, margin 3, image 16 wide, client width 100: the
            // caption's right edge becomes 81, its left edge 3, and the image's left edge 81.
            c.right -= m.x + c.left + w;
            c.left = m.x;
            i.left = GetClientRect().GetWidth() - m.x - w;
            centreVertically();
        } else {
            centreHorizontally(); // stays at the item's top
        }
        break;
    default:
        break;
    }
    // In check-box mode the image never shifts when pressed; DrawButtonText applies the same rule
    // to the caption.
    if (bIsPressed && !m_bCheckMode)
        OffsetRect(i, m_ptPressedShift.x, m_ptPressedShift.y);
}

DWORD CButtonST::DrawButtonIcon(CDC* pDC, BOOL bHasTitle, RECT* rpItem, RECT* rpCaption, BOOL bIsPressed,
                                BOOL bIsDisabled)
{
    const BTNICON& record = PickRecord(*this, m_icons, m_icons[1].hIcon.IsOk(), bIsPressed);
    RECT i;
    CalcImageRect(bHasTitle, rpItem, rpCaption, bIsPressed, record.dwWidth, record.dwHeight, &i);
    return pDC->DrawState(record.hIcon, i.left, i.top, i.right - i.left, i.bottom - i.top,
                          DST_ICON | (bIsDisabled ? DSS_DISABLED : 0));
}

DWORD CButtonST::DrawButtonBitmap(CDC* pDC, BOOL bHasTitle, RECT* rpItem, RECT* rpCaption, BOOL bIsPressed,
                                  BOOL bIsDisabled)
{
    const BTNBITMAP& record = PickRecord(*this, m_bitmaps, m_bitmaps[1].hBitmap.IsOk(), bIsPressed);
    const int w = static_cast<int>(record.dwWidth), h = static_cast<int>(record.dwHeight);
    RECT i;
    CalcImageRect(bHasTitle, rpItem, rpCaption, bIsPressed, record.dwWidth, record.dwHeight, &i);
    if (bIsDisabled && m_bEmbossDisabledBitmap)
        return pDC->DrawState(WhiteAndMaskOrBitmap(record), i.left, i.top, w, h, DST_BITMAP | DSS_DISABLED);
    // The device context's background is white here (DrawItem), so the mask's white
    // pixels leave the background as it was.
    pDC->DrawMasked(MaskedBitmap{record.hBitmap, record.hMask}, i.left, i.top, w, h);
    return 0;
}

DWORD CButtonST::DrawButtonText(CDC* pDC, const wxString& title, RECT* /*rpItem*/, RECT* rpCaption,
                                BOOL /*bIsPressed*/, BOOL /*bIsDisabled*/)
{
    RECT& c = *rpCaption;
    if (m_bPressed && !m_bCheckMode)
        OffsetRect(c, m_ptPressedShift.x, m_ptPressedShift.y);

    RECT k = c;
    // DT_CALCRECT shrinks c to the wrapped text's extent, then the offset centres it in the
    // original k: 40x14 text in an 80x24 caption moves by (20, 5).
    pDC->DrawText(title, c, DT_WORDBREAK | DT_CENTER | DT_CALCRECT);
    OffsetRect(c, (RectWidth(k) - RectWidth(c)) / 2, (RectHeight(k) - RectHeight(c)) / 2);

    pDC->SetBkMode(TRANSPARENT);
    // Disabled text is embossed: a highlight copy one pixel down and right, then the final
    // DrawText puts the shadow-coloured copy at the original place.
    if (m_bDisabled) {
        OffsetRect(c, 1, 1);
        pDC->SetTextColor(GetSysColor(COLOR_BTNHIGHLIGHT));
        pDC->DrawText(title, c, DT_WORDBREAK | DT_CENTER);
        OffsetRect(c, -1, -1);
        pDC->SetTextColor(GetSysColor(COLOR_BTNSHADOW));
    } else {
        pDC->SetTextColor(m_crStateColors[TextSlot(*this)]);
        pDC->SetBkColor(m_crStateColors[BackgroundSlot(*this)]);
    }
    pDC->DrawText(title, c, DT_WORDBREAK | DT_CENTER);
    return 0;
}

void CButtonST::CopyParentBackground(CDC* pDC)
{
    // The parent's pixels cannot be read back from the screen here, so the copy is the
    // parent's background colour over the button's size, taken once and kept.
    wxSize size = GetClientSize();
    // Built only on the first paint with a nonzero size; later paints reuse the same bitmap.
    if (!m_bmpParentCopy.IsOk() && size.GetWidth() > 0 && size.GetHeight() > 0) {
        wxWindow* parent = GetParent();
        wxColour colour = parent ? parent->GetBackgroundColour() : GetBackgroundColour();
        wxImage fill(size.GetWidth(), size.GetHeight());
        fill.SetRGB(wxRect(0, 0, size.GetWidth(), size.GetHeight()), colour.Red(), colour.Green(), colour.Blue());
        m_bmpParentCopy = wxBitmap(fill);
    }
    pDC->DrawBitmap(m_bmpParentCopy, 0, 0);
}
