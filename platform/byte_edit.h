#pragma once
// Edit boxes that hold a stored value or a chosen folder as bytes (a folder name need not
// be valid UTF-8, a stored value may be cut inside a character). The box shows the bytes
// readably (invalid bytes as U+FFFD) and gives back the very bytes it was handed for as
// long as the user has not changed the text; typed text comes back as UTF-8.
#include <string>
#include <string_view>

class wxTextCtrl;

// Puts bytes into the edit without a change notice (ChangeValue) and remembers them.
void SetEditBytes(wxTextCtrl* edit, std::string_view bytes);
// The edit's value: the bytes handed in while the text shows them unchanged, else the
// text as UTF-8.
std::string EditBytes(const wxTextCtrl* edit);
