#pragma once
// Shared pieces of the custom-control tests: a palette of marker colours (every system
// colour distinct and unlikely in anti-aliased text), a shown frame to host controls, and
// painting into a memory bitmap whose pixels are then read back.
#include <gtest/gtest.h>
#include <memory>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>

#include "platform/gdi.h"
#include "platform/palette.h"
#include "support/gui_pump.h"

namespace marker {
inline constexpr COLORREF SENTINEL = RGB(255, 0, 255); // never painted by a control
inline constexpr COLORREF WINDOW = RGB(250, 250, 240);
inline constexpr COLORREF WINDOWTEXT = RGB(0, 0, 1);
inline constexpr COLORREF BTNFACE = RGB(16, 32, 48);
inline constexpr COLORREF BTNTEXT = RGB(1, 2, 3);
inline constexpr COLORREF BTNSHADOW = RGB(128, 0, 0);
inline constexpr COLORREF BTNHIGHLIGHT = RGB(0, 128, 0);
inline constexpr COLORREF LIGHT3D = RGB(0, 0, 128);
inline constexpr COLORREF DKSHADOW3D = RGB(128, 128, 0);
inline constexpr COLORREF HIGHLIGHT = RGB(0, 128, 128);
inline constexpr COLORREF HIGHLIGHTTEXT = RGB(255, 255, 0);
inline constexpr COLORREF GRAYTEXT = RGB(96, 96, 96);
} // namespace marker

inline std::shared_ptr<FixedPalette> MarkerPalette()
{
    auto palette = std::make_shared<FixedPalette>();
    palette->Set(COLOR_WINDOW, marker::WINDOW)
        .Set(COLOR_WINDOWTEXT, marker::WINDOWTEXT)
        .Set(COLOR_BTNFACE, marker::BTNFACE)
        .Set(COLOR_BTNTEXT, marker::BTNTEXT)
        .Set(COLOR_BTNSHADOW, marker::BTNSHADOW)
        .Set(COLOR_BTNHIGHLIGHT, marker::BTNHIGHLIGHT)
        .Set(COLOR_3DLIGHT, marker::LIGHT3D)
        .Set(COLOR_3DDKSHADOW, marker::DKSHADOW3D)
        .Set(COLOR_HIGHLIGHT, marker::HIGHLIGHT)
        .Set(COLOR_HIGHLIGHTTEXT, marker::HIGHLIGHTTEXT)
        .Set(COLOR_GRAYTEXT, marker::GRAYTEXT);
    return palette;
}

// A shown frame with a white panel to put controls on, painting with the marker palette.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetPalette(MarkerPalette());
        frame = new wxFrame(nullptr, wxID_ANY, "controls", wxPoint(200, 200), wxSize(480, 360));
        panel = new wxPanel(frame, wxID_ANY);
        panel->SetBackgroundColour(*wxWHITE);
        frame->Show();
        PumpEvents();
    }
    void TearDown() override
    {
        frame->Destroy();
        PumpEvents();
        SetPalette(nullptr);
    }

    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
};

inline COLORREF PixelAt(const wxImage& image, int x, int y)
{
    return RGB(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Paints into a w x h bitmap filled with the sentinel colour first.
template <typename PaintFn>
wxImage PaintToImage(int w, int h, const wxFont& font, PaintFn paint)
{
    wxBitmap bitmap(w, h, 24);
    {
        wxMemoryDC memory(bitmap);
        memory.SetBackground(wxBrush(ToWxColour(marker::SENTINEL)));
        memory.Clear();
        memory.SetFont(font);
        CDC dc(memory);
        paint(dc);
    }
    return bitmap.ConvertToImage();
}

struct PixelBox {
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1; // inclusive edges
    int count = 0;
    bool Empty() const { return count == 0; }
};

// Where a colour occurs inside an area (exclusive right and bottom).
inline PixelBox FindColour(const wxImage& image, COLORREF colour, RECT area)
{
    PixelBox box;
    area.right = std::min(area.right, image.GetWidth());
    area.bottom = std::min(area.bottom, image.GetHeight());
    for (int y = std::max(0, area.top); y < area.bottom; ++y)
        for (int x = std::max(0, area.left); x < area.right; ++x)
            if (PixelAt(image, x, y) == colour) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
                ++box.count;
            }
    return box;
}

inline PixelBox FindColour(const wxImage& image, COLORREF colour)
{
    return FindColour(image, colour, RECT{0, 0, image.GetWidth(), image.GetHeight()});
}

// Pixels that are not the given colour inside an area.
inline int CountOther(const wxImage& image, COLORREF colour, RECT area)
{
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (PixelAt(image, x, y) != colour)
                ++n;
    return n;
}

// An icon of one solid colour.
inline wxIcon SolidIcon(int w, int h, COLORREF colour)
{
    wxImage image(w, h);
    image.SetRGB(wxRect(0, 0, w, h), static_cast<unsigned char>(GetRValue(colour)),
                 static_cast<unsigned char>(GetGValue(colour)), static_cast<unsigned char>(GetBValue(colour)));
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    return icon;
}
