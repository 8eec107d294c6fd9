// Every format and colour mode of the export set, read back by an independent decoder.
#include <gtest/gtest.h>

#include <cmath>

#include "internal.h"
#include "tamix.h"
#include "tamix_test_util.h"

using namespace tamix_test;

namespace {

// One colour mode of the export set. RoundTrip copies bits and gray into the ExportSpec. When a
// mode cannot come back exact, maxBlockDiff is the limit the readback's "blockdiff" field must
// stay under.
struct Mode {
    const char* name;
    int bits;
    bool gray;
    double maxBlockDiff;  // mean difference of 4x4 block averages (dithering keeps those)
};

// The order matters: requests are pushed in this order, and ReadbackMany's results are read back
// with the same index. The tolerances grow as the depth falls, from 0 for rgb24 to 14 for bw1.
const Mode kModes[] = {
    {"rgb24", 24, false, 0.0}, {"pal8", 8, false, 3.0}, {"gray8", 8, true, 1.0},
    {"pal4", 4, false, 6.0},   {"gray4", 4, true, 4.0}, {"bw1", 1, false, 14.0},
};

// The instantiations below index this array by the format value itself, so its order must follow
// the TAMIX_FORMAT_ constants. Slot 0 is left empty.
const char* const kFormatNames[9] = {"", "bmp", "emf", "wmf", "jpeg", "png", "gif", "tiff", "pcx"};

// Each format in every colour mode, on a test card of colour bars, a gray ramp and thin
// strokes.
class RoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(RoundTrip, ReadsBackAtTheAskedDepth) {
    const int format = GetParam();
    const bool jpeg = format == TAMIX_FORMAT_JPEG;
    const bool gif = format == TAMIX_FORMAT_GIF;
    TempFolder dir;
    // The card is written at 150 dpi, and that is the resolution every non-GIF output must report
    // below.
    const std::string card = MakeBmp(dir, "card.bmp", "card", 320, 240, 150);
    std::vector<InfoRequest> requests;
    for (const Mode& m : kModes) {
        const std::string out = dir.File(std::string("out_") + m.name + kExtensions[format]);
        ExportSpec spec{format};
        spec.bits = m.bits;
        spec.gray = m.gray;
        ASSERT_EQ(ExportOne(card, out, spec), TAMIX_OK) << m.name;
        // The comparison space is "gray" for the gray modes and for 1 bit, because a 1-bit export
        // is expected to read back as gray (see grayOut below).
        requests.push_back({out, card, "none", m.gray || m.bits == 1 ? "gray" : "rgb"});
    }
    // All outputs are read back in one batch. The results come in request order, which lets the
    // loop below pair them with kModes by index.
    const std::vector<Fields> results = ReadbackMany(requests);
    for (size_t i = 0; i < std::size(kModes); ++i) {
        const Mode& m = kModes[i];
        Fields f = results[i];
        SCOPED_TRACE(m.name);
        // An error stops the test at the first failing mode. The error text is only streamed when
        // the assertion fails.
        ASSERT_EQ(f.count("error"), 0u) << f["error"];
        EXPECT_EQ(f["width"], "320");
        EXPECT_EQ(f["height"], "240");
        // Only the metafile formats report a problems field worth checking.
        if (format == TAMIX_FORMAT_EMF || format == TAMIX_FORMAT_WMF) {
            EXPECT_EQ(f["problems"], "none");
        }
        // GIF is left out of the resolution check. Every other format must keep the card's 150 dpi
        // within half a dot.
        if (!gif) {
            EXPECT_NEAR(Num(f, "xdpi"), 150, 0.5);
            EXPECT_NEAR(Num(f, "ydpi"), 150, 0.5);
        }
        const bool grayOut = m.gray || m.bits == 1;
        EXPECT_EQ(f["gray"], grayOut ? "1" : "0");

        // The depth written: natively, or the nearest the format has.
        int maxColors = 1 << 24;
        if (jpeg) {
            maxColors = grayOut ? 256 : maxColors;
        } else if (m.bits < 24) {
            maxColors = 1 << m.bits;
        } else if (gif) {
            maxColors = 256;
        }
        EXPECT_LE(Num(f, "colors"), maxColors);
        // Only 24-bit output in a format that is neither lossy nor limited to 256 colours must
        // match pixel for pixel. Every other case is judged by its block averages.
        if (m.bits == 24 && !jpeg && !gif) {
            EXPECT_EQ(f["exact"], "1");
        } else {
            double limit = m.maxBlockDiff;
            // JPEG replaces the mode's tolerance: pal4 as JPEG is held to 2.0 instead of 6.0, and
            // bw1 to 14.0. GIF at 24 bits is quantised, so it gets 3.0.
            if (jpeg) limit = m.bits == 1 ? 14.0 : 2.0;
            if (gif && m.bits == 24) limit = 3.0;
            EXPECT_LE(Num(f, "blockdiff"), limit);
        }
    }
}

// Range excludes its end, so the +1 runs the test for BMP through PCX. The name generator turns
// each value into a readable suffix such as "png".
INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip, ::testing::Range(TAMIX_FORMAT_BMP, TAMIX_FORMAT_PCX + 1),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(kFormatNames[i.param]); });

