// The owner-drawn button: image placement, borders, caption looks, hover tracking,
// clicks, check-box mode, default-button tracking, icons and their generated copies.
#include <wx/app.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include "controls/CButtonST.h"
#include "controls_fixture.h"
#include "platform/popup_menu.h"
#include "platform/shell_open.h"
#include "platform/sound.h"
#include "platform/ui_thread.h"

namespace {

// The four state colours below and ICON_COLOUR differ from one another, so FindColour or PixelAt
// on a painted image tells which of them DrawItem used for a pixel.
constexpr COLORREF ICON_COLOUR = RGB(200, 16, 240);
// Set on every button by MakeButton: the tests expect the hot pair for pressed, hovered flat and
// checked looks, and the focus pair for a focused button at rest.
constexpr COLORREF HOT_BK = RGB(70, 70, 10);
constexpr COLORREF HOT_TEXT = RGB(10, 10, 70);
constexpr COLORREF FOCUS_BK = RGB(60, 10, 60);
constexpr COLORREF FOCUS_TEXT = RGB(10, 60, 10);

// Every helper paints or pokes the button directly, outside any real focus or press, so each test
// fixes the state it needs by hand.
class ButtonTest : public ControlsTest {
protected:
    // Each button is a child of the fixture's panel and all of them share the id wxID_HIGHEST + 1.
    // The default 100x60 rectangle is the size every expected pixel position in this file assumes.
    CButtonST* MakeButton(const wxString& caption, DWORD style = BS_PUSHBUTTON, wxRect rect = wxRect(10, 10, 100, 60))
    {
        auto* button = new CButtonST(panel, wxID_HIGHEST + 1, caption, rect, style);
        button->SetColor(BTNCOLOR_HOT_BK, HOT_BK, FALSE);
        button->SetColor(BTNCOLOR_HOT_TEXT, HOT_TEXT, FALSE);
        button->SetColor(BTNCOLOR_FOCUS_BK, FOCUS_BK, FALSE);
        button->SetColor(BTNCOLOR_FOCUS_TEXT, FOCUS_TEXT, FALSE);
        return button;
    }

    // The button painted as DrawItem paints it for the given item state.
    wxImage Paint(CButtonST* button, UINT itemState)
    {
        // The item state comes only from the argument, while fields such as m_bHover, m_bFlat and
        // m_bShowBorder are read from the button itself, which is why the tests assign those
        // fields before painting.
        wxSize size = button->GetClientSize();
        return PaintToImage(size.GetWidth(), size.GetHeight(), button->GetFont(), [&](CDC& dc) {
            // The item rectangle starts at (0, 0) and covers the whole client area, so image
            // coordinates equal client coordinates.
            DRAWITEMSTRUCT dis{&dc, RECT{0, 0, size.GetWidth(), size.GetHeight()}, itemState};
            button->DrawItem(&dis);
        });
    }

    // The event is handled synchronously, so its effect can be checked on the next line. Positions
    // are client coordinates: x 120 or 150 lies beyond a 100-wide button. leftDown marks a motion
    // event as a drag.
    static void Send(wxWindow* window, wxEventType type, wxPoint at, bool leftDown = false)
    {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.m_leftDown = leftDown;
        event.SetEventObject(window);
        window->GetEventHandler()->ProcessEvent(event);
    }
};

// --- Image placement ---

struct PlacementCase {
    // A BTNALIGN_ value, or 7 to check what an unknown value does.
    unsigned char align;
    bool caption;
    bool pressed;
    bool checked; // check-box mode with the check state 1
    // Expected top-left of the image rectangle, which is also where the first icon pixel must show
    // up when painted.
    POINT image;
    RECT captionRect; // before the text is centred
};

// Runs ImageLandsWhereTheAlignmentPutsIt once for each PlacementCase below.
class ButtonPlacementTest : public ButtonTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(ButtonPlacementTest, ImageLandsWhereTheAlignmentPutsIt)
{
    const PlacementCase& c = GetParam();
    CButtonST* button = MakeButton(c.caption ? "Go" : "", c.checked ? BS_CHECKBOX : BS_PUSHBUTTON);
    // Every expected point assumes a 100x60 client area. A frame that shrank it would shift all
    // the cases at once.
    ASSERT_EQ(button->GetClientSize(), wxSize(100, 60));
    // SetIcons returns 0 when the icon was taken and 1 when it was refused, as the icon tests
    // below show.
    ASSERT_EQ(button->SetIcons(SolidIcon(32, 32, ICON_COLOUR)), 0);
    button->m_nImageAlign = c.align;
    if (c.checked)
        button->SetCheck(BST_CHECKED);

    // The caption rectangle starts as the whole item, and CalcImageRect narrows it to the space
    // the image leaves free.
    RECT item{0, 0, 100, 60}, caption = item, image;
    // Checked cases also pass true for pressed, yet their expected points equal the ones at rest:
    // in check-box mode the one-pixel pressed shift is not applied.
    button->CalcImageRect(c.caption, &item, &caption, c.pressed || c.checked, 32, 32, &image);
    EXPECT_EQ((POINT{image.left, image.top}), c.image);
    if (c.caption) {
        EXPECT_EQ(caption, c.captionRect);
    }
    // Example: left alignment pressed gives left 4, and right 100 + 1 = 101 because the shift
    // moves the whole rectangle.
    EXPECT_EQ(image.right, c.pressed ? 101 : 100) << "the alignment keeps the item's right edge";

