#include "platform/skin_window.h"

#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <wx/image.h>
#include <wx/nonownedwnd.h>
#include <wx/utils.h>

#include "platform/resources.h"
#include "res/resource_table.h"

namespace {

// Pixels to leave out at the start of a row of a rounded corner: a pixel belongs to the
// region when its centre lies inside the corner ellipse.
int CornerInset(int row, double rx, double ry)
{
    double dy = ry - (row + 0.5);
    if (dy <= 0)
        return 0;
    double dx = rx * std::sqrt(std::max(0.0, 1.0 - (dy / ry) * (dy / ry)));
    return std::max(0, static_cast<int>(std::ceil(rx - dx - 0.5)));
}

// Rescales with the colours weighted by their alpha, so that the transparent (black)
// surroundings of a shape do not darken its edges.
void RescalePremultiplied(wxImage& image, wxSize size)
{
    if (!image.HasAlpha()) {
        image.Rescale(size.x, size.y, wxIMAGE_QUALITY_HIGH);
        return;
    }
    const long n = long(image.GetWidth()) * image.GetHeight();
    unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.GetAlpha();
    for (long i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            rgb[3 * i + c] = static_cast<unsigned char>((rgb[3 * i + c] * alpha[i] + 127) / 255);
    image.Rescale(size.x, size.y, wxIMAGE_QUALITY_HIGH);
    const long m = long(size.x) * size.y;
    rgb = image.GetData();
    alpha = image.GetAlpha();
    for (long i = 0; i < m; ++i)
        for (int c = 0; c < 3; ++c)
            if (alpha[i] > 0)
                rgb[3 * i + c] = static_cast<unsigned char>(std::min(255, (rgb[3 * i + c] * 255 + alpha[i] / 2) / alpha[i]));
}

} // namespace

wxRegion CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h)
{
    int width = x2 - x1;
    int height = y2 - y1;
    if (width <= 0 || height <= 0)
        return wxRegion();
    double rx = std::min(w, width) / 2.0;
    double ry = std::min(h, height) / 2.0;
    int cornerRows = std::min(static_cast<int>(std::ceil(ry)), height / 2);

    wxRegion region(x1, y1 + cornerRows, width, height - 2 * cornerRows);
    for (int row = 0; row < cornerRows; ++row) {
        int inset = CornerInset(row, rx, ry);
        if (width - 2 * inset <= 0)
            continue;
        region.Union(x1 + inset, y1 + row, width - 2 * inset, 1);
        region.Union(x1 + inset, y2 - 1 - row, width - 2 * inset, 1);
    }
    return region;
}

bool SetWindowRgn(wxNonOwnedWindow* window, const wxRegion& region)
{
    return window->SetShape(region);
}

wxRealPoint SkinScale(const wxWindow* window)
{
    // Large counts keep the rounding of the conversion out of the factor.
    wxPoint px = window->ConvertDialogToPixels(wxPoint(4000, 8000));
    return wxRealPoint(px.x / 6000.0, px.y / 13000.0);
}

wxSize SkinPictureSize(int id, wxRealPoint scale)
{
    const PictureResource* res = FindPictureResource(id);
    if (!res)
        return wxSize(0, 0);
    return wxSize(static_cast<int>(std::lround(res->width * scale.x)),
                  static_cast<int>(std::lround(res->height * scale.y)));
}

wxBitmap LoadSkinPicture(int id, wxSize logicalSize, double contentScale)
{
    const PictureResource* res = FindPictureResource(id);
    if (!res || logicalSize.x <= 0 || logicalSize.y <= 0 || !(contentScale > 0))
        return wxNullBitmap;
    if (logicalSize == wxSize(res->width, res->height))
        return LoadBitmapResource(id, logicalSize, contentScale);

    // Drawn in screen pixels, then told how many of them make one of the window's.
    wxSize size(static_cast<int>(std::lround(logicalSize.x * contentScale)),
                static_cast<int>(std::lround(logicalSize.y * contentScale)));
    // The artwork only scales evenly: draw it large enough to cover both sides, keep the
    // fully drawn part and squeeze the longer side down (a clean box filter).
    double s = std::max(double(size.x) / res->width, double(size.y) / res->height);
    wxSize drawn(static_cast<int>(std::ceil(res->width * s - 1e-6)),
                 static_cast<int>(std::ceil(res->height * s - 1e-6)));
    wxBitmap big = LoadBitmapResource(id, drawn);
    if (!big.IsOk())
        return wxNullBitmap;
    wxSize full(std::max(1, static_cast<int>(std::floor(res->width * s + 1e-6))),
                std::max(1, static_cast<int>(std::floor(res->height * s + 1e-6))));
    wxImage image = big.ConvertToImage().GetSubImage(wxRect(wxPoint(0, 0), full));
    RescalePremultiplied(image, size);
    return wxBitmap(image, -1, contentScale);
}

bool BeginSystemMoveDrag(wxNonOwnedWindow* window)
{
    // On X11 the program moves its window itself; a Wayland compositor ignores that and
    // only moves a window whose drag it was handed. GTK is already loaded by the toolkit,
    // so its two calls are looked up rather than linked.
    if (wxGetDisplayInfo().type != wxDisplayWayland)
        return false;
    using BeginMoveDrag = void (*)(void* gtkWindow, int button, int rootX, int rootY, unsigned timestamp);
    using CurrentEventTime = unsigned (*)();
    auto beginMoveDrag = reinterpret_cast<BeginMoveDrag>(dlsym(RTLD_DEFAULT, "gtk_window_begin_move_drag"));
    auto eventTime = reinterpret_cast<CurrentEventTime>(dlsym(RTLD_DEFAULT, "gtk_get_current_event_time"));
    if (!beginMoveDrag || !eventTime || !window->GetHandle())
        return false;
    wxPoint pointer = wxGetMousePosition();
    beginMoveDrag(window->GetHandle(), 1, pointer.x, pointer.y, eventTime());
    return true;
}
