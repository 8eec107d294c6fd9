// The render set: a PDF made by Ghostscript, its pages written as images.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "tamix.h"
#include "tamix_test_util.h"

using namespace tamix_test;

namespace {

// Any entry that stat can see counts as existing, whatever its type; the multi-page test uses this
// to show that no TIFF is on disk before the close.
bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Three pages of 200 x 100 points: red, green, blue, each with a black bar.
class RenderSet : public ::testing::Test {
protected:
    // Builds the source PDF once for every test of the suite: the PostScript below goes through
    // Ghostscript's pdfwrite device. dir_ lives on the heap so it outlives each test and is
    // removed in TearDownTestSuite.
    static void SetUpTestSuite() {
        dir_ = new TempFolder;
        const std::string ps = dir_->File("doc.ps");
        // Each page fills its whole 200 x 100 area with one colour, then draws a black 20 x 80 bar
        // at (10, 10). That is why the sampled page colours in the tests are pure ff0000, 00ff00
        // and 0000ff.
        std::ofstream(ps) << "%!PS\n<< /PageSize [200 100] >> setpagedevice\n"
                             "1 0 0 setrgbcolor 0 0 200 100 rectfill 0 setgray 10 10 20 80 rectfill showpage\n"
                             "0 1 0 setrgbcolor 0 0 200 100 rectfill 0 setgray 10 10 20 80 rectfill showpage\n"
                             "0 0 1 setrgbcolor 0 0 200 100 rectfill 0 setgray 10 10 20 80 rectfill showpage\n";
        pdf_ = dir_->File("doc.pdf");
        // Both paths are single-quoted so that a TMPDIR containing spaces survives the shell.
        // stdin comes from /dev/null so that Ghostscript never waits for input.
        const std::string cmd = "/usr/bin/gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile='" + pdf_ +
                                "' '" + ps + "' </dev/null >/dev/null 2>&1";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Each test gets a fresh handle to the shared PDF; a handle above zero means the open
    // succeeded.
    void SetUp() override {
        h_ = TamixOpenDocument(pdf_.c_str(), 0, 0);
        ASSERT_GT(h_, 0);
    }
    // Tests that close the handle themselves set h_ to 0, so it is not closed a second time here.
    void TearDown() override {
        if (h_ > 0) TamixCloseDocument(h_);
    }
    void Set(int code, int value) { ASSERT_EQ(TamixSetDocOption(h_, code, nullptr, value, nullptr), TAMIX_OK); }
    void SetText(int code, const std::string& text) {
        ASSERT_EQ(TamixSetDocOption(h_, code, text.c_str(), 0, nullptr), TAMIX_OK);
    }

    // dir_ and pdf_ are shared by the whole suite. out_ is a new folder for each test, so List()
    // sees only that test's outputs.
    static TempFolder* dir_;
    static std::string pdf_;
    int h_ = 0;
    TempFolder out_;
};
TempFolder* RenderSet::dir_ = nullptr;
std::string RenderSet::pdf_;

// The x resolution differs from the y resolution: 200 pt at 144 dpi is 400 px wide, and 100 pt at
// 72 dpi is 100 px high. Page 2 is the green page, hence 00ff00.
TEST_F(RenderSet, CountsPagesAndRendersAtTheResolution) {
    EXPECT_EQ(TamixGetPageCount(h_), 3);
    Set(TXO_XDPI, 144);
    Set(TXO_YDPI, 72);
    Set(TXO_FORMAT, TAMIX_FORMAT_PNG);
    SetText(TXO_OUTPUT_PATH, out_.Path());
    ASSERT_EQ(TamixSavePage(h_, 2, "doc0002"), TAMIX_OK);
    Fields f = Readback({"info", out_.File("doc0002.png")});
    EXPECT_EQ(f["width"], "400");
    EXPECT_EQ(f["height"], "100");
    EXPECT_NEAR(Num(f, "xdpi"), 144, 0.5);
    Fields p = Readback({"pages", out_.File("doc0002.png")});
    EXPECT_EQ(p["page0"], "RGB 400x100  00ff00");
}

// Format codes from BMP to PCX index kExtensions, so each file is found as doc plus that format's
// extension. At 72 dpi, 200 pt gives 200 px.
TEST_F(RenderSet, EveryFormatUnderItsExtension) {
    Set(TXO_XDPI, 72);
    Set(TXO_YDPI, 72);
    SetText(TXO_OUTPUT_PATH, out_.Path().substr(0, out_.Path().size() - 1));  // the slash is added
    for (int format = TAMIX_FORMAT_BMP; format <= TAMIX_FORMAT_PCX; ++format) {
        Set(TXO_FORMAT, format);
        ASSERT_EQ(TamixSavePage(h_, 1, "doc"), TAMIX_OK) << format;
        const std::string file = out_.File(std::string("doc") + kExtensions[format]);
        Fields f = Readback({"info", file});
        EXPECT_EQ(f.count("error"), 0u) << f["error"];
        EXPECT_EQ(f["width"], "200") << file;
        // Only checked when readback reports a problems field for the format.
        if (f.count("problems")) {
            EXPECT_EQ(f["problems"], "none");
        }
    }
}

// At the default 150 dpi, 200 pt is 200 / 72 * 150 = 416.67 px, which becomes 417. Two colours in
// the output show that the 1-bit page was not smoothed into grays.
TEST_F(RenderSet, BilevelPagesAreNotSmoothed) {
    Set(TXO_FORMAT, TAMIX_FORMAT_TIFF);
    Set(TXO_BITS, 1);
    Set(TXO_COMPRESSION, TAMIX_COMP_CCITTG4);
    SetText(TXO_OUTPUT_PATH, out_.Path());
    ASSERT_EQ(TamixSavePage(h_, 3, "p3"), TAMIX_OK);
    Fields f = Readback({"info", out_.File("p3.tif")});
    EXPECT_EQ(f["compression"], "group4");
    EXPECT_EQ(f["colors"], "2");
    EXPECT_EQ(f["width"], "417");  // 200 pt at 150 dpi, the default
}

// With multi-page on, TamixSavePage takes no name; the file is named from TXO_OUTPUT_NAME and
// exists only after TamixCloseDocument. A single entry in out_ afterwards shows that no other file
// remains.
TEST_F(RenderSet, MultiPageTiffIsCompletedAtTheClose) {
    Set(TXO_XDPI, 72);
    Set(TXO_YDPI, 72);
    Set(TXO_FORMAT, TAMIX_FORMAT_TIFF);
    Set(TXO_COMPRESSION, TAMIX_COMP_LZW);
    SetText(TXO_OUTPUT_PATH, out_.Path());
    Set(TXO_MULTIPAGE, 1);
    SetText(TXO_OUTPUT_NAME, "doc(NEW001)");
    for (int p = 1; p <= 3; ++p) ASSERT_EQ(TamixSavePage(h_, p, nullptr), TAMIX_OK);
    const std::string file = out_.File("doc(NEW001).tif");
    EXPECT_FALSE(Exists(file));
    ASSERT_EQ(TamixCloseDocument(h_), TAMIX_OK);
    // Already closed, so TearDown must not close the handle again.
    h_ = 0;
    Fields f = Readback({"pages", file});
    EXPECT_EQ(f["page0"], "RGB 200x100 tiff_lzw ff0000");
    EXPECT_EQ(f["page1"], "RGB 200x100 tiff_lzw 00ff00");
    EXPECT_EQ(f["page2"], "RGB 200x100 tiff_lzw 0000ff");
    EXPECT_EQ(out_.List().size(), 1u);
}

// Pages are numbered from 1, so 0 and 4 are outside this three-page document. A null name is
// accepted only in multi-page mode, and then only once TXO_OUTPUT_NAME is set. None of these
// refused calls writes a file.
TEST_F(RenderSet, RefusedPagesAndNames) {
    Set(TXO_FORMAT, TAMIX_FORMAT_PNG);
    SetText(TXO_OUTPUT_PATH, out_.Path());
    EXPECT_EQ(TamixSavePage(h_, 0, "x"), TAMIX_E_PAGE);
    EXPECT_EQ(TamixSavePage(h_, 4, "x"), TAMIX_E_PAGE);
    EXPECT_EQ(TamixSavePage(h_, 1, nullptr), TAMIX_E_ARGUMENT);  // no multi-page TIFF asked for
    EXPECT_EQ(TamixSavePage(h_, 1, ""), TAMIX_E_ARGUMENT);
    Set(TXO_MULTIPAGE, 1);
    EXPECT_EQ(TamixSavePage(h_, 1, nullptr), TAMIX_E_NO_OUTPUT);  // no name for it
    EXPECT_EQ(TamixDocReserved(h_), TAMIX_E_UNSUPPORTED);
    EXPECT_TRUE(out_.List().empty());
}

// Page 1 is added at the defaults. Then the maximum resolution over a 14400-point page makes page
// 2 too large. The close reports that same error, and out_ ends up empty, so the partly built
// multi-page file is not kept.
TEST_F(RenderSet, AFailedPageDiscardsTheMultiPageFile) {
    Set(TXO_FORMAT, TAMIX_FORMAT_TIFF);
    SetText(TXO_OUTPUT_PATH, out_.Path());
    Set(TXO_MULTIPAGE, 1);
    SetText(TXO_OUTPUT_NAME, "doc");
    EXPECT_EQ(TamixSavePage(h_, 1, nullptr), TAMIX_OK);
    Set(TXO_XDPI, TAMIX_MAX_DPI);
    Set(TXO_YDPI, TAMIX_MAX_DPI);
    Set(TXO_WIDTH, 14400);
    Set(TXO_HEIGHT, 14400);  // now beyond the limits
    EXPECT_EQ(TamixSavePage(h_, 2, nullptr), TAMIX_E_TOO_LARGE);
    EXPECT_EQ(TamixCloseDocument(h_), TAMIX_E_TOO_LARGE);
    h_ = 0;
    EXPECT_TRUE(out_.List().empty());
}

// A page whose bitmap cannot be allocated (the renderer's address space is bounded): poppler
// then renders onto a 1 x 1 bitmap, which must not be written as the page.
TEST(RenderSetMemory, APageBeyondTheAddressSpaceIsRefusedAndLeavesNoFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator ends the process instead of failing an allocation";
#else
    // A 7200-point page is 100 inches square. At 150 dpi that is 15000 x 15000 px, and 3 bytes
    // each gives 675 MB.
    TempFolder dir;
    const std::string ps = dir.File("big.ps");
    std::ofstream(ps) << "%!PS\n<< /PageSize [7200 7200] >> setpagedevice 0 0 100 100 rectfill showpage\n";
    const std::string pdf = dir.File("big.pdf");
    const std::string cmd = "/usr/bin/gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile='" + pdf + "' '" +
                            ps + "' </dev/null >/dev/null 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0);
    TempFolder out;
    // In a child of its own: the limit stays there. 100 x 100 inches at 150 dpi need 675 MB.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The document is opened before the limit is set, so loading it is not bounded. The first
    // statm field is the process size in pages; the limit becomes that size plus 256 MiB, and
    // lowering rlim_max as well keeps it from being raised again.
    if (pid == 0) {
        int h = TamixOpenDocument(pdf.c_str(), 0, 0);
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        rlimit as{static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE)) + (256u << 20), RLIM_INFINITY};
        as.rlim_max = as.rlim_cur;
        setrlimit(RLIMIT_AS, &as);
        TamixSetDocOption(h, TXO_FORMAT, nullptr, TAMIX_FORMAT_PNG, nullptr);
        TamixSetDocOption(h, TXO_OUTPUT_PATH, out.Path().c_str(), 0, nullptr);
        int rc = TamixSavePage(h, 1, "big");
        // The exit code maps the result for the parent: 0 means out of memory, 1 means written, 2
        // means any other error. _exit ends the child without running the destructors of dir and
        // out, which would otherwise delete the parent's folders.
        _exit(rc == TAMIX_E_NO_MEMORY ? 0 : rc == TAMIX_OK ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The child ending by a signal, for example from a failed allocation, fails here rather than
    // being read as an exit code.
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: written as if rendered, 2: another error";
    EXPECT_TRUE(out.List().empty());
#endif
}

}  // namespace
