/*
 * Turns a set of Windows-style drawing calls into wxDC calls. CDC stores background mode, colours,
 * pen, brush and current point as plain values and reads them when it draws. Frames, straight
 * lines and focus rectangles are all built from Fill, a borderless solid rectangle. DrawText
 * splits the text with BreakLines, then places each line with DrawLineOfText. Disabled images are
 * drawn as two offset silhouettes of the pixels IsInk keeps. The destructor puts back the font the
 * DC had when the CDC was made.
 */
#include "platform/gdi.h"

#include <algorithm>
#include <vector>
#include <wx/dc.h>
#include <wx/image.h>

namespace {

// Pixels of an image that its disabled look keeps: opaque and not light (a light pixel
// stands for the background the image was drawn on).
bool IsInk(const wxImage& image, int x, int y)
{
    // An alpha below 128 counts as transparent.
    if (image.HasAlpha() && image.GetAlpha(x, y) < 128)
        return false;
    // A pixel in the mask colour is the image's transparent part.
    if (image.HasMask() && image.GetRed(x, y) == image.GetMaskRed() && image.GetGreen(x, y) == image.GetMaskGreen() &&
        image.GetBlue(x, y) == image.GetMaskBlue())
        return false;
    // Weights are per thousand, and the cut is 160: white gives 255 and is dropped, while grey
    // 128,128,128 gives 128 and is kept.
    int luminance = (image.GetRed(x, y) * 299 + image.GetGreen(x, y) * 587 + image.GetBlue(x, y) * 114) / 1000;
    return luminance < 160;
}

// Opaque in colour where IsInk holds and fully transparent elsewhere; scale is carried over so the
// result keeps the source's logical size.
wxBitmap Silhouette(const wxImage& image, COLORREF colour, double scale)
{
    wxImage out(image.GetWidth(), image.GetHeight());
    out.InitAlpha();
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            out.SetRGB(x, y, static_cast<unsigned char>(GetRValue(colour)), static_cast<unsigned char>(GetGValue(colour)),
                       static_cast<unsigned char>(GetBValue(colour)));
            out.SetAlpha(x, y, IsInk(image, x, y) ? 255 : 0);
        }
    return wxBitmap(out, -1, scale);
}

// Lines of a text as DrawText breaks them.
std::vector<wxString> BreakLines(wxDC& dc, const wxString& text, int width, UINT format)
{
    std::vector<wxString> lines;
    // Single-line text drops carriage returns and turns line feeds into spaces, so "a\r\nb" shows
    // as "a b".
    if (format & DT_SINGLELINE) {
        wxString line = text;
        line.Replace("\r", "");
        line.Replace("\n", " ");
        lines.push_back(line);
        return lines;
    }
    wxString normalised = text;
    // CRLF becomes LF first, so a paragraph ends at each '\n'; a lone '\r' stays in the text.
    normalised.Replace("\r\n", "\n");
    size_t start = 0;
    for (;;) {
        size_t end = normalised.find('\n', start);
        wxString paragraph = normalised.substr(start, end == wxString::npos ? wxString::npos : end - start);
        if (!(format & DT_WORDBREAK)) {
            lines.push_back(paragraph);
        } else {
            // Breaks only between words; a word wider than the rectangle keeps a line of
            // its own and overflows it.
            wxString line;
            size_t pos = 0;
            bool any = false;
            // Words are split at single spaces, so two spaces give an empty word and the double
            // space stays in the line.
            while (pos <= paragraph.size()) {
                size_t space = paragraph.find(' ', pos);
                wxString word = paragraph.substr(pos, space == wxString::npos ? wxString::npos : space - pos);
                wxString candidate = line.empty() && !any ? word : line + " " + word;
                // The first word of a paragraph is never moved down; a later word starts a new
                // line when the line plus a space and that word measures more than width.
                if (any && dc.GetTextExtent(candidate).GetWidth() > width) {
                    lines.push_back(line);
                    line = word;
                } else {
                    line = candidate;
                }
                any = true;
                if (space == wxString::npos)
                    break;
                pos = space + 1;
            }
            // An empty paragraph still gives one empty line, so blank lines keep their height.
            lines.push_back(line);
        }
        if (end == wxString::npos)
            break;
        start = end + 1;
    }
    return lines;
}

} // namespace

