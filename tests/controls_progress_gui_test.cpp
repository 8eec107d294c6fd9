// The progress list: how a status cell is painted for every kind of text, selection and
// the progress column in the painted list, and the report-list operations, notifications
// and keys the batch page relies on.
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "controls/CProgressList.h"
#include "controls_fixture.h"
#include "platform/keyboard_cues.h"
#include "platform/ui_thread.h"

namespace {

// The progress cell paints its frame, bar and unfilled part in these fixed colours, whatever the
// palette, and none of them is a marker colour. That lets a pixel be matched exactly to the part
// it belongs to.
constexpr COLORREF BAR = RGB(51, 153, 255);
constexpr COLORREF BLACK = RGB(0, 0, 0);
constexpr COLORREF WHITE = RGB(255, 255, 255);

class ProgressListTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // Id 1071 is the one the Bind calls below filter on. Column widths 250 + 100 + 60 put the
        // status column at x 350 to 409 of the client area, the positions the selection test
        // reads.
        list = new CProgressList(panel, 1071, wxRect(10, 10, 440, 200));
        // The third column, "Status", is the one painted as a progress cell.
        list->m_nProgressColumn = 2;
        list->InsertColumn(0, "PS Files (0)", LVCFMT_LEFT, 250);
        list->InsertColumn(1, "Size", LVCFMT_CENTER, 100);
        list->InsertColumn(2, "Status", LVCFMT_CENTER, 60);
    }

    int AddRow(const wxString& path, const wxString& size, const wxString& status)
    {
        // Rows are appended, so the returned index is the old row count.
        int row = list->InsertItem(list->GetItemCount(), path);
        list->SetItemText(row, 1, size);
        list->SetItemText(row, 2, status);
        return row;
    }

    // One status cell painted at CELL inside a larger bitmap.
    wxImage PaintCell(const wxString& text)
    {
        // Clearing first makes the painted row always row 0. The cell sits at CELL inside a 130x45
        // bitmap, so any stray paint outside it stays visible as non-sentinel pixels.
        list->DeleteAllItems();
        AddRow("/tmp/a.ps", "1 KB", text);
        return PaintToImage(130, 45, list->GetFont(), [&](CDC& dc) { list->DrawProgressCell(0, 2, CELL, &dc); });
    }

    wxImage PaintWholeList()
    {
        wxSize size = list->GetClientSize();
        return PaintToImage(size.GetWidth(), size.GetHeight(), list->GetFont(), [&](CDC& dc) { list->PaintList(dc); });
    }

    // Y in the middle of a row's first line, clear of the text: the row's second pixel row.
    int RowY(int row) const { return list->GetHeaderHeight() + row * list->GetRowHeight() + 1; }

    // Modifier flags are set on the event directly, so ctrl and shift clicks need no real keyboard
    // state.
    void Mouse(wxEventType type, wxPoint at, bool ctrl = false, bool shift = false)
    {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.m_controlDown = ctrl;
        event.m_shiftDown = shift;
        event.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(event);
    }

    void Key(int code, bool shift = false)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.m_shiftDown = shift;
        event.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(event);
    }

    std::vector<int> Selected() const
    {
        std::vector<int> rows;
        // Walks the selection with GetNextItem from -1 until it returns a negative index, so the
        // rows come out in ascending order.
        for (int i = list->GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list->GetNextItem(i, LVNI_SELECTED))
            rows.push_back(i);
        return rows;
    }

    // CELL is 100 pixels wide, so a percentage equals the bar's pixel count. At 50 the bar covers
    // x 11 to 60, and barRight = 10 + 1 + 50 = 61.
    static constexpr RECT CELL{10, 5, 110, 35};
    CProgressList* list = nullptr;
};

struct CellCase {
    const char* text;
    // The bar length expected in percent, where 0 means no bar. textShown says whether any dark
    // text ink should appear.
    int percent; // 0: no bar
    bool textShown;
};

int LeadingNumber(const char* text)
{
    // atoi skips leading blanks and stops at the first non-digit, so "Completed" gives 0 and "8"
    // gives 8.
    return std::atoi(text);
}

class ProgressCellTest : public ProgressListTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(ProgressCellTest, CellPaint)
{
    const CellCase& c = GetParam();
    wxImage image = PaintCell(wxString::FromUTF8(c.text));
    const RECT& r = CELL;

