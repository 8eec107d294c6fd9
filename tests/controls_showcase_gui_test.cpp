// Every custom control on one page-like panel, in the desktop's own colours, captured
// from the screen and read back with an image decoder we did not write. Set
// QV_SHOWCASE_PNG to a path to keep the screenshot.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/utils.h>

#include "controls/CProgressList.h"
#include "controls/CThemeHelperST.h"
#include "controls/CXHyperLink.h"
#include "controls/CXPStyleButtonST.h"
#include "platform/dialog_page.h"
#include "platform/resources.h"
#include "res/resource.h"
#include "support/gui_pump.h"
#include "support/temp_dir.h"
#include <gtest/gtest.h>

namespace {

// Returns the icon resource when it loads; otherwise it fills a 24x24 square, inset 4 pixels, on a
// 32x32 image and turns that into an icon, so every button always has an image to draw.
wxIcon IconOrStandIn(int id)
{
    wxIcon icon = LoadIconResource(id);
    if (icon.IsOk())
        return icon;
    wxImage image(32, 32);
    image.SetRGB(wxRect(4, 4, 24, 24), 40, 120, 40);
    icon.CopyFromBitmap(wxBitmap(image));
    return icon;
}

// Counts of exact colours in a PNG, as Pillow reads them.
std::string CountColours(const std::string& png, const std::string& dir)
{
    // The script is written next to its output inside dir, whose path must end in a separator
    // because names are appended to it directly. It prints the width, the height and then the
    // count of each colour in want, in that order. The caller reads the first count as the bar
    // colour and the second as the link colour.
    std::string script = dir + "count.py";
    std::ofstream(script) << "import sys\n"
                             "from PIL import Image\n"
                             "im = Image.open(sys.argv[1]).convert('RGB')\n"
                             "px = list(im.getdata())\n"
                             "want = [(51,153,255), (0,0,238)]\n"
                             "print(im.size[0], im.size[1], *[px.count(w) for w in want])\n";
    std::string out = dir + "count.txt";
    // Python's standard output goes to a file because std::system returns only the exit status.
    // Each path is wrapped in single quotes so that spaces in the temporary folder do not split
    // it.
    std::string command = "/usr/bin/python3 '" + script + "' '" + png + "' > '" + out + "'";
    // A failed run, such as one with no python3, no Pillow or an unreadable PNG, gives an empty
    // string. The caller's sscanf then cannot find four numbers, and the assertion prints what
    // came back.
    if (std::system(command.c_str()) != 0)
        return "";
    return TempDir::Read(out);
}

// The frame is destroyed in TearDown and the events are pumped straight after. A top-level
// window's Destroy only schedules the deletion, so the pump makes it happen before the next test
// starts.
class ShowcaseTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The frame stays null when the test stops before creating it.
        if (frame)
            frame->Destroy();
        PumpEvents();
    }
    wxFrame* frame = nullptr;
    // One theme helper is shared by every themed button, which keep a raw pointer to it. As a
    // fixture member it is destroyed only after TearDown, so it outlives the frame and its
    // buttons.
    CThemeHelperST themed;
};

