// TIFF: every compression against every depth, and multi-page files written page by page.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tamix.h"
#include "tamix_test_util.h"

using namespace tamix_test;

namespace {

// Each row is exported and read back; tagged is the compression the readback reports, which is LZW
// wherever the depth cannot carry the requested coding (RLE at 24 bits reads back as "tiff_lzw",
// but at 1 bit as "tiff_ccitt").
struct CompressionCase {
    int compression;
    int bits;
    bool gray;
    const char* tagged;  // what the decoder reports
};

// The compression a depth cannot carry is replaced by LZW.
const CompressionCase kCompressionCases[] = {
    {TAMIX_COMP_NONE, 24, false, "raw"},          {TAMIX_COMP_LZW, 24, false, "tiff_lzw"},
    {TAMIX_COMP_PACKBITS, 24, false, "packbits"}, {TAMIX_COMP_RLE, 24, false, "tiff_lzw"},
    {TAMIX_COMP_CCITTG3, 24, false, "tiff_lzw"},  {TAMIX_COMP_CCITTG4, 24, false, "tiff_lzw"},
    {TAMIX_COMP_JPEG, 24, false, "jpeg"},         {TAMIX_COMP_NONE, 1, false, "raw"},
    {TAMIX_COMP_LZW, 1, false, "tiff_lzw"},       {TAMIX_COMP_PACKBITS, 1, false, "packbits"},
    {TAMIX_COMP_RLE, 1, false, "tiff_ccitt"},     {TAMIX_COMP_CCITTG3, 1, false, "group3"},
    {TAMIX_COMP_CCITTG4, 1, false, "group4"},     {TAMIX_COMP_JPEG, 1, false, "tiff_lzw"},
    {TAMIX_COMP_JPEG, 8, true, "jpeg"},           {TAMIX_COMP_JPEG, 8, false, "tiff_lzw"},
    {TAMIX_COMP_JPEG, 4, true, "tiff_lzw"},       {TAMIX_COMP_CCITTG4, 4, false, "tiff_lzw"},
    {TAMIX_COMP_LZW, 8, true, "tiff_lzw"},        {TAMIX_COMP_PACKBITS, 4, true, "packbits"},
};

// All cases are exported first and then read back in a single ReadbackMany call, so results[i]
// belongs to kCompressionCases[i] only because requests is filled in table order.
TEST(TiffCompression, ReadableAndTaggedRightAtEveryDepth) {
    TempFolder dir;
    // Black and white for the bilevel cases, so that the decoded page must equal it.
    const std::string card = MakeBmp(dir, "card.bmp", "card", 203, 61);
    const std::string bw = MakeBmp(dir, "bw.bmp", "bw", 203, 61);
    std::vector<InfoRequest> requests;
    int n = 0;
    for (const CompressionCase& c : kCompressionCases) {
        // The running n gives each case its own file (out0.tif, out1.tif, …), so no export
        // overwrites one that is still waiting for readback.
        const std::string out = dir.File("out" + std::to_string(n++) + ".tif");
        ExportSpec spec{TAMIX_FORMAT_TIFF};
        spec.bits = c.bits;
        spec.gray = c.gray;
        spec.compression = c.compression;
        spec.quality = 90;
        // Stopping at the first failed export means requests never skips a case, which keeps the
        // indices aligned.
        ASSERT_EQ(ExportOne(c.bits == 1 ? bw : card, out, spec), TAMIX_OK);
        // The last field is "gray" for the 1-bit and gray cases and "rgb" for the rest, so {JPEG,
        // 8, false} is compared as colour.
        requests.push_back({out, c.bits == 1 ? bw : card, "none", c.gray || c.bits == 1 ? "gray" : "rgb"});
    }
    const std::vector<Fields> results = ReadbackMany(requests);
    for (size_t i = 0; i < results.size(); ++i) {
        const CompressionCase& c = kCompressionCases[i];
        Fields f = results[i];
        SCOPED_TRACE(testing::Message() << "compression " << c.compression << ", " << c.bits << " bits"
                                        << (c.gray ? " gray" : ""));
        // A readback error ends the case before any field is checked, and the error text is
        // printed with the failure.
        ASSERT_EQ(f.count("error"), 0u) << f["error"];
        EXPECT_EQ(f["compression"], c.tagged);
        EXPECT_EQ(f["width"], "203");
        // The branch order matters: {JPEG, 1 bit} is tagged "tiff_lzw" and must meet the exact
        // 1-bit check. Real JPEG may differ by 3 per block, lossless 24-bit must be exact, and the
        // reduced colour or gray depths may differ by up to 6.
        if (c.bits == 1) {
            EXPECT_EQ(f["mode"], "1");
            EXPECT_EQ(f["exact"], "1");
        } else if (std::string(c.tagged) == "jpeg") {
            EXPECT_LE(Num(f, "blockdiff"), 3.0);
        } else if (c.bits == 24) {
            EXPECT_EQ(f["exact"], "1");
        } else {
            EXPECT_LE(Num(f, "blockdiff"), 6.0);
        }
    }
}

// SetUp makes four solid pages, 64 to 67 wide and 40 high, so readback can tell each page's place
// by its width and colour.
class MultiPage : public ::testing::Test {
protected:
    void SetUp() override {
        const char* colours[] = {"solid:FF0000", "solid:00FF00", "solid:0000FF", "solid:000000"};
        for (int i = 0; i < 4; ++i)
            pages_.push_back(MakeBmp(dir_, "page" + std::to_string(i) + ".bmp", colours[i], 64 + i, 40));
    }
    // The export sequence of a multi-page source: name and flag, the pages, then options.
    int Export(const std::string& out, const ExportSpec& spec) {
        // The handle is released even when the save fails, and the save's code is returned for the
        // caller to check after release.
        const int h = TamixCreate();
        EXPECT_GT(h, 0);
        EXPECT_EQ(TamixSetOption(h, TXO_OUTPUT_NAME, out.c_str(), 0, nullptr), TAMIX_OK);
        EXPECT_EQ(TamixSetOption(h, TXO_MULTIPAGE, nullptr, 1, nullptr), TAMIX_OK);
        for (const auto& p : pages_) EXPECT_EQ(TamixAddImage(h, p.c_str()), TAMIX_OK);
        ApplySpec(h, spec);
        const int rc = TamixSave(h);
        EXPECT_EQ(TamixRelease(h), TAMIX_OK);
        return rc;
    }
    TempFolder dir_;
    std::vector<std::string> pages_;
};

TEST_F(MultiPage, PagesInOrder) {
    const std::string out = dir_.File("doc.tif");
    ExportSpec spec{TAMIX_FORMAT_TIFF};
    spec.compression = TAMIX_COMP_LZW;
    ASSERT_EQ(Export(out, spec), TAMIX_OK);
    // A "pages" readback gives one field per page, "page<i>", holding mode, size, compression and
    // colour.
    Fields f = Readback({"pages", out});
    EXPECT_EQ(f["page0"], "RGB 64x40 tiff_lzw ff0000");
    EXPECT_EQ(f["page1"], "RGB 65x40 tiff_lzw 00ff00");
    EXPECT_EQ(f["page2"], "RGB 66x40 tiff_lzw 0000ff");
    EXPECT_EQ(f["page3"], "RGB 67x40 tiff_lzw 000000");
    // No page4 field proves that exactly four pages were written.
    EXPECT_EQ(f.count("page4"), 0u);
}

TEST_F(MultiPage, BilevelG4Pages) {
    const std::string out = dir_.File("fax.tif");
    ExportSpec spec{TAMIX_FORMAT_TIFF};
    spec.bits = 1;
    spec.compression = TAMIX_COMP_CCITTG4;
    ASSERT_EQ(Export(out, spec), TAMIX_OK);
    Fields f = Readback({"pages", out});
    // Red, green and blue are lighter than mid gray only for green.
    EXPECT_EQ(f["page0"], "1 64x40 group4 000000");
    EXPECT_EQ(f["page1"], "1 65x40 group4 ffffff");
    EXPECT_EQ(f["page3"], "1 67x40 group4 000000");
}

TEST_F(MultiPage, EveryCompressionOnEveryPage) {
    const char* const tagged[] = {"raw", "tiff_lzw", "packbits", "tiff_ccitt", "group3", "group4", "jpeg"};
    // tagged[] is indexed by comp, so it relies on the constants running from TAMIX_COMP_NONE at 0
    // up to TAMIX_COMP_JPEG in that order.
    for (int comp = TAMIX_COMP_NONE; comp <= TAMIX_COMP_JPEG; ++comp) {
        SCOPED_TRACE(comp);
        const std::string out = dir_.File("c" + std::to_string(comp) + ".tif");
        ExportSpec spec{TAMIX_FORMAT_TIFF};
        // The fax codings need 1 bit; the others are tried at 8-bit gray.
        spec.bits = comp >= TAMIX_COMP_RLE && comp <= TAMIX_COMP_CCITTG4 ? 1 : 8;
        spec.gray = true;
        spec.compression = comp;
        ASSERT_EQ(Export(out, spec), TAMIX_OK);
        Fields f = Readback({"pages", out});
        // Having page3 shows that all four pages were written; otherwise the readback error is
        // printed.
        ASSERT_EQ(f.count("page3"), 1u) << f["error"];
        for (int p = 0; p < 4; ++p) {
            const std::string page = f["page" + std::to_string(p)];
            // The spaces on both sides make the compression match a whole field, not part of
            // another field.
            EXPECT_NE(page.find(std::string(" ") + tagged[comp] + " "), std::string::npos) << page;
        }
    }
}

// The spec asks for PNG, yet the multipage flag still yields one file holding all four pages.
TEST_F(MultiPage, IsTiffWhateverTheFormatSays) {
    const std::string out = dir_.File("doc.tif");
    ExportSpec spec{TAMIX_FORMAT_PNG};
    ASSERT_EQ(Export(out, spec), TAMIX_OK);
    EXPECT_EQ(Readback({"info", out})["pages"], "4");
}

TEST_F(MultiPage, AMissingPageLeavesNoFile) {
    const std::string out = dir_.File("doc.tif");
    const int h = TamixCreate();
    TamixSetOption(h, TXO_OUTPUT_NAME, out.c_str(), 0, nullptr);
    TamixSetOption(h, TXO_MULTIPAGE, nullptr, 1, nullptr);
    for (const auto& p : pages_) ASSERT_EQ(TamixAddImage(h, p.c_str()), TAMIX_OK);
    // The page is removed after it was added, so the save, which opens the pages, must fail with
    // TAMIX_E_OPEN.
    unlink(pages_[2].c_str());
    TamixSetOption(h, TXO_FORMAT, nullptr, TAMIX_FORMAT_TIFF, nullptr);
    EXPECT_EQ(TamixSave(h), TAMIX_E_OPEN);
    TamixRelease(h);
    // Only the page*.bmp sources may remain, so neither doc.tif nor any partial output is left
    // behind.
    for (const auto& name : dir_.List()) EXPECT_TRUE(name.rfind("page", 0) == 0) << name;
}

}  // namespace
