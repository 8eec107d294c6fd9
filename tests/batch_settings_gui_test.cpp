// The batch page's conversion settings: what loading puts into the controls, what
// collecting reads back, and what saving writes.
#include "batch_page_fixture.h"

#include <filesystem>

#include "batch/image_option_rules.h"

namespace {

using V = CVostrel;

// Fixture for the batch page's settings tests. It adds combo-box access and a reopen step.
// Destroying the page saves its settings, so the page that Open builds afterwards loads what the
// old one wrote.
class BatchSettings : public BatchPageTest {
protected:
    wxComboBox* Combo(int id) const { return static_cast<wxComboBox*>(Item(id)); }
    void Reopen()
    {
        page->DestroyWindow();
        // The pointer is cleared once the window is destroyed, so no later step reaches the old
        // page.
        page = nullptr;
        Open();
    }
};

// With nothing stored, loading fills every control with its default.
TEST_F(BatchSettings, FirstStartWithoutSettingsFile)
{
    Open();
    std::string destination = home + "Norvenza/Quorvane/";
    EXPECT_EQ(Text(V::IDC_EDIT_DESTFOLDER), destination);
    // Loading alone creates the default destination directory under home.
    EXPECT_TRUE(std::filesystem::is_directory(destination));
    // Output defaults to the same folder, so the destination edit and its two buttons start
    // disabled.
    EXPECT_TRUE(Radio(V::IDC_RADIO_SAMEFOLDER)->GetValue());
    for (int id : {V::IDC_EDIT_DESTFOLDER, V::IDC_BTN_BROWSE, V::IDC_BTN_OPEN})
        EXPECT_FALSE(Item(id)->IsEnabled()) << id;
    EXPECT_EQ(Combo(V::IDC_COMBO_XDPI)->GetValue(), "150");
    EXPECT_EQ(Combo(V::IDC_COMBO_YDPI)->GetValue(), "150");
    EXPECT_EQ(Selected(V::IDC_COMBO_PAGESIZE), "A4");
    // 594 by 842 are the width and height shown with the default A4 size.
    EXPECT_EQ(Text(V::IDC_EDIT_WIDTH), "594");
    EXPECT_EQ(Text(V::IDC_EDIT_HEIGHT), "842");
    EXPECT_EQ(Text(V::IDC_STATIC_JPEG_QUALITY), "75%");
    EXPECT_EQ(Text(V::IDC_STATIC_TIFF_QUALITY), "75%");
    // The default type TIFF, with its first colour's compression.
    EXPECT_EQ(Selected(V::IDC_COMBO_TYPE), "TIFF");
    // Type 6 is already stored after Open, before any save. The round-trip test below stores the
    // same 6 for TIFF.
    EXPECT_EQ(Stored("type"), "6");
    // The default destination is not written until the page saves.
    page->ShowWindow(false);
    // Hiding the page is what makes it save in these tests.
    EXPECT_EQ(Stored("output"), destination);
}

// A stored resolution selects the first of the nine list entries whose text starts with it. For
// example, 15 selects "150" and 7 selects "72". A value that no entry starts with is appended as a
// tenth entry. Collecting then keeps the value within 72..600: 1200 becomes 600, and -5 falls back
// to 150.
TEST_F(BatchSettings, StoredResolutionsAreFoundByPrefixOrAppended)
{
    struct Case { int stored; const char* shown; bool appended; int collected; } cases[] = {
        {150, "150", false, 150}, {250, "250", true, 250},  {15, "150", false, 150},
        {7, "72", false, 72},     {1200, "1200", true, 600}, {-5, "-5", true, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Store("xdpi", c.stored);
        Store("ydpi", c.stored);
        Open();
        for (int id : {V::IDC_COMBO_XDPI, V::IDC_COMBO_YDPI}) {
            EXPECT_EQ(Combo(id)->GetValue(), c.shown);
            EXPECT_EQ(Combo(id)->GetCount(), c.appended ? 10u : 9u);
        }
        page->UpdateData(TRUE);
        page->CollectOptions();
        EXPECT_EQ(page->m_opts.nXDpi, c.collected);
        EXPECT_EQ(page->m_opts.nYDpi, c.collected);
        page->ShowWindow(false);
        // Saving writes the collected value, not the shown one, so a stored 1200 comes back as
        // 600.
        EXPECT_EQ(Stored("xdpi"), std::to_string(c.collected));
        page->DestroyWindow();
        page = nullptr;
    }
}

// Typed text is read as its leading number, after leading spaces and an optional sign. Above 600
// the value is cut to 600. Below 72, or with no number at all, it falls back to 150 rather than
// rising to 72, so "71" gives 150. Overflowing text first saturates, then is cut or falls back the
// same way.
TEST_F(BatchSettings, TypedResolutionsAreCollectedWithinRange)
{
    struct Case { const char* typed; int collected; } cases[] = {
        {"letters", 150}, {"", 150},      {"0", 150},    {"71", 150},           {"72", 72},
        {"600", 600},     {"601", 600},   {" 300dpi", 300}, {"-300", 150},      {"+96", 96},
        {"99999999999999999999", 600},    {"-99999999999999999999", 150},
    };
    Open();
    for (const auto& c : cases) {
        Combo(V::IDC_COMBO_XDPI)->SetValue(c.typed);
        Combo(V::IDC_COMBO_YDPI)->SetValue(c.typed);
        page->CollectOptions();
        EXPECT_EQ(page->m_opts.nXDpi, c.collected) << '"' << c.typed << '"';
        EXPECT_EQ(page->m_opts.nYDpi, c.collected) << '"' << c.typed << '"';
    }
}

// Unparsable text gives 0. Values beyond the int range stop at its limits, so "2147483648" gives
// 2147483647.
TEST(BatchSettingsRules, NumbersParseWithoutOverflow)
{
    struct Case { const char* text; int value; } cases[] = {
        {"594", 594}, {"  12abc", 12}, {"abc", 0}, {"", 0}, {"-7", -7}, {"2147483647", 2147483647},
        {"2147483648", 2147483647}, {"-2147483648", -2147483647 - 1}, {"-2147483649", -2147483647 - 1},
        {"123456789012345678901234567890", 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseLeadingInt(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(BatchSettings, OutputModeAndDestination)
{
    // Only 1 selects the destination-folder radio. Any other stored mode, such as 5 or -1, shows
    // the same-folder choice and is saved as 0. The stored path is shown whatever the mode.
    struct Case { int stored; bool radio; int saved; } cases[] = {{0, false, 0}, {1, true, 1}, {5, false, 0}, {-1, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Store("outMode", c.stored);
        Store("output", "/data/out/");
        Open();
        EXPECT_EQ(Radio(V::IDC_RADIO_DESTFOLDER)->GetValue(), c.radio);
        EXPECT_EQ(Item(V::IDC_EDIT_DESTFOLDER)->IsEnabled(), c.radio);
        EXPECT_EQ(Text(V::IDC_EDIT_DESTFOLDER), "/data/out/");
        page->ShowWindow(false);
        EXPECT_EQ(Stored("outMode"), std::to_string(c.saved));
        page->DestroyWindow();
        page = nullptr;
    }

    // A cleared destination is written empty, and the next start makes the default again.
    Open();
    Edit(V::IDC_EDIT_DESTFOLDER)->SetValue("");
    page->ShowWindow(false);
    EXPECT_EQ(Stored("output"), "");
    // Reloading an empty output rebuilds the default path and creates its directory again.
    Reopen();
    EXPECT_EQ(Text(V::IDC_EDIT_DESTFOLDER), home + "Norvenza/Quorvane/");
    EXPECT_TRUE(std::filesystem::is_directory(home + "Norvenza/Quorvane/"));
}

// A stored size matches the first entry starting with it, ignoring case, so "led" selects Ledger.
// "Q9" matches nothing, leaves no selection and is saved empty. Unlike the resolution combos, the
// 13-entry list never grows.
TEST_F(BatchSettings, StoredPageSizeIsFoundWithoutRegardToCase)
{
    struct Case { const char* stored; const char* selected; const char* saved; } cases[] = {
        {"a4", "A4", "A4"}, {"LETTER", "Letter", "Letter"}, {"led", "Ledger", "Ledger"},
        {"Q9", "", ""},     {"custom", "Custom", "Custom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Store("sizetype", c.stored);
        Open();
        EXPECT_EQ(Selected(V::IDC_COMBO_PAGESIZE), c.selected);
        EXPECT_EQ(Entries(V::IDC_COMBO_PAGESIZE).size(), 13u) << "nothing is appended";
        page->ShowWindow(false);
        EXPECT_EQ(Stored("sizetype"), c.saved);
        page->DestroyWindow();
        page = nullptr;
    }
}

TEST_F(BatchSettings, CollectReadsEveryControl)
{
    Store("type", IMGTYPE_TIFF);
    Store("color", 5);
    Store("compression", TIFFCOMP_CCITTG4);
    Store("multpage", 1);
    Store("sizecustom", 0);
    Store("sizetype", "Legal");
    Store("width", 123);
    Store("height", 456);
    Store("jpg_pos", 20);
    Store("tif_pos", 40);
    Open();
    // Sizes are collected from the edits also with "Custom Image Size" off.
    Edit(V::IDC_EDIT_WIDTH)->SetValue("777x");
    page->UpdateData(TRUE);
    page->CollectOptions();
    const IMAGEOPTIONS& o = page->m_opts;
    EXPECT_EQ(o.nType, IMGTYPE_TIFF);
    EXPECT_EQ(o.nColorIndex, 5);
    // The colour name is the text of the combo entry at the stored index 5.
    EXPECT_STREQ(o.szColorName, "2 black/white (1bits)");
    EXPECT_EQ(o.nCompression, TIFFCOMP_CCITTG4);
    EXPECT_EQ(o.bMultiPage, 1);
    EXPECT_EQ(o.bCustomSize, 0);
    EXPECT_STREQ(o.szSizeName, "Legal");
    EXPECT_EQ(o.nWidth, 777);
    EXPECT_EQ(o.nHeight, 456);
    EXPECT_EQ(o.nJpegQuality, 20);
    EXPECT_EQ(o.nTiffQuality, 40);

    // No colour selected: an empty colour text and index -1.
    Choose(V::IDC_COMBO_COLORS, -1);
    page->UpdateData(TRUE);
    page->CollectOptions();
    EXPECT_EQ(page->m_opts.nColorIndex, -1);
    EXPECT_STREQ(page->m_opts.szColorName, "");
}

// Stored 0, 1 and 2 map to unchecked, checked and undetermined. Any other value loads unchecked
// and is saved as 0.
TEST_F(BatchSettings, CheckBoxesTakeOnlyTheirThreeStates)
{
    struct Case { int stored; wxCheckBoxState shown; int saved; } cases[] = {
        {0, wxCHK_UNCHECKED, 0}, {1, wxCHK_CHECKED, 1}, {2, wxCHK_UNDETERMINED, 2}, {7, wxCHK_UNCHECKED, 0},
        {-1, wxCHK_UNCHECKED, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Store("multpage", c.stored);
        Store("sizecustom", c.stored);
        Open();
        EXPECT_EQ(static_cast<wxCheckBox*>(Item(V::IDC_CHECK_MULTIPAGE))->Get3StateValue(), c.shown);
        EXPECT_EQ(static_cast<wxCheckBox*>(Item(V::IDC_CHECK_CUSTOMSIZE))->Get3StateValue(), c.shown);
        page->ShowWindow(false);
        EXPECT_EQ(Stored("multpage"), std::to_string(c.saved));
        EXPECT_EQ(Stored("sizecustom"), std::to_string(c.saved));
        page->DestroyWindow();
        page = nullptr;
    }
}

// A full load and save must write back every key unchanged, including the path with a space and
// the stored colour text.
TEST_F(BatchSettings, LoadThenSaveRewritesEveryKeyUnchanged)
{
    const std::vector<std::pair<const char*, std::string>> stored = {
        {"output", "/srv/images out/"}, {"outMode", "1"}, {"xdpi", "300"}, {"ydpi", "96"},
        {"type", "6"}, {"color", "5"}, {"scolor", "2 black/white (1bits)"}, {"compression", "5"},
        {"multpage", "1"}, {"tif_pos", "33"}, {"jpg_pos", "90"}, {"sizecustom", "1"},
        {"sizetype", "Letter"}, {"width", "612"}, {"height", "792"},
    };
    for (const auto& [key, value] : stored)
        Store(key, value);
    Open();
    page->ShowWindow(false);
    for (const auto& [key, value] : stored)
        EXPECT_EQ(Stored(key), value) << key;
    // Destruction saves once more, the same.
    page->DestroyWindow();
    page = nullptr;
    for (const auto& [key, value] : stored)
        EXPECT_EQ(Stored(key), value) << key;
}

} // namespace
