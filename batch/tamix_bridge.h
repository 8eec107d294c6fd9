#pragma once
// The companion image library's two operation sets as the pages hold them: function
// pointers taken from libtamix.so by ordinal, in ascending order.
#include <string>

#include "platform/dynlib.h"
#include "tamix/tamix.h"  // TXO_ option codes and TAMIX_ results

// The file the pages load, beside the executable.
inline constexpr const char* kTamixLibraryFile = "libtamix.so";
// What the user is told when the library or one of its entry points is missing: it names
// the file looked for (libraryPath, or the library beside the executable without one).
std::string TamixMissingText(const std::string& libraryPath = {});
inline constexpr const char* kTamixMissingTitle = "Error";

using TamixCreateFn = int (*)();
using TamixAddImageFn = int (*)(int handle, const char* bmpPath);
using TamixSetOptionFn = int (*)(int handle, int code, const char* text, int value, void* reserved);
using TamixSaveFn = int (*)(int handle);
using TamixReleaseFn = int (*)(int handle);
using TamixOpenDocumentFn = int (*)(const char* pdfPath, int reserved1, int reserved2);
using TamixGetPageCountFn = int (*)(int handle);
using TamixDocReservedFn = int (*)(int handle);
using TamixSavePageFn = int (*)(int handle, int page, const char* baseName);
using TamixCloseDocumentFn = int (*)(int handle);

// Ordinals 1-5: writing BMP page files as images.
struct TamixExportSet {
    TamixCreateFn TamixCreate = nullptr;        // 1
    TamixAddImageFn TamixAddImage = nullptr;    // 2
    TamixSetOptionFn TamixSetOption = nullptr;  // 3
    TamixSaveFn TamixSave = nullptr;            // 4
    TamixReleaseFn TamixRelease = nullptr;      // 5
};

// Ordinals 1-6: rendering the pages of a PDF as images. Ordinal 4 is taken but never called.
struct TamixRenderSet {
    TamixOpenDocumentFn TamixOpenDocument = nullptr;    // 1
    TamixGetPageCountFn TamixGetPageCount = nullptr;    // 2
    TamixSetOptionFn TamixSetDocOption = nullptr;       // 3
    TamixDocReservedFn TamixDocReserved = nullptr;      // 4
    TamixSavePageFn TamixSavePage = nullptr;            // 5
    TamixCloseDocumentFn TamixCloseDocument = nullptr;  // 6
};

// Why an output could not be written, when that is the machine's condition and not the
// source's: for TAMIX_E_WRITE (after which the library leaves the system's error in errno,
// passed here as error) the output's folder and the system's error; empty for every other
// code.
// existingKept: the output was to replace a file that is still there, which the library
// then leaves as it was; the reason says so, so that nobody looks for a damaged image.
std::string TamixWriteProblem(int code, int error, const std::string& outputPath, bool existingKept = false);

// Loads the library and takes the set's entry points in ascending ordinal order; the
// first one missing stops the loading. TRUE when all are there. On FALSE the library is
// freed, `lib` is nullptr and the set is cleared; telling the user is the caller's part.
// Without a path the library beside the executable is loaded.
bool LoadTamixExportSet(TamixExportSet& set, LibHandle& lib, const std::string& libraryPath = {});
bool LoadTamixRenderSet(TamixRenderSet& set, LibHandle& lib, const std::string& libraryPath = {});