    // Only a real press sets ODS_SELECTED here; the checked look comes from SetCheck above.
    wxImage painted = Paint(button, c.pressed ? ODS_SELECTED : 0);
    PixelBox box = FindColour(painted, ICON_COLOUR);
    ASSERT_FALSE(box.Empty());
    EXPECT_EQ(box.left, c.image.x);
    EXPECT_EQ(box.top, c.image.y);
    // The limit 99 is the last pixel column of the 100-wide image, so an icon reaching past the
    // item would still match; the bottom uses 59 the same way.
    EXPECT_EQ(box.right, std::min(99, c.image.x + 31));
    EXPECT_EQ(box.bottom, std::min(59, c.image.y + 31));
}

// The centring numbers come from the item size: 14 = (60 - 32) / 2 and 34 = (100 - 32) / 2. Left
// alignment puts the image 3 pixels in, and the caption starts at 35 = 3 + 32. The unknown
// alignment 7 leaves both rectangles untouched.
INSTANTIATE_TEST_SUITE_P(
    AlignCaptionState, ButtonPlacementTest,
    ::testing::Values(
        // With a caption, at rest.
        PlacementCase{BTNALIGN_LEFT, true, false, false, {3, 14}, {35, 0, 100, 60}},
        PlacementCase{BTNALIGN_ABOVE, true, false, false, {34, 3}, {0, 32, 100, 60}},
        PlacementCase{BTNALIGN_RIGHT, true, false, false, {65, 14}, {3, 0, 65, 60}},
        // Pressed: the image moves by the pressed shift.
        PlacementCase{BTNALIGN_LEFT, true, true, false, {4, 15}, {35, 0, 100, 60}},
        PlacementCase{BTNALIGN_ABOVE, true, true, false, {35, 4}, {0, 32, 100, 60}},
        PlacementCase{BTNALIGN_RIGHT, true, true, false, {66, 15}, {3, 0, 65, 60}},
        // Checked in check-box mode: pressed look without the shift.
        PlacementCase{BTNALIGN_LEFT, true, false, true, {3, 14}, {35, 0, 100, 60}},
        PlacementCase{BTNALIGN_ABOVE, true, false, true, {34, 3}, {0, 32, 100, 60}},
        PlacementCase{BTNALIGN_RIGHT, true, false, true, {65, 14}, {3, 0, 65, 60}},
        // Without a caption.
        PlacementCase{BTNALIGN_LEFT, false, false, false, {34, 14}, {}},
        PlacementCase{BTNALIGN_ABOVE, false, false, false, {34, 14}, {}},
        PlacementCase{BTNALIGN_RIGHT, false, false, false, {34, 0}, {}},
        PlacementCase{BTNALIGN_LEFT, false, true, false, {35, 15}, {}},
        PlacementCase{BTNALIGN_RIGHT, false, false, true, {34, 0}, {}},
        // An unknown alignment leaves the image at the item's corner.
        PlacementCase{7, true, false, false, {0, 0}, {0, 0, 100, 60}}));

// (99 - 32) / 2 = 33.5, and integer division truncates it to 33.
TEST_F(ButtonTest, IconInAnOddWidthItemStartsAtTheTruncatedCentre)
{
    CButtonST* button = MakeButton("", BS_PUSHBUTTON, wxRect(0, 0, 99, 60));
    RECT item{0, 0, 99, 60}, caption = item, image;
    button->CalcImageRect(FALSE, &item, &caption, FALSE, 32, 32, &image);
    EXPECT_EQ(image.left, 33);
}

// At rest the caption is drawn in marker::BTNTEXT. Pressed, it uses HOT_TEXT and moves one pixel
// right and down. Checked, it uses the hot colours without the move.
TEST_F(ButtonTest, PressedCaptionMovesWithTheImageAndCheckedCaptionDoesNot)
{
    CButtonST* button = MakeButton("Go");
    wxImage rest = Paint(button, 0);
    wxImage pressed = Paint(button, ODS_SELECTED);
    PixelBox atRest = FindColour(rest, marker::BTNTEXT);
    PixelBox moved = FindColour(pressed, HOT_TEXT);
    ASSERT_FALSE(atRest.Empty());
    ASSERT_FALSE(moved.Empty());
    EXPECT_EQ(moved.left, atRest.left + 1);
    EXPECT_EQ(moved.top, atRest.top + 1);

    CButtonST* check = MakeButton("Go", BS_CHECKBOX);
    check->SetCheck(BST_CHECKED);
    wxImage checked = Paint(check, 0);
    PixelBox inPlace = FindColour(checked, HOT_TEXT);
    EXPECT_EQ(inPlace.left, atRest.left);
    EXPECT_EQ(inPlace.top, atRest.top);
    // (50, 2) lies above the caption, so it shows the background fill.
    EXPECT_EQ(PixelAt(checked, 50, 2), HOT_BK) << "checked paints with the hot colours";
}

// --- Borders, backgrounds, focus ---

struct BorderCase {
    // Used only as the failure message and, once cleaned, as the test name.
    const char* name;
    bool flat;
    bool hover;
    UINT state;
    bool showBorder;
    // The three sampled pixels are the outer corners of the frame and a point just inside the top
    // edge, clear of any caption.
    COLORREF topLeft;     // pixel (0, 0)
    COLORREF bottomRight; // pixel (99, 59)
    COLORREF inside;      // pixel (50, 3)
};

// Runs FramePixels once for each BorderCase below.
class ButtonBorderTest : public ButtonTest, public ::testing::WithParamInterface<BorderCase> {};

TEST_P(ButtonBorderTest, FramePixels)
{
    const BorderCase& c = GetParam();
    CButtonST* button = MakeButton("");
    // Assigning the fields skips the events that would set them, so each case fixes the flat,
    // hover and border states exactly.
    button->m_bFlat = c.flat;
    button->m_bHover = c.hover;
    button->m_bShowBorder = c.showBorder;
    wxImage image = Paint(button, c.state);
    EXPECT_EQ(PixelAt(image, 0, 0), c.topLeft) << c.name;
    EXPECT_EQ(PixelAt(image, 99, 59), c.bottomRight) << c.name;
    EXPECT_EQ(PixelAt(image, 50, 3), c.inside) << c.name;
}

// A flat button at rest shows no edge at all. Hovered or pressed, it gets a highlight and shadow
// edge unless m_bShowBorder is off, and its face uses HOT_BK even when pressed without hover.
INSTANTIATE_TEST_SUITE_P(
    States, ButtonBorderTest,
    ::testing::Values(
        BorderCase{"flat at rest", true, false, 0, true, marker::BTNFACE, marker::BTNFACE, marker::BTNFACE},
        BorderCase{"flat hovered", true, true, 0, true, marker::BTNHIGHLIGHT, marker::BTNSHADOW, HOT_BK},
        BorderCase{"flat hovered, no border", true, true, 0, false, HOT_BK, HOT_BK, HOT_BK},
        BorderCase{"flat pressed", true, true, ODS_SELECTED, true, marker::BTNSHADOW, marker::BTNHIGHLIGHT, HOT_BK},
        BorderCase{"flat pressed, no border", true, true, ODS_SELECTED, false, HOT_BK, HOT_BK, HOT_BK},
        BorderCase{"flat pressed, not hovered", true, false, ODS_SELECTED, true, marker::BTNSHADOW,
                   marker::BTNHIGHLIGHT, HOT_BK},
        BorderCase{"flat focused", true, false, ODS_FOCUS, true, FOCUS_BK, FOCUS_BK, FOCUS_BK},
        BorderCase{"3-D at rest", false, false, 0, true, marker::BTNHIGHLIGHT, marker::DKSHADOW3D, marker::BTNFACE},
        BorderCase{"3-D pressed", false, false, ODS_SELECTED, true, marker::BTNSHADOW, marker::BTNSHADOW, HOT_BK},
        BorderCase{"3-D focused", false, false, ODS_FOCUS, true, RGB(0, 0, 0), RGB(0, 0, 0), FOCUS_BK}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so for example "flat hovered,
        // no border" becomes "flat_hovered__no_border".
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Outer top and left lines use the highlight and the inner ones LIGHT3D; outer bottom and right
// lines use DKSHADOW3D and the inner ones BTNSHADOW. The face begins at (2, 2).
TEST_F(ButtonTest, ThreeDEdgeIsDrawnWithFourPens)
{
    CButtonST* button = MakeButton("");
    button->m_bFlat = FALSE;
    wxImage image = Paint(button, 0);
    EXPECT_EQ(PixelAt(image, 0, 30), marker::BTNHIGHLIGHT);
    EXPECT_EQ(PixelAt(image, 50, 0), marker::BTNHIGHLIGHT);
    EXPECT_EQ(PixelAt(image, 1, 30), marker::LIGHT3D);
    EXPECT_EQ(PixelAt(image, 50, 1), marker::LIGHT3D);
    EXPECT_EQ(PixelAt(image, 50, 59), marker::DKSHADOW3D);
    EXPECT_EQ(PixelAt(image, 99, 30), marker::DKSHADOW3D);
    EXPECT_EQ(PixelAt(image, 50, 58), marker::BTNSHADOW);
    EXPECT_EQ(PixelAt(image, 98, 30), marker::BTNSHADOW);
    EXPECT_EQ(PixelAt(image, 2, 2), marker::BTNFACE);
}

// Focus adds a one-pixel black frame and moves the 3-D border one pixel inward, which is why (1,
// 1) holds the highlight.
TEST_F(ButtonTest, FocusedThreeDButtonHasBlackFrameAndFocusRectangle)
{
    CButtonST* button = MakeButton("");
    button->m_bFlat = FALSE;
    wxImage image = Paint(button, ODS_FOCUS);
    EXPECT_EQ(PixelAt(image, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(PixelAt(image, 99, 59), RGB(0, 0, 0));
    EXPECT_EQ(PixelAt(image, 1, 1), marker::BTNHIGHLIGHT) << "the border lies inside the frame";
    // The focus frame is (4, 4, 96, 56): its dots start at the top-left corner.
    EXPECT_EQ(PixelAt(image, 4, 4), marker::BTNTEXT);
    // The focus rectangle is dotted on every other pixel, so the gap at (5, 4) shows the focus
    // background.
    EXPECT_EQ(PixelAt(image, 5, 4), FOCUS_BK);
    EXPECT_EQ(PixelAt(image, 6, 4), marker::BTNTEXT);
    EXPECT_EQ(PixelAt(image, 4, 6), marker::BTNTEXT);
    // The right and bottom edges of (4, 4, 96, 56) are exclusive, so the last dots lie at 95 and
    // 55.
    EXPECT_EQ(FindColour(image, marker::BTNTEXT).right, 95);
    EXPECT_EQ(FindColour(image, marker::BTNTEXT).bottom, 55);

    // A default button gets the frame without the focus.
    button->m_bDefault = TRUE;
    // m_bDefault is set directly and the state is 0, so the black frame follows from the default
    // flag alone, and no dotted rectangle is drawn.
    wxImage defaulted = Paint(button, 0);
    EXPECT_EQ(PixelAt(defaulted, 0, 0), RGB(0, 0, 0));
    EXPECT_TRUE(FindColour(defaulted, marker::BTNTEXT).Empty());
}

// Without m_bFocusRectWhenFlat a focused flat button draws no BTNTEXT dots at all.
TEST_F(ButtonTest, FlatFocusRectangleOnlyWhenAskedFor)
{
    CButtonST* button = MakeButton("");
    EXPECT_TRUE(FindColour(Paint(button, ODS_FOCUS), marker::BTNTEXT).Empty());
    button->m_bFocusRectWhenFlat = TRUE;
    PixelBox box = FindColour(Paint(button, ODS_FOCUS), marker::BTNTEXT);
    // The flat rectangle is inset 3 pixels and its last dots lie at 96 and 56, one further than on
    // the 3-D button.
    EXPECT_EQ(box.left, 3);
    EXPECT_EQ(box.top, 3);
    EXPECT_EQ(box.right, 96);
    EXPECT_EQ(box.bottom, 56);
}

// Keyboard cues: the pointer's look of a focused flat button is the one above; once the
// keyboard moved the focus, a dotted frame of black dots and white gaps stands where the
// focus rectangle would, so that one of the two reads on any face.
TEST_F(ButtonTest, FlatButtonShowsTheFocusCueOnceTheKeyboardIsUsed)
{
    // ODS_FOCUSCUES is the only difference between the two paints.
    CButtonST* button = MakeButton("");
    wxImage pointer = Paint(button, ODS_FOCUS);
    wxImage keyboard = Paint(button, ODS_FOCUS | ODS_FOCUSCUES);
    EXPECT_TRUE(FindColour(pointer, RGB(0, 0, 0)).Empty());
    EXPECT_TRUE(FindColour(pointer, RGB(255, 255, 255)).Empty());
    PixelBox dots = FindColour(keyboard, RGB(0, 0, 0));
    PixelBox gaps = FindColour(keyboard, RGB(255, 255, 255));
    EXPECT_EQ(dots.left, 3);
    EXPECT_EQ(dots.top, 3);
    EXPECT_EQ(dots.right, 96);
    EXPECT_EQ(dots.bottom, 56);
    EXPECT_EQ(PixelAt(keyboard, 3, 3), RGB(0, 0, 0));
    EXPECT_EQ(PixelAt(keyboard, 4, 3), RGB(255, 255, 255));
    // The frame spans 94 columns (3 to 96) and 54 rows (3 to 56), and the four corners would be
    // counted twice: 2 * (94 + 54) - 4 = 292 pixels.
    EXPECT_EQ(dots.count + gaps.count, 2 * (94 + 54) - 4) << "every pixel of the frame";
    // Only the frame differs from the pointer's look.
    int differ = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            differ += PixelAt(pointer, x, y) != PixelAt(keyboard, x, y);
    EXPECT_EQ(differ, dots.count + gaps.count);

    // Not focused, or a button that draws its focus rectangle anyway: the cue changes nothing.
    EXPECT_TRUE(FindColour(Paint(button, ODS_FOCUSCUES), RGB(0, 0, 0)).Empty());
    // With its own focus rectangle asked for, a flat button shows the BTNTEXT rectangle at 3 and
    // no black dots.
    button->m_bFocusRectWhenFlat = TRUE;
    wxImage asked = Paint(button, ODS_FOCUS | ODS_FOCUSCUES);
    EXPECT_TRUE(FindColour(asked, RGB(0, 0, 0)).Empty());
    EXPECT_EQ(FindColour(asked, marker::BTNTEXT).left, 3);
    button->m_bFocusRectWhenFlat = FALSE;
    // The 3-D button ignores the cue and keeps its dotted BTNTEXT rectangle at (4, 4).
    button->m_bFlat = FALSE;
    wxImage threeD = Paint(button, ODS_FOCUS | ODS_FOCUSCUES);
    EXPECT_EQ(PixelAt(threeD, 4, 4), marker::BTNTEXT) << "the 3D button keeps its focus rectangle";
    EXPECT_EQ(PixelAt(threeD, 5, 4), FOCUS_BK);
}

// The item state follows the last focus move: a Tab or an arrow shows the cues, a pointer
// press anywhere in the program hides them again.
TEST_F(ButtonTest, ItemStateFollowsTheKeyboardAndThePointer)
{
    // Every event goes to the panel, not the button, yet GetItemState changes.
    CButtonST* button = MakeButton("");
    // The event is handled synchronously, so the item state can be read right after it.
    auto send = [&](wxEvent&& event) {
        event.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(event);
    };
    auto key = [&](int code) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        send(std::move(event));
    };
    send(wxMouseEvent(wxEVT_LEFT_DOWN));
    EXPECT_FALSE(button->GetItemState() & ODS_FOCUSCUES);
    // A letter leaves the cue off; Tab and the down arrow turn it on; a left or right press turns
    // it off again.
    key('A');
    EXPECT_FALSE(button->GetItemState() & ODS_FOCUSCUES) << "typing moves no focus";
    key(WXK_TAB);
    EXPECT_TRUE(button->GetItemState() & ODS_FOCUSCUES);
    send(wxMouseEvent(wxEVT_RIGHT_DOWN));
    EXPECT_FALSE(button->GetItemState() & ODS_FOCUSCUES);
    key(WXK_DOWN);
    EXPECT_TRUE(button->GetItemState() & ODS_FOCUSCUES);
    send(wxMouseEvent(wxEVT_LEFT_DOWN));
    EXPECT_FALSE(button->GetItemState() & ODS_FOCUSCUES);
}

// The panel colour is one no other colour in this file uses, so a pixel of it can only have been
// copied from the parent.
TEST_F(ButtonTest, TransparentButtonCopiesTheParentInsteadOfFilling)
{
    panel->SetBackgroundColour(wxColour(1, 200, 100));
    CButtonST* button = MakeButton("");
    button->DrawTransparent();
    button->m_bFlat = FALSE;
    // Painted as focused on purpose: a transparent 3-D button keeps its highlight border at (0, 0)
    // and gets no black frame.
    wxImage image = Paint(button, ODS_FOCUS);
    EXPECT_EQ(PixelAt(image, 20, 20), RGB(1, 200, 100));
    EXPECT_EQ(PixelAt(image, 0, 0), marker::BTNHIGHLIGHT) << "no black frame, the border still";
}

// Where pixels lean towards one channel: the disabled caption's highlight is green and
// its shadow red in the marker palette, so anti-aliased edges still count for their pass.
PixelBox FindLeaning(const wxImage& image, int channel, RECT area)
{
    // The box starts empty and grows to cover each pixel that leans.
    PixelBox box;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            int rgb[3] = {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
            // Used with channel 0 (red, compared with green and blue) and 1 (green, compared with
            // red and blue).
            int other = channel == 0 ? std::max(rgb[1], rgb[2]) : std::max(rgb[0], rgb[2]);
            // A channel must exceed the larger of the other two by more than 24. Example: (120,
            // 90, 80) leans red, since 120 > 90 + 24.
            if (rgb[channel] > other + 24) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
                ++box.count;
            }
        }
    return box;
}

TEST_F(ButtonTest, DisabledCaptionIsHighlightThenShadow)
{
    // A 16x16 icon sits at the left, and the search areas start at x 20 so that the caption's
    // count is kept apart from the icon.
    CButtonST* button = MakeButton("Disabled");
    button->SetIcons(SolidIcon(16, 16, RGB(20, 20, 20)));
    wxImage image = Paint(button, ODS_DISABLED);
    PixelBox shadow = FindLeaning(image, 0, RECT{20, 0, 100, 60});
    PixelBox highlight = FindLeaning(image, 1, RECT{20, 0, 100, 60});
    ASSERT_FALSE(shadow.Empty());
    ASSERT_FALSE(highlight.Empty());
    // The highlight pass is drawn one pixel right and down from the shadow pass, so its box ends
    // one pixel further.
    EXPECT_EQ(highlight.right, shadow.right + 1);
    EXPECT_EQ(highlight.bottom, shadow.bottom + 1);
    EXPECT_GT(highlight.left, shadow.left - 1);
    EXPECT_TRUE(FindColour(image, marker::BTNTEXT).Empty()) << "no caption in the normal colour";

    // The dark icon is drawn embossed the same way: highlight one pixel down and right.
    PixelBox iconShadow = FindColour(image, marker::BTNSHADOW, RECT{0, 0, 20, 60});
    PixelBox iconHighlight = FindColour(image, marker::BTNHIGHLIGHT, RECT{0, 0, 20, 60});
    // 22 = (60 - 16) / 2 centres the 16-high icon, and 3 is the same left inset as in the
    // placement cases.
    EXPECT_EQ((POINT{iconShadow.left, iconShadow.top}), (POINT{3, 22}));
    EXPECT_EQ(iconHighlight.right, iconShadow.right + 1);
    EXPECT_EQ(iconHighlight.bottom, iconShadow.bottom + 1);
    // The icon's own dark colour never shows, only the two embossing colours.
    EXPECT_TRUE(FindColour(image, RGB(20, 20, 20)).Empty());
}

TEST_F(ButtonTest, SecondIconShowsAtRestFirstWhileHoveredOrPressed)
{
    // The two colours are not used by any other code in this file, so finding one of them shows
    // which icon was drawn.
    constexpr COLORREF FIRST = RGB(200, 16, 16), SECOND = RGB(16, 200, 16);
    CButtonST* button = MakeButton("Go");
    // The second icon is shown at rest; the first is shown while hovered or pressed.
    ASSERT_EQ(button->SetIcons(SolidIcon(32, 32, FIRST), SolidIcon(32, 32, SECOND)), 0);
    EXPECT_FALSE(FindColour(Paint(button, 0), SECOND).Empty());
    button->m_bHover = TRUE;
    EXPECT_FALSE(FindColour(Paint(button, 0), FIRST).Empty());
    button->m_bHover = FALSE;
    EXPECT_FALSE(FindColour(Paint(button, ODS_SELECTED), FIRST).Empty());

    CButtonST* check = MakeButton("Go", BS_CHECKBOX);
    check->SetIcons(SolidIcon(32, 32, FIRST), SolidIcon(32, 32, SECOND));
    check->m_bHover = TRUE;
    // In check-box mode only the check state picks the icon: unchecked shows the second, checked
    // the first.
    EXPECT_FALSE(FindColour(Paint(check, 0), SECOND).Empty()) << "check-box mode ignores the hover";
    check->SetCheck(BST_CHECKED);
    EXPECT_FALSE(FindColour(Paint(check, 0), FIRST).Empty());
}

TEST_F(ButtonTest, MaskedBitmapKeepsTheBackgroundWhereTheMaskIsWhite)
{
    CButtonST* button = MakeButton("");
    // The left 4 columns are red with a black mask and show; the right 4 have a white mask and
    // keep the face.
    wxImage colour(8, 8), mask(8, 8);
    colour.SetRGB(wxRect(0, 0, 8, 8), 0, 0, 0);
    colour.SetRGB(wxRect(0, 0, 4, 8), 220, 10, 10);
    mask.SetRGB(wxRect(0, 0, 8, 8), 255, 255, 255);
    mask.SetRGB(wxRect(0, 0, 4, 8), 0, 0, 0);
    ASSERT_EQ(button->SetBitmaps(MaskedBitmap{wxBitmap(colour), wxBitmap(mask)}), 0);
    wxImage image = Paint(button, 0);
    PixelBox shown = FindColour(image, RGB(220, 10, 10));
    // The 8x8 bitmap is centred: (100 - 8) / 2 = 46 and (60 - 8) / 2 = 26. Only 4 x 8 = 32 red
    // pixels show, and (51, 27) in the masked half keeps the face.
    EXPECT_EQ((POINT{shown.left, shown.top}), (POINT{46, 26}));
    EXPECT_EQ(shown.count, 32);
    EXPECT_EQ(PixelAt(image, 51, 27), marker::BTNFACE);
}

// --- Hover tracking, clicks ---

enum class Poke { Enter, MoveInside, MoveInsideLeftDown, MoveOutside, Leave, KillFocus, CaptureLost, Deactivate, Disable };

// Each case fixes the flat flag and the hover state before one event, then checks the hover state
// after it.
struct HoverCase {
    const char* name;
    bool flat;
    bool hoveredBefore;
    Poke poke;
    bool hoveredAfter;
};

class ButtonHoverTest : public ButtonTest, public ::testing::WithParamInterface<HoverCase> {};

// Runs HoverState once for each HoverCase below.
TEST_P(ButtonHoverTest, HoverState)
{
    const HoverCase& c = GetParam();
    CButtonST* button = MakeButton("Go");
    button->m_bFlat = c.flat;
    button->m_bHover = c.hoveredBefore;
    switch (c.poke) {
    case Poke::Enter: Send(button, wxEVT_ENTER_WINDOW, wxPoint(20, 20)); break;
    case Poke::MoveInside: Send(button, wxEVT_MOTION, wxPoint(20, 20)); break;
    case Poke::MoveInsideLeftDown: Send(button, wxEVT_MOTION, wxPoint(20, 20), true); break;
    case Poke::MoveOutside: Send(button, wxEVT_MOTION, wxPoint(120, 20)); break;
    case Poke::Leave: Send(button, wxEVT_LEAVE_WINDOW, wxPoint(120, 20)); break;
    case Poke::KillFocus: {
        wxFocusEvent event(wxEVT_KILL_FOCUS, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
        break;
    }
    case Poke::CaptureLost: {
        wxMouseCaptureLostEvent event(button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
        break;
    }
    case Poke::Deactivate: {
        // Deactivation goes to the frame, not the button, yet it must still clear the button's
        // hover.
        wxActivateEvent event(wxEVT_ACTIVATE, false, frame->GetId());
        event.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(event);
        break;
    }
    case Poke::Disable: button->Enable(false); break;
    }
    // m_bHover is compared with FALSE rather than read as a bool.
    EXPECT_EQ(button->m_bHover != FALSE, c.hoveredAfter) << c.name;
}

// A 3-D button never hovers. A flat one hovers when the pointer arrives or moves over it, unless
// the move is a drag begun elsewhere, and it stops hovering on leaving, focus loss, capture loss,
// deactivation or disabling. Cases are named by index.
INSTANTIATE_TEST_SUITE_P(
    Events, ButtonHoverTest,
    ::testing::Values(HoverCase{"move over", true, false, Poke::MoveInside, true},
                      HoverCase{"the pointer arrives", true, false, Poke::Enter, true},
                      HoverCase{"the pointer arrives at a 3-D button", false, false, Poke::Enter, false},
                      HoverCase{"move over with the left button down", true, false, Poke::MoveInsideLeftDown, false},
                      HoverCase{"drag while hovered", true, true, Poke::MoveInsideLeftDown, true},
                      HoverCase{"move outside", true, true, Poke::MoveOutside, false},
                      HoverCase{"leave", true, true, Poke::Leave, false},
                      HoverCase{"kill focus", true, true, Poke::KillFocus, false},
                      HoverCase{"capture lost", true, true, Poke::CaptureLost, false},
                      HoverCase{"window deactivated", true, true, Poke::Deactivate, false},
                      HoverCase{"disabled", true, true, Poke::Disable, false},
                      HoverCase{"3-D button never hovers", false, false, Poke::MoveInside, false}),
    [](const auto& info) { return std::to_string(info.index); });

// The stub player records requests instead of playing, so the paths need not exist; it is removed
// again before the check.
TEST_F(ButtonTest, HoverPlaysTheHoverSoundOnceAndClickPlaysTheClickSound)
{
    std::vector<std::string> played;
    SetSoundPlayer([&](const SoundRequest& request) {
        played.push_back(request.sound);
        return true;
    });
    CButtonST* button = MakeButton("Go");
    button->SetSound("/nowhere/hover.wav");
    button->SetSound("/nowhere/click.wav", nullptr, TRUE);
    // Two moves over the button play the hover sound only once, and the click sound follows on the
    // release.
    Send(button, wxEVT_MOTION, wxPoint(20, 20));
    Send(button, wxEVT_MOTION, wxPoint(25, 20));
    Send(button, wxEVT_LEFT_DOWN, wxPoint(20, 20), true);
    Send(button, wxEVT_LEFT_UP, wxPoint(20, 20));
    SetSoundPlayer(nullptr);
    EXPECT_EQ(played, (std::vector<std::string>{"/nowhere/hover.wav", "/nowhere/click.wav"}));
}

// The double-click event counts as a second press, so its release gives the second click.
TEST_F(ButtonTest, DoubleClickGivesExactlyTwoClicks)
{
    CButtonST* button = MakeButton("Go");
    int clicks = 0;
    panel->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { clicks += e.GetId() == button->GetId(); });
    Send(button, wxEVT_LEFT_DOWN, wxPoint(20, 20), true);
    Send(button, wxEVT_LEFT_UP, wxPoint(20, 20));
    Send(button, wxEVT_LEFT_DCLICK, wxPoint(20, 20), true);
    Send(button, wxEVT_LEFT_UP, wxPoint(20, 20));
    EXPECT_EQ(clicks, 2);
}

TEST_F(ButtonTest, ReleaseOutsideIsNoClickAndPressPaintsSelected)
{
    CButtonST* button = MakeButton("Go");
    int clicks = 0;
    panel->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++clicks; });
    Send(button, wxEVT_LEFT_DOWN, wxPoint(20, 20), true);
    // A press sets ODS_SELECTED, and dragging outside with the button held clears it, so the
    // release outside sends no click.
    EXPECT_TRUE(button->GetItemState() & ODS_SELECTED);
    Send(button, wxEVT_MOTION, wxPoint(150, 20), true);
    EXPECT_FALSE(button->GetItemState() & ODS_SELECTED);
    Send(button, wxEVT_LEFT_UP, wxPoint(150, 20));
    EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonTest, LinkTargetGoesThroughTheSafeOpener)
{
    std::vector<std::string> opened;
    // The stub opener records each target instead of opening it.
    SetShellOpener([&](const std::string& uri) {
        opened.push_back(uri);
        return true;
    });
    CButtonST* button = MakeButton("Go");
    // The first two targets are taken by SetURL but never reach the opener; only the third one is
    // opened.
    ASSERT_TRUE(button->SetURL("https://example.org/a b"));
    Send(button, wxEVT_LEFT_DOWN, wxPoint(20, 20), true);
    Send(button, wxEVT_LEFT_UP, wxPoint(20, 20));
    ASSERT_TRUE(button->SetURL("-h"));
    Send(button, wxEVT_LEFT_DOWN, wxPoint(20, 20), true);
    Send(button, wxEVT_LEFT_UP, wxPoint(20, 20));
    ASSERT_TRUE(button->SetURL("https://example.org/"));
    Send(button, wxEVT_LEFT_DOWN, wxPoint(20, 20), true);
    Send(button, wxEVT_LEFT_UP, wxPoint(20, 20));
    SetShellOpener(nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/"});

    // 260 characters do not fit m_szLinkTarget; the refusal keeps the earlier target unchanged.
    EXPECT_FALSE(button->SetURL(std::string(260, 'a').c_str())) << "a target that does not fit is refused";
    EXPECT_STREQ(button->m_szLinkTarget, "https://example.org/");
}

TEST_F(ButtonTest, EnabledStateIsTheButtonsOwn)
{
    CButtonST* button = MakeButton("Go");
    // Disabling the parent panel does not set ODS_DISABLED on the button: only the button's own
    // enabled flag counts, including one given by WS_DISABLED at creation.
    panel->Enable(false);
    EXPECT_FALSE(button->GetItemState() & ODS_DISABLED);
    panel->Enable(true);
    button->Enable(false);
    EXPECT_TRUE(button->GetItemState() & ODS_DISABLED);

    CButtonST* templated = MakeButton("Go", BS_PUSHBUTTON | WS_DISABLED);
    EXPECT_TRUE(templated->GetItemState() & ODS_DISABLED);
}

TEST_F(ButtonTest, DisablingMovesTheFocusToTheNextTabStopOrTheParent)
{
    CButtonST* a = MakeButton("A", BS_PUSHBUTTON, wxRect(10, 10, 60, 30));
    CButtonST* b = MakeButton("B", BS_PUSHBUTTON, wxRect(80, 10, 60, 30));
    CButtonST* c = MakeButton("C", BS_PUSHBUTTON, wxRect(150, 10, 60, 30));
    // Raising the frame lets the focus land on c, and PumpUntil waits because focus moves arrive
    // as events.
    frame->Raise();
    c->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == c; }));
    a->Enable(false); // not focused: the focus moves all the same
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == b; }));
    // With a and b disabled, focus goes on to c; disabling c as well takes the focus away from it.
    b->Enable(false);
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == c; }));
    c->Enable(false);
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() != c; }));
}

