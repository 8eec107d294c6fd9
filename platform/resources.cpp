#include "platform/resources.h"

#include <wx/bmpbndl.h>

#include "platform/paths.h"
#include "res/resource_table.h"

wxBitmap LoadBitmapResource(int id, wxSize size)
{
    const PictureResource* res = FindPictureResource(id);
    if (!res)
        return wxNullBitmap;
    wxBitmapBundle bundle = wxBitmapBundle::FromSVGFile(ExecutableDir() + "art/" + res->file, size);
    if (!bundle.IsOk())
        return wxNullBitmap;
    return bundle.GetBitmap(size);
}

wxBitmap LoadBitmapResource(int id)
{
    const PictureResource* res = FindPictureResource(id);
    return res ? LoadBitmapResource(id, wxSize(res->width, res->height)) : wxNullBitmap;
}

wxIcon LoadIconResource(int id)
{
    wxIcon icon;
    wxBitmap bmp = LoadBitmapResource(id);
    if (bmp.IsOk())
        icon.CopyFromBitmap(bmp);
    return icon;
}