RECT ToRECT(const wxRect& r)
{
    // RECT's right and bottom lie one past the last pixel: wxRect(2,3,10,4) gives {2,3,12,7}.
    return RECT{r.GetLeft(), r.GetTop(), r.GetLeft() + r.GetWidth(), r.GetTop() + r.GetHeight()};
}

wxRect ToWxRect(const RECT& r)
{
    return wxRect(r.left, r.top, RectWidth(r), RectHeight(r));
}

wxString StripMnemonics(const wxString& text)
{
    wxString out;
    for (size_t i = 0; i < text.size(); ++i) {
        // "&&" gives one '&', "&x" gives "x", and a trailing '&' is dropped.
        if (text[i] == '&') {
            if (i + 1 < text.size())
                out += text[++i];
            continue;
        }
        out += text[i];
    }
    return out;
}

CDC::CDC(wxDC& dc) : m_dc(dc), m_savedFont(dc.GetFont())
{
}

CDC::~CDC()
{
    if (m_savedFont.IsOk())
        m_dc.SetFont(m_savedFont);
}

// The mode and the colours are only stored; DrawLineOfText reads them when a line is drawn.
int CDC::SetBkMode(int mode)
{
    int old = m_bkMode;
    m_bkMode = mode;
    return old;
}

COLORREF CDC::SetBkColor(COLORREF colour)
{
    COLORREF old = m_bkColor;
    m_bkColor = colour;
    return old;
}

COLORREF CDC::SetTextColor(COLORREF colour)
{
    COLORREF old = m_textColor;
    m_textColor = colour;
    return old;
}

wxFont CDC::SelectFont(const wxFont& font)
{
    wxFont old = m_dc.GetFont();
    m_dc.SetFont(font);
    return old;
}

void CDC::Fill(int x, int y, int w, int h, COLORREF colour)
{
    // An empty or inverted size draws nothing.
    if (w <= 0 || h <= 0)
        return;
    m_dc.SetPen(*wxTRANSPARENT_PEN);
    m_dc.SetBrush(wxBrush(ToWxColour(colour)));
    m_dc.DrawRectangle(x, y, w, h);
}

void CDC::FillSolidRect(const RECT& r, COLORREF colour)
{
    Fill(r.left, r.top, RectWidth(r), RectHeight(r), colour);
}

void CDC::FrameRect(const RECT& r, COLORREF colour)
{
    if (IsRectEmpty(r))
        return;
    // Four one-pixel strips along the inside edge; the corners are painted twice in the same
    // colour.
    int w = RectWidth(r), h = RectHeight(r);
    Fill(r.left, r.top, w, 1, colour);
    Fill(r.left, r.bottom - 1, w, 1, colour);
    Fill(r.left, r.top, 1, h, colour);
    Fill(r.right - 1, r.top, 1, h, colour);
}

void CDC::Draw3dRect(const RECT& r, COLORREF topLeft, COLORREF bottomRight)
{
    // The top and left strips stop one pixel short, so the bottom-right colour owns both far
    // corners: in a 10×10 rectangle the top strip is 9 wide and the right strip 10 high.
    int w = RectWidth(r), h = RectHeight(r);
    Fill(r.left, r.top, w - 1, 1, topLeft);
    Fill(r.left, r.top, 1, h - 1, topLeft);
    Fill(r.right - 1, r.top, 1, h, bottomRight);
    Fill(r.left, r.bottom - 1, w, 1, bottomRight);
}

void CDC::Rectangle(const RECT& r)
{
    // The brush fill comes first and the pen frame is drawn over its edge, so the outline wins on
    // the border.
    FillSolidRect(r, m_brush);
    FrameRect(r, m_pen);
}

COLORREF CDC::SelectPen(COLORREF colour)
{
    COLORREF old = m_pen;
    m_pen = colour;
    return old;
}

COLORREF CDC::SelectBrush(COLORREF colour)
{
    COLORREF old = m_brush;
    m_brush = colour;
    return old;
}

void CDC::MoveTo(int x, int y)
{
    m_pos = POINT{x, y};
}

