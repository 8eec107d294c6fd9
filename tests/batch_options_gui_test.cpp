// The batch page's image option rules: colour lists and controls per type, compressions
// per TIFF colour mode, the first showing, quality labels, and the custom size.
#include "batch_page_fixture.h"

namespace {

using V = CVostrel;

// The six colour entries in list order. Index 0 is what a type change selects. GIF's list is this
// one without its first entry.
const std::vector<std::string> kAllColors = {
    "High Color (24bits)",  "256 Colorized (8bits)", "256 Grayscale (8bits)",
    "16 Colorized (4bits)", "16 Grayscale (4bits)",  "2 black/white (1bits)",
};

// Adds visibility and enablement readers to the page fixture. Each helper reads the live control
// through Item, so a page must be open.
class BatchOptions : public BatchPageTest {
protected:
    bool Shown(int id) const { return Item(id)->IsShown(); }
    bool Enabled(int id) const { return Item(id)->IsEnabled(); }
    // Which of the radios None … JPEG are enabled, as a string of 0/1.
    std::string EnabledCompressions() const
    {
        std::string s;
        // Position i of the string is radio IDC_RADIO_COMP_NONE + i, which assumes the seven ids
        // are consecutive; "1110001" thus means None, LZW, Packbits and JPEG are enabled.
        for (int i = 0; i < 7; ++i)
            s += Enabled(V::IDC_RADIO_COMP_NONE + i) ? '1' : '0';
        return s;
    }
};

// Walks every image type, and -1 for no type, through one page. Each case checks the colour list,
// the colour selected by default and which option groups are visible.
TEST_F(BatchOptions, EachTypeOffersItsColoursAndShowsItsControls)
{
    struct Case {
        int type;
        std::vector<std::string> colors;
        bool colorsShown, jpegShown, tiffShown;
    } cases[] = {
        {IMGTYPE_BMP, kAllColors, true, false, false},
        {IMGTYPE_EMF, kAllColors, false, false, false},
        {IMGTYPE_WMF, kAllColors, false, false, false},
        {IMGTYPE_JPEG, {"High Color (24bits)", "256 Grayscale (8bits)"}, true, true, false},
        {IMGTYPE_PNG, kAllColors, true, false, false},
        {IMGTYPE_GIF, {kAllColors.begin() + 1, kAllColors.end()}, true, false, false},
        {IMGTYPE_TIFF, kAllColors, true, false, true},
        {IMGTYPE_PCX, kAllColors, true, false, false},
        {-1, kAllColors, true, false, false},
    };
    // One page serves all the cases, so each type change must rebuild the colour list on its own,
    // whatever the previous case left.
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Choose(V::IDC_COMBO_TYPE, c.type);
        EXPECT_EQ(Entries(V::IDC_COMBO_COLORS), c.colors);
        // The first entry is selected after every type change; for GIF that is "256 Colorized
        // (8bits)".
        EXPECT_EQ(Selected(V::IDC_COMBO_COLORS), c.colors[0]);
        EXPECT_EQ(Shown(V::IDC_COMBO_COLORS), c.colorsShown);
        EXPECT_EQ(Shown(V::IDC_STATIC_COLORS), c.colorsShown);
        // Only JPEG shows its quality label, slider and percentage text.
        for (int id : {V::IDC_STATIC_QUALITY, V::IDC_SLIDER_JPEG, V::IDC_STATIC_JPEG_QUALITY})
            EXPECT_EQ(Shown(id), c.jpegShown) << id;
        // Of the seven compression radios, only None and JPEG are sampled here, together with the
        // TIFF slider, its label and the multipage box.
        for (int id : {V::IDC_STATIC_COMPRESSION, V::IDC_RADIO_COMP_NONE, V::IDC_RADIO_COMP_JPEG, V::IDC_SLIDER_TIFF,
                       V::IDC_STATIC_TIFF_QUALITY, V::IDC_CHECK_MULTIPAGE})
            EXPECT_EQ(Shown(id), c.tiffShown) << id;
        // The type goes to the settings file at once: the folder monitor reads it.
        EXPECT_EQ(Stored("type"), std::to_string(c.type));
    }
}