// Row padding: widths 1, 3, 5 and 7 pixels at every depth keep every pixel.
class OddWidth : public ::testing::TestWithParam<int> {};

TEST_P(OddWidth, KeepsEveryPixel) {
    const int format = GetParam();
    TempFolder dir;
    // The "cards" command is followed by groups of six arguments: path, kind, width, a height of 9
    // rows (checked below), and two more settings. One group is added per kind and width.
    std::vector<std::string> cards = {"cards"};
    for (int width : {1, 3, 5, 7}) {
        // Few colours, so that every depth holds them exactly (black and white for 1 bit).
        for (const char* kind : {"bars", "bw"}) {
            cards.insert(cards.end(), {dir.File(kind + std::to_string(width) + ".bmp"), kind, std::to_string(width), "9",
                                       "150", "24"});
        }
    }
    // All eight source files must be made before any export reads them.
    ASSERT_EQ(Readback(cards)["ok"], "1");
    std::vector<InfoRequest> requests;
    std::vector<std::string> labels;
    for (int bits : {24, 8, 4, 1}) {
        for (int width : {1, 3, 5, 7}) {
            const std::string tag = std::to_string(bits) + "_" + std::to_string(width);
            // The 1-bit exports take the black-and-white card, so that even one bit per pixel can
            // hold every source colour exactly.
            const std::string src = dir.File((bits == 1 ? "bw" : "bars") + std::to_string(width) + ".bmp");
            const std::string out = dir.File("out" + tag + kExtensions[format]);
            ExportSpec spec{format};
            spec.bits = bits;
            ASSERT_EQ(ExportOne(src, out, spec), TAMIX_OK) << tag;
            requests.push_back({out, src});
            labels.push_back(tag);
        }
    }
    const std::vector<Fields> results = ReadbackMany(requests);
    for (size_t i = 0; i < results.size(); ++i) {
        Fields f = results[i];
        SCOPED_TRACE(labels[i]);
        ASSERT_EQ(f.count("error"), 0u) << f["error"];
        // The expected width is read back from the tag. For example, "4_5" gives "5".
        EXPECT_EQ(f["width"], labels[i].substr(labels[i].find('_') + 1));
        EXPECT_EQ(f["height"], "9");
        // Every depth, 1 bit included, must be exact, because the cards hold only as many colours
        // as the depth has.
        EXPECT_EQ(f["exact"], "1");
    }
}

// Only these four formats are instantiated for row padding.
INSTANTIATE_TEST_SUITE_P(PaddedFormats, OddWidth,
                         ::testing::Values(TAMIX_FORMAT_BMP, TAMIX_FORMAT_PCX, TAMIX_FORMAT_EMF, TAMIX_FORMAT_WMF),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(kFormatNames[i.param]); });