    // Nothing outside the cell.
    EXPECT_EQ(CountOther(image, marker::SENTINEL, RECT{0, 0, 130, r.top}), 0) << c.text;
    EXPECT_EQ(CountOther(image, marker::SENTINEL, RECT{0, r.bottom, 130, 45}), 0) << c.text;
    EXPECT_EQ(CountOther(image, marker::SENTINEL, RECT{0, 0, r.left, 45}), 0) << c.text;
    EXPECT_EQ(CountOther(image, marker::SENTINEL, RECT{r.right, 0, 130, 45}), 0) << c.text;

    const int barRow = r.top + 1;
    if (c.percent > 0) {
        // barRight is clipped to the cell's right edge. At 100 it would be 111, is cut to 110, and
        // gives a 99-pixel bar.
        const int barRight = std::min(r.left + 1 + RectWidth(r) * c.percent / 100, static_cast<int>(r.right));
        // The frame of the whole cell, then the bar from left + 1.
        EXPECT_EQ(PixelAt(image, r.left, r.top), BLACK) << c.text;
        EXPECT_EQ(PixelAt(image, r.left, 20), BLACK) << c.text;
        EXPECT_EQ(PixelAt(image, 60, r.bottom - 1), BLACK) << c.text;
        EXPECT_EQ(FindColour(image, BAR, RECT{0, barRow, 130, barRow + 1}).count, barRight - (r.left + 1)) << c.text;
        EXPECT_EQ(PixelAt(image, r.left + 1, barRow), BAR) << c.text;
        EXPECT_EQ(PixelAt(image, r.left + 1, r.bottom - 2), BAR) << c.text;
        // Past the bar, white and the right frame line are only checked when the bar leaves room
        // before that frame line at right - 1; at 100 it does not.
        if (barRight < r.right - 1) {
            EXPECT_EQ(PixelAt(image, barRight, barRow), WHITE) << c.text;
            EXPECT_EQ(PixelAt(image, r.right - 1, 20), BLACK) << c.text;
        }
    } else {
        EXPECT_TRUE(FindColour(image, BAR).Empty()) << c.text;
        // Without a bar the cell is plain window colour with no frame, checked at two opposite
        // corners.
        EXPECT_EQ(PixelAt(image, r.left, r.top), marker::WINDOW) << c.text;
        EXPECT_EQ(PixelAt(image, r.right - 1, r.bottom - 1), marker::WINDOW) << c.text;
    }
    // Ink is a pixel with red and green both under 100 in the cell's inner rows, two pixels in
    // from each side. BAR's green of 153 keeps the bar from counting, and the margins keep the
    // black frame out; the text colour marker::WINDOWTEXT does count.
    int ink = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left + 2; x < r.right - 2; ++x)
            ink += image.GetRed(x, y) < 100 && image.GetGreen(x, y) < 100 && y > r.top && y < r.bottom - 1;
    EXPECT_EQ(ink > 0, c.textShown) << c.text;
    // An empty status paints nothing over the window colour anywhere in the cell.
    if (std::string(c.text).empty()) {
        EXPECT_EQ(CountOther(image, marker::WINDOW, r), 0);
    }
}

// "0" and values outside 1 to 100 show their text with no bar. 4294967346 is 2^32 + 50, so a count
// that wrapped at 32 bits would read it as 50 and draw a bar. Indices name the tests because the
// texts hold characters a test name cannot.
INSTANTIATE_TEST_SUITE_P(Texts, ProgressCellTest,
                         ::testing::Values(CellCase{"50", 50, true}, CellCase{"7", 7, true}, CellCase{"1", 1, true},
                                           CellCase{"100", 100, true}, CellCase{"00%", 100, true},
                                           CellCase{" 42", 42, true}, CellCase{"42abc", 42, true},
                                           CellCase{"7 KB", 7, true}, CellCase{"0", 0, true},
                                           CellCase{"101", 0, true}, CellCase{"-5", 0, true},
                                           CellCase{"-", 0, true}, CellCase{"Completed", 0, true},
                                           CellCase{"Failed", 0, true}, CellCase{"99999999999", 0, true},
                                           CellCase{"4294967346", 0, true}, CellCase{"", 0, false}),
                         [](const auto& info) { return std::to_string(info.index); });