// On a TIFF page, each colour index 0..5 enables its own set of compression radios and switches
// the selection to a default. For example, index 5 (black/white) enables None, LZW, RLE, G3 and G4
// and picks CCITT G3. The TIFF quality controls stay disabled because none of these defaults is
// JPEG.
TEST_F(BatchOptions, EachTiffColourEnablesItsCompressionsAndChoosesOne)
{
    struct Case {
        int color;
        const char* enabled; // None LZW Packbits RLE G3 G4 JPEG
        int chosen;
    } cases[] = {
        {0, "1110001", TIFFCOMP_PACKBITS}, {1, "1110000", TIFFCOMP_LZW}, {2, "1110001", TIFFCOMP_PACKBITS},
        {3, "1110000", TIFFCOMP_LZW},      {4, "1110000", TIFFCOMP_LZW}, {5, "1101110", TIFFCOMP_CCITTG3},
    };
    // The type is stored before Open, so the page comes up as TIFF with the compression group
    // already shown.
    Store("type", IMGTYPE_TIFF);
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color);
        Choose(V::IDC_COMBO_COLORS, c.color);
        EXPECT_EQ(EnabledCompressions(), c.enabled);
        // SelectedCompression returns the radio position, and here it is compared with TIFFCOMP_
        // values, so those values must equal the radio order.
        EXPECT_EQ(SelectedCompression(), c.chosen);
        EXPECT_FALSE(Enabled(V::IDC_SLIDER_TIFF));
        EXPECT_FALSE(Enabled(V::IDC_STATIC_TIFF_QUALITY));
    }
}

// Selecting JPEG compression enables the TIFF quality slider and label; moving from JPEG to
// another radio disables them again.
TEST_F(BatchOptions, TiffQualityFollowsTheJpegCompression)
{
    Store("type", IMGTYPE_TIFF);
    Open();
    // Colour 0 is used because its enabled set includes JPEG ("1110001" in the previous test).
    Choose(V::IDC_COMBO_COLORS, 0);
    Click(V::IDC_RADIO_COMP_JPEG);
    EXPECT_EQ(SelectedCompression(), TIFFCOMP_JPEG);
    EXPECT_TRUE(Enabled(V::IDC_SLIDER_TIFF));
    EXPECT_TRUE(Enabled(V::IDC_STATIC_TIFF_QUALITY));
    // Each pass reselects JPEG first, so the disabling is seen as a change away from JPEG and not
    // from the previous pass's radio.
    for (int id : {V::IDC_RADIO_COMP_PACKBITS, V::IDC_RADIO_COMP_NONE}) {
        Click(V::IDC_RADIO_COMP_JPEG);
        Click(id);
        // The id minus the None id gives the radio's position; Packbits gives 2 when the ids are
        // consecutive.
        EXPECT_EQ(SelectedCompression(), id - V::IDC_RADIO_COMP_NONE) << "only one radio of the group is on";
        EXPECT_FALSE(Enabled(V::IDC_SLIDER_TIFF)) << id;
        EXPECT_FALSE(Enabled(V::IDC_STATIC_TIFF_QUALITY)) << id;
    }
}

// Each case writes type, colour and compression to the settings file and opens a new page, then
// checks what the first showing selects and enables.
TEST_F(BatchOptions, FirstShowingAppliesTheStoredColourAndCompression)
{
    struct Case {
        int type, color, compression;
        std::string selectedColor;
        int selectedCompression;
        const char* enabled;
        bool tiffQuality;
    } cases[] = {
        // The stored compression is taken even where the colour leaves it disabled.
        {IMGTYPE_TIFF, 5, TIFFCOMP_JPEG, "2 black/white (1bits)", TIFFCOMP_JPEG, "1101110", true},
        {IMGTYPE_TIFF, 1, TIFFCOMP_NONE, "256 Colorized (8bits)", TIFFCOMP_NONE, "1110000", false},
        // A colour beyond the list: no colour, only None and LZW, the radios keep LZW.
        {IMGTYPE_TIFF, 9, TIFFCOMP_PACKBITS, "", TIFFCOMP_LZW, "1100000", false},
        // Not TIFF: the stored compression waits; the radios keep LZW.
        {IMGTYPE_JPEG, 1, TIFFCOMP_NONE, "256 Grayscale (8bits)", TIFFCOMP_LZW, nullptr, false},
        {IMGTYPE_GIF, 2, TIFFCOMP_NONE, "16 Colorized (4bits)", TIFFCOMP_LZW, nullptr, false},
        // A stored type outside the list: no type selected, written back as -1, all six colours.
        {42, 3, TIFFCOMP_NONE, "16 Colorized (4bits)", TIFFCOMP_LZW, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.color));
        Store("type", c.type);
        Store("color", c.color);
        Store("compression", c.compression);
        // Open both creates the page, which loads the settings, and shows it once; that first
        // showing applies the stored colour and compression.
        Open();
        EXPECT_EQ(Selected(V::IDC_COMBO_COLORS), c.selectedColor);
        EXPECT_EQ(SelectedCompression(), c.selectedCompression);
        // A null enabled string skips the radio-state check, for the non-TIFF types whose
        // compression group is hidden.
        if (c.enabled) {
            EXPECT_EQ(EnabledCompressions(), c.enabled);
        }
        // Other types hide the TIFF quality slider whatever its state.
        if (c.type == IMGTYPE_TIFF) {
            EXPECT_EQ(Enabled(V::IDC_SLIDER_TIFF), c.tiffQuality);
        } else {
            EXPECT_FALSE(Shown(V::IDC_SLIDER_TIFF));
        }
        if (c.type == 42) { // outside the list
            EXPECT_EQ(Selected(V::IDC_COMBO_TYPE), "");
            // Opening writes the unknown type back to the settings file as -1.
            EXPECT_EQ(Stored("type"), "-1");
        }
        // Each case destroys its page and clears the pointer, so the next Open starts again from
        // the settings and TearDown has nothing left to destroy.
        page->DestroyWindow();
        page = nullptr;
    }
}

