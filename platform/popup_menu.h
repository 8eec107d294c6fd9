#pragma once
// Popping up a menu and waiting for the user's choice (what TrackPopupMenu with
// TPM_RETURNCMD gives). Tests script the choice instead of driving a real menu.
#include <functional>

class wxMenu;
class wxPoint;
class wxWindow;

// The chosen command id, or 0 when the menu was dismissed.
int TrackPopupMenuReturnCmd(wxWindow* owner, wxMenu& menu, const wxPoint& where);

using PopupMenuScript = std::function<int(wxMenu& menu)>;
// An empty script brings the real menus back.
void SetPopupMenuScript(PopupMenuScript script);