TEST_F(ShowcaseTest, ScreenshotShowsEveryControl)
{
    // The same rectangle places and sizes the frame and later becomes the screenshot crop. The
    // captured image therefore covers exactly the frame, and its size is checked as 700x420 at the
    // end.
    const wxRect area(570, 590, 700, 420);
    // The frame is borderless, so the rectangle the crop takes holds the panel's contents rather
    // than window decorations.
    frame = new wxFrame(nullptr, wxID_ANY, "Quorvane controls", area.GetPosition(), area.GetSize(), wxBORDER_NONE);
    auto* page = new wxPanel(frame, wxID_ANY);
    page->SetFont(DialogFont());
    page->SetBackgroundColour(*wxWHITE);

    auto* list = new CProgressList(page, 1071, wxRect(12, 10, 430, 170));
    list->SetExtendedStyle(LVS_EX_FULLROWSELECT);
    // Column 2 ("Status") is the progress column. Rows 1 and 2 put 50 and 7 in it, which gives the
    // two bars the colour count at the end expects.
    list->m_nProgressColumn = 2;
    list->InsertColumn(0, "PS Files (5)", LVCFMT_LEFT, 250);
    list->InsertColumn(1, "Size", LVCFMT_CENTER, 100);
    list->InsertColumn(2, "Status", LVCFMT_CENTER, 60);
    const char* rows[][3] = {{"/home/user/docs/man-db-manual.ps", "240 KB", "Completed"},
                             {"/home/user/docs/refcard.ps", "58 KB", "50"},
                             {"/home/user/docs/valgrind_manual.ps", "1903 KB", "7"},
                             {"/home/user/figures/plot.eps", "12 KB", "-"},
                             {"/home/user/figures/broken.eps", "1 KB", "Failed"}};
    for (const auto& row : rows) {
        int i = list->InsertItem(list->GetItemCount(), row[0]);
        list->SetItemText(i, 1, row[1]);
        list->SetItemText(i, 2, row[2]);
    }
    // Row 3 is both selected and focused, so the full-row selection style is on screen as well.
    list->SetItemState(3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);

    // Themed buttons, as the batch page sets them up.
    struct {
        const char* caption;
        int icon;
        wxRect rect;
        bool enabled;
    } buttons[] = {{"Add", IDI_ADD, wxRect(452, 10, 100, 28), true},
                   {"Remove", IDI_REMOVE, wxRect(452, 42, 100, 28), false},
                   {"Up", IDI_UP, wxRect(452, 74, 100, 28), true},
                   {"Down", IDI_DOWN, wxRect(452, 106, 100, 28), true}};
    // Each button gets the shared helper, and the border is turned on only when the application is
    // not themed. "Remove" is disabled so that the disabled look is captured too.
    for (const auto& b : buttons) {
        auto* button = new CXPStyleButtonST(page, wxID_ANY, b.caption, b.rect);
        button->m_pThemeHelper = &themed;
        if (!themed.IsAppThemed())
            button->m_bShowBorder = TRUE;
        button->SetIcons(IconOrStandIn(b.icon));
        button->Enable(b.enabled);
    }
    // The button is 72 pixels high so the icon can sit above the caption. The alignment is changed
    // after SetIcons, and Refresh redraws the button with it.
    auto* convert = new CXPStyleButtonST(page, wxID_ANY, "Convert", wxRect(452, 140, 100, 72));
    convert->m_pThemeHelper = &themed;
    convert->SetIcons(IconOrStandIn(IDI_RUN));
    convert->m_nImageAlign = BTNALIGN_ABOVE;
    convert->Refresh();

    // The same buttons drawn without visual styles: flat, one hovered, one pressed look.
    auto* plain = new CXPStyleButtonST(page, wxID_ANY, "Classic", wxRect(570, 10, 100, 28));
    // No theme helper is set, so this button draws the plain look. Setting m_bHover puts it in the
    // hovered state without any mouse movement.
    plain->m_bShowBorder = TRUE;
    plain->SetIcons(IconOrStandIn(IDI_ADD));
    plain->m_bHover = TRUE;
    // This button is made with the check-box style and ticked, so its checked state is drawn.
    auto* check = new CButtonST(page, wxID_ANY, "Checked", wxRect(570, 42, 100, 28), BS_CHECKBOX);
    check->SetCheck(BST_CHECKED);
    auto* raised = new CButtonST(page, wxID_ANY, "3-D look", wxRect(570, 74, 100, 28));
    raised->SetFlat(FALSE);

    // There are three links: one whose text is its target, one whose target is set apart from its
    // text, and one marked visited. The final check needs more than 50 pixels of the link colour
    // from these.
    new CXHyperLink(page, 1038, "https://www.example.com/quorvane", wxRect(12, 200, 300, 14));
    auto* mail = new CXHyperLink(page, 1039, "support@example.com", wxRect(12, 222, 300, 14));
    mail->SetTargetUrl("mailto:support@example.com");
    auto* visited = new CXHyperLink(page, 1136, "visited link", wxRect(12, 244, 300, 14));
    visited->m_bVisited = TRUE;

    // Show, Raise, a pump and Update are followed by 20 rounds of pumping with a 20 ms sleep each,
    // about 400 ms in all. This gives the window manager time to map and paint the frame before
    // the capture.
    frame->Show();
    frame->Raise();
    PumpEvents();
    frame->Update();
    for (int i = 0; i < 20; ++i) {
        PumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    TempDir dir;
    std::string png = dir.File("showcase.png");
    // The crop is the geometry string that ImageMagick's import takes, "WxH+X+Y". Here it is
    // "700x420+570+590".
    const std::string crop = wxString::Format("%dx%d+%d+%d", area.width, area.height, area.x, area.y).utf8_string();
    int width = 0, height = 0, bar = 0, link = 0;
    // A window of another test may cover ours for a moment: raise it and look again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        frame->Raise();
        PumpEvents();
        // The command grabs the whole screen (the root window) and keeps only the frame's
        // rectangle; error output is discarded.
        std::string command = "/usr/bin/import -window root -crop " + crop + " '" + png + "' 2>/dev/null";
        // A failed capture ends the test at once rather than being tried again.
        ASSERT_EQ(std::system(command.c_str()), 0) << "screenshot";
        std::string counts = CountColours(png, dir.Path());
        ASSERT_EQ(std::sscanf(counts.c_str(), "%d %d %d %d", &width, &height, &bar, &link), 4) << counts;
        // The loop stops as soon as both counts clear the thresholds checked below. Otherwise it
        // waits 300 ms and tries again, up to five captures, and the last counts are the ones the
        // expectations judge.
        if (bar > 300 && link > 50)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_EQ(width, 700);
    EXPECT_EQ(height, 420);
    // The 50% and 7% bars: about 0.57 of a 58-pixel-wide, row-high bar, minus the text.
    EXPECT_GT(bar, 300);
    EXPECT_GT(link, 50) << "the link colour is on screen";
    // The copy is made after the expectations, so a failing run can still keep its screenshot.
    if (const char* keep = std::getenv("QV_SHOWCASE_PNG"))
        wxCopyFile(png, wxString::FromUTF8(keep));
}

} // namespace
