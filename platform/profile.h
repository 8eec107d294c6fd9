#pragma once
// Initialization-file functions with the Windows semantics the settings rely on:
// sections and keys compared without regard to case, a missing file or key gives the
// default, values are trimmed (and unquoted) on reading, a write replaces one key and
// keeps every other line byte for byte (its line ending, a byte-order mark at the start,
// bytes that are not text). Values are bytes: nothing is decoded or re-encoded.
//
// A file is read only when it is a regular file of at most 64 MiB (opened without waiting,
// so a FIFO or a device in its place never blocks): anything else reads as missing keys
// and is never written over. A file is parsed once and its parse reused while the file
// stays the same one with the same size and time, so another running copy's writes are
// seen at the next read.
//
// Every write is one whole step, also against other running copies of the program: it
// holds an advisory lock on "<file>.lock" for its read-modify-write (readers share it), so
// that no reader ever sees half a file and no writer's key is lost. A write keeps what the
// user set on the file, as writing into it would: its mode, ACL, owner, group and other
// names. A file of the user's own with one name is replaced by a new copy that carries
// them (written beside it and renamed into place); any other is written in place, its old
// bytes kept beside it as "<file>.undo" until the write is whole, the room for a longer
// file taken before a byte of the old content is touched, so that a write killed half way
// reads as the old file and is undone by the next write. A file that is a symbolic link
// stays a link: the write goes to its target. A file the user may not write (made
// read-only) is left as it is and the write fails.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win_types.h"

UINT GetPrivateProfileIntA(const char* section, const char* key, int nDefault, const char* path);
// Copies at most size - 1 characters and a terminator; returns the characters copied.
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* szDefault,
                               char* buffer, DWORD size, const char* path);
// value NULL removes the key. A key or value holding a line break is refused (FALSE):
// written raw it would split into lines that read back as other keys.
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* path);

// One key of a write of several: a value, or nullopt to remove the key.
struct ProfileWrite {
    std::string key;
    std::optional<std::string> value;
};
// Sets the keys of one section in one read-modify-write (one lock, one file replaced); the
// last write of a key counts, new keys are added in the order given. A key or value
// holding a line break is left out (the others are written) and the result is FALSE.
BOOL WriteProfileKeys(const char* section, const std::vector<ProfileWrite>& writes, const char* path);

// Test hook: every later write into a settings file in place goes through write (with
// pwrite(2)'s contract); an empty function restores pwrite(2).
using ProfileWriteFunction = std::function<long(int fd, const void* data, unsigned long size, long offset)>;
void SetProfileWriteFunction(ProfileWriteFunction write);

// The integer parse of GetPrivateProfileIntA on its own: optional sign, decimal digits,
// or a 0x / 0o / 0b prefix; it stops at the first other character and wraps like a
// 32-bit value.
int ParseProfileInt(const std::string& text);
