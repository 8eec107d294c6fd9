// The keyboard alone, through the program's own main window, pages and dialogs at their real
// size, driven by the display's real keyboard (these tests run alone): Tab and Shift+Tab
// visit the controls of a template in its order, each showing its focus; typed text lands in
// the focused edit, Space presses the focused button, the arrow keys move within a radio
// group; Enter and Escape still press nothing and close nothing. Which widget has the focus
// is asked of GTK itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <gtk/gtk.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dirctrl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "app/CConverterDlg.h"
#include "app/CUpDlg.h"
#include "app/settings.h"
#include "batch/CDirdlg.h"
#include "batch/CVostrel.h"
#include "controls/CProgressList.h"
#include "platform/file_dialogs.h"
#include "platform/msgbox.h"
#include "support/focused_control.h"
#include "support/gui_pump.h"
#include "support/local_http_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

// Control ids of the templates.
enum : int {
    // batch page
    LIST = 1071, ADD = 1073, ADD_FOLDER = 1074, REMOVE = 1075, UP = 1076, DOWN = 1077, CONVERT = 1078,
    SAME_FOLDER = 1079, DEST_FOLDER = 1080, DEST_EDIT = 1081, DEST_BROWSE = 1082, DEST_OPEN = 1083,
    PAGE_SIZE = 1109, WIDTH = 1108, HEIGHT = 1110, CUSTOM_SIZE = 1111, XDPI = 1087, YDPI = 1088, TYPE = 1114,
    COLORS = 1115, MULTIPAGE = 1116, COMP_NONE = 1117, COMP_JPEG = 1123, JPEG_SLIDER = 1124, TIFF_SLIDER = 1125,
    // monitor page
    WINSTART = 1048, AUTORUN = 1049, INTERVAL = 1050, INPUT = 1051, SUBDIR = 1052, DELETE_SOURCE = 1053,
    KEEPSUB = 1065, OUTPUT = 1062, BROWSE_INPUT = 1056, OPEN_INPUT = 1057, BROWSE_OUTPUT = 1058,
    OPEN_OUTPUT = 1059, SECONDS = 1066, START = 1070, MONITOR_TYPE = 1131,
    // preferences page
    AFTER = 1045, EXISTS = 1046, RECORD_LOG = 1042, LOG_FOLDER = 1043, BROWSE_LOG = 1044,
    // help-and-about page
    CHECK_UPDATES = 1132, HELP = 1035,
    // folder picker
    FOLDER_TREE = 1103, INCLUDE_SUBFOLDER = 1104,
};

// A template's tab stops in template order; a radio group is listed whole, as consecutive
// ids from its first to its last radio.
struct TabTemplate {
    std::vector<int> stops;
    std::vector<std::pair<int, int>> radioGroups;
};

const TabTemplate kBatch{{LIST, ADD, ADD_FOLDER, REMOVE, UP, DOWN, CONVERT, SAME_FOLDER, DEST_FOLDER, DEST_EDIT,
                          DEST_BROWSE, DEST_OPEN, PAGE_SIZE, WIDTH, HEIGHT, CUSTOM_SIZE, XDPI, YDPI, TYPE, COLORS,
                          MULTIPAGE, 1117, 1118, 1119, 1120, 1121, 1122, 1123, JPEG_SLIDER, TIFF_SLIDER},
                         {{SAME_FOLDER, DEST_FOLDER}, {COMP_NONE, COMP_JPEG}}};
const TabTemplate kMonitor{{WINSTART, AUTORUN, INTERVAL, INPUT, SUBDIR, DELETE_SOURCE, KEEPSUB, OUTPUT, BROWSE_INPUT,
                            OPEN_INPUT, BROWSE_OUTPUT, OPEN_OUTPUT, SECONDS, START, MONITOR_TYPE},
                           {}};
const TabTemplate kPrefs{{AFTER, EXISTS, RECORD_LOG, LOG_FOLDER, BROWSE_LOG}, {}};
const TabTemplate kAbout{{CHECK_UPDATES, HELP}, {}};
const TabTemplate kFolderPicker{{FOLDER_TREE, INCLUDE_SUBFOLDER, wxID_OK, wxID_CANCEL}, {}};

