#pragma once
// Initialization-file functions with the Windows semantics the settings rely on:
// sections and keys compared without regard to case, a missing file or key gives the
// default, values are trimmed (and unquoted) on reading, a write replaces one key and
// keeps every other line byte for byte (its line ending, a byte-order mark at the start,
// bytes that are not text). Values are bytes: nothing is decoded or re-encoded.
//
// Every write is one whole step, also against other running copies of the program: it
// holds an advisory lock on "<file>.lock" for its read-modify-write, writes a temporary
// file of its own beside the file and renames it into place, so that no reader ever sees
// half a file and no writer's key is lost. A file that is a symbolic link stays a link:
// the write goes to its target.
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