void CDC::LineTo(int x, int y)
{
    POINT from = m_pos;
    m_pos = POINT{x, y};
    // Horizontal and vertical lines are fills, with the start point drawn and the end point left
    // out: MoveTo(5,2) then LineTo(1,2) fills x 2 to 5. A zero-length line draws nothing.
    if (from.y == y) {
        int left = std::min(from.x, x), right = std::max(from.x, x);
        // The end point is not drawn.
        if (x > from.x)
            Fill(from.x, y, right - left, 1, m_pen);
        else if (x < from.x)
            Fill(x + 1, y, right - left, 1, m_pen);
        return;
    }
    if (from.x == x) {
        int top = std::min(from.y, y), bottom = std::max(from.y, y);
        if (y > from.y)
            Fill(x, from.y, 1, bottom - top, m_pen);
        else
            Fill(x, y + 1, 1, bottom - top, m_pen);
        return;
    }
    // Slanted lines go to the DC's own line drawing with a one-pixel pen.
    m_dc.SetPen(wxPen(ToWxColour(m_pen), 1));
    m_dc.DrawLine(from.x, from.y, x, y);
}

SIZE CDC::GetTextExtent(const wxString& text)
{
    wxSize size = m_dc.GetTextExtent(text);
    return SIZE{size.GetWidth(), size.GetHeight()};
}

void CDC::DrawLineOfText(const wxString& line, const RECT& box, int y, UINT format)
{
    wxSize extent = m_dc.GetTextExtent(line);
    int x = box.left;
    // Centring splits the spare width: in a 100-pixel box a 41-pixel line starts 29 pixels in.
    if (format & DT_CENTER)
        x = box.left + (RectWidth(box) - extent.GetWidth()) / 2;
    else if (format & DT_RIGHT)
        x = box.right - extent.GetWidth();
    // The opaque background covers only this line's extent, one line high, not the whole box.
    if (m_bkMode == OPAQUE)
        Fill(x, y, extent.GetWidth(), m_dc.GetCharHeight(), m_bkColor);
    // The DC's own text background stays off, because any opaque fill was already done above.
    m_dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    m_dc.SetTextForeground(ToWxColour(m_textColor));
    m_dc.DrawText(line, x, y);
}

int CDC::DrawText(const wxString& text, RECT& r, UINT format)
{
    // '&' marks are removed before measuring, so the widths match the text that is shown.
    wxString shown = (format & DT_NOPREFIX) ? text : StripMnemonics(text);
    std::vector<wxString> lines = BreakLines(m_dc, shown, RectWidth(r), format);
    int lineHeight = m_dc.GetCharHeight();
    int height = lineHeight * static_cast<int>(lines.size());
    // Measures only, and draws nothing: lines are broken at r's width on entry, then r is set to
    // the widest line and the total height.
    if (format & DT_CALCRECT) {
        int width = 0;
        for (const auto& line : lines)
            width = std::max(width, m_dc.GetTextExtent(line).GetWidth());
        r.right = r.left + width;
        r.bottom = r.top + height;
        return height;
    }
    // An empty rectangle still reports the height the text would need.
    if (IsRectEmpty(r))
        return height;
    int y = r.top;
    // Vertical alignment applies to single-line text only; broken text always starts at the top.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = r.top + (RectHeight(r) - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = r.bottom - lineHeight;
    }
    // Lines beyond the rectangle are clipped, not dropped.
    wxDCClipper clip(m_dc, ToWxRect(r));
    for (const auto& line : lines) {
        DrawLineOfText(line, r, y, format);
        y += lineHeight;
    }
    return height;
}

namespace {

// The pixels of a dotted frame: every other one, starting with the top-left corner (dot
// true), and those between them (dot false).
template <typename Fn>
void ForFramePixels(const RECT& r, Fn pixel)
{
    // The parity of the distance from the top-left corner decides dot or gap, so that corner is
    // always a dot.
    auto at = [&](int x, int y) { pixel(x, y, ((x - r.left) + (y - r.top)) % 2 == 0); };
    for (int x = r.left; x < r.right; ++x) {
        at(x, r.top);
        at(x, r.bottom - 1);
    }
    // The side columns skip the top and bottom rows, which the first loop already drew.
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        at(r.left, y);
        at(r.right - 1, y);
    }
}

} // namespace

