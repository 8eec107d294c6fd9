#pragma once
// Short sounds a control plays on its own (a button's hover and click sounds). They are
// played where the desktop can play them and silently skipped where it cannot; tests
// record the requests instead.
#include <functional>
#include <string>

#include "platform/win_types.h"

inline constexpr DWORD SND_SYNC = 0x0;
inline constexpr DWORD SND_ASYNC = 0x1;
inline constexpr DWORD SND_NODEFAULT = 0x2;
inline constexpr DWORD SND_LOOP = 0x8;
inline constexpr DWORD SND_FILENAME = 0x20000;

struct SoundRequest {
    std::string sound; // a sound file
    const void* module;
    DWORD flags;
};

// Plays a sound file; FALSE when there is nothing to play or no way to play it.
BOOL PlaySoundA(const char* pszSound, const void* hModule, DWORD fdwSound);

// Test hook: every later request goes to the recorder; an empty function restores playing.
using SoundPlayer = std::function<bool(const SoundRequest&)>;
void SetSoundPlayer(SoundPlayer player);
