/*
 * Table-driven checks of the image-type, colour-mode and TIFF-compression helpers and of the two
 * option records. Each test walks a const table of inputs and expected outputs, with SCOPED_TRACE
 * naming the failing entry, so covering a new type or colour text takes one more row. The
 * expectations pin both the in-range mappings and what the helpers return for out-of-range or
 * unmatched input.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <type_traits>

#include "batch/types.h"

namespace {

// One row of kTypes. Code 0 doubles as the marker for an invalid type, which the validity check
// relies on.
struct TypeCase {
    int type;
    const char* name;
    const char* ext;
    int code;
};

// The eight valid types map to format codes 1 to 8 in declaration order, so IMGTYPE_BMP gives 1
// and IMGTYPE_PCX gives 8. The bounds are probed with the neighbours -1 and 8 and with both int
// extremes.
const TypeCase kTypes[] = {
    {IMGTYPE_BMP, "BMP", ".bmp", 1},  {IMGTYPE_EMF, "EMF", ".emf", 2},   {IMGTYPE_WMF, "WMF", ".wmf", 3},
    {IMGTYPE_JPEG, "JPEG", ".jpg", 4}, {IMGTYPE_PNG, "PNG", ".png", 5},  {IMGTYPE_GIF, "GIF", ".gif", 6},
    {IMGTYPE_TIFF, "TIFF", ".tif", 7}, {IMGTYPE_PCX, "PCX", ".pcx", 8},
    // Outside 0…7: no extension, no name, code 0.
    {-1, "", "", 0}, {8, "", "", 0}, {INT32_MIN, "", "", 0}, {INT32_MAX, "", "", 0},
};

TEST(ImageTypes, ExtensionNameAndFormatCodeFollowTheType)
{
    for (const TypeCase& c : kTypes) {
        SCOPED_TRACE(c.type);
        // Validity is derived from the code column rather than stored, so a row with code 0 must
        // also expect the empty name and extension.
        EXPECT_EQ(IsValidImageType(c.type), c.code != 0);
        EXPECT_STREQ(ImageTypeName(c.type), c.name);
        EXPECT_STREQ(ImageTypeExtension(c.type), c.ext);
        EXPECT_EQ(ImageTypeFormatCode(c.type), c.code);
    }
    // The default type is pinned to TIFF, so changing IMGTYPE_DEFAULT fails here.
    EXPECT_EQ(IMGTYPE_DEFAULT, IMGTYPE_TIFF);
}

struct ColorCase {
    const char* text;
    int bits;
    bool gray;
};

// Only an exact, full-length match against one of the six texts counts. A missing suffix, a
// leading or trailing space or an extra trailing character falls back to 24 bits in colour.
const ColorCase kColors[] = {
    {"High Color (24bits)", 24, false},
    {"256 Colorized (8bits)", 8, false},
    {"256 Grayscale (8bits)", 8, true},
    {"16 Colorized (4bits)", 4, false},
    {"16 Grayscale (4bits)", 4, true},
    {"2 black/white (1bits)", 1, false},
    // Case does not matter.
    {"256 grayscale (8bits)", 8, true},
    {"16 GRAYSCALE (4BITS)", 4, true},
    {"2 BLACK/WHITE (1BITS)", 1, false},
    {"hIGH cOLOR (24BITS)", 24, false},
    // Anything else is 24 bits without grayscale.
    {"", 24, false},
    {"garbage", 24, false},
    {"256 Grayscale", 24, false},
    {"256 Grayscale (8bits) ", 24, false},
    {" 256 Grayscale (8bits)", 24, false},
    {"256 Grayscale (8bits)x", 24, false},
    // Only ASCII letters fold: a Latin-1 capital is not a match for anything.
    {"256 Gr\xC1yscale (8bits)", 24, false},
};

TEST(ColorModes, TextGivesBitsAndGrayscaleWithoutRegardToCase)
{
    for (const ColorCase& c : kColors) {
        SCOPED_TRACE(c.text);
        ColorMode mode = ColorModeOf(c.text);
        EXPECT_EQ(mode.bits, c.bits);
        EXPECT_EQ(mode.grayscale, c.gray);
    }
    // A text with a NUL inside is not the text before it.
    EXPECT_EQ(ColorModeOf(std::string("16 Grayscale (4bits)\0x", 22)).bits, 24);
}

// Index i of COLOR_MODE_TEXTS must map to bits[i] and gray[i]; for example, index 2 gives 8 bits
// grayscale. Reordering the list without the parse table fails here.
TEST(ColorModes, ListOrderIsTheTableOrder)
{
    const int bits[6] = {24, 8, 8, 4, 4, 1};
    const bool gray[6] = {false, false, true, false, true, false};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ColorModeOf(COLOR_MODE_TEXTS[i]).bits, bits[i]) << i;
        EXPECT_EQ(ColorModeOf(COLOR_MODE_TEXTS[i]).grayscale, gray[i]) << i;
    }
}

TEST(TiffCompressions, ValuesAndTexts)
{
    const char* texts[] = {"None", "LZW", "Packbits", "RLE", "CCITT G3", "CCITT G4", "JPEG"};
    const int values[] = {TIFFCOMP_NONE,    TIFFCOMP_LZW,     TIFFCOMP_PACKBITS, TIFFCOMP_RLE,
                          TIFFCOMP_CCITTG3, TIFFCOMP_CCITTG4, TIFFCOMP_JPEG};
    for (int i = 0; i < 7; ++i) {
        // Each compression constant must equal its position, so the value doubles as an index into
        // the name list; -1 and 7, just outside it, give the empty name.
        EXPECT_EQ(values[i], i);
        EXPECT_STREQ(TiffCompressionName(i), texts[i]);
    }
    EXPECT_STREQ(TiffCompressionName(-1), "");
    EXPECT_STREQ(TiffCompressionName(7), "");
}

TEST(Records, ClearedRecordsAreEmptyAndZero)
{
    // These assertions stop the build, not just the test, if a record gains a non-trivial member
    // or a text buffer changes size.
    static_assert(std::is_trivially_copyable_v<IMAGEOPTIONS> && std::is_standard_layout_v<IMAGEOPTIONS>);
    static_assert(std::is_trivially_copyable_v<PSFILEINFO> && std::is_standard_layout_v<PSFILEINFO>);
    static_assert(sizeof(PSFILEINFO::szPath) == 256 && sizeof(PSFILEINFO::szSize) == 68);
    static_assert(sizeof(IMAGEOPTIONS::szSizeName) == 32 && sizeof(IMAGEOPTIONS::szColorName) == 64);

    IMAGEOPTIONS opts;
    // Filling with 0xAB first shows that the zeros checked below come from the value-initialised
    // assignment and not from memory that happened to be zero.
    std::memset(&opts, 0xAB, sizeof opts);
    opts = IMAGEOPTIONS{};
    EXPECT_STREQ(opts.szSizeName, "");
    EXPECT_STREQ(opts.szColorName, "");
    for (int n : {opts.bCustomSize, opts.nWidth, opts.nHeight, opts.nXDpi, opts.nYDpi, opts.nType, opts.nColorIndex,
                  opts.nJpegQuality, opts.nCompression, opts.nTiffQuality, opts.bMultiPage})
        EXPECT_EQ(n, 0);
    // A cleared colour text counts as 24 bits.
    EXPECT_EQ(ColorModeOf(opts.szColorName).bits, 24);

    PSFILEINFO info{};
    EXPECT_STREQ(info.szPath, "");
    EXPECT_STREQ(info.szSize, "");
    EXPECT_EQ(info.bProcessed, 0);
}

} // namespace