void Settle()
{
    for (int i = 0; i < 4; ++i) {
        PumpEvents();
        wxMilliSleep(15);
    }
}

// The screen under a window, kept in folder as name.png; a copy goes to the folder that
// QV_SHOTS_DIR names, for a person to look at.
void Shoot(wxWindow* top, const std::string& folder, const std::string& name)
{
    wxRect r = top->GetScreenRect();
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), r.x, r.y, r.width, r.height);
    ASSERT_NE(shot, nullptr);
    std::string png = folder + name + ".png";
    EXPECT_TRUE(gdk_pixbuf_save(shot, png.c_str(), "png", nullptr, nullptr));
    g_object_unref(shot);
    if (const char* keep = std::getenv("QV_SHOTS_DIR"))
        std::filesystem::copy_file(png, std::string(keep) + "/" + name + ".png",
                                   std::filesystem::copy_options::overwrite_existing);
}

// Whether GTK draws the focus of the focused widget (its focus ring).
bool FocusShows(wxWindow* top)
{
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(top->GetHandle()));
    return focus && gtk_widget_has_visible_focus(focus);
}

// The folder tree is a stop through the tree view inside its wrapper, which stands for it
// by the template's id; the wrapper holding the focus itself is told apart.
int IdOf(wxWindow* control)
{
    if (!control)
        return 0;
    if (dynamic_cast<wxGenericDirCtrl*>(control))
        return -control->GetId();
    if (wxWindow* parent = control->GetParent(); parent && dynamic_cast<wxGenericDirCtrl*>(parent))
        return parent->GetId();
    return control->GetId();
}

std::string Ids(const std::vector<int>& ids)
{
    std::ostringstream out;
    for (int id : ids)
        out << id << " ";
    return out.str();
}

// What the dialog rules make of a template as the window now stands: hidden and disabled
// controls are passed by; of a radio group only the selected radio is a stop, or each of
// them while none is selected.
std::vector<int> ExpectedStops(wxWindow* window, const TabTemplate& tabs)
{
    auto reachable = [&](int id) {
        wxWindow* control = window->FindWindow(id);
        return control && control->IsShownOnScreen() && control->IsEnabled();
    };
    auto groupOf = [&](int id) -> const std::pair<int, int>* {
        for (const auto& group : tabs.radioGroups)
            if (id >= group.first && id <= group.second)
                return &group;
        return nullptr;
    };
    std::vector<int> stops;
    for (int id : tabs.stops) {
        if (!reachable(id))
            continue;
        if (const auto* group = groupOf(id)) {
            bool anySelected = false;
            for (int r = group->first; r <= group->second; ++r)
                anySelected |= reachable(r) && static_cast<wxRadioButton*>(window->FindWindow(r))->GetValue();
            if (anySelected && !static_cast<wxRadioButton*>(window->FindWindow(id))->GetValue())
                continue;
        }
        stops.push_back(id);
    }
    return stops;
}

// The stops in the order Tab meets them when it starts after `first`, as many as there
// are stops, and, turning round, those Shift+Tab meets on the way back.
std::vector<int> Rotated(std::vector<int> stops, int first)
{
    auto at = std::find(stops.begin(), stops.end(), first);
    if (at != stops.end())
        std::rotate(stops.begin(), at, stops.end());
    return stops;
}

class Keyboard : public testing::Test {
protected:
    void SetUp() override
    {
        SetSettingsPath(dir.File("Settings.ini"));
        SetFileDialogScript([this](const FileDialogCall& call) {
            fileDialogs.push_back(call);
            return FileDialogAnswer{};
        });
        CDirdlg::SetModalScript([this](CDirdlg&) {
            ++folderPickers;
            return IDCANCEL;
        });
    }

    void TearDown() override
    {
        if (window) {
            dlg->OnBusyState(0, 0);
            dlg->Close();
            PumpUntil(
                [this] {
                    wxTheApp->ProcessIdle();
                    return !window;
                });
        }
        CDirdlg::SetModalScript({});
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
        Settle();
    }

