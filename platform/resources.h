#pragma once
// Pictures and icons of the program's resources, drawn from our own SVG artwork.
#include <wx/bitmap.h>
#include <wx/icon.h>

class wxWindow;

// At the picture's own pixel size, or at the size asked for. A missing picture gives an
// invalid bitmap, so a caller can tell. Sizes are the window's pixels; at a scale factor
// (GDK_SCALE=2) the artwork is drawn with that many screen pixels to each of them, so it
// stays sharp where the toolkit doubles everything else.
wxBitmap LoadBitmapResource(int id);
wxBitmap LoadBitmapResource(int id, wxSize size, double scale = 1.0);
// An icon for a control of the window, at the window's scale factor.
wxIcon LoadIconResource(int id, const wxWindow* window = nullptr);
// Screen pixels to a pixel of the window: 1, or the desktop's scale factor.
double ContentScale(const wxWindow* window);