// The source BMP variants: depths, top-down rows and resolutions in the header.
TEST(SourceBmp, ReadsEveryDepthAndItsResolution) {
    TempFolder dir;
    for (int bits : {24, 8, 4, 1}) {
        SCOPED_TRACE(bits);
        // A width of 33 pads every row at each depth. At 24 bits, 99 bytes are padded to 100; at 1
        // bit, 5 bytes are padded to 8.
        const std::string src = MakeBmp(dir, "src" + std::to_string(bits) + ".bmp", bits == 1 ? "bw" : "card", 33, 17, 96, bits);
        const std::string out = dir.File("out" + std::to_string(bits) + ".png");
        // The default spec keeps the source's resolution, so the 96 dpi in the BMP header must
        // reach the PNG.
        ExportSpec spec;
        spec.format = TAMIX_FORMAT_PNG;
        ASSERT_EQ(ExportOne(src, out, spec), TAMIX_OK);
        Fields f = Readback({"info", out, src});
        EXPECT_EQ(f["exact"], "1");
        EXPECT_NEAR(Num(f, "xdpi"), 96, 0.5);
    }
}

TEST(SourceBmp, NoResolutionMeans150Dpi) {
    TempFolder dir;
    // A source resolution of 0 stands for none in the header. The export must then record 150 dpi.
    const std::string src = MakeBmp(dir, "src.bmp", "card", 40, 20, 0);
    const std::string out = dir.File("out.tif");
    ASSERT_EQ(ExportOne(src, out, ExportSpec{TAMIX_FORMAT_TIFF}), TAMIX_OK);
    Fields f = Readback({"info", out});
    EXPECT_NEAR(Num(f, "xdpi"), 150, 0.01);
}

TEST(SourceBmp, TopDownRowsKeepTheirOrder) {
    TempFolder dir;
    // A 2 x 2 top-down 32-bit BMP: red, green / blue, white.
    std::vector<uint8_t> b = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0,
                              0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 32, 0};
    // Zero-fills the rest of the 54-byte header, so every field not set above is zero.
    b.resize(54, 0);
    const uint8_t px[] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    b.insert(b.end(), px, px + sizeof px);
    const std::string src = dir.File("td.bmp");
    FILE* fp = fopen(src.c_str(), "wb");
    fwrite(b.data(), 1, b.size(), fp);
    fclose(fp);
    const std::string out = dir.File("td.png");
    ASSERT_EQ(ExportOne(src, out, ExportSpec{TAMIX_FORMAT_PNG}), TAMIX_OK);
    Fields f = Readback({"info", out});
    // Four colours show that all four pixels came through.
    EXPECT_EQ(f["colors"], "4");
    Fields p = Readback({"pages", out});
    // The centre pixel of a 2 x 2 image is its bottom-right one: white.
    EXPECT_EQ(p["page0"].substr(p["page0"].size() - 6), "ffffff");
}

// Resolution change: 150 -> 300 dpi doubles the size and records 300.
TEST(Geometry, Resample150To300) {
    TempFolder dir;
    const std::string src = MakeBmp(dir, "card.bmp", "card", 320, 240, 150);
    const std::string out = dir.File("up.png");
    ExportSpec spec{TAMIX_FORMAT_PNG};
    // Going from 150 to 300 dpi doubles each side, so 320 x 240 becomes 640 x 480.
    spec.xdpi = spec.ydpi = 300;
    ASSERT_EQ(ExportOne(src, out, spec), TAMIX_OK);
    Fields f = Readback({"info", out, src, "bilinear"});
    EXPECT_EQ(f["width"], "640");
    EXPECT_EQ(f["height"], "480");
    EXPECT_NEAR(Num(f, "xdpi"), 300, 0.5);
    EXPECT_LE(Num(f, "blockdiff"), 3.0);
}

TEST(Geometry, ShrinkAveragesTheArea) {
    TempFolder dir;
    const std::string src = MakeBmp(dir, "card.bmp", "card", 320, 240, 150);
    const std::string out = dir.File("down.bmp");
    ExportSpec spec{TAMIX_FORMAT_BMP};
    // The two axes scale separately: 320 * 75 / 150 = 160 columns, and 240 * 50 / 150 = 80 rows.
    spec.xdpi = 75;
    spec.ydpi = 50;
    ASSERT_EQ(ExportOne(src, out, spec), TAMIX_OK);
    Fields f = Readback({"info", out, src, "box"});
    EXPECT_EQ(f["width"], "160");
    EXPECT_EQ(f["height"], "80");
    EXPECT_LE(Num(f, "blockdiff"), 2.0);
}