    CDialogPage* ShowPage(int k)
    {
        wxRect tab = dlg->GetTabRect(k);
        dlg->OnLButtonUp(wxPoint(tab.x + tab.width / 2, tab.y + tab.height / 2));
        Settle();
        EXPECT_EQ(dlg->GetCurrentPage(), k);
        return dlg->GetPage(k);
    }

    // A real click in the control, as a user starts.
    void ClickInto(wxWindow* control)
    {
        wxRect r = control->GetScreenRect();
        sim.MouseMove(r.GetPosition() + wxPoint(std::min(8, r.width / 2), r.height / 2));
        Settle();
        sim.MouseClick();
        ASSERT_TRUE(PumpUntil([&] { return FocusedControl(wxGetTopLevelParent(control)) == control; }));
    }

    void Press(int key, int modifiers = wxMOD_NONE)
    {
        sim.Char(key, modifiers);
        Settle();
    }

    // Presses Tab (or Shift+Tab) count times and gives the control focused after each.
    std::vector<int> Walk(wxWindow* top, size_t count, bool backwards, bool* ringEverywhere = nullptr)
    {
        std::vector<int> met;
        for (size_t i = 0; i < count; ++i) {
            Press(WXK_TAB, backwards ? wxMOD_SHIFT : wxMOD_NONE);
            met.push_back(IdOf(FocusedControl(top)));
            if (ringEverywhere)
                *ringEverywhere = *ringEverywhere && FocusShows(top);
        }
        return met;
    }

    // Tab all the way round from the focused control and back again with Shift+Tab.
    void ExpectTemplateOrder(wxWindow* window, const TabTemplate& tabs)
    {
        wxWindow* top = wxGetTopLevelParent(window);
        std::vector<int> stops = ExpectedStops(window, tabs);
        ASSERT_FALSE(stops.empty());
        int start = IdOf(FocusedControl(top));
        ASSERT_NE(std::find(stops.begin(), stops.end(), start), stops.end()) << start << " is no tab stop";
        std::vector<int> forward = Rotated(stops, start);
        std::rotate(forward.begin(), forward.begin() + 1, forward.end()); // the first Tab leaves start
        bool ring = true;
        EXPECT_EQ(Ids(Walk(top, forward.size(), false, &ring)), Ids(forward)) << "Tab";
        EXPECT_TRUE(ring) << "a control reached by Tab does not show its focus";
        std::vector<int> backward(forward.rbegin() + 1, forward.rend());
        backward.push_back(forward.back());
        EXPECT_EQ(Ids(Walk(top, backward.size(), true, &ring)), Ids(backward)) << "Shift+Tab";
        EXPECT_TRUE(ring) << "a control reached by Shift+Tab does not show its focus";
    }

    // Types on the keyboard and gives back what the edit then holds.
    std::string Type(const char* text, wxWindow* edit)
    {
        sim.Text(text);
        Settle();
        auto* entry = dynamic_cast<wxTextEntry*>(edit);
        return entry ? entry->GetValue().utf8_string() : "(no edit)";
    }

    // Tabs on until the control has the focus (at most once round).
    void TabTo(wxWindow* control)
    {
        wxWindow* top = wxGetTopLevelParent(control);
        for (int i = 0; i < 40 && FocusedControl(top) != control; ++i)
            Press(WXK_TAB);
        ASSERT_EQ(FocusedControl(top), control) << "Tab never reaches " << control->GetId();
    }

    TempDir dir;
    wxUIActionSimulator sim;
    CConverterDlg* dlg = nullptr;
    wxWeakRef<wxWindow> window;
    std::vector<FileDialogCall> fileDialogs;
    int folderPickers = 0;
};

} // namespace

TEST_F(Keyboard, TabAndShiftTabGoRoundEachPageInTemplateOrder)
{
    Start();
    struct Case {
        int page;
        const TabTemplate* tabs;
        int clickFirst;  // an edit, radio or check box a user clicks first; 0: the first stop
    };
    const Case cases[] = {
        {1, &kBatch, SAME_FOLDER},
        {2, &kMonitor, INPUT},
        {3, &kPrefs, RECORD_LOG},  // the click turns logging on: the log folder's edit and button join
        {4, &kAbout, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page));
        CDialogPage* page = ShowPage(c.page);
        if (c.clickFirst) {
            ClickInto(page->GetDlgItem(c.clickFirst));
        } else {
            page->GetDlgItem(c.tabs->stops.front())->SetFocus();
            Settle();
        }
        ExpectTemplateOrder(page, *c.tabs);
    }
    EXPECT_TRUE(static_cast<wxCheckBox*>(dlg->GetPage(3)->GetDlgItem(RECORD_LOG))->GetValue());
}

