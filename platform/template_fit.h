#pragma once
// How the rectangles of a dialog template meet the toolkit. The templates give rows of 8
// to 15 dialog units (13 to 24 pixels with the stand-in font), where the toolkit's own
// controls are drawn 24 to 34 pixels high. A window built from a template therefore takes
// a compact style for the controls inside it (smaller paddings and minimum heights), and a
// control whose toolkit minimum still exceeds its rectangle grows around the rectangle's
// centre: it is never squeezed below what the toolkit can draw.
#include <wx/gdicmn.h>

class wxColour;
class wxWindow;

// Gives a page or dialog, and every control inside it, the compact style of the templates;
// from then on its dialog units are those of the font it was given.
void UseTemplateStyle(wxWindow* window);

// Paints a page or dialog white, as the templates' windows are under any theme, and gives
// the texts standing on it (labels, group titles, check box and radio captions) colours
// that read on white: the theme's own may be meant for a dark window.
void UseWhitePageStyle(wxWindow* window);

// The smallest size at which the toolkit draws the control whole: a drop-down list with
// its longest entry, an editable one with its longest entry in the edit field.
wxSize ToolkitMinimumSize(wxWindow* control);

// The rectangle grown around its centre to at least the minimum size; a rectangle already
// large enough is returned as it is.
wxRect GrowAroundCentre(const wxRect& rect, wxSize minimum);

// Places a control at its template rectangle (pixels), grown where the toolkit needs more.
void PlaceAtTemplateRect(wxWindow* control, const wxRect& rect);

// Gives a check box or radio button a background behind its text only: its indicator keeps
// the theme's look, where a colour set on the whole control would cover the tick or dot.
void SetCheckBoxBackground(wxWindow* control, const wxColour& colour);
