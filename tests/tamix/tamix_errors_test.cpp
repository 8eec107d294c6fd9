// Bad input never ends the process: each case gives a negative, documented result and
// leaves no output behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <thread>

#include "tamix.h"
#include "tamix_test_util.h"

using namespace tamix_test;

namespace {

// Builds a 54-byte BMP header with no pixels: 'BM', the pixel offset at 10, a 40-byte info header
// at 14, width and height at 18 and 22, one plane at 26, the depth at 28, the compression at 30
// and the colour count at 46. The file size and image size fields stay zero.
std::vector<uint8_t> BmpHeader(int32_t width, int32_t height, uint16_t bits, uint32_t compression = 0,
                               uint32_t colors = 0) {
    std::vector<uint8_t> b(54, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        // Stores the least significant byte first, which is the BMP byte order.
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    // The offset leaves room for a full palette of four bytes per entry at depths of 8 bits or
    // fewer. For example, 8 bits gives 54 + (4 << 8) = 1078 and 1 bit gives 54 + 8 = 62, while 24
    // bits gives 54.
    put32(10, 54 + (bits <= 8 ? 4u << bits : 0));
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    b[26] = 1;
    b[28] = static_cast<uint8_t>(bits);
    put32(30, compression);
    put32(46, colors);
    return b;
}

// An empty byte vector produces an empty file, which is the "empty" case.
std::string WriteFile(const TempFolder& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

struct BadBmp {
    const char* name;
    std::vector<uint8_t> bytes;
    int expected;
};

TEST(BadInput, SourceFilesAreRefused) {
    TempFolder dir;
    std::vector<uint8_t> pixelsShort = BmpHeader(100, 100, 24);
    // At 100 x 100 and 24 bits, each row takes 300 bytes, a multiple of four so there is no
    // padding. The full image needs 30000 bytes, but only 50 rows follow the header.
    pixelsShort.resize(54 + 300 * 50);
    std::vector<uint8_t> headerCut = BmpHeader(10, 10, 24);
    // The cut at 30 bytes falls inside the info header, just after the depth field.
    headerCut.resize(30);
    std::vector<uint8_t> palette = BmpHeader(4, 4, 8, 0, 300);
    // This file is complete for a 4 x 4 8-bit image, with a 1024-byte palette and 16 pixel bytes.
    // Only the claimed 300 colours, more than 8 bits can index, is wrong.
    palette.resize(54 + 1024 + 16);
    // Size limits apply to bytes and to pixel count alike. For example, 100000 x 100000 at 24 bits
    // is 3e10 bytes, and 60000 x 60000 at 1 bit is 3.6e9 pixels although its data is only 450 MB.
    // INT32_MIN as a height has no positive value in 32 bits.
    const BadBmp cases[] = {
        {"empty", {}, TAMIX_E_BAD_IMAGE},
        {"not_bmp", std::vector<uint8_t>(100, 'x'), TAMIX_E_BAD_IMAGE},
        {"header_cut", headerCut, TAMIX_E_BAD_IMAGE},
        {"pixels_cut", pixelsShort, TAMIX_E_BAD_IMAGE},
        {"huge", BmpHeader(100000, 100000, 24), TAMIX_E_TOO_LARGE},
        {"too_many_pixels", BmpHeader(60000, 60000, 1), TAMIX_E_TOO_LARGE},
        {"most_negative_height", BmpHeader(10, INT32_MIN, 24), TAMIX_E_TOO_LARGE},
        {"zero_width", BmpHeader(0, 10, 24), TAMIX_E_BAD_IMAGE},
        {"negative_width", BmpHeader(-5, 10, 24), TAMIX_E_BAD_IMAGE},
        {"odd_depth", BmpHeader(10, 10, 7), TAMIX_E_BAD_IMAGE},
        {"rle8", BmpHeader(10, 10, 8, 1), TAMIX_E_BAD_IMAGE},
        {"palette_too_long", palette, TAMIX_E_BAD_IMAGE},
    };
    // One handle receives every bad source; since each add is refused, the save below still finds
    // no image.
    const int h = TamixCreate();
    ASSERT_GT(h, 0);
    for (const BadBmp& c : cases) {
        const std::string path = WriteFile(dir, std::string(c.name) + ".bmp", c.bytes);
        EXPECT_EQ(TamixAddImage(h, path.c_str()), c.expected) << c.name;
    }
    EXPECT_EQ(TamixAddImage(h, dir.File("missing.bmp").c_str()), TAMIX_E_OPEN);
    EXPECT_EQ(TamixAddImage(h, dir.Path().c_str()), TAMIX_E_OPEN);  // a folder
    EXPECT_EQ(TamixAddImage(h, nullptr), TAMIX_E_ARGUMENT);
    EXPECT_EQ(TamixAddImage(h, ""), TAMIX_E_ARGUMENT);
    // TXO_OUTPUT_PATH here names the output file itself, not a folder.
    TamixSetOption(h, TXO_OUTPUT_PATH, dir.File("out.png").c_str(), 0, nullptr);
    TamixSetOption(h, TXO_FORMAT, nullptr, TAMIX_FORMAT_PNG, nullptr);
    EXPECT_EQ(TamixSave(h), TAMIX_E_NO_IMAGE);  // nothing was taken
    EXPECT_EQ(TamixRelease(h), TAMIX_OK);
}

TEST(BadInput, SourceDamagedAfterAdding) {
    TempFolder dir;
    const std::string src = MakeBmp(dir, "src.bmp", "card", 50, 50);
    const std::string out = dir.File("out.png");
    const int h = TamixCreate();
    TamixSetOption(h, TXO_OUTPUT_PATH, out.c_str(), 0, nullptr);
    TamixSetOption(h, TXO_FORMAT, nullptr, TAMIX_FORMAT_PNG, nullptr);
    ASSERT_EQ(TamixAddImage(h, src.c_str()), TAMIX_OK);
    // The source shrinks to 200 bytes after a successful add, so the save has to read it again and
    // refuse it. The folder listing then shows that no partial out.png is left.
    truncate(src.c_str(), 200);
    EXPECT_EQ(TamixSave(h), TAMIX_E_BAD_IMAGE);
    TamixRelease(h);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"src.bmp"});
}

TEST(BadInput, HandlesAndOptions) {
    // Handles that were never issued, zero and negative numbers included, are refused for both the
    // export and the document calls.
    EXPECT_EQ(TamixSave(987654), TAMIX_E_HANDLE);
    EXPECT_EQ(TamixAddImage(0, "x.bmp"), TAMIX_E_HANDLE);
    EXPECT_EQ(TamixSetOption(-3, TXO_FORMAT, nullptr, 1, nullptr), TAMIX_E_HANDLE);
    EXPECT_EQ(TamixRelease(-1), TAMIX_E_HANDLE);
    EXPECT_EQ(TamixGetPageCount(0), TAMIX_E_HANDLE);
    EXPECT_EQ(TamixSavePage(55555, 1, "x"), TAMIX_E_HANDLE);
    EXPECT_EQ(TamixCloseDocument(55555), TAMIX_E_HANDLE);
    EXPECT_EQ(TamixDocReserved(55555), TAMIX_E_HANDLE);

    const int h = TamixCreate();
    ASSERT_GT(h, 0);
    // An export handle is not a document handle.
    EXPECT_EQ(TamixGetPageCount(h), TAMIX_E_HANDLE);
    EXPECT_EQ(TamixCloseDocument(h), TAMIX_E_HANDLE);
    struct Bad {
        int code, value;
        const char* text;
        int expected;
    };
    // The first five codes are not option codes; the rest are known options with values outside
    // their ranges. For example, format 9 lies past the eight formats numbered from 1, quality 101
    // is above 100, and bits 0 and 16 are refused.
    const Bad bad[] = {
        {0, 1, nullptr, TAMIX_E_OPTION},         {3, 1, nullptr, TAMIX_E_OPTION},
        {4, 1, nullptr, TAMIX_E_OPTION},         {16, 1, nullptr, TAMIX_E_OPTION},
        {-1, 1, nullptr, TAMIX_E_OPTION},        {TXO_FORMAT, 0, nullptr, TAMIX_E_ARGUMENT},
        {TXO_FORMAT, 9, nullptr, TAMIX_E_ARGUMENT}, {TXO_FORMAT, -1, nullptr, TAMIX_E_ARGUMENT},
        {TXO_BITS, 16, nullptr, TAMIX_E_ARGUMENT}, {TXO_BITS, 0, nullptr, TAMIX_E_ARGUMENT},
        {TXO_XDPI, 0, nullptr, TAMIX_E_ARGUMENT}, {TXO_YDPI, 100000, nullptr, TAMIX_E_ARGUMENT},
        {TXO_QUALITY, 101, nullptr, TAMIX_E_ARGUMENT}, {TXO_COMPRESSION, -1, nullptr, TAMIX_E_ARGUMENT},
        {TXO_COMPRESSION, 7, nullptr, TAMIX_E_ARGUMENT}, {TXO_MULTIPAGE, 2, nullptr, TAMIX_E_ARGUMENT},
        {TXO_WIDTH, -5, nullptr, TAMIX_E_ARGUMENT}, {TXO_REPLACE, 2, nullptr, TAMIX_E_ARGUMENT},
        {TXO_OUTPUT_PATH, 0, nullptr, TAMIX_E_ARGUMENT},
        {TXO_OUTPUT_NAME, 0, "", TAMIX_E_ARGUMENT},
    };
    for (const Bad& b : bad) EXPECT_EQ(TamixSetOption(h, b.code, b.text, b.value, nullptr), b.expected) << b.code << "/" << b.value;
    // Nothing to write yet: no format, no path.
    EXPECT_EQ(TamixSave(h), TAMIX_E_NO_IMAGE);
    EXPECT_EQ(TamixRelease(h), TAMIX_OK);
    // A released handle is not valid again: a second release and a save both return
    // TAMIX_E_HANDLE.
    EXPECT_EQ(TamixRelease(h), TAMIX_E_HANDLE);
    EXPECT_EQ(TamixSave(h), TAMIX_E_HANDLE);
}

TEST(BadInput, MissingOutputSettings) {
    TempFolder dir;
    const std::string src = MakeBmp(dir, "src.bmp", "card", 20, 20);
    const int h = TamixCreate();
    ASSERT_EQ(TamixAddImage(h, src.c_str()), TAMIX_OK);
    EXPECT_EQ(TamixSave(h), TAMIX_E_NO_OUTPUT);  // no path
    TamixSetOption(h, TXO_OUTPUT_PATH, dir.File("out.x").c_str(), 0, nullptr);
    EXPECT_EQ(TamixSave(h), TAMIX_E_NO_OUTPUT);  // no format
    // Format 9 is refused, so the handle keeps having no format.
    TamixSetOption(h, TXO_FORMAT, nullptr, 9, nullptr);
    EXPECT_EQ(TamixSave(h), TAMIX_E_NO_OUTPUT);  // refused, still none
    TamixSetOption(h, TXO_MULTIPAGE, nullptr, 1, nullptr);
    EXPECT_EQ(TamixSave(h), TAMIX_E_NO_OUTPUT);  // multi-page without its name
    TamixRelease(h);
}

TEST(BadInput, UnwritableDestinations) {
    TempFolder dir;
    const std::string src = MakeBmp(dir, "src.bmp", "card", 20, 20);
    const std::string plainFile = MakeBmp(dir, "plain.bmp", "card", 2, 2);
    mkdir(dir.File("sub").c_str(), 0755);
    const std::string targets[] = {
        dir.File("no/such/folder/out.png"),
        plainFile + "/out.png",  // a file taken for a folder
        dir.File("sub"),          // an existing folder as the file
        dir.File("sub/"),
    };
    for (const auto& t : targets) {
        // Every format is tried against every target, from BMP through PCX.
        for (int format = TAMIX_FORMAT_BMP; format <= TAMIX_FORMAT_PCX; ++format) {
            ExportSpec spec{format};
            const int rc = ExportOne(src, t, spec);
            // A folder holding the name is a name taken.
            EXPECT_TRUE(rc == TAMIX_E_WRITE || rc == TAMIX_E_NO_OUTPUT || (t == dir.File("sub") && rc == TAMIX_E_EXISTS))
                << t << " format " << format << " rc " << rc;
        }
    }
    std::vector<std::string> names = dir.List();
    std::sort(names.begin(), names.end());
    // Only the files made before the loop remain, so no failed target left a file or folder
    // behind.
    EXPECT_EQ(names, (std::vector<std::string>{"plain.bmp", "src.bmp", "sub"}));
}

TEST(BadInput, OutputBeyondTheLimits) {
    TempFolder dir;
    // 2000 pixels at 72 dpi is about 27.8 inches, so an output at d dpi has 2000 * d / 72 pixels
    // per side; for example, 1200 dpi gives 33333.
    const std::string src = MakeBmp(dir, "src.bmp", "card", 2000, 2000, 72);
    ExportSpec spec{TAMIX_FORMAT_PNG};
    spec.xdpi = spec.ydpi = TAMIX_MAX_DPI;  // 133333 x 133333 pixels
    EXPECT_EQ(ExportOne(src, dir.File("big.png"), spec), TAMIX_E_TOO_LARGE);
    ExportSpec wmf{TAMIX_FORMAT_WMF};
    wmf.xdpi = wmf.ydpi = 1200;  // 33333 pixels: more than a metafile of this kind holds
    EXPECT_EQ(ExportOne(src, dir.File("big.wmf"), wmf), TAMIX_E_TOO_LARGE);
    // Both refusals come before anything is written, so only the source remains.
    EXPECT_EQ(dir.List().size(), 1u);
}

TEST(BadInput, DocumentsThatDoNotOpen) {
    TempFolder dir;
    const std::string notPdf = MakeBmp(dir, "x.bmp", "card", 4, 4);
    EXPECT_EQ(TamixOpenDocument(dir.File("missing.pdf").c_str(), 0, 0), TAMIX_E_DOCUMENT);
    EXPECT_EQ(TamixOpenDocument(notPdf.c_str(), 0, 0), TAMIX_E_DOCUMENT);
    EXPECT_EQ(TamixOpenDocument(nullptr, 0, 0), TAMIX_E_ARGUMENT);
    // A PDF cut off inside its catalog only has to give some negative result, not a particular
    // code.
    std::ofstream(dir.File("cut.pdf")) << "%PDF-1.4\n1 0 obj\n<< /Type /Catalog";
    EXPECT_LT(TamixOpenDocument(dir.File("cut.pdf").c_str(), 0, 0), 0);
}

// Many threads at once, each with its own handles.
TEST(Concurrency, ParallelExports) {
    TempFolder dir;
    const std::string src = MakeBmp(dir, "src.bmp", "card", 120, 90);
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 6; ++i) {
                // Formats cycle through 1 to 8 by (t + i) % 8 and depths alternate between 24 and
                // 8 bits, so every format is exported by several threads at once.
                ExportSpec spec{1 + (t + i) % 8};
                spec.bits = (i % 2) ? 8 : 24;
                const std::string out = dir.File("o" + std::to_string(t) + "_" + std::to_string(i) + kExtensions[spec.format]);
                // Each thread counts only in its own slot of failures, so no counter is shared
                // between threads.
                if (ExportOne(src, out, spec) != TAMIX_OK) ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0);
    // Names differ by thread and by iteration, so 8 threads x 6 exports gives 48 outputs plus the
    // source.
    EXPECT_EQ(dir.List().size(), 1u + 48u);
}

}  // namespace