// --- Check-box mode and default-button tracking ---

TEST_F(ButtonTest, CheckBoxMode)
{
    // Outside check-box mode SetCheck changes nothing and GetCheck stays 0.
    CButtonST* plain = MakeButton("P");
    plain->SetCheck(BST_CHECKED);
    EXPECT_EQ(plain->GetCheck(), 0);

    CButtonST* check = MakeButton("C", BS_CHECKBOX);
    EXPECT_TRUE(check->m_bCheckMode);
    // Checked and indeterminate both read back as 1, while 3 and unchecked read back as 0.
    const std::pair<int, int> cases[] = {{BST_CHECKED, 1}, {BST_INDETERMINATE, 1}, {3, 0}, {BST_UNCHECKED, 0}};
    for (auto [in, out] : cases) {
        check->SetCheck(in);
        EXPECT_EQ(check->GetCheck(), out) << in;
    }
    int clicks = 0;
    panel->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++clicks; });
    // Each full click flips the check, and the panel still gets a wxEVT_BUTTON for each one.
    Send(check, wxEVT_LEFT_DOWN, wxPoint(20, 20), true);
    Send(check, wxEVT_LEFT_UP, wxPoint(20, 20));
    EXPECT_EQ(check->GetCheck(), 1);
    Send(check, wxEVT_LEFT_DOWN, wxPoint(20, 20), true);
    Send(check, wxEVT_LEFT_UP, wxPoint(20, 20));
    EXPECT_EQ(check->GetCheck(), 0);
    EXPECT_EQ(clicks, 2) << "the parent hears of every click";
}

