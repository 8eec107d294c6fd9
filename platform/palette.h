#pragma once
// The system colours the custom controls paint with, read through one palette object.
// The running program reads the desktop's colours; tests install a fixed palette so that
// every painted pixel can be predicted.
#include <array>
#include <cstdint>
#include <memory>

class wxColour;

// A colour with red in the low byte, then green, then blue; the top byte is 0.
using COLORREF = std::uint32_t;

constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

wxColour ToWxColour(COLORREF c);
COLORREF FromWxColour(const wxColour& c);

// System colour indices, with the numbers the Windows design uses.
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
inline constexpr int COLOR_COUNT = 31;

class Palette {
public:
    virtual ~Palette() = default;
    virtual COLORREF Get(int index) const = 0;
};

// Every index answers with the colour given to it; indices never set answer black.
class FixedPalette : public Palette {
public:
    FixedPalette& Set(int index, COLORREF colour);
    COLORREF Get(int index) const override;

private:
    std::array<COLORREF, COLOR_COUNT> m_colours{};
};

// The palette in force: the desktop's unless one was installed.
const Palette& CurrentPalette();
// Test hook: paints with the given palette from now on; null brings the desktop's back.
void SetPalette(std::shared_ptr<const Palette> palette);

// The colour of a system colour index in the current palette.
COLORREF GetSysColor(int index);

// Contrast of two colours as the accessibility guidelines measure it: 1 (none) to 21.
double RelativeLuminance(COLORREF c);
double ContrastRatio(COLORREF a, COLORREF b);
// The white of the templates' pages, which they keep under any theme, and the colours of
// the texts standing on them: those of a light desktop (the grey of a disabled text is
// 5.2:1 on the white).
inline constexpr COLORREF kPageWhite = RGB(255, 255, 255);
inline constexpr COLORREF kPageText = RGB(0, 0, 0);
inline constexpr COLORREF kPageGrayText = RGB(109, 109, 109);

// The contrast a text needs to be read on its surface.
inline constexpr double kReadableContrast = 4.5;
// The text colour itself when it reaches the ratio on the surface, else the least shift
// of it towards black or white that does.
COLORREF ReadableOn(COLORREF text, COLORREF surface, double ratio);
