// The themed button and the visual-styles wrapper: the state each paint asks the theme
// for, the order of the theme calls, and the plain look when styles are off or missing.
#include "controls/CThemeHelperST.h"
#include "controls/CXPStyleButtonST.h"
#include "controls_fixture.h"

namespace {

// These are two separate marker colours. PARENT_FILL is painted by the recorder's
// parent-background entry point and THEMED_FILL by its background entry point, each over the whole
// rectangle it is given. A corner showing THEMED_FILL means the theme background was drawn last
// and covered the button.
constexpr COLORREF THEMED_FILL = RGB(5, 250, 5);
constexpr COLORREF PARENT_FILL = RGB(250, 5, 5);

// A theme module whose entry points write down what they were asked and paint markers.
struct Recorder {
    // These four logs grow in call order. A call whose handle, part or clip differs from what is
    // expected is logged with a "(?)" or "(other)" suffix, so it breaks the sequence comparisons.
    std::vector<std::string> calls;
    std::vector<int> states;
    std::vector<const CDC*> contexts;
    std::vector<std::wstring> classes;
    // This is what IsAppThemed reports. A test may change it after the helper exists, and the next
    // paint sees the new value.
    BOOL themed = TRUE;
    bool openFails = false;
    // This is the only theme handle ever handed out: its address is the HTHEME, which the close
    // and draw entry points compare against.
    ThemeData theme{nullptr, L""};

    // Every entry point is a lambda capturing this, so the Recorder must outlive any use of the
    // module. The fixture ensures this by clearing the override in TearDown before the recorder is
    // destroyed. Passing false leaves an entry point empty, which models a module that lacks it.
    HMODULE_THEME Module(bool withParentBackground = true, bool withDrawBackground = true)
    {
        auto m = std::make_shared<ThemeModule>();
        m->IsAppThemed = [this] {
            calls.push_back("IsAppThemed");
            return themed;
        };
        m->OpenThemeData = [this](wxWindow* w, const wchar_t* cls) -> HTHEME {
            calls.push_back("OpenThemeData");
            classes.push_back(cls);
            if (openFails)
                return nullptr;
            theme = ThemeData{w, cls};
            return &theme;
        };
        m->CloseThemeData = [this](HTHEME t) {
            calls.push_back(t == &theme ? "CloseThemeData" : "CloseThemeData(other)");
            return S_OK;
        };
        if (withDrawBackground)
            m->DrawThemeBackground = [this](HTHEME t, CDC* dc, int part, int state, const RECT* r, const RECT* clip) {
                // The call is logged under its plain name only when it comes with the recorder's
                // handle, part 1 and no clip rectangle.
                calls.push_back(t == &theme && part == 1 && !clip ? "DrawThemeBackground" : "DrawThemeBackground(?)");
                states.push_back(state);
                contexts.push_back(dc);
                // A null device context is logged but nothing is painted;
                // BackgroundWithoutDeviceContextPassesNone relies on this.
                if (dc)
                    dc->FillSolidRect(*r, THEMED_FILL);
                return S_OK;
            };
        if (withParentBackground)
            m->DrawThemeParentBackground = [this](wxWindow*, CDC* dc, const RECT* r) {
                calls.push_back("DrawThemeParentBackground");
                if (dc)
                    dc->FillSolidRect(*r, PARENT_FILL);
                return S_OK;
            };
        return m;
    }
};

class ThemeTest : public ControlsTest {
protected:
    // The global module override and the visual-styles switch are restored before the base
    // teardown, so later tests get the real theme module.
    void TearDown() override
    {
        SetThemeModuleOverride(nullptr);
        SetVisualStylesEnabled(true);
        ControlsTest::TearDown();
    }

    CXPStyleButtonST* MakeButton(CThemeHelperST* helper, DWORD style = BS_PUSHBUTTON)
    {
        // The helper may be null; NoHelperAlwaysDrawsThePlainButton passes null to get a button
        // with no theme at all.
        auto* button = new CXPStyleButtonST(panel, wxID_ANY, "Go", wxRect(10, 10, 100, 60), style);
        button->m_pThemeHelper = helper;
        return button;
    }