bool SamePixels(const wxImage& a, const wxImage& b)
{
    // Compares the three RGB bytes of every pixel. Sizes are checked first so both buffers are
    // long enough for the comparison.
    return a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
}

TEST_F(ProgressListTest, ProgressTextIsTheNumberWithAPercentSign)
{
    // Texts that read as the same number paint the same cell: "n%" over the bar.
    EXPECT_TRUE(SamePixels(PaintCell("100"), PaintCell("00%")));
    EXPECT_TRUE(SamePixels(PaintCell("7 KB"), PaintCell("7")));
    EXPECT_TRUE(SamePixels(PaintCell(" 42"), PaintCell("42abc")));
    EXPECT_TRUE(SamePixels(PaintCell("50"), PaintCell("50%")));
    EXPECT_FALSE(SamePixels(PaintCell("50"), PaintCell("51")));
    EXPECT_FALSE(SamePixels(PaintCell("0"), PaintCell("")));
}

// A screen reader reads each cell as it is drawn: a progress value as its percentage,
// any other text, and every other column, as it stands.
TEST_F(ProgressListTest, ReaderReadsTheCellAsDrawn)
{
    const struct {
        const char* status;
        const char* drawn;
    } cases[] = {{"50", "50%"},       {"00%", "100%"},          {"100", "100%"},
                 {"7 KB", "7%"},      {" 42", "42%"},           {"1", "1%"},
                 {"0", "0"},          {"101", "101"},           {"-5", "-5"},
                 {"-", "-"},          {"Completed", "Completed"}, {"", ""},
                 {"99999999999", "99999999999"}};
    for (const auto& c : cases) {
        int row = AddRow("/tmp/a.ps", "7", c.status);
        // GetDrawnText gives what a reader hears for a cell: the percentage form only where a bar
        // is drawn, otherwise the stored text unchanged.
        EXPECT_EQ(list->GetDrawnText(row, 2), c.drawn) << c.status;
        EXPECT_EQ(list->GetDrawnText(row, 1), "7") << "the size column reads as it stands";
    }
}

// Under a dark theme's colours the window is dark and its text light, while the frame
// fills a progress cell white: the percentage reads on the bar and beside it alike, the
// part over each drawn in a colour that reads there. A text status keeps the list's colours.
TEST_F(ProgressListTest, PercentageReadsOnTheBarAndBesideItUnderADarkPalette)
{
    // A copy of the marker palette with a dark window and white text replaces the fixture's
    // palette. TearDown clears it afterwards.
    auto dark = MarkerPalette();
    dark->Set(COLOR_WINDOW, RGB(45, 45, 45)).Set(COLOR_WINDOWTEXT, RGB(255, 255, 255));
    SetPalette(dark);
    const RECT& r = CELL;
    for (const char* text : {"50", "96", "8", "Completed"}) {
        SCOPED_TRACE(text);
        wxImage image = PaintCell(text);
        const int n = LeadingNumber(text);
        // For "Completed" n is 0, so barEnd sits at the inner left edge and every inner pixel
        // counts as beside the bar.
        const int barEnd = n ? r.left + 1 + RectWidth(r) * n / 100 : r.left + 1;
        int onBar = 0, beside = 0;
        for (int y = r.top + 1; y < r.bottom - 1; ++y)
            for (int x = r.left + 1; x < r.right - 1; ++x) {
                // The background expected under each inner pixel: the dark window for a text
                // status, BAR left of barEnd, and white to its right.
                COLORREF beneath = !n ? RGB(45, 45, 45) : x < barEnd ? BAR : WHITE;
                COLORREF p = PixelAt(image, x, y);
                if (p == beneath)
                    continue;
                // Each pixel that differs from its background and reaches 4.5:1 against it counts
                // toward its side. At least eight such pixels is taken as readable text there.
                double c = ContrastRatio(p, beneath);
                (x < barEnd ? onBar : beside) += c >= 4.5;
            }
        // At 96 nearly all the text sits on the bar and at 8 beside it, so only the side that
        // holds text is checked; 50 and "Completed" are checked where their text falls.
        if (n == 50 || n == 96) {
            EXPECT_GE(onBar, 8);
        }
        if (n == 50 || n == 8 || n == 0) {
            EXPECT_GE(beside, 8);
        }
    }
}

