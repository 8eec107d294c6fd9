#pragma once
// What a borderless, skinned top-level window needs from the system: its window region,
// its pictures fitted to the dialog-unit layout, and a way to be dragged.
#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/region.h>

class wxNonOwnedWindow;
class wxWindow;

// The rectangle (x1,y1)-(x2,y2) with corners rounded by an ellipse of w x h pixels.
wxRegion CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h);
// Makes region the window's shape; outside it the window neither shows nor takes the mouse.
bool SetWindowRgn(wxNonOwnedWindow* window, const wxRegion& region);

// How much larger (or smaller) than "Tahoma" 8 a window's dialog units are. Skin
// pictures are drawn for Tahoma's dialog units (1.5 x 1.625 pixels); scaled by this
// factor they keep fitting the dialog-unit layout whatever font stands in for Tahoma.
wxRealPoint SkinScale(const wxWindow* window);
// A picture resource at its own pixel size times scale: drawn from the artwork at that
// size, stretched where the two factors differ. Invalid when the picture is missing.
wxSize SkinPictureSize(int id, wxRealPoint scale);
// The size is the window's pixels; contentScale screen pixels are drawn to each of them.
wxBitmap LoadSkinPicture(int id, wxSize size, double contentScale = 1.0);

// Hands the drag of a window to the windowing system when the window cannot place itself
// (Wayland); the system then moves it until the button is released. False when the
// program must move the window itself.
bool BeginSystemMoveDrag(wxNonOwnedWindow* window);
