#pragma once
// The drawing calls the custom controls paint with, in the Windows form their designs
// are written in: rectangles with exclusive right and bottom edges, a device context with
// a text colour, a background colour and mode, a one-pixel pen, solid fills and frames,
// word-wrapped text, the dotted focus frame and images in the embossed disabled look.
// Everything lands on a wxDC, pixel for pixel: shapes are drawn as filled rectangles so
// that no edge depends on how the toolkit rasterises lines.
#include <cstdint>
#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/icon.h>
#include <wx/string.h>

#include "platform/palette.h"
#include "platform/win_types.h"

class wxDC;

struct POINT {
    int x = 0;
    int y = 0;
};

struct SIZE {
    int cx = 0;
    int cy = 0;
};

// left, top, right, bottom; right and bottom are exclusive.
struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

inline bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

inline int RectWidth(const RECT& r) { return r.right - r.left; }
inline int RectHeight(const RECT& r) { return r.bottom - r.top; }
inline void OffsetRect(RECT& r, int dx, int dy)
{
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}
// Positive amounts grow the rectangle, negative ones shrink it.
inline void InflateRect(RECT& r, int dx, int dy)
{
    r.left -= dx;
    r.right += dx;
    r.top -= dy;
    r.bottom += dy;
}
inline bool PtInRect(const RECT& r, POINT p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
inline bool IsRectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
RECT ToRECT(const wxRect& r);
wxRect ToWxRect(const RECT& r);

// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// DrawText formats.
inline constexpr UINT DT_LEFT = 0x0;
inline constexpr UINT DT_CENTER = 0x1;
inline constexpr UINT DT_RIGHT = 0x2;
inline constexpr UINT DT_VCENTER = 0x4;
inline constexpr UINT DT_BOTTOM = 0x8;
inline constexpr UINT DT_WORDBREAK = 0x10;
inline constexpr UINT DT_SINGLELINE = 0x20;
inline constexpr UINT DT_CALCRECT = 0x400;
inline constexpr UINT DT_NOPREFIX = 0x800;

// DrawState kinds and flags.
inline constexpr UINT DST_ICON = 0x3;
inline constexpr UINT DST_BITMAP = 0x4;
inline constexpr UINT DSS_DISABLED = 0x20;

// A bitmap with the monochrome mask of the Windows design: white mask pixels keep the
// background, black ones show the bitmap (the AND-then-OR of a masked blit).
struct MaskedBitmap {
    wxBitmap bitmap;
    wxBitmap mask;
};

// A device context over a wxDC. Holds the state the Windows calls keep in theirs: text
// colour (black), background colour (white), background mode (OPAQUE), the selected
// pen (one-pixel black), the current position and the font (the wxDC's).
class CDC {
public:
    explicit CDC(wxDC& dc);
    ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    wxDC& GetDC() { return m_dc; }

    int SetBkMode(int mode);
    int GetBkMode() const { return m_bkMode; }
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const { return m_bkColor; }
    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return m_textColor; }
    wxFont SelectFont(const wxFont& font);

    // A solid brush over the whole rectangle.
    void FillSolidRect(const RECT& r, COLORREF colour);
    // A one-pixel frame just inside the rectangle.
    void FrameRect(const RECT& r, COLORREF colour);
    // Top and left edges in one colour, bottom and right in the other.
    void Draw3dRect(const RECT& r, COLORREF topLeft, COLORREF bottomRight);
    // The current pen frames the rectangle and the current brush fills its inside.
    void Rectangle(const RECT& r);

    // A one-pixel solid pen of the colour; returns the colour of the pen it replaces.
    COLORREF SelectPen(COLORREF colour);
    COLORREF SelectBrush(COLORREF colour);
    // The colour of the selected brush, which Rectangle fills with.
    COLORREF GetBrushColor() const { return m_brush; }
    void MoveTo(int x, int y);
    // Draws from the current position to (x, y), the end point excluded.
    void LineTo(int x, int y);

    // Word-wrapped or single-line text in the rectangle; with DT_CALCRECT only measures
    // and sets the rectangle's right and bottom edges. An '&' marks the next character
    // (shown without underline) unless DT_NOPREFIX; "&&" is one '&'. Returns the height.
    int DrawText(const wxString& text, RECT& r, UINT format);
    SIZE GetTextExtent(const wxString& text);

    // The dotted focus frame, every other pixel in the text colour of the buttons.
    void DrawFocusRect(const RECT& r);
    // The focus frame the keyboard cues show, on a surface of any colour: the dots of
    // DrawFocusRect in black and the gaps between them in white, so that one of the two
    // stands out (at least 4.5:1) from whatever lies beneath.
    void DrawFocusCue(const RECT& r);

    // An icon or a bitmap at its own size with its top-left at (x, y), clipped to the
    // width and height given (0 = its own size); with DSS_DISABLED in the embossed look:
    // its dark pixels once in COLOR_BTNHIGHLIGHT one pixel down and right, then in
    // COLOR_BTNSHADOW in place.
    BOOL DrawState(const wxIcon& icon, int x, int y, int cx, int cy, UINT flags);
    BOOL DrawState(const wxBitmap& bitmap, int x, int y, int cx, int cy, UINT flags);
    // The masked draw: background where the mask is white, the bitmap where it is black.
    void DrawMasked(const MaskedBitmap& image, int x, int y, int cx, int cy);
    void DrawBitmap(const wxBitmap& bitmap, int x, int y);

private:
    void Fill(int x, int y, int w, int h, COLORREF colour);
    void DrawLineOfText(const wxString& line, const RECT& box, int y, UINT format);
    void DrawEmbossed(const wxImage& image, double scale, int x, int y, int cx, int cy);

    wxDC& m_dc;
    int m_bkMode = OPAQUE;
    COLORREF m_bkColor = RGB(255, 255, 255);
    COLORREF m_textColor = RGB(0, 0, 0);
    COLORREF m_pen = RGB(0, 0, 0);
    COLORREF m_brush = RGB(255, 255, 255);
    POINT m_pos;
    wxFont m_savedFont;
};

// Removes the '&' markers of a caption the way DrawText shows it.
wxString StripMnemonics(const wxString& text);