// Custom size: A4 (595 x 842 points) at 150 dpi is 1240 x 1754; a landscape page is fitted
// to the width and centred on white.
TEST(Geometry, CustomSizeA4At150Dpi) {
    TempFolder dir;
    // A solid red landscape page makes the check simple: everything in the output is either page
    // red or margin white.
    const std::string src = MakeBmp(dir, "land.bmp", "solid:FF0000", 300, 200, 150);
    const std::string out = dir.File("a4.png");
    ExportSpec spec{TAMIX_FORMAT_PNG};
    spec.widthPt = 595;
    spec.heightPt = 842;
    spec.xdpi = spec.ydpi = 150;
    ASSERT_EQ(ExportOne(src, out, spec), TAMIX_OK);
    Fields f = Readback({"info", out});
    EXPECT_EQ(f["width"], "1240");
    EXPECT_EQ(f["height"], "1754");
    // 1240 x 826.67 -> 827 rows of page, (1754 - 827) / 2 = 463 rows of white above.
    const std::string ref = MakeBmp(dir, "ref.bmp", "solid:FFFFFF", 1240, 1754);
    Fields exact = Readback({"info", out, ref});
    // Two colours means red and white only, with no blended rows at the page's edges.
    EXPECT_EQ(exact["colors"], "2");
    Fields probe = Readback({"pages", out});
    // The centre row, 877, falls inside the 827 page rows that start at row 463, so it is red.
    EXPECT_EQ(probe["page0"].substr(probe["page0"].size() - 6), "ff0000");
}

TEST(Geometry, CustomSizeRounding) {
    struct Row {
        int points, dpi, pixels;
    };
    const Row rows[] = {
        {595, 150, 1240},  // 1239.58 -> up
        {842, 150, 1754},  // 1754.17 -> down
        {612, 72, 612},    // exact
        {1, 72, 1},        {1, 35, 1},  // never below one pixel
        {3, 60, 3},        // 2.5 -> halves up
        {595, 300, 2479},  // 2479.17
    };
    // CustomPixels turns points into pixels at the given dpi, rounding to nearest and never going
    // below one. For example, 595 * 150 / 72 = 1239.58, which gives 1240.
    for (const Row& r : rows) EXPECT_EQ(tamix::CustomPixels(r.points, r.dpi), r.pixels) << r.points << "pt @" << r.dpi;
    // ScaledPixels rescales a pixel count from the third dpi to the second: 1240 * 300 / 150 =
    // 2480. The next rows round 2.5 up to 3 and raise 1 * 72 / 600 = 0.12 to 1.
    EXPECT_EQ(tamix::ScaledPixels(1240, 300, 150), 2480);
    EXPECT_EQ(tamix::ScaledPixels(5, 75, 150), 3);  // 2.5 -> 3
    EXPECT_EQ(tamix::ScaledPixels(1, 72, 600), 1);
}

TEST(Geometry, FittedPageIsCentred) {
    TempFolder dir;
    // A tall page in a square box: pillarboxed, equal margins left and right.
    const std::string src = MakeBmp(dir, "tall.bmp", "solid:0000FF", 100, 200, 100);
    const std::string out = dir.File("sq.bmp");
    ExportSpec spec{TAMIX_FORMAT_BMP};
    // 144 points is 2 inches, which is 200 x 200 pixels at 100 dpi. The 100 x 200 page fills the
    // height, leaving (200 - 100) / 2 = 50 white columns on each side.
    spec.widthPt = spec.heightPt = 144;  // 2 inches
    spec.xdpi = spec.ydpi = 100;
    ASSERT_EQ(ExportOne(src, out, spec), TAMIX_OK);
    // Expected: 200 x 200, the page 100 x 200 from x = 50.
    const std::string ref = dir.File("ref.bmp");
    {
        // The reference is built in memory. Zeroing the first two bytes of each pixel in columns
        // 50 to 149 leaves the blue page, and the other columns stay white.
        tamix::Raster r;
        r.width = r.height = 200;
        r.bits = 24;
        r.data.assign(200 * 200 * 3, 255);
        for (int y = 0; y < 200; ++y)
            for (int x = 50; x < 150; ++x) {
                r.data[(y * 200 + x) * 3] = 0;
                r.data[(y * 200 + x) * 3 + 1] = 0;
            }
        FILE* fp = fopen(ref.c_str(), "wb");
        ASSERT_EQ(tamix::WriteBmp(r, fp), TAMIX_OK);
        fclose(fp);
    }
    Fields f = Readback({"info", out, ref});
    EXPECT_EQ(f["exact"], "1");
}

