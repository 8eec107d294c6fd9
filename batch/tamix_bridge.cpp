/*
 * Loads the companion library and takes its entry points by ordinal into one of two
 * function-pointer sets. It also builds the texts shown when the library is missing or a write
 * fails. Both loaders clear the set, open the library, take ordinals in ascending order and stop
 * at the first missing one. On failure they free the library and clear the set again.
 */
#include "batch/tamix_bridge.h"

#include <array>
#include <cstring>

namespace {

// Each set's ordinals paired with their names, as DynGetProcAddress receives them.
constexpr std::array<DynOrdinal, 5> kExportOrdinals{{
    {1, "TamixCreate"},
    {2, "TamixAddImage"},
    {3, "TamixSetOption"},
    {4, "TamixSave"},
    {5, "TamixRelease"},
}};

constexpr std::array<DynOrdinal, 6> kRenderOrdinals{{
    {1, "TamixOpenDocument"},
    {2, "TamixGetPageCount"},
    {3, "TamixSetDocOption"},
    {4, "TamixDocReserved"},
    {5, "TamixSavePage"},
    {6, "TamixCloseDocument"},
}};

// Takes one entry point into `slot`; false when it is missing.
template <typename Fn>
bool Take(LibHandle lib, std::span<const DynOrdinal> table, int ordinal, Fn& slot) {
    // The entry point is cast to the slot's own function pointer type; a null result means it is
    // missing.
    slot = reinterpret_cast<Fn>(DynGetProcAddress(lib, table, ordinal));
    return slot != nullptr;
}

std::string LibraryFile(const std::string& libraryPath) {
    return libraryPath.empty() ? DynLibraryPath(kTamixLibraryFile) : libraryPath;
}

LibHandle Open(LibHandle& lib, const std::string& libraryPath) {
    lib = DynLoadLibrary(LibraryFile(libraryPath));
    return lib;
}

}  // namespace

std::string TamixMissingText(const std::string& libraryPath) {
    return "Can't find dynamic library: " + LibraryFile(libraryPath) + ",please reinstall!";
}

std::string TamixWriteProblem(int code, int error, const std::string& outputPath, bool existingKept) {
    if (code != TAMIX_E_WRITE) return {};
    // Split at the last '/': "/out/a.tif" gives folder "/out/" and name "a.tif"; without a slash
    // the folder is empty.
    const size_t slash = outputPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : outputPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? outputPath : outputPath.substr(slash + 1);
    // An error of 0 has no system text, so a general one is used.
    const std::string why = error != 0 ? std::strerror(error) : "the write failed";
    const std::string kept = existingKept ? "; the existing " + name + " was kept as it was" : std::string();
    return "The output folder " + folder + " cannot take " + name + ": " + why + kept;
}

bool LoadTamixExportSet(TamixExportSet& set, LibHandle& lib, const std::string& libraryPath) {
    set = TamixExportSet{};
    const std::span<const DynOrdinal> t(kExportOrdinals);
    const bool ok = Open(lib, libraryPath) && Take(lib, t, 1, set.TamixCreate) &&
                    Take(lib, t, 2, set.TamixAddImage) && Take(lib, t, 3, set.TamixSetOption) &&
                    Take(lib, t, 4, set.TamixSave) && Take(lib, t, 5, set.TamixRelease);
    if (!ok) {
        DynFreeLibrary(lib);
        // Cleared again so that pointers taken before the missing one do not remain.
        set = TamixExportSet{};
    }
    return ok;
}

bool LoadTamixRenderSet(TamixRenderSet& set, LibHandle& lib, const std::string& libraryPath) {
    set = TamixRenderSet{};
    const std::span<const DynOrdinal> t(kRenderOrdinals);
    const bool ok = Open(lib, libraryPath) && Take(lib, t, 1, set.TamixOpenDocument) &&
                    Take(lib, t, 2, set.TamixGetPageCount) && Take(lib, t, 3, set.TamixSetDocOption) &&
                    Take(lib, t, 4, set.TamixDocReserved) && Take(lib, t, 5, set.TamixSavePage) &&
                    Take(lib, t, 6, set.TamixCloseDocument);
    if (!ok) {
        DynFreeLibrary(lib);
        set = TamixRenderSet{};
    }
    return ok;
}
