// What the user must see under a dark, a high-contrast and the light GTK theme, read back
// from the screen of the program's own main window: the running row's percentage reads
// (4.5:1) on the bar and beside it; once the keyboard moves the focus, the focused radio,
// check box, skinned button and the file list show a mark of 3:1 or more against what was
// there before; a skinned button the pointer clicked looks exactly as before the keyboard
// was used. The display's real keyboard and pointer drive it (these tests run alone). GTK
// reads its theme once, as it starts, so each theme gets a test process of its own, this
// program run again. With QV_THEME_SHOTS naming a folder, the screenshots looked at are
// kept there.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <gtk/gtk.h>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/radiobut.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "app/CConverterDlg.h"
#include "app/settings.h"
#include "batch/CVostrel.h"
#include "controls/CProgressList.h"
#include "monitor/CDirectory.h"
#include "platform/file_dialogs.h"
#include "platform/msgbox.h"
#include "support/focused_control.h"
#include "support/gui_pump.h"
#include "support/temp_dir.h"
#include "support/theme_screen.h"

namespace {

constexpr const char* kShotsVariable = "QV_THEME_SHOTS";

// Control ids of the batch page's template.
enum : int {
    LIST = CVostrel::IDC_LIST_FILES, ADD = CVostrel::IDC_BTN_ADD, REMOVE = CVostrel::IDC_BTN_REMOVE,
    UP = CVostrel::IDC_BTN_UP, DOWN = CVostrel::IDC_BTN_DOWN, CONVERT = CVostrel::IDC_BTN_CONVERT,
    SAME_FOLDER = 1079, DEST_FOLDER = 1080, CUSTOM_SIZE = 1111,
};

// A text standing in one part of an image: the colour most of the part has (what the text
// stands on) and how many pixels reach 4.5:1 against it.
struct TextReading {
    int readable = 0;
    double best = 0;
};

TextReading ReadTextIn(const wxImage& image, const wxRect& part)
{
    std::map<int, int> counts;
    for (int y = part.y; y < part.GetBottom() + 1; ++y)
        for (int x = part.x; x < part.GetRight() + 1; ++x)
            ++counts[(image.GetRed(x, y) << 16) | (image.GetGreen(x, y) << 8) | image.GetBlue(x, y)];
    TextReading r;
    if (counts.empty())
        return r;
    int surface = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    const unsigned char back[3] = {static_cast<unsigned char>(surface >> 16), static_cast<unsigned char>(surface >> 8),
                                   static_cast<unsigned char>(surface)};
    for (int y = part.y; y < part.GetBottom() + 1; ++y)
        for (int x = part.x; x < part.GetRight() + 1; ++x) {
            const unsigned char p[3] = {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
            double c = Contrast(p, back);
            r.best = std::max(r.best, c);
            r.readable += c >= 4.5 ? 1 : 0;
        }
    return r;
}

// A mark: the pixels of `after` that stand out from what `before` showed at the same place
// by 3:1 or more, and of those, the ones that stand out as much from a given surface.
struct MarkReading {
    int changed = 0;   // pixels that differ at all
    int marked = 0;    // pixels at 3:1 or more against the pixel before
    int onSurface = 0; // changed pixels at 3:1 or more against the surface
};

MarkReading ReadMark(const wxImage& before, const wxImage& after, const unsigned char* surface = nullptr)
{
    MarkReading m;
    if (before.GetSize() != after.GetSize())
        return m;
    for (int y = 0; y < after.GetHeight(); ++y)
        for (int x = 0; x < after.GetWidth(); ++x) {
            const unsigned char a[3] = {after.GetRed(x, y), after.GetGreen(x, y), after.GetBlue(x, y)};
            const unsigned char b[3] = {before.GetRed(x, y), before.GetGreen(x, y), before.GetBlue(x, y)};
            if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2])
                continue;
            ++m.changed;
            m.marked += Contrast(a, b) >= 3.0 ? 1 : 0;
            if (surface)
                m.onSurface += Contrast(a, surface) >= 3.0 ? 1 : 0;
        }
    return m;
}

std::string ThemeName()
{
    const char* theme = std::getenv(kThemeVariable);
    std::string name = theme ? theme : "default";
    std::replace(name.begin(), name.end(), ':', '-');
    return name;
}

// Keeps a screenshot where the developer asked for them (QV_THEME_SHOTS).
void KeepShot(const wxImage& image, const std::string& name)
{
    const char* folder = std::getenv(kShotsVariable);
    if (!folder || !*folder)
        return;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    image.SaveFile(wxString::FromUTF8(std::string(folder) + "/" + ThemeName() + "-" + name + ".png"), wxBITMAP_TYPE_PNG);
}

// Lets the toolkit lay out and paint, also what it paints after a short delay.
void Settle(int rounds = 10)
{
    for (int i = 0; i < rounds; ++i) {
        PumpEvents();
        wxTheApp->ProcessIdle();
        wxMilliSleep(25);
    }
}

