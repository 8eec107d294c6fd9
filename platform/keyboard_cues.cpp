#include "platform/keyboard_cues.h"

#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/window.h>

namespace {

bool g_shown = false;

// The keys with which the dialogs move the focus: Tab between the controls, the arrows
// within a group or a list.
bool MovesFocus(int key)
{
    switch (key) {
    case WXK_TAB:
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_UP:
    case WXK_DOWN:
    case WXK_NUMPAD_TAB:
    case WXK_NUMPAD_LEFT:
    case WXK_NUMPAD_RIGHT:
    case WXK_NUMPAD_UP:
    case WXK_NUMPAD_DOWN: return true;
    default: return false;
    }
}

bool IsPointerPress(wxEventType type)
{
    return type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN ||
           type == wxEVT_LEFT_DCLICK || type == wxEVT_RIGHT_DCLICK || type == wxEVT_MIDDLE_DCLICK;
}

void Show(bool shown)
{
    if (g_shown == shown)
        return;
    g_shown = shown;
    // The focus may stay where it is (a click on the focused control, an arrow moving
    // within a list): its mark appears or goes at once.
    if (wxWindow* focus = wxWindow::FindFocus())
        focus->Refresh();
}

class CueWatch : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_KEY_DOWN) {
            if (MovesFocus(static_cast<wxKeyEvent&>(event).GetKeyCode()))
                Show(true);
        } else if (IsPointerPress(type)) {
            Show(false);
        }
        return Event_Skip;
    }
};

} // namespace

void WatchKeyboardCues()
{
    static CueWatch* watch = nullptr;
    if (watch)
        return;
    // Lives as long as the program: the event loop consults it to the end.
    watch = new CueWatch;
    wxEvtHandler::AddFilter(watch);
}

bool KeyboardCuesShown()
{
    WatchKeyboardCues();
    return g_shown;
}

void SetKeyboardCuesShown(bool shown)
{
    Show(shown);
}