// Keyboard cues: with the focus, the focused row carries the dotted focus frame for the
// pointer and the black-and-white one once the keyboard is used; a list with no focused
// row marks itself then, and shows nothing for the pointer.
TEST_F(ProgressListTest, FocusMarkFollowsTheKeyboardCues)
{
    list->SetExtendedStyle(LVS_EX_FULLROWSELECT);
    AddRow("/tmp/a.ps", "1 KB", "-");
    AddRow("/tmp/b.ps", "2 KB", "-");
    list->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return list->HasFocus(); }));
    const COLORREF black = RGB(0, 0, 0);

    // With cues off and no focused row, the list draws no black at all.
    SetKeyboardCuesShown(false);
    wxImage pointerNoRow = PaintWholeList();
    EXPECT_TRUE(FindColour(pointerNoRow, black).Empty());
    SetKeyboardCuesShown(true);
    wxImage keyboardNoRow = PaintWholeList();
    // This PixelBox named list hides the fixture member, which from here on is reached as
    // this->list. With keyboard cues on, the black frame runs one pixel inside the body, just
    // below the header.
    PixelBox list = FindColour(keyboardNoRow, black);
    EXPECT_EQ(list.left, 1);
    EXPECT_EQ(list.top, this->list->GetHeaderHeight() + 1);
    EXPECT_EQ(list.right, keyboardNoRow.GetWidth() - 2);
    EXPECT_EQ(list.bottom, keyboardNoRow.GetHeight() - 2);

    this->list->SetItemState(1, LVIS_FOCUSED, LVIS_FOCUSED);
    const int top = this->list->GetHeaderHeight() + this->list->GetRowHeight();
    // 410 is the total width of the three columns, so row spans exactly the focused row.
    const RECT row{0, top, 410, top + this->list->GetRowHeight()};
    SetKeyboardCuesShown(false);
    wxImage pointerRow = PaintWholeList();
    // For the pointer, the focus frame is drawn in the button-text colour, starting at the row's
    // top-left pixel.
    EXPECT_EQ(PixelAt(pointerRow, 0, top), marker::BTNTEXT);
    EXPECT_TRUE(FindColour(pointerRow, black).Empty());
    SetKeyboardCuesShown(true);
    wxImage keyboardRow = PaintWholeList();
    const RECT rows{0, this->list->GetHeaderHeight(), keyboardRow.GetWidth(), keyboardRow.GetHeight()};
    // With cues on, that colour is gone from the rows. A black-and-white frame takes its place,
    // starting black at the row's top-left corner, white at the next pixel along, and ending on
    // the row's last pixel line.
    EXPECT_TRUE(FindColour(keyboardRow, marker::BTNTEXT, rows).Empty());
    PixelBox dots = FindColour(keyboardRow, black);
    EXPECT_EQ(dots.left, row.left);
    EXPECT_EQ(dots.top, row.top);
    EXPECT_EQ(dots.bottom, row.bottom - 1);
    EXPECT_EQ(PixelAt(keyboardRow, 1, top), WHITE);
    // Cues are switched off again so later tests do not inherit them.
    SetKeyboardCuesShown(false);
}

TEST_F(ProgressListTest, CustomDrawStages)
{
    AddRow("/tmp/a.ps", "1 KB", "50");
    wxBitmap bitmap(10, 10);
    wxMemoryDC memory(bitmap);
    CDC dc(memory);
    const struct {
        DWORD stage;
        int column;
        LRESULT result;
    } cases[] = {
        {CDDS_PREPAINT, 0, CDRF_NOTIFYSUBITEMDRAW},
        {CDDS_ITEMPREPAINT, 0, CDRF_NOTIFYSUBITEMDRAW},
        {CDDS_ITEMPREPAINT | CDDS_SUBITEM, 0, CDRF_DODEFAULT},
        {CDDS_ITEMPREPAINT | CDDS_SUBITEM, 1, CDRF_DODEFAULT},
        {CDDS_ITEMPREPAINT | CDDS_SUBITEM, 2, CDRF_SKIPDEFAULT},
        {0x2, 2, CDRF_DODEFAULT},
    };
    for (const auto& c : cases) {
        // Fields in order: stage, dc, row 0, column. result starts at -1, so a stage the handler
        // leaves unanswered shows up as a mismatch.
        NMLVCUSTOMDRAW draw{c.stage, &dc, 0, c.column};
        LRESULT result = -1;
        // Only the progress column's subitem prepaint is skipped, because the list paints that
        // cell itself. Earlier stages ask for per-subitem notices, and an unrelated stage like 0x2
        // stays default.
        list->OnCustomDraw(&draw, &result);
        EXPECT_EQ(result, c.result) << std::hex << c.stage << " column " << c.column;
    }
}

