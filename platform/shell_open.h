#pragma once
// Opening folders, documents and links with the desktop's default handler: the target
// goes to the handler as one URI, never through a shell, and only targets of the
// expected kind are opened at all.
#include <functional>
#include <string>

// A folder that exists as a directory.
bool ShellOpenFolder(const std::string& dir);
// An absolute http, https or mailto link; anything else is refused.
bool ShellOpenUrl(const std::string& url);
// An existing regular file (the help page), as a file:// URI.
bool ShellOpenDocument(const std::string& path);

// file:// URI of an absolute path, every byte outside the unreserved set percent-encoded.
std::string FileUri(const std::string& absolutePath);
// Whether a link is one the program may hand to the desktop.
bool IsOpenableUrl(const std::string& url);

// Test hook: receives the URI instead of the desktop; an empty function restores it.
using ShellOpener = std::function<bool(const std::string& uri)>;
void SetShellOpener(ShellOpener opener);