    wxImage Paint(CButtonST* button, UINT state)
    {
        // The button's DrawItem is rendered into a 100x60 image, with a rectangle covering the
        // whole image and the given item state. Pixels (0,0) and (99,59) are therefore the
        // button's corners.
        return PaintToImage(100, 60, button->GetFont(), [&](CDC& dc) {
            DRAWITEMSTRUCT dis{&dc, RECT{0, 0, 100, 60}, state};
            button->DrawItem(&dis);
        });
    }

    // Like a page's helper, it outlives the buttons that point to it.
    CThemeHelperST& NewHelper()
    {
        // Each helper sits behind a unique_ptr, so its address stays fixed when the vector grows;
        // buttons keep raw pointers to their helper.
        helpers.push_back(std::make_unique<CThemeHelperST>());
        return *helpers.back();
    }

    Recorder recorder;
    std::vector<std::unique_ptr<CThemeHelperST>> helpers;
};

// Each case gives the button's flags and item state, and the state number the paint must pass to
// DrawThemeBackground. Read across the table, disabled outranks pressed and hover, pressed
// outranks hover, and hover outranks default. On the toolbar look, default counts only with a
// border: "toolbar default without border" expects 1, but 5 with one.
struct StateCase {
    const char* name;
    bool hover;
    UINT itemState;
    bool isDefault;
    bool toolbar;
    bool showBorder;
    int expected;
};

class ThemeStateTest : public ThemeTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(ThemeStateTest, StateAskedOfTheTheme)
{
    const StateCase& c = GetParam();
    // The recording module is installed before the helper is created, as in every test here that
    // uses the recorder.
    SetThemeModuleOverride(recorder.Module());
    CThemeHelperST& helper = NewHelper();
    CXPStyleButtonST* button = MakeButton(&helper);
    button->m_bHover = c.hover;
    button->m_bDefault = c.isDefault;
    button->m_bToolbarLook = c.toolbar;
    button->m_bShowBorder = c.showBorder;
    // Only the calls made by the paint are compared, because the log is cleared here. The states
    // log is not cleared, so the size-one check also shows that creating the button drew nothing.
    recorder.calls.clear();
    wxImage image = Paint(button, c.itemState);
    ASSERT_EQ(recorder.states.size(), 1u) << c.name;
    EXPECT_EQ(recorder.states[0], c.expected) << c.name;
    // The theme class opened is TOOLBAR for the toolbar look and BUTTON otherwise.
    EXPECT_EQ(recorder.classes.back(), c.toolbar ? L"TOOLBAR" : L"BUTTON");
    // One themed paint makes exactly this sequence: a themed check, open, parent background,
    // background, close, and a second themed check.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"IsAppThemed", "OpenThemeData", "DrawThemeParentBackground",
                                                        "DrawThemeBackground", "CloseThemeData", "IsAppThemed"}))
        << c.name;
    // No border in any themed state: the theme's fill reaches the corners.
    EXPECT_EQ(PixelAt(image, 0, 0), THEMED_FILL) << c.name;
    EXPECT_EQ(PixelAt(image, 99, 59), THEMED_FILL) << c.name;
}

