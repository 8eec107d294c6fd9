/*
 * Shows a popup menu and returns the chosen command, or an installed test script's answer instead.
 */
#include "platform/popup_menu.h"

#include <wx/menu.h>
#include <wx/window.h>

namespace {
PopupMenuScript g_script; // UI thread only
}

void SetPopupMenuScript(PopupMenuScript script)
{
    g_script = std::move(script);
}

int TrackPopupMenuReturnCmd(wxWindow* owner, wxMenu& menu, const wxPoint& where)
{
    if (g_script)
        return g_script(menu);
    int command = owner->GetPopupMenuSelectionFromUser(menu, where);
    // A dismissed menu gives wxID_NONE, which becomes 0.
    return command == wxID_NONE ? 0 : command;
}
