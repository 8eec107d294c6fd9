#include "platform/palette.h"

#include <wx/colour.h>
#include <wx/settings.h>

namespace {

// The desktop's colours. The system colour numbers of the Windows design are the same
// numbers wxWidgets gives its system colours.
class DesktopPalette : public Palette {
public:
    COLORREF Get(int index) const override
    {
        if (index < 0 || index >= wxSYS_COLOUR_MAX)
            return RGB(0, 0, 0);
        return FromWxColour(wxSystemSettings::GetColour(static_cast<wxSystemColour>(index)));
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