TEST_F(ButtonTest, DefaultButtonTracking)
{
    // BS_DEFPUSHBUTTON at creation sets m_bDefault, and OnGetDlgCode then reports the default flag
    // instead of the non-default one.
    CButtonST* def = MakeButton("D", BS_DEFPUSHBUTTON);
    EXPECT_TRUE(def->m_bDefault);
    EXPECT_EQ(def->OnGetDlgCode() & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON), DLGC_DEFPUSHBUTTON);

    CButtonST* plain = MakeButton("P");
    EXPECT_EQ(plain->OnGetDlgCode() & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON), DLGC_UNDEFPUSHBUTTON);
    // A style of type 2 leaves m_bDefault as it was, false here and true after BS_DEFPUSHBUTTON,
    // and the stored type reads back as BS_OWNERDRAW. Only BS_PUSHBUTTON clears the flag again.
    plain->SetButtonStyle(2);
    EXPECT_FALSE(plain->m_bDefault);
    plain->SetButtonStyle(BS_DEFPUSHBUTTON);
    EXPECT_TRUE(plain->m_bDefault);
    plain->SetButtonStyle(2);
    EXPECT_TRUE(plain->m_bDefault) << "type 2 leaves it";
    EXPECT_EQ(plain->GetButtonStyle() & BS_TYPEMASK, BS_OWNERDRAW);
    plain->SetButtonStyle(BS_PUSHBUTTON);
    EXPECT_FALSE(plain->m_bDefault);
}

