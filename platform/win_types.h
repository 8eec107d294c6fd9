#pragma once
// The handful of Windows type names and constants the pages are written with.
#include <cstdint>

using BOOL = int;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Fixed path buffers of the original design: 260 with the terminator; conversion runs
// keep every name to 255 characters.
inline constexpr int MAX_PATH = 260;
inline constexpr int NAME_BUFFER = 256;