TEST_F(Keyboard, TypingSpaceAndArrowsActOnTheFocusedControl)
{
    Start();
    // Batch page: the arrow moves within the output group and selects, which enables the
    // destination edit; Tab goes on into it and typing fills it.
    CDialogPage* batch = dlg->GetPage(1);
    ClickInto(batch->GetDlgItem(SAME_FOLDER));
    Press(WXK_DOWN);
    EXPECT_EQ(IdOf(FocusedControl(dlg)), DEST_FOLDER);
    EXPECT_TRUE(static_cast<wxRadioButton*>(batch->GetDlgItem(DEST_FOLDER))->GetValue());
    ASSERT_TRUE(batch->GetDlgItem(DEST_EDIT)->IsEnabled());
    Press(WXK_TAB);
    ASSERT_EQ(IdOf(FocusedControl(dlg)), DEST_EDIT);
    EXPECT_EQ(Type("/tmp/out", batch->GetDlgItem(DEST_EDIT)), "/tmp/out");
    // The editable resolution list is one stop; its edit takes the digits.
    TabTo(batch->GetDlgItem(XDPI));
    auto* xdpi = static_cast<wxComboBox*>(batch->GetDlgItem(XDPI));
    xdpi->SelectAll();
    EXPECT_EQ(Type("240", xdpi), "240");
    Press(WXK_TAB);
    EXPECT_EQ(IdOf(FocusedControl(dlg)), YDPI);

    // Monitor page: text typed after a Tab lands in the output edit; Space ticks a box.
    CDialogPage* monitor = ShowPage(2);
    ClickInto(monitor->GetDlgItem(INPUT));
    TabTo(monitor->GetDlgItem(SUBDIR));
    auto* subdir = static_cast<wxCheckBox*>(monitor->GetDlgItem(SUBDIR));
    bool before = subdir->GetValue();
    Press(' ');
    EXPECT_NE(subdir->GetValue(), before);
    TabTo(monitor->GetDlgItem(OUTPUT));
    EXPECT_EQ(Type("/tmp/images", monitor->GetDlgItem(OUTPUT)), "/tmp/images");

    // Preferences: Space on the check box enables the log folder, which takes typing.
    CDialogPage* prefs = ShowPage(3);
    prefs->GetDlgItem(AFTER)->SetFocus();
    Settle();
    TabTo(prefs->GetDlgItem(RECORD_LOG));
    Press(' ');
    ASSERT_TRUE(prefs->GetDlgItem(LOG_FOLDER)->IsEnabled());
    Press(WXK_TAB);
    ASSERT_EQ(IdOf(FocusedControl(dlg)), LOG_FOLDER);
    EXPECT_EQ(Type("/tmp/logs", prefs->GetDlgItem(LOG_FOLDER)), "/tmp/logs");
}

TEST_F(Keyboard, EnterAndEscapeOnAFocusedButtonStillPressNothing)
{
    Start();
    CDialogPage* batch = dlg->GetPage(1);
    ClickInto(batch->GetDlgItem(SAME_FOLDER));
    struct Case {
        int page;
        int button;
    };
    for (Case c : {Case{1, ADD}, Case{1, ADD_FOLDER}, Case{2, BROWSE_INPUT}}) {
        SCOPED_TRACE("button " + std::to_string(c.button));
        CDialogPage* page = ShowPage(c.page);
        if (!FocusedControl(dlg) || FocusedControl(dlg)->GetParent() != page)
            ClickInto(page->GetDlgItem(c.page == 1 ? SAME_FOLDER : INPUT));
        TabTo(page->GetDlgItem(c.button));
        for (int key : {WXK_RETURN, WXK_ESCAPE, WXK_NUMPAD_ENTER})
            Press(key);
        EXPECT_TRUE(fileDialogs.empty());
        EXPECT_EQ(folderPickers, 0);
        EXPECT_FALSE(dlg->IsEnding());
        EXPECT_EQ(IdOf(FocusedControl(dlg)), c.button);
        // The keys did arrive: Space presses the same button.
        Press(' ');
        EXPECT_EQ(fileDialogs.size() + static_cast<size_t>(folderPickers), 1u);
        fileDialogs.clear();
        folderPickers = 0;
    }
    EXPECT_TRUE(dlg->IsShown());
}