// Only the first showing applies the stored colour and compression; a later showing returns to the
// first colour and its default compression. The type, however, is reread from the settings at each
// showing.
TEST_F(BatchOptions, LaterShowingsResetColourAndCompression)
{
    Store("type", IMGTYPE_TIFF);
    Store("color", 5);
    Store("compression", TIFFCOMP_CCITTG4);
    Open();
    // G4 is taken on the first showing because colour 5, black/white, enables it.
    EXPECT_EQ(SelectedCompression(), TIFFCOMP_CCITTG4);
    // Hiding and showing again acts as a later visit to the page.
    page->ShowWindow(false);
    page->ShowWindow(true);
    EXPECT_EQ(Selected(V::IDC_COMBO_COLORS), "High Color (24bits)");
    // Packbits is High Color's default, as in colour 0's case of the per-colour test.
    EXPECT_EQ(SelectedCompression(), TIFFCOMP_PACKBITS);

    // A type chosen meanwhile on the folder monitor's page is taken at the next showing.
    page->ShowWindow(false);
    // Written straight to the settings file while the page is hidden.
    Store("type", IMGTYPE_JPEG);
    page->ShowWindow(true);
    EXPECT_EQ(Selected(V::IDC_COMBO_TYPE), "JPEG");
    // The type number is the entry index in the type list, as Choose(IDC_COMBO_TYPE, c.type) in
    // the first test relies on, so JPEG is 3.
    EXPECT_EQ(Stored("type"), "3");
}

// Stored slider positions set the labels on opening. Moving a slider rewrites its label, and
// CollectOptions then reads the slider values, not the labels.
TEST_F(BatchOptions, QualityLabelsFollowTheirSliders)
{
    Store("type", IMGTYPE_TIFF);
    Store("jpg_pos", 150);
    Store("tif_pos", 30);
    Open();
    // A stored 150 shows as 150% with the slider at its end, until the slider moves.
    EXPECT_EQ(Text(V::IDC_STATIC_JPEG_QUALITY), "150%");
    // The slider clamps to its maximum of 100, while the label still shows the unclamped stored
    // value.
    EXPECT_EQ(static_cast<wxSlider*>(Item(V::IDC_SLIDER_JPEG))->GetValue(), 100);
    EXPECT_EQ(Text(V::IDC_STATIC_TIFF_QUALITY), "30%");

    struct Case { int slider, label, value; const char* text; } cases[] = {
        {V::IDC_SLIDER_JPEG, V::IDC_STATIC_JPEG_QUALITY, 0, "0%"},
        {V::IDC_SLIDER_JPEG, V::IDC_STATIC_JPEG_QUALITY, 100, "100%"},
        {V::IDC_SLIDER_TIFF, V::IDC_STATIC_TIFF_QUALITY, 64, "64%"},
    };
    for (const auto& c : cases) {
        MoveSlider(c.slider, c.value);
        EXPECT_EQ(Text(c.label), c.text);
    }
    // UpdateData(TRUE) pulls the control values into the page's members before CollectOptions
    // fills m_opts. JPEG then holds 100 from its last move and TIFF holds 64.
    page->UpdateData(TRUE);
    page->CollectOptions();
    EXPECT_EQ(page->m_opts.nJpegQuality, 100);
    EXPECT_EQ(page->m_opts.nTiffQuality, 64);
}