TEST_F(ProgressListTest, SelectedRowKeepsTheProgressCellInTheWindowColour)
{
    list->SetExtendedStyle(LVS_EX_FULLROWSELECT);
    AddRow("/tmp/a.ps", "1 KB", "50");
    AddRow("/tmp/b.ps", "2 KB", "-");
    list->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    wxImage image = PaintWholeList();
    const int y0 = RowY(0), y1 = RowY(1);
    EXPECT_EQ(PixelAt(image, 2, y0), marker::HIGHLIGHT);
    EXPECT_EQ(PixelAt(image, 255, y0), marker::HIGHLIGHT) << "whole-row selection";
    // Inside the highlighted row, the progress cell keeps its frame at 350, bar from 351 and white
    // at 405. At 50% of 60 pixels the bar ends at 381.
    EXPECT_EQ(PixelAt(image, 350, y0), BLACK) << "the progress cell's frame";
    EXPECT_EQ(PixelAt(image, 351, y0), BAR);
    EXPECT_EQ(PixelAt(image, 405, y0), WHITE);
    EXPECT_EQ(PixelAt(image, 2, y1), marker::WINDOW);
    EXPECT_EQ(PixelAt(image, 352, y1), marker::WINDOW) << "a text status is on the window colour";
    // No bar pixel outside the status column.
    EXPECT_TRUE(FindColour(image, BAR, RECT{0, 0, 350, image.GetHeight()}).Empty());
    EXPECT_TRUE(FindColour(image, BAR, RECT{410, 0, image.GetWidth(), image.GetHeight()}).Empty());

    // Without full-row selection only the first column is highlighted, so x 255 in the size column
    // shows the window colour.
    list->SetExtendedStyle(0);
    wxImage firstOnly = PaintWholeList();
    EXPECT_EQ(PixelAt(firstOnly, 2, y0), marker::HIGHLIGHT);
    EXPECT_EQ(PixelAt(firstOnly, 255, y0), marker::WINDOW);
}

TEST_F(ProgressListTest, ProgressColumnZeroPaintsTheFirstColumn)
{
    list->m_nProgressColumn = 0;
    list->SetColumnWidth(0, 100);
    AddRow("50", "1 KB", "50");
    wxImage image = PaintWholeList();
    const int y0 = RowY(0);
    EXPECT_EQ(PixelAt(image, 0, y0), BLACK);
    EXPECT_EQ(PixelAt(image, 1, y0), BAR);
    // In a 100-pixel first column, a status of 50 fills 50 bar pixels from x 1.
    EXPECT_EQ(FindColour(image, BAR, RECT{0, y0, image.GetWidth(), y0 + 1}).count, 50);
}

TEST_F(ProgressListTest, RowsAndCells)
{
    EXPECT_EQ(list->InsertItem(0, "b"), 0);
    // Inserting at 0 pushes the earlier row down, an index past the end appends and returns 2, and
    // a negative index adds nothing and returns -1.
    EXPECT_EQ(list->InsertItem(0, "a"), 0);
    EXPECT_EQ(list->InsertItem(99, "c"), 2);
    EXPECT_EQ(list->InsertItem(-1, "x"), -1);
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(0, 0), "a");
    EXPECT_EQ(list->GetItemText(2, 0), "c");
    EXPECT_TRUE(list->SetItemText(1, 2, "Completed"));
    EXPECT_EQ(list->GetItemText(1, 2), "Completed");
    EXPECT_EQ(list->GetItemText(1, 1), "");
    // Out-of-range writes return false, and out-of-range reads return an empty string.
    EXPECT_FALSE(list->SetItemText(1, 3, "no such column"));
    EXPECT_FALSE(list->SetItemText(3, 0, "no such row"));
    EXPECT_EQ(list->GetItemText(7, 0), "");
    EXPECT_TRUE(list->DeleteItem(0));
    EXPECT_EQ(list->GetItemText(0, 0), "b");
    EXPECT_FALSE(list->DeleteItem(5));
    EXPECT_TRUE(list->DeleteAllItems());
    EXPECT_EQ(list->GetItemCount(), 0);

    EXPECT_TRUE(list->SetColumnText(0, "PS Files (3)"));
    EXPECT_EQ(list->GetColumnText(0), "PS Files (3)");
    EXPECT_EQ(list->GetColumnCount(), 3);
    EXPECT_EQ(list->GetColumnWidth(2), 60);
}