TEST_F(ButtonTest, SystemColourChangeResetsAllSixColours)
{
    CButtonST* button = MakeButton("Go");
    // The hot and focus colours set by MakeButton must all be replaced by system colours: face at
    // even indices, text at odd ones.
    wxSysColourChangedEvent event;
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
    const COLORREF expected[BTNCOLOR_MAX] = {marker::BTNFACE, marker::BTNTEXT, marker::BTNFACE,
                                             marker::BTNTEXT, marker::BTNFACE, marker::BTNTEXT};
    for (int i = 0; i < BTNCOLOR_MAX; ++i)
        EXPECT_EQ(button->m_crStateColors[i], expected[i]) << i;
}

// --- Icons ---

TEST_F(ButtonTest, SetIconsWithoutOrWithAnUnreadableIcon)
{
    CButtonST* button = MakeButton("Go");
    // BTNICON_GRAY makes a second icon from the first; the width of the first is stored in
    // m_icons[0].
    ASSERT_EQ(button->SetIcons(SolidIcon(32, 32, ICON_COLOUR), BTNICON_GRAY), 0);
    EXPECT_TRUE(button->m_icons[1].hIcon.IsOk());
    EXPECT_EQ(button->m_icons[0].dwWidth, 32u);

    // No icon at all succeeds and clears both slots, whatever generator is asked for.
    EXPECT_EQ(button->SetIcons(std::nullopt, BTNICON_DARKER), 0);
    EXPECT_FALSE(button->m_icons[0].hIcon.IsOk());
    EXPECT_FALSE(button->m_icons[1].hIcon.IsOk());

    button->SetIcons(SolidIcon(32, 32, ICON_COLOUR));
    // An unreadable icon, first or second, returns 1 and also clears the icon that was set before,
    // so nothing is painted.
    EXPECT_EQ(button->SetIcons(wxIcon()), 1);
    EXPECT_FALSE(button->m_icons[0].hIcon.IsOk());
    EXPECT_EQ(button->SetIcons(SolidIcon(32, 32, ICON_COLOUR), wxIcon()), 1) << "an unreadable second icon";
    EXPECT_FALSE(button->m_icons[0].hIcon.IsOk());
    EXPECT_TRUE(FindColour(Paint(button, 0), ICON_COLOUR).Empty());
}