TEST_F(Keyboard, TheFolderPickerAndTheUpdateDialogGoRoundTheirControls)
{
    CDirdlg::SetModalScript({});
    Start();
    // The picker runs its own modal loop: the keys are pressed from inside it.
    std::vector<std::string> failures;
    auto picker = std::make_unique<CDirdlg>(dlg);
    CDirdlg* pickerWindow = picker.get();
    std::vector<int> forward, backward, expected;
    bool ring = true;
    pickerWindow->CallAfter([&] {
        PumpUntil([&] { return pickerWindow->IsShownOnScreen(); });
        Settle();
        pickerWindow->FindWindow(INCLUDE_SUBFOLDER)->SetFocus();
        Settle();
        expected = ExpectedStops(pickerWindow, kFolderPicker);
        int start = IdOf(FocusedControl(pickerWindow));
        std::vector<int> stops = Rotated(expected, start);
        std::rotate(stops.begin(), stops.begin() + 1, stops.end());
        expected = stops;
        forward = Walk(pickerWindow, stops.size(), false, &ring);
        backward = Walk(pickerWindow, stops.size(), true, &ring);
        pickerWindow->EndModal(wxID_CANCEL);
    });
    picker->DoModal();
    std::vector<int> back(expected.rbegin() + 1, expected.rend());
    if (!expected.empty())
        back.push_back(expected.back());
    EXPECT_EQ(expected.size(), 4u);
    EXPECT_EQ(Ids(forward), Ids(expected));
    EXPECT_EQ(Ids(backward), Ids(back));
    EXPECT_TRUE(ring);

    // The update dialog has one stop, OK: Tab stays on it (its link is a label).
    LocalHttpServer::Reply newer;
    newer.body = "9.9";
    LocalHttpServer server(newer);
    setenv("QUORVANE_UPDATE_SERVER", server.Address().c_str(), 1);
    CUpDlg update(dlg);
    update.OnInitDialog();
    unsetenv("QUORVANE_UPDATE_SERVER");
    ASSERT_TRUE(update.FindWindow(IDC_UPDATE_DOWNLOAD)->IsShown());
    std::vector<int> met;
    update.CallAfter([&] {
        PumpUntil([&] { return update.IsShownOnScreen(); });
        Settle();
        update.FindWindow(wxID_OK)->SetFocus();
        Settle();
        met = Walk(&update, 3, false);
        std::vector<int> back2 = Walk(&update, 2, true);
        met.insert(met.end(), back2.begin(), back2.end());
        update.EndModal(wxID_OK);
    });
    update.DoModal();
    EXPECT_EQ(Ids(met), Ids({wxID_OK, wxID_OK, wxID_OK, wxID_OK, wxID_OK}));
}

