/*
 * Turns a picture id into a bitmap or an icon. The id is looked up in the resource table, and the
 * SVG file it names is read from the art folder beside the executable. The artwork is then
 * rasterized at the logical size times the scale factor, and a window's scale comes from
 * ContentScale.
 */
#include "platform/resources.h"

#include <cmath>
#include <wx/bmpbndl.h>
#include <wx/window.h>

#include "platform/paths.h"
#include "res/resource_table.h"

wxBitmap LoadBitmapResource(int id, wxSize size, double scale)
{
    const PictureResource* res = FindPictureResource(id);
    if (!res || size.x <= 0 || size.y <= 0 || !(scale > 0))
        return wxNullBitmap;
    wxBitmapBundle bundle = wxBitmapBundle::FromSVGFile(ExecutableDir() + "art/" + res->file, size);
    if (!bundle.IsOk())
        return wxNullBitmap;
    // Logical size times scale, rounded to whole pixels: 16x16 at scale 1.5 gives 24x24. The scale
    // factor set on the bitmap makes it count as 16x16 logical pixels again.
    wxSize pixels(static_cast<int>(std::lround(size.x * scale)), static_cast<int>(std::lround(size.y * scale)));
    wxBitmap bitmap = bundle.GetBitmap(pixels);
    if (bitmap.IsOk())
        bitmap.SetScaleFactor(scale);
    return bitmap;
}

double ContentScale(const wxWindow* window)
{
    double scale = window ? window->GetContentScaleFactor() : 1.0;
    // A zero, negative or NaN factor from the toolkit falls back to 1, so the size check in
    // LoadBitmapResource never rejects it.
    return scale > 0 ? scale : 1.0;
}

wxBitmap LoadBitmapResource(int id)
{
    const PictureResource* res = FindPictureResource(id);
    return res ? LoadBitmapResource(id, wxSize(res->width, res->height)) : wxNullBitmap;
}

wxIcon LoadIconResource(int id, const wxWindow* window)
{
    wxIcon icon;
    const PictureResource* res = FindPictureResource(id);
    if (!res)
        return icon;
    wxBitmap bmp = LoadBitmapResource(id, wxSize(res->width, res->height), ContentScale(window));
    if (bmp.IsOk())
        icon.CopyFromBitmap(bmp);
    return icon;
}