TEST_F(ProgressListTest, SelectionAndFocusStates)
{
    for (int i = 0; i < 5; ++i)
        AddRow(wxString::Format("/tmp/%d.ps", i), "1 KB", "-");
    list->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    list->SetItemState(3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 3}));
    EXPECT_EQ(list->GetSelectedCount(), 2);
    EXPECT_EQ(list->GetNextItem(-1, LVNI_FOCUSED), 3);
    // Focus moves rather than adds: focusing row 4 drops it from row 3, which keeps only its
    // selection.
    list->SetItemState(4, LVIS_FOCUSED, LVIS_FOCUSED);
    EXPECT_EQ(list->GetNextItem(-1, LVNI_FOCUSED), 4) << "one row holds the focus";
    EXPECT_EQ(list->GetItemState(3, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED);
    // Row -1 applies the change to every row, here clearing all selection while the focus stays
    // put.
    list->SetItemState(-1, 0, LVIS_SELECTED);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(list->GetNextItem(-1, LVNI_FOCUSED), 4) << "clearing the selection keeps the focus";
    list->SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(list->GetSelectedCount(), 5);
    EXPECT_EQ(list->GetNextItem(1, LVNI_ALL), 2);
    EXPECT_EQ(list->GetNextItem(4, LVNI_ALL), -1);
}

TEST_F(ProgressListTest, EnsureVisibleScrollsARowEntirelyIntoView)
{
    for (int i = 0; i < 60; ++i)
        AddRow(wxString::Format("/tmp/%d.ps", i), "1 KB", "-");
    const int perPage = list->GetCountPerPage();
    ASSERT_GT(perPage, 2);
    // With partial FALSE, scrolling down places the row on the last full line, so top = row -
    // perPage + 1; with 10 per page, row 40 gives top 31. Scrolling up places the row first, and a
    // row already in view does not scroll.
    EXPECT_TRUE(list->EnsureVisible(40, FALSE));
    EXPECT_EQ(list->GetTopIndex(), 40 - perPage + 1);
    EXPECT_TRUE(list->EnsureVisible(41, FALSE));
    EXPECT_EQ(list->GetTopIndex(), 41 - perPage + 1);
    EXPECT_TRUE(list->EnsureVisible(10, FALSE));
    EXPECT_EQ(list->GetTopIndex(), 10);
    EXPECT_TRUE(list->EnsureVisible(12, FALSE));
    EXPECT_EQ(list->GetTopIndex(), 10) << "already visible";
    // 60 is one past the last row, so it is refused, and clearing the list resets the top to row
    // 0.
    EXPECT_FALSE(list->EnsureVisible(60, FALSE));
    list->DeleteAllItems();
    EXPECT_EQ(list->GetTopIndex(), 0);
}

