#pragma once
// Pictures and icons of the program's resources, drawn from our own SVG artwork.
#include <wx/bitmap.h>
#include <wx/icon.h>

// At the picture's own pixel size, or at the size asked for. A missing picture gives an
// invalid bitmap, so a caller can tell.
wxBitmap LoadBitmapResource(int id);
wxBitmap LoadBitmapResource(int id, wxSize size);
wxIcon LoadIconResource(int id);