class ThemeMarksOnScreen : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv(kThemeVariable))
            GTEST_SKIP() << "runs in a process started with a theme (ThemeMarks)";
        SetSettingsPath(dir.File("Settings.ini"));
        // The batch page makes its default destination in the home folder.
        setenv("HOME", dir.Path().c_str(), 1);
        SetMessageBoxScript([](const MessageBoxCall& call) {
            ADD_FAILURE() << "unexpected message box: \"" << call.text << "\"";
            return IDOK;
        });
        SetFileDialogScript([](const FileDialogCall&) { return FileDialogAnswer{}; });
    }

    void TearDown() override
    {
        if (window) {
            dlg->Close();
            PumpUntil(
                [this] {
                    wxTheApp->ProcessIdle();
                    return !window;
                });
        }
        SetFileDialogScript([](const FileDialogCall& call) {
            ADD_FAILURE() << "unexpected file dialog: \"" << call.title << "\"";
            return FileDialogAnswer{};
        });
    }

    void Start()
    {
        dlg = new CConverterDlg();
        window = dlg;
        ASSERT_TRUE(dlg->Create());
        dlg->Raise();
        ASSERT_TRUE(PumpUntil([this] { return dlg->IsShownOnScreen(); }));
        batch = dlg->GetPage(1);
        list = dynamic_cast<CProgressList*>(batch->GetDlgItem(LIST));
        ASSERT_NE(list, nullptr);
        Settle();
    }

    // Rows as a run shows them: one running, one at its start, one nearly done, and
    // the texts before and after.
    void AddRunningRows()
    {
        const char* states[] = {"Completed", "50", "96", "8", "-"};
        for (int i = 0; i < 5; ++i) {
            list->InsertItem(i, wxString::Format("/tmp/source%d.ps", i));
            list->SetItemText(i, 1, "12 KB");
            list->SetItemText(i, 2, states[i]);
        }
        for (int id : {REMOVE, UP, DOWN, CONVERT})
            batch->GetDlgItem(id)->Enable(true);
        Settle();
    }

    wxImage Shoot(wxWindow* control, int margin = 0) { return ReadScreen(control->GetScreenRect().Inflate(margin)); }

    // The pointer rests on an empty place of the page, over no control: nothing is hovered,
    // and the keyboard's events go to the window under it.
    void PointerToRest()
    {
        wxRect page = dlg->GetPage(dlg->GetCurrentPage())->GetScreenRect();
        sim.MouseMove(page.GetRight() - 4, page.GetBottom() - 4);
        Settle();
    }

    void Click(wxWindow* control)
    {
        wxRect r = control->GetScreenRect();
        sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        Settle();
        sim.MouseClick();
        Settle();
        PointerToRest();
    }

    void Press(int key, int modifiers = wxMOD_NONE)
    {
        sim.Char(key, modifiers);
        Settle(6);
    }

    // Tabs on until the control has the focus (at most twice round).
    void TabTo(wxWindow* control)
    {
        for (int i = 0; i < 60 && FocusedControl(dlg) != control; ++i)
            Press(WXK_TAB);
        ASSERT_EQ(FocusedControl(dlg), control) << "Tab never reaches " << control->GetId();
        Settle();
    }

    TempDir dir;
    wxUIActionSimulator sim;
    CConverterDlg* dlg = nullptr;
    wxWeakRef<wxWindow> window;
    CDialogPage* batch = nullptr;
    CProgressList* list = nullptr;
};

TEST_F(ThemeMarksOnScreen, RunningPercentageReadsOnTheBarAndBesideIt)
{
    Start();
    AddRunningRows();
    PointerToRest();
    Settle();
    KeepShot(ReadScreen(dlg->GetScreenRect()), "batch-running");

    // Row, its percentage, and where its text must read: on the bar, beside it, or both.
    const struct {
        int row;
        int percent;
        bool onBar;
        bool beside;
    } cases[] = {{1, 50, true, true}, {2, 96, true, false}, {3, 8, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.percent) + "%");
        RECT cell;
        ASSERT_TRUE(list->GetSubItemRect(c.row, 2, LVIR_BOUNDS, cell));
        wxRect box = ToWxRect(cell);
        box.SetPosition(list->ClientToScreen(box.GetPosition()));
        wxImage image = ReadScreen(box);
        // Inside the cell's one-pixel frame, split where the bar ends.
        const int barEnd = std::min(1 + box.width * c.percent / 100, box.width);
        const wxRect bar(1, 1, barEnd - 1, box.height - 2);
        const wxRect rest(barEnd, 1, box.width - 1 - barEnd, box.height - 2);
        if (c.onBar) {
            TextReading r = ReadTextIn(image, bar);
            EXPECT_GE(r.readable, 8) << "on the bar: best " << r.best << ":1";
        }
        if (c.beside) {
            TextReading r = ReadTextIn(image, rest);
            EXPECT_GE(r.readable, 8) << "beside the bar: best " << r.best << ":1";
        }
    }
}

