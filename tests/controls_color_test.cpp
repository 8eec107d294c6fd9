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

} // namespace