// With the custom-size box stored on, choosing each named paper size fills the width and height
// fields with its numbers and leaves the fields read-only.
TEST_F(BatchOptions, PageSizesFillWidthAndHeight)
{
    struct Case { const char* entry; const char* width; const char* height; } cases[] = {
        {"A0", "2380", "3368"}, {"A1", "1684", "2380"}, {"A2", "1190", "1684"},  {"A3", "842", "1190"},
        {"A4", "594", "842"},   {"A5", "420", "595"},   {"A6", "298", "420"},    {"B5", "500", "709"},
        {"Letter", "612", "792"}, {"Legal", "612", "1008"}, {"Ledger", "1224", "792"}, {"P11x17", "792", "1224"},
    };
    // Custom size has to be on, otherwise the size list is disabled, as the next test shows.
    Store("sizecustom", 1);
    Open();
    auto entries = Entries(V::IDC_COMBO_PAGESIZE);
    for (const auto& c : cases) {
        // Entries are looked up by text, so the case order need not match the list order. A
        // missing entry would give an index equal to the list size.
        int index = static_cast<int>(std::find(entries.begin(), entries.end(), c.entry) - entries.begin());
        Choose(V::IDC_COMBO_PAGESIZE, index);
        EXPECT_EQ(Text(V::IDC_EDIT_WIDTH), c.width) << c.entry;
        EXPECT_EQ(Text(V::IDC_EDIT_HEIGHT), c.height) << c.entry;
        EXPECT_FALSE(Item(V::IDC_EDIT_WIDTH)->IsEnabled()) << c.entry;
    }
    // "Custom" keeps the numbers and makes them editable.
    Choose(V::IDC_COMBO_PAGESIZE, 12);
    // These are P11x17's numbers, the last size chosen in the loop, because "Custom" leaves the
    // fields as they were.
    EXPECT_EQ(Text(V::IDC_EDIT_WIDTH), "792");
    EXPECT_EQ(Text(V::IDC_EDIT_HEIGHT), "1224");
    EXPECT_TRUE(Item(V::IDC_EDIT_WIDTH)->IsEnabled());
    EXPECT_TRUE(Item(V::IDC_EDIT_HEIGHT)->IsEnabled());
}

// On opening, the stored sizecustom and sizetype decide whether the size list and the width/height
// fields are enabled. Afterwards the checkbox toggles the list.
TEST_F(BatchOptions, CustomSizeEnablesTheSizeControls)
{
    struct Case {
        int custom;
        const char* sizetype;
        bool list, fields;
    } cases[] = {
        {0, "Custom", false, false},
        {1, "A4", true, false},
        {1, "custom", true, true},
        {1, "Q9", true, false}, // no size selected: only the list
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sizetype);
        Store("sizecustom", c.custom);
        Store("sizetype", c.sizetype);
        // The width 1000 matches no named size, so any refill on opening would show up in the
        // field check below.
        Store("width", 1000);
        Open();
        EXPECT_EQ(Item(V::IDC_COMBO_PAGESIZE)->IsEnabled(), c.list);
        EXPECT_EQ(Item(V::IDC_EDIT_WIDTH)->IsEnabled(), c.fields);
        EXPECT_EQ(Item(V::IDC_EDIT_HEIGHT)->IsEnabled(), c.fields);
        // The stored width stays until a size entry is selected again.
        EXPECT_EQ(Text(V::IDC_EDIT_WIDTH), "1000");
        page->DestroyWindow();
        page = nullptr;
    }
    // After the cases, a page opened with custom off is toggled by clicking the box.
    Store("sizecustom", 0);
    Store("sizetype", "A4");
    Open();
    // The first click enables only the list, because A4 is a named size; the second click disables
    // the list again.
    Click(V::IDC_CHECK_CUSTOMSIZE);
    EXPECT_TRUE(Item(V::IDC_COMBO_PAGESIZE)->IsEnabled());
    EXPECT_FALSE(Item(V::IDC_EDIT_WIDTH)->IsEnabled());
    Click(V::IDC_CHECK_CUSTOMSIZE);
    EXPECT_FALSE(Item(V::IDC_COMBO_PAGESIZE)->IsEnabled());
}

} // namespace