// Tests are named by index, because the case names contain spaces, which test names may not.
INSTANTIATE_TEST_SUITE_P(
    States, ThemeStateTest,
    ::testing::Values(StateCase{"rest", false, 0, false, false, false, 1},
                      StateCase{"hovered", true, 0, false, false, false, 2},
                      StateCase{"pressed", false, ODS_SELECTED, false, false, false, 3},
                      StateCase{"pressed while hovered", true, ODS_SELECTED, false, false, false, 3},
                      StateCase{"disabled", false, ODS_DISABLED, false, false, false, 4},
                      StateCase{"disabled while hovered", true, ODS_DISABLED, false, false, false, 4},
                      StateCase{"disabled while pressed", true, ODS_DISABLED | ODS_SELECTED, false, false, false, 4},
                      StateCase{"default", false, 0, true, false, false, 5},
                      StateCase{"default hovered", true, 0, true, false, false, 2},
                      StateCase{"default pressed", false, ODS_SELECTED, true, false, false, 3},
                      StateCase{"toolbar default without border", false, 0, true, true, false, 1},
                      StateCase{"toolbar default with border", false, 0, true, true, true, 5},
                      StateCase{"toolbar hovered", true, 0, false, true, false, 2}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(ThemeTest, ThemedBackgroundKeepsTheFullRectangleForTheFocusFrame)
{
    SetThemeModuleOverride(recorder.Module());
    CThemeHelperST& helper = NewHelper();
    CXPStyleButtonST* button = MakeButton(&helper);
    button->m_bFocusRectWhenFlat = TRUE;
    // With m_bFocusRectWhenFlat and ODS_FOCUS, the focus frame is drawn in the BTNTEXT marker. Its
    // box runs from 3 to 96 across and 3 to 56 down, which is 3 pixels in from every edge of the
    // 100x60 rectangle (99-3, 59-3). So the themed background does not shrink the rectangle it
    // hands on.
    PixelBox focus = FindColour(Paint(button, ODS_FOCUS), marker::BTNTEXT);
    EXPECT_EQ(focus.left, 3);
    EXPECT_EQ(focus.top, 3);
    EXPECT_EQ(focus.right, 96);
    EXPECT_EQ(focus.bottom, 56);
}

TEST_F(ThemeTest, StylesOffDrawsThePlainButtonWithTheBordersThePageTurnsOn)
{
    // With styles off, the helper loads no module, and each entry point reports failure: not
    // themed, a null handle and E_FAIL.
    SetVisualStylesEnabled(false);
    CThemeHelperST& helper = NewHelper();
    EXPECT_FALSE(helper.m_hThemeDll);
    EXPECT_FALSE(helper.IsAppThemed());
    EXPECT_EQ(helper.OpenThemeData(nullptr, L"BUTTON"), nullptr);
    EXPECT_EQ(helper.CloseThemeData(nullptr), E_FAIL);

    CXPStyleButtonST* button = MakeButton(&helper);
    EXPECT_FALSE(button->m_bShowBorder) << "constructed without border frames";
    // What the pages do when styles are off.
    if (!helper.IsAppThemed())
        button->m_bShowBorder = TRUE;
    // At rest, even with the border on, the corner is plain face colour. Hovered, the frame is
    // raised, with highlight at top-left and shadow at bottom-right. Pressed swaps the two, which
    // gives a sunken frame.
    EXPECT_EQ(PixelAt(Paint(button, 0), 0, 0), marker::BTNFACE);
    button->m_bHover = TRUE;
    wxImage hovered = Paint(button, 0);
    EXPECT_EQ(PixelAt(hovered, 0, 0), marker::BTNHIGHLIGHT);
    EXPECT_EQ(PixelAt(hovered, 99, 59), marker::BTNSHADOW);
    wxImage pressed = Paint(button, ODS_SELECTED);
    EXPECT_EQ(PixelAt(pressed, 0, 0), marker::BTNSHADOW);
    EXPECT_EQ(PixelAt(pressed, 99, 59), marker::BTNHIGHLIGHT);
}

TEST_F(ThemeTest, StylesSwitchedOffLaterFallBackWithoutFrames)
{
    SetThemeModuleOverride(recorder.Module());
    CThemeHelperST& helper = NewHelper();
    CXPStyleButtonST* button = MakeButton(&helper);
    // Theming is switched off after the button exists, so the paint falls back to the plain look.
    // No frame is drawn despite the hover because m_bShowBorder was left at its default off, and
    // the theme background is never asked for.
    recorder.themed = FALSE;
    button->m_bHover = TRUE;
    wxImage image = Paint(button, 0);
    EXPECT_EQ(PixelAt(image, 0, 0), marker::BTNFACE) << "plain background, no frame";
    EXPECT_TRUE(recorder.states.empty());
}

TEST_F(ThemeTest, NoHelperAlwaysDrawsThePlainButton)
{
    SetThemeModuleOverride(recorder.Module());
    // With no helper, the hovered plain frame is drawn and the recording module is never
    // consulted.
    CXPStyleButtonST* button = MakeButton(nullptr);
    button->m_bShowBorder = TRUE;
    button->m_bHover = TRUE;
    wxImage image = Paint(button, 0);
    EXPECT_EQ(PixelAt(image, 0, 0), marker::BTNHIGHLIGHT);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(ThemeTest, NoThemeDataDrawsThePlainBackgroundAndNoBorder)
{
    // OpenThemeData returns null, which gives a plain background with no frame even with a border
    // and a hover. Pixel (50,2) on the top edge matches the corner, so no frame line is there.
    recorder.openFails = true;
    SetThemeModuleOverride(recorder.Module());
    CThemeHelperST& helper = NewHelper();
    CXPStyleButtonST* button = MakeButton(&helper);
    button->m_bShowBorder = TRUE;
    button->m_bHover = TRUE;
    wxImage image = Paint(button, 0);
    EXPECT_EQ(PixelAt(image, 50, 2), PixelAt(image, 0, 0)) << "no frame";
    EXPECT_NE(PixelAt(image, 0, 0), THEMED_FILL);
    EXPECT_TRUE(recorder.states.empty());
}

TEST_F(ThemeTest, MissingEntryPointsGiveTheirFallbacks)
{
    // Without the two drawing entry points, the sequence skips both draws but still closes the
    // theme. The corner also never gets the themed fill.
    SetThemeModuleOverride(recorder.Module(/*withParentBackground=*/false, /*withDrawBackground=*/false));
    CThemeHelperST& helper = NewHelper();
    CXPStyleButtonST* button = MakeButton(&helper);
    recorder.calls.clear();
    wxImage image = Paint(button, 0);
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"IsAppThemed", "OpenThemeData", "CloseThemeData", "IsAppThemed"}));
    EXPECT_NE(PixelAt(image, 0, 0), THEMED_FILL);

    // A module with every entry point empty behaves like visual styles being off: not themed, a
    // null handle and E_FAIL.
    SetThemeModuleOverride(std::make_shared<ThemeModule>());
    CThemeHelperST& empty = NewHelper();
    EXPECT_FALSE(empty.IsAppThemed());
    EXPECT_EQ(empty.OpenThemeData(button, L"BUTTON"), nullptr);
    EXPECT_EQ(empty.CloseThemeData(nullptr), E_FAIL);
}

