#pragma once
// Initialization-file functions with the Windows semantics the settings rely on:
// sections and keys compared without regard to case, a missing file or key gives the
// default, values are trimmed (and unquoted) on reading, a write replaces one key and
// keeps every other line. Every call is one whole step: the file is rewritten through a
// temporary file and a rename, under one lock, so that readers on other threads never
// see half a file.
#include <string>

#include "platform/win_types.h"

UINT GetPrivateProfileIntA(const char* section, const char* key, int nDefault, const char* path);
// Copies at most size - 1 characters and a terminator; returns the characters copied.
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* szDefault,
                               char* buffer, DWORD size, const char* path);
// value NULL removes the key. A key or value holding a line break is refused (FALSE):
// written raw it would split into lines that read back as other keys.
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* path);

// The integer parse of GetPrivateProfileIntA on its own: optional sign, decimal digits,
// or a 0x / 0o / 0b prefix; it stops at the first other character and wraps like a
// 32-bit value.
int ParseProfileInt(const std::string& text);