TEST_F(ButtonTest, SetIconsFromAWorkerRunsOnTheUiThread)
{
    // SetIcons is called from a worker thread; after Join both its result and the stored icon must
    // be visible.
    CButtonST* button = MakeButton("Go");
    wxIcon icon = SolidIcon(32, 32, ICON_COLOUR);
    int result = -1;
    ui::WorkerThread worker;
    ASSERT_TRUE(worker.Start([&] { result = button->SetIcons(icon); }));
    worker.Join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(button->m_icons[0].hIcon.IsOk());
}

// One pixel colour with its expected gray and darker copies.
struct RecolourCase {
    COLORREF in;
    COLORREF gray;
    COLORREF darker;
};

TEST_F(ButtonTest, GrayAndDarkerIconFormulas)
{
    // The darker copy is each channel times 3/4, truncated: 255 gives 191, 200 gives 150 and 10
    // gives 7. The gray copy weighs the channels unequally, so pure red, green and blue give 76,
    // 149 and 29, and results round down (128 gives 127, 1 gives 0).
    const RecolourCase cases[] = {
        {RGB(255, 255, 255), RGB(255, 255, 255), RGB(191, 191, 191)},
        {RGB(128, 128, 128), RGB(127, 127, 127), RGB(96, 96, 96)},
        {RGB(1, 1, 1), RGB(0, 0, 0), RGB(0, 0, 0)},
        {RGB(255, 0, 0), RGB(76, 76, 76), RGB(191, 0, 0)},
        {RGB(0, 255, 0), RGB(149, 149, 149), RGB(0, 191, 0)},
        {RGB(0, 0, 255), RGB(29, 29, 29), RGB(0, 0, 191)},
        {RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0)},
        {RGB(10, 100, 200), RGB(84, 84, 84), RGB(7, 75, 150)},
    };
    const int n = static_cast<int>(std::size(cases));
    // Each case is one pixel of a one-row image, so a single icon checks every case at once.
    wxImage source(n, 1);
    for (int i = 0; i < n; ++i)
        source.SetRGB(i, 0, static_cast<unsigned char>(GetRValue(cases[i].in)),
                      static_cast<unsigned char>(GetGValue(cases[i].in)),
                      static_cast<unsigned char>(GetBValue(cases[i].in)));
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(source));
    // Both generators return an empty optional when they fail, as the unreadable icon at the end
    // shows.
    auto gray = CButtonST::MakeGrayIcon(icon);
    auto darker = CButtonST::MakeDarkerIcon(icon);
    ASSERT_TRUE(gray && darker);
    wxBitmap grayBitmap, darkerBitmap;
    grayBitmap.CopyFromIcon(*gray);
    darkerBitmap.CopyFromIcon(*darker);
    wxImage grayImage = grayBitmap.ConvertToImage(), darkerImage = darkerBitmap.ConvertToImage();
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(PixelAt(grayImage, i, 0), cases[i].gray) << "gray of case " << i;
        EXPECT_EQ(PixelAt(darkerImage, i, 0), cases[i].darker) << "darker of case " << i;
    }
    EXPECT_FALSE(CButtonST::MakeGrayIcon(wxIcon()));
}

} // namespace

