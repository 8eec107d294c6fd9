#pragma once
// Run-time loading of a shared library and of its entry points by ordinal. A library here
// exports names, not numbers, so each caller brings the table that maps its ordinals to
// the exported names.
#include <span>
#include <string>

using LibHandle = void*;

struct DynOrdinal {
    int ordinal;
    const char* name;
};

// The full path of a library that travels beside the executable.
std::string DynLibraryPath(const std::string& fileName);
// Loads the library (all symbols resolved now); nullptr when it cannot be loaded.
LibHandle DynLoadLibrary(const std::string& path);
// The entry point of the ordinal by the table; nullptr when the table or the library
// lacks it.
void* DynGetProcAddress(LibHandle lib, std::span<const DynOrdinal> table, int ordinal);
// Frees the library and clears the handle; nothing happens for nullptr.
void DynFreeLibrary(LibHandle& lib);
