/*
 * Thin dlopen wrappers: a library path is the executable's folder plus the file name, and an
 * ordinal becomes a symbol name by a linear search of the caller's table before dlsym.
 */
#include "platform/dynlib.h"

#include <dlfcn.h>

#include "platform/paths.h"

std::string DynLibraryPath(const std::string& fileName) { return ExecutableDir() + fileName; }

LibHandle DynLoadLibrary(const std::string& path) {
    if (path.empty()) return nullptr;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* DynGetProcAddress(LibHandle lib, std::span<const DynOrdinal> table, int ordinal) {
    if (!lib) return nullptr;
    for (const DynOrdinal& entry : table) {
        if (entry.ordinal == ordinal) return dlsym(lib, entry.name);
    }
    return nullptr;
}

void DynFreeLibrary(LibHandle& lib) {
    if (lib) dlclose(lib);
    lib = nullptr;
}