namespace {

// The popup menu: the notification before it opens, the pressed look while it is open,
// and the chosen command posted to the owner.
TEST_F(ButtonTest, PopupMenuNotifiesThenPostsTheChosenCommand)
{
    // A fresh event type that the panel can bind without clashing with wxWidgets events.
    static const wxEventType MENU_ABOUT_TO_OPEN = wxNewEventType();
    CButtonST* button = MakeButton("Menu");
    auto menu = std::make_unique<wxMenu>();
    auto* sub = new wxMenu;
    sub->Append(30001, "First");
    sub->Append(30002, "Second");
    menu->AppendSubMenu(sub, "popup");
    // The menu is moved into the button. The top menu holds only the submenu, and the notification
    // and the script both get the submenu rather than the top menu.
    button->SetMenu(std::move(menu), panel);
    // The notification reaches the panel with 77 as its extra long and the submenu as its client
    // data.
    button->SetMenuCallback(panel, MENU_ABOUT_TO_OPEN, 77);

    bool pressedWhileOpen = false;
    long notifiedWith = 0;
    wxMenu* notifiedMenu = nullptr;
    panel->Bind(wxEventTypeTag<wxCommandEvent>(MENU_ABOUT_TO_OPEN), [&](wxCommandEvent& e) {
        notifiedWith = e.GetExtraLong();
        notifiedMenu = static_cast<wxMenu*>(e.GetClientData());
        // The notification comes while m_bMenuOpen is already set, so the button looks pressed
        // before the menu shows.
        pressedWhileOpen = button->m_bMenuOpen;
    });
    // The user picks the second item of the menu that pops up.
    bool openWhileChoosing = false;
    // The scripted popup returns the id of the second item, 30002, in place of a user's choice.
    SetPopupMenuScript([&](wxMenu& shown) {
        openWhileChoosing = button->m_bMenuOpen;
        EXPECT_EQ(&shown, sub);
        return shown.FindItemByPosition(1)->GetId();
    });
    std::vector<int> commands;
    panel->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { commands.push_back(e.GetId()); });
    Send(button, wxEVT_LEFT_DOWN, wxPoint(20, 20), true);
    Send(button, wxEVT_LEFT_UP, wxPoint(20, 20));
    EXPECT_EQ(notifiedWith, 77);
    EXPECT_EQ(notifiedMenu, sub);
    EXPECT_TRUE(pressedWhileOpen);
    EXPECT_FALSE(button->m_bMenuOpen);
    // The command is posted, so it is still missing right after the release and shows up only once
    // PumpUntil runs the event loop.
    EXPECT_TRUE(commands.empty()) << "the command is posted, not sent";
    EXPECT_TRUE(PumpUntil([&] { return !commands.empty(); }));
    EXPECT_EQ(commands, std::vector<int>{30002});
    EXPECT_TRUE(openWhileChoosing);
    // The script captures local variables, so it is removed before they go out of scope.
    SetPopupMenuScript({});
}

} // namespace
