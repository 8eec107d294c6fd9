// Colour arithmetic of the owner-drawn button and the layer's colour values.
#include <cmath>
#include <gtest/gtest.h>

#include "controls/CButtonST.h"
#include "platform/palette.h"

namespace {

struct DarkenCase {
    COLORREF in;
    double factor;
    COLORREF out;
};

TEST(DarkenColor, Table)
{
    const DarkenCase cases[] = {
        {RGB(255, 255, 255), 0.25, RGB(191, 191, 191)},
        {RGB(1, 1, 1), 0.25, RGB(0, 0, 0)},
        {RGB(255, 1, 128), 0.25, RGB(191, 0, 96)},
        {RGB(200, 100, 50), 1.0, RGB(0, 0, 0)},
        {RGB(200, 100, 50), 1.5, RGB(200, 100, 50)},
        {RGB(200, 100, 50), std::nan(""), RGB(200, 100, 50)},
        {RGB(200, 100, 50), 0.0, RGB(200, 100, 50)},
        // A negative factor brightens; the low eight bits of each channel are kept.
        {RGB(200, 100, 50), -0.5, RGB(300 & 0xFF, 150, 75)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CButtonST::DarkenColor(c.in, c.factor), c.out) << std::hex << c.in << " by " << c.factor;
    EXPECT_EQ(CButtonST::DarkenColor(RGB(255, 255, 255) | 0xFF000000u, 0.25) >> 24, 0u) << "the top byte is 0";
}

TEST(FixedPalette, AnswersWhatWasSetAndBlackOtherwise)
{
    FixedPalette palette;
    palette.Set(COLOR_BTNFACE, RGB(1, 2, 3)).Set(COLOR_COUNT + 5, RGB(9, 9, 9));
    EXPECT_EQ(palette.Get(COLOR_BTNFACE), RGB(1, 2, 3));
    EXPECT_EQ(palette.Get(COLOR_WINDOW), RGB(0, 0, 0));
    EXPECT_EQ(palette.Get(-1), RGB(0, 0, 0));
    EXPECT_EQ(GetRValue(RGB(10, 20, 30)), 10);
    EXPECT_EQ(GetGValue(RGB(10, 20, 30)), 20);
    EXPECT_EQ(GetBValue(RGB(10, 20, 30)), 30);
}

// Contrasts by the accessibility guidelines' published values; a text colour that does not
// read on its surface moves towards black or white just far enough, one that reads stays.
TEST(ReadableColours, ContrastAndTheLeastShiftThatReads)
{
    EXPECT_NEAR(ContrastRatio(RGB(0, 0, 0), RGB(255, 255, 255)), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(RGB(118, 118, 118), RGB(255, 255, 255)), 4.54, 0.01);
    EXPECT_NEAR(ContrastRatio(RGB(119, 119, 119), RGB(255, 255, 255)), 4.48, 0.01);
    EXPECT_NEAR(ContrastRatio(RGB(238, 238, 236), RGB(255, 255, 255)), 1.16, 0.01);

    const struct {
        COLORREF text, surface;
        bool darker; // moves towards black
    } cases[] = {
        {RGB(27, 27, 27), RGB(51, 51, 51), false},    // a dark theme's button shadow on its face
        {RGB(205, 199, 194), RGB(241, 240, 238), true}, // a light theme's
        {RGB(238, 238, 236), RGB(255, 255, 255), true}, // near-white text on a white page
        {RGB(0, 0, 255), RGB(0, 0, 128), false},
    };
    for (const auto& c : cases) {
        COLORREF out = ReadableOn(c.text, c.surface, kReadableContrast);
        EXPECT_GE(ContrastRatio(out, c.surface), kReadableContrast) << std::hex << c.text;
        EXPECT_LT(ContrastRatio(out, c.surface), kReadableContrast + 1.0) << std::hex << c.text << ": no further than needed";
        EXPECT_EQ(RelativeLuminance(out) < RelativeLuminance(c.text), c.darker) << std::hex << c.text;
    }
    // Already readable: kept as it is.
    EXPECT_EQ(ReadableOn(RGB(46, 52, 54), RGB(241, 240, 238), kReadableContrast), RGB(46, 52, 54));
    EXPECT_EQ(ReadableOn(RGB(238, 238, 236), RGB(51, 51, 51), kReadableContrast), RGB(238, 238, 236));
}

} // namespace
