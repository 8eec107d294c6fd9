#include "platform/palette.h"

#include <algorithm>
#include <cmath>
#include <wx/colour.h>
#include <wx/settings.h>

namespace {

// Text, and the surface it is painted on, in the controls' drawing: a button's caption on
// its face (its disabled caption and icon are drawn in the shadow colour), a list's cells
// on the window colour, a selected cell on the selection.
struct TextOnSurface {
    int text;
    int surface;
};
constexpr TextOnSurface kTextsOnSurfaces[] = {
    {COLOR_WINDOWTEXT, COLOR_WINDOW},       {COLOR_GRAYTEXT, COLOR_WINDOW}, {COLOR_BTNTEXT, COLOR_BTNFACE},
    {COLOR_BTNSHADOW, COLOR_BTNFACE},       {COLOR_HIGHLIGHTTEXT, COLOR_HIGHLIGHT},
};

COLORREF DesktopColour(int index)
{
    if (index < 0 || index >= wxSYS_COLOUR_MAX)
        return RGB(0, 0, 0);
    return FromWxColour(wxSystemSettings::GetColour(static_cast<wxSystemColour>(index)));
}

// The desktop's colours. The system colour numbers of the Windows design are the same
// numbers wxWidgets gives its system colours. A GTK theme's colours are not made for
// this drawing (its button shadow is an edge colour, nearly the face's), so each text
// colour is brought to a readable contrast with the surface it is painted on; one that
// already reads is kept as the theme gives it.
class DesktopPalette : public Palette {
public:
    COLORREF Get(int index) const override
    {
        COLORREF colour = DesktopColour(index);
        for (const TextOnSurface& pair : kTextsOnSurfaces)
            if (pair.text == index)
                return ReadableOn(colour, DesktopColour(pair.surface), kReadableContrast);
        return colour;
    }
};

std::shared_ptr<const Palette> g_palette;

} // namespace

wxColour ToWxColour(COLORREF c)
{
    return wxColour(static_cast<unsigned char>(GetRValue(c)), static_cast<unsigned char>(GetGValue(c)),
                    static_cast<unsigned char>(GetBValue(c)));
}

COLORREF FromWxColour(const wxColour& c)
{
    return c.IsOk() ? RGB(c.Red(), c.Green(), c.Blue()) : RGB(0, 0, 0);
}

FixedPalette& FixedPalette::Set(int index, COLORREF colour)
{
    if (index >= 0 && index < COLOR_COUNT)
        m_colours[static_cast<size_t>(index)] = colour;
    return *this;
}

COLORREF FixedPalette::Get(int index) const
{
    return index >= 0 && index < COLOR_COUNT ? m_colours[static_cast<size_t>(index)] : RGB(0, 0, 0);
}

const Palette& CurrentPalette()
{
    static const DesktopPalette desktop;
    return g_palette ? *g_palette : desktop;
}

void SetPalette(std::shared_ptr<const Palette> palette)
{
    g_palette = std::move(palette);
}

COLORREF GetSysColor(int index)
{
    return CurrentPalette().Get(index);
}

namespace {

double Linear(int channel)
{
    double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

COLORREF Mix(COLORREF from, COLORREF to, double t)
{
    auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return RGB(mix(GetRValue(from), GetRValue(to)), mix(GetGValue(from), GetGValue(to)),
               mix(GetBValue(from), GetBValue(to)));
}

} // namespace

double RelativeLuminance(COLORREF c)
{
    return 0.2126 * Linear(GetRValue(c)) + 0.7152 * Linear(GetGValue(c)) + 0.0722 * Linear(GetBValue(c));
}

double ContrastRatio(COLORREF a, COLORREF b)
{
    double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

COLORREF ReadableOn(COLORREF text, COLORREF surface, double ratio)
{
    if (ContrastRatio(text, surface) >= ratio)
        return text;
    // Towards black or white, whichever stands out more from the surface; the least
    // change that reaches the ratio keeps the colour's tint and how dim it is meant to be.
    COLORREF extreme = ContrastRatio(RGB(0, 0, 0), surface) >= ContrastRatio(RGB(255, 255, 255), surface)
                           ? RGB(0, 0, 0)
                           : RGB(255, 255, 255);
    for (int step = 1; step <= 64; ++step) {
        COLORREF candidate = Mix(text, extreme, step / 64.0);
        if (ContrastRatio(candidate, surface) >= ratio)
            return candidate;
    }
    return extreme;
}
