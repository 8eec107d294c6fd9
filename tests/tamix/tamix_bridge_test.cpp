// The program's side: the two operation sets taken from libtamix.so by ordinal.
#include "batch/tamix_bridge.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"
#include "tamix_test_util.h"

using namespace tamix_test;

namespace {

// Loads from the default location beside the executable, then sends one 30 x 20 BMP through
// create, path, add, format, save and release, and reads the result back as GIF. Freeing the
// library must also reset the caller's handle to null.
TEST(TamixBridge, ExportSetFromTheLibraryBesideTheExecutable) {
    TamixExportSet set;
    LibHandle lib = nullptr;
    ASSERT_TRUE(LoadTamixExportSet(set, lib));
    ASSERT_NE(lib, nullptr);
    ASSERT_TRUE(set.TamixCreate && set.TamixAddImage && set.TamixSetOption && set.TamixSave && set.TamixRelease);

    // One page through the loaded entry points.
    TempFolder dir;
    const std::string src = MakeBmp(dir, "page.bmp", "card", 30, 20);
    const std::string out = dir.File("page.gif");
    const int h = set.TamixCreate();
    ASSERT_GT(h, 0);
    EXPECT_EQ(set.TamixSetOption(h, TXO_OUTPUT_PATH, out.c_str(), 0, nullptr), TAMIX_OK);
    EXPECT_EQ(set.TamixAddImage(h, src.c_str()), TAMIX_OK);
    EXPECT_EQ(set.TamixSetOption(h, TXO_FORMAT, nullptr, TAMIX_FORMAT_GIF, nullptr), TAMIX_OK);
    EXPECT_EQ(set.TamixSave(h), TAMIX_OK);
    EXPECT_EQ(set.TamixRelease(h), TAMIX_OK);
    EXPECT_EQ(Readback({"info", out})["format"], "GIF");
    DynFreeLibrary(lib);
    EXPECT_EQ(lib, nullptr);
}

TEST(TamixBridge, RenderSetWithItsOrdinalFour) {
    TamixRenderSet set;
    LibHandle lib = nullptr;
    ASSERT_TRUE(LoadTamixRenderSet(set, lib));
    EXPECT_TRUE(set.TamixOpenDocument && set.TamixGetPageCount && set.TamixSetDocOption && set.TamixDocReserved &&
                set.TamixSavePage && set.TamixCloseDocument);
    // A missing document has to come back as TAMIX_E_DOCUMENT through the loaded pointer, which
    // shows the call reaches the library's own code.
    EXPECT_EQ(set.TamixOpenDocument("/nonexistent.pdf", 0, 0), TAMIX_E_DOCUMENT);
    DynFreeLibrary(lib);
}

TEST(TamixBridge, MissingLibraryOrEntryPoint) {
    struct Case {
        const char* what;
        std::string path;
    };
    // Three ways to fail: there is no file at all, the file at TAMIX_READBACK is not a shared
    // library, or the library lacks entry points.
    const Case cases[] = {
        {"no library", "/nonexistent/libtamix.so"},
        {"not a library", std::string(TAMIX_READBACK)},
        {"entry points missing", ExecutableDir() + "libtamix_partial.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TamixExportSet exportSet;
        // The handle starts out non-null, so the check after each failed load proves that the
        // loader clears it rather than leaving it as it was.
        LibHandle lib = reinterpret_cast<LibHandle>(1);
        EXPECT_FALSE(LoadTamixExportSet(exportSet, lib, c.path));
        EXPECT_EQ(lib, nullptr);
        EXPECT_EQ(exportSet.TamixCreate, nullptr);  // cleared, even the ones that were found
        EXPECT_EQ(exportSet.TamixAddImage, nullptr);

        TamixRenderSet renderSet;
        EXPECT_FALSE(LoadTamixRenderSet(renderSet, lib, c.path));
        EXPECT_EQ(lib, nullptr);
        EXPECT_EQ(renderSet.TamixOpenDocument, nullptr);
    }
}

TEST(TamixBridge, MessageOfTheFailurePath) {
    // The box names the file looked for: the library beside the program, or the one given.
    EXPECT_EQ(TamixMissingText(), "Can't find dynamic library: " + ExecutableDir() + "libtamix.so,please reinstall!");
    EXPECT_EQ(TamixMissingText("/opt/q/libtamix.so"), "Can't find dynamic library: /opt/q/libtamix.so,please reinstall!");
    EXPECT_STREQ(kTamixMissingTitle, "Error");
    // The library's path is ExecutableDir() followed directly by the file name, so ExecutableDir()
    // must end in '/'.
    EXPECT_EQ(DynLibraryPath(kTamixLibraryFile), ExecutableDir() + "libtamix.so");
}

}  // namespace