TEST_F(ThemeTest, BackgroundWithoutDeviceContextPassesNone)
{
    SetThemeModuleOverride(recorder.Module());
    CThemeHelperST& helper = NewHelper();
    CXPStyleButtonST* button = MakeButton(&helper);
    RECT r{0, 0, 100, 60};
    // Called without a device context, this returns 0 and still asks the theme once, passing null
    // through. The rectangle it was given is left unchanged.
    EXPECT_EQ(button->DrawButtonBackground(nullptr, &r), 0u);
    ASSERT_EQ(recorder.contexts.size(), 1u);
    EXPECT_EQ(recorder.contexts[0], nullptr);
    EXPECT_EQ(r, (RECT{0, 0, 100, 60}));
}

TEST_F(ThemeTest, NativeThemeDrawsSomethingForEveryState)
{
    // No override is set here, so the desktop's real theme is used, and the test requires it to
    // report themed.
    CThemeHelperST& helper = NewHelper();
    ASSERT_TRUE(helper.IsAppThemed());
    CXPStyleButtonST* button = MakeButton(&helper);
    for (UINT state : {0u, static_cast<UINT>(ODS_SELECTED), static_cast<UINT>(ODS_DISABLED)}) {
        wxImage image = Paint(button, state);
        // For rest, pressed and disabled alike, the paint must leave no pixel in the SENTINEL
        // marker colour.
        EXPECT_EQ(FindColour(image, marker::SENTINEL).count, 0) << "state " << state << " left pixels unpainted";
    }
}

} // namespace
