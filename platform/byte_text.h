#pragma once
// File names and stored settings are bytes on Linux, not always valid UTF-8 (a Latin-1
// name is a legal name). The program keeps and passes on the bytes as they are and only
// shows them: these turn bytes into text a control or a message can display.
#include <string>
#include <string_view>

#include <wx/string.h>

// The bytes with every sequence that is not valid UTF-8 replaced by U+FFFD, one per
// byte; valid UTF-8 comes back unchanged.
std::string ReadableUtf8(std::string_view bytes);
// The same, as the toolkit's text.
wxString DisplayText(std::string_view bytes);