TEST_F(ThemeMarksOnScreen, KeyboardShowsWhereTheFocusIsThePointerDoesNot)
{
    Start();
    AddRunningRows();
    auto* upButton = batch->GetDlgItem(UP);
    PointerToRest();

    // The pointer first: a click on Up (nothing selected, it moves nothing) gives it the
    // focus, and it looks as it does without the keyboard.
    wxImage pointerLook = Shoot(upButton);
    Click(upButton);
    ASSERT_EQ(FocusedControl(dlg), upButton);
    pointerLook = Shoot(upButton);

    // Each control as it looks without the focus, then reached by Tab.
    struct Target {
        std::string name;
        wxWindow* control;
        bool onPage; // a GTK control whose ring stands on the white page
    };
    std::vector<Target> targets;
    for (int id : {SAME_FOLDER, DEST_FOLDER})
        if (static_cast<wxRadioButton*>(batch->GetDlgItem(id))->GetValue())
            targets.push_back({"radio", batch->GetDlgItem(id), true});
    targets.push_back({"check box", batch->GetDlgItem(CUSTOM_SIZE), true});
    targets.push_back({"file list", list, false});
    const char* names[] = {"Add", "Remove", "Up", "Down", "Convert"};
    int k = 0;
    for (int id : {ADD, REMOVE, UP, DOWN, CONVERT})
        targets.push_back({names[k++], batch->GetDlgItem(id), false});
    ASSERT_EQ(targets.size(), 8u);

    const unsigned char white[3] = {255, 255, 255};
    int step = 0;
    for (const Target& t : targets) {
        SCOPED_TRACE(t.name);
        if (FocusedControl(dlg) == t.control)
            Press(WXK_TAB, wxMOD_SHIFT);
        ASSERT_NE(FocusedControl(dlg), t.control);
        const int margin = t.onPage ? 2 : 0;
        wxImage before = Shoot(t.control, margin);
        TabTo(t.control);
        wxImage after = Shoot(t.control, margin);
        KeepShot(ReadScreen(dlg->GetScreenRect()), "keyboard-" + std::to_string(++step) + "-" + t.name);
        MarkReading m = ReadMark(before, after, t.onPage ? white : nullptr);
        if (t.onPage)
            EXPECT_GE(m.onSurface, 12) << "mark pixels at 3:1 against the page (" << m.changed << " changed)";
        else
            EXPECT_GE(m.marked, 20) << "mark pixels at 3:1 against what was there (" << m.changed << " changed)";
    }

    // The list with a focused row: the row shows the mark.
    list->SetItemState(1, LVIS_FOCUSED, LVIS_FOCUSED);
    Settle();
    wxImage unfocusedRow = Shoot(list);
    TabTo(list);
    MarkReading row = ReadMark(unfocusedRow, Shoot(list));
    EXPECT_GE(row.marked, 20) << "the focused row's mark (" << row.changed << " changed)";

    // The pointer again: the same button clicked looks exactly as before the keyboard was
    // used, with no mark.
    TabTo(upButton);
    Click(upButton);
    ASSERT_EQ(FocusedControl(dlg), upButton);
    MarkReading same = ReadMark(pointerLook, Shoot(upButton));
    EXPECT_EQ(same.changed, 0) << same.marked << " pixels at 3:1";
    KeepShot(ReadScreen(dlg->GetScreenRect()), "pointer-click-up");

    // The monitor page's Start button the same.
    wxRect tab = dlg->GetTabRect(2);
    dlg->OnLButtonUp(tab.GetPosition() + wxPoint(tab.width / 2, tab.height / 2));
    Settle();
    PointerToRest();
    wxWindow* start = dlg->GetPage(2)->GetDlgItem(CDirectory::IDC_BTN_START);
    wxImage startBefore = Shoot(start);
    TabTo(start);
    MarkReading startMark = ReadMark(startBefore, Shoot(start));
    EXPECT_GE(startMark.marked, 20) << "Start's mark (" << startMark.changed << " changed)";
    KeepShot(ReadScreen(dlg->GetScreenRect()), "keyboard-monitor-start");
}

TEST(ThemeMarks, DarkHighContrastAndLightThemes)
{
    for (const char* theme : {"Adwaita:dark", "HighContrastInverse", "Adwaita"}) {
        ThemedRun run = RunUnderTheme(theme, theme, "ThemeMarksOnScreen.*");
        EXPECT_EQ(run.status, 0) << theme << ":\n" << run.output;
        EXPECT_NE(run.output.find("[  PASSED  ] 2 tests"), std::string::npos) << theme << ":\n" << run.output;
    }
}

} // namespace