void CDC::DrawFocusRect(const RECT& r)
{
    if (IsRectEmpty(r))
        return;
    // Only the dots are painted, in the button-text colour; the gaps keep what lies under them.
    COLORREF colour = GetSysColor(COLOR_BTNTEXT);
    ForFramePixels(r, [&](int x, int y, bool dot) {
        if (dot)
            Fill(x, y, 1, 1, colour);
    });
}

void CDC::DrawFocusCue(const RECT& r)
{
    if (IsRectEmpty(r))
        return;
    // Dots and gaps are both painted, black and white, so the cue shows on any background.
    ForFramePixels(r, [&](int x, int y, bool dot) { Fill(x, y, 1, 1, dot ? RGB(0, 0, 0) : RGB(255, 255, 255)); });
}

void CDC::DrawEmbossed(const wxImage& image, double scale, int x, int y, int cx, int cy)
{
    // The clip is one pixel larger each way for the highlight copy, which sits one pixel down and
    // right; the shadow copy is drawn last, on top.
    wxDCClipper clip(m_dc, wxRect(x, y, cx + 1, cy + 1));
    m_dc.DrawBitmap(Silhouette(image, GetSysColor(COLOR_BTNHIGHLIGHT), scale), x + 1, y + 1, true);
    m_dc.DrawBitmap(Silhouette(image, GetSysColor(COLOR_BTNSHADOW), scale), x, y, true);
}

BOOL CDC::DrawState(const wxIcon& icon, int x, int y, int cx, int cy, UINT flags)
{
    if (!icon.IsOk())
        return FALSE;
    wxBitmap bitmap;
    bitmap.CopyFromIcon(icon);
    return DrawState(bitmap, x, y, cx, cy, flags);
}

BOOL CDC::DrawState(const wxBitmap& bitmap, int x, int y, int cx, int cy, UINT flags)
{
    if (!bitmap.IsOk())
        return FALSE;
    // Sizes are the window's pixels: a bitmap drawn for a scale factor has more of its own.
    if (cx <= 0)
        cx = bitmap.GetLogicalSize().x;
    if (cy <= 0)
        cy = bitmap.GetLogicalSize().y;
    // cx and cy only bound the clip; the bitmap is never scaled.
    if (flags & DSS_DISABLED) {
        DrawEmbossed(bitmap.ConvertToImage(), bitmap.GetScaleFactor(), x, y, cx, cy);
        return TRUE;
    }
    wxDCClipper clip(m_dc, wxRect(x, y, cx, cy));
    m_dc.DrawBitmap(bitmap, x, y, true);
    return TRUE;
}

void CDC::DrawMasked(const MaskedBitmap& image, int x, int y, int cx, int cy)
{
    if (!image.bitmap.IsOk())
        return;
    wxImage colour = image.bitmap.ConvertToImage();
    wxImage mask = image.mask.IsOk() ? image.mask.ConvertToImage() : wxImage();
    // Only the overlap of the asked size and the bitmap is drawn, without stretching.
    int w = std::min(cx, colour.GetWidth()), h = std::min(cy, colour.GetHeight());
    if (w <= 0 || h <= 0)
        return;
    wxImage shown(w, h);
    shown.InitAlpha();
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            // A mask pixel with red at 128 or more marks background that stays visible; without a
            // mask, or outside it, the pixel is opaque.
            bool keepBackground = mask.IsOk() && px < mask.GetWidth() && py < mask.GetHeight() &&
                                  mask.GetRed(px, py) >= 128;
            shown.SetRGB(px, py, colour.GetRed(px, py), colour.GetGreen(px, py), colour.GetBlue(px, py));
            shown.SetAlpha(px, py, keepBackground ? 0 : 255);
        }
    m_dc.DrawBitmap(wxBitmap(shown), x, y, true);
}

void CDC::DrawBitmap(const wxBitmap& bitmap, int x, int y)
{
    // useMask is false, so a mask the bitmap carries is not applied.
    if (bitmap.IsOk())
        m_dc.DrawBitmap(bitmap, x, y, false);
}