TEST_F(ProgressListTest, ClicksSelectAndNotify)
{
    for (int i = 0; i < 5; ++i)
        AddRow(wxString::Format("/tmp/%d.ps", i), "1 KB", "-");
    std::vector<std::pair<std::string, long>> heard;
    panel->Bind(QV_EVT_LIST_CLICK, [&](wxListEvent& e) { heard.emplace_back("click", e.GetIndex()); }, 1071);
    panel->Bind(QV_EVT_LIST_RCLICK, [&](wxListEvent& e) { heard.emplace_back("rclick", e.GetIndex()); }, 1071);
    // Two pixels below RowY keeps each point well inside its row.
    auto at = [&](int row) { return wxPoint(20, RowY(row) + 2); };

    Mouse(wxEVT_LEFT_DOWN, at(1));
    Mouse(wxEVT_LEFT_UP, at(1));
    EXPECT_EQ(Selected(), std::vector<int>{1});
    EXPECT_EQ(list->GetNextItem(-1, LVNI_FOCUSED), 1);
    Mouse(wxEVT_LEFT_DOWN, at(3), /*ctrl=*/true);
    Mouse(wxEVT_LEFT_UP, at(3));
    EXPECT_EQ(Selected(), (std::vector<int>{1, 3}));
    // The shift range runs from the last clicked row, 3, to 4, and replaces the earlier selection
    // of 1.
    Mouse(wxEVT_LEFT_DOWN, at(4), false, /*shift=*/true);
    Mouse(wxEVT_LEFT_UP, at(4));
    EXPECT_EQ(Selected(), (std::vector<int>{3, 4}));
    // A right click on a selected row keeps the selection; on another row selects it.
    Mouse(wxEVT_RIGHT_DOWN, at(4));
    Mouse(wxEVT_RIGHT_UP, at(4));
    EXPECT_EQ(Selected(), (std::vector<int>{3, 4}));
    Mouse(wxEVT_RIGHT_DOWN, at(0));
    Mouse(wxEVT_RIGHT_UP, at(0));
    EXPECT_EQ(Selected(), std::vector<int>{0});
    // Below the last row: nothing selected, the click still reported.
    Mouse(wxEVT_LEFT_DOWN, wxPoint(20, 190));
    Mouse(wxEVT_LEFT_UP, wxPoint(20, 190));
    EXPECT_TRUE(Selected().empty());
    // Every click is reported in order with its row, whether or not it changed the selection.
    EXPECT_EQ(heard, (std::vector<std::pair<std::string, long>>{
                         {"click", 1}, {"click", 3}, {"click", 4}, {"rclick", 4}, {"rclick", 0}, {"click", -1}}));
}

TEST_F(ProgressListTest, KeysReachTheParentFirstThenMoveTheSelection)
{
    for (int i = 0; i < 5; ++i)
        AddRow(wxString::Format("/tmp/%d.ps", i), "1 KB", "-");
    std::vector<std::pair<int, int>> keys; // key code, selected count when heard
    // Each key is recorded with the selected count at the moment the parent hears it. This shows
    // the parent is told before the list moves its selection.
    panel->Bind(wxEVT_LIST_KEY_DOWN, [&](wxListEvent& e) { keys.emplace_back(e.GetKeyCode(), list->GetSelectedCount()); },
                1071);
    list->SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    Key(WXK_DOWN);
    EXPECT_EQ(Selected(), std::vector<int>{2});
    Key(WXK_DOWN, /*shift=*/true);
    EXPECT_EQ(Selected(), (std::vector<int>{2, 3}));
    Key(WXK_END);
    EXPECT_EQ(Selected(), std::vector<int>{4});
    Key(WXK_HOME);
    EXPECT_EQ(Selected(), std::vector<int>{0});
    Key(WXK_DELETE);
    EXPECT_EQ(Selected(), std::vector<int>{0}) << "the list itself does nothing with Del";
    ASSERT_EQ(keys.size(), 5u);
    // The first Down is heard while row 1 alone is still selected, and Delete is heard too,
    // although the list does nothing with it.
    EXPECT_EQ(keys[0], std::make_pair(static_cast<int>(WXK_DOWN), 1));
    EXPECT_EQ(keys[4], std::make_pair(static_cast<int>(WXK_DELETE), 1));
}

TEST_F(ProgressListTest, WorkerWritesGoThroughTheUiThread)
{
    AddRow("/tmp/a.ps", "1 KB", "-");
    std::atomic<int> mismatches{0};
    ui::WorkerThread worker;
    // The worker writes a status and reads it back at once, a hundred times. Every read must
    // already see its write, so each SetItemText is done by the time it returns. mismatches is
    // atomic because the worker bumps it while the test thread waits.
    ASSERT_TRUE(worker.Start([&] {
        for (int n = 1; n <= 100; ++n) {
            list->SetItemText(0, 2, wxString::Format("%d", n));
            if (list->GetItemText(0, 2) != wxString::Format("%d", n))
                ++mismatches;
        }
        list->SetItemText(0, 2, "Completed");
    }));
    // Join comes before the checks, so the final "Completed" must already be in place when it
    // returns.
    worker.Join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(list->GetItemText(0, 2), "Completed");
}

} // namespace