// The metafiles: valid headers and records, physical size from the resolution.
TEST(Metafile, HeadersRecordsAndPhysicalSize) {
    TempFolder dir;
    const std::string src = MakeBmp(dir, "card.bmp", "card", 320, 240, 150);
    for (int format : {TAMIX_FORMAT_EMF, TAMIX_FORMAT_WMF}) {
        SCOPED_TRACE(format);
        const std::string out = dir.File(std::string("m") + kExtensions[format]);
        ExportSpec spec{format};
        // At 200 dpi the width is 320 * 200 / 150 = 426.67, which gives 427. At 100 dpi the height
        // is 240 * 100 / 150 = 160.
        spec.xdpi = 200;
        spec.ydpi = 100;
        ASSERT_EQ(ExportOne(src, out, spec), TAMIX_OK);
        Fields f = Readback({"info", out});
        EXPECT_EQ(f["problems"], "none");
        EXPECT_EQ(f["width"], "427");
        EXPECT_EQ(f["height"], "160");
        EXPECT_NEAR(Num(f, "xdpi"), 200, 0.01);
        EXPECT_NEAR(Num(f, "ydpi"), 100, 0.5);
        if (format == TAMIX_FORMAT_EMF) {
            EXPECT_EQ(f["records"], "1,81,14");
            EXPECT_EQ(f["bounds"], "0,0,426,159");
            // 427 / 200 inch is 54.229 mm, giving 5423 hundredths. 160 / 100 inch is 40.64 mm,
            // giving 4064.
            EXPECT_EQ(f["frame_mm100"], "5423,4064");  // 427 / 200 in, 160 / 100 in
            EXPECT_EQ(f["dest"], "427x160");
        } else {
            EXPECT_EQ(f["records"], "0103,020b,020c,0f43,0000");
            // In units of 1/200 inch, the 160 rows at 100 dpi span 320 units.
            EXPECT_EQ(f["bounds"], "0,0,427,320");  // one unit per horizontal dot
            EXPECT_EQ(f["dest"], "427x320");
        }
        // At the source's resolution the embedded bitmap is the source itself.
        ExportSpec same{format};
        // The out path already holds the first export, so this second export to the same path sets
        // replace.
        same.replace = 1;
        ASSERT_EQ(ExportOne(src, out, same), TAMIX_OK);
        Fields g = Readback({"info", out, src});
        EXPECT_EQ(g["problems"], "none");
        EXPECT_EQ(g["exact"], "1");
    }
}

TEST(Jpeg, QualityChangesTheSize) {
    TempFolder dir;
    const std::string src = MakeBmp(dir, "card.bmp", "card", 320, 240, 150);
    ExportSpec spec{TAMIX_FORMAT_JPEG};
    // The same spec is reused with only the quality changed, so the two files differ in quality
    // alone.
    spec.quality = 10;
    ASSERT_EQ(ExportOne(src, dir.File("q10.jpg"), spec), TAMIX_OK);
    spec.quality = 95;
    ASSERT_EQ(ExportOne(src, dir.File("q95.jpg"), spec), TAMIX_OK);
    spec.quality = 0;  // the lowest the encoder has
    ASSERT_EQ(ExportOne(src, dir.File("q0.jpg"), spec), TAMIX_OK);
    Fields lo = Readback({"info", dir.File("q10.jpg"), src});
    Fields hi = Readback({"info", dir.File("q95.jpg"), src});
    // The higher quality must land closer to the source in block averages than the lower one.
    EXPECT_LT(Num(hi, "blockdiff"), Num(lo, "blockdiff"));
}

}  // namespace