// Opened from "..." by the keyboard, the picker's tree holds the focus with its first row
// selected; the arrows, Home, End, Left, Right and typing move in it, and Enter takes the
// folder reached: its sources join the list. No pointer is used.
TEST_F(Keyboard, TheFolderPickerChoosesAFolderByKeysAlone)
{
    namespace fs = std::filesystem;
    std::string home = dir.Path() + "home";
    for (const char* folder : {"alpha", "beta", "gamma", "gamut"})
        fs::create_directories(home + "/" + folder);
    for (const char* file : {"beta/b.ps", "gamma/g1.ps", "gamma/g2.eps", "gamma/notes.txt", "gamut/x.ps"})
        dir.Write("home/" + std::string(file), "%!PS\nshowpage\n");
    // The tree shows the home folder first, opened.
    ScopedEnv homeEnv("HOME", home);
    CDirdlg::SetModalScript({});
    std::string shots = dir.Path();
    Start();
    CDialogPage* batch = dlg->GetPage(1);
    batch->GetDlgItem(SAME_FOLDER)->SetFocus();
    Settle();
    TabTo(batch->GetDlgItem(ADD_FOLDER));

    struct Step {
        std::string keys;
        std::string selected;
    };
    std::vector<Step> steps;
    bool treeFocused = false, rowShown = false, homeCollapsed = false, homeReopened = false;
    std::string endRow;
    wxWeakRef<CDirdlg> picker;
    bool opened = false;
    auto selected = [&] { return picker->GetSelectedFolder(); };
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* d = dynamic_cast<CDirdlg*>(top); d && d->IsModal())
                picker = d;
        if (!picker || opened)
            return;
        poll.Stop();
        opened = true;
        PumpUntil([&] { return picker->IsShownOnScreen(); });
        Settle();
        wxTreeCtrl* tree = picker->m_wndShellTree->GetTreeCtrl();
        treeFocused = FocusedControl(picker) == tree;
        rowShown = tree->GetSelection().IsOk() && tree->IsVisible(tree->GetSelection());
        steps.push_back({"(opened)", selected()});
        Shoot(picker, shots, "1-picker-opened");
        auto key = [&](const std::string& name, int code) {
            Press(code);
            steps.push_back({name, selected()});
        };
        key("Down", WXK_DOWN);
        key("Down", WXK_DOWN);
        Shoot(picker, shots, "2-picker-down-down");
        key("End", WXK_END);
        endRow = selected();
        key("Home", WXK_HOME);
        key("Left", WXK_LEFT);
        homeCollapsed = !tree->IsExpanded(tree->GetSelection());
        key("Right", WXK_RIGHT);
        homeReopened = tree->IsExpanded(tree->GetSelection());
        sim.Text("gam");
        Settle();
        steps.push_back({"gam", selected()});
        key("Down", WXK_DOWN);
        key("Up", WXK_UP);
        Shoot(picker, shots, "3-picker-typed-gam");
        Press(WXK_RETURN);
    });
    poll.Start(50);
    // Never wait for a person: a picker the keys did not close is ended here.
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* d = dynamic_cast<CDirdlg*>(top); d && d->IsModal())
                d->EndModal(wxID_ABORT);
    });
    guard.StartOnce(60000);
    Press(' ');
    // The picker lives as long as its modal run.
    ASSERT_TRUE(PumpUntil([&] { return opened && !picker; }, std::chrono::seconds(60)));
    guard.Stop();
    poll.Stop();

    EXPECT_TRUE(treeFocused) << "the focus is not in the tree";
    EXPECT_TRUE(rowShown) << "no selected row in view";
    std::ostringstream walk, expected;
    for (const Step& step : steps)
        walk << step.keys << " -> " << step.selected << "\n";
    const std::vector<std::pair<std::string, std::string>> want = {
        {"(opened)", home}, {"Down", home + "/alpha"}, {"Down", home + "/beta"},
        {"End", endRow},    {"Home", home},            {"Left", home},
        {"Right", home},    {"gam", home + "/gamma"},  {"Down", home + "/gamut"},
        {"Up", home + "/gamma"}};
    for (const auto& [keys, folder] : want)
        expected << keys << " -> " << folder << "\n";
    EXPECT_EQ(walk.str(), expected.str());
    EXPECT_EQ(endRow.rfind(home, 0), std::string::npos) << "End stays in the home folder: " << endRow;
    EXPECT_TRUE(homeCollapsed) << "Left does not close the folder";
    EXPECT_TRUE(homeReopened) << "Right does not open the folder";

    // Enter pressed OK: the sources of the folder reached are in the list, nothing else.
    CProgressList* list = static_cast<CVostrel*>(batch)->m_listFiles;
    std::vector<std::string> rows;
    for (int i = 0; i < list->GetItemCount(); ++i)
        rows.push_back(list->GetItemText(i, 0).utf8_string());
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{home + "/gamma/g1.ps", home + "/gamma/g2.eps"}));
    Settle();
    Shoot(dlg, shots, "4-batch-list-after-enter");
}
