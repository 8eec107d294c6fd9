// Every text of the program's own main window, its four pages and the update dialog reads
// on the screen under a dark and under a light GTK theme: each label, group title, check
// box and radio caption, button caption, the skinned buttons and the file list's status
// cells have pixels at 4.5:1 or more against what they stand on (read back from the
// screen), and a disabled caption is dimmer than an enabled one. GTK reads its theme once,
// as it starts, so each theme gets a test process of its own, this program run again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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
#include <wx/weakref.h>

#include "app/CConverterDlg.h"
#include "app/CUpDlg.h"
#include "app/settings.h"
#include "batch/CVostrel.h"
#include "controls/CButtonST.h"
#include "controls/CProgressList.h"
#include "platform/msgbox.h"
#include "support/gui_pump.h"
#include "support/local_http_server.h"
#include "support/temp_dir.h"
#include "support/theme_screen.h"

namespace {


// A text as the screen shows it: the colour most of its box has (what it stands on), the
// highest contrast a pixel reaches against it, and how many pixels reach 4.5:1.
struct Reading {
    std::string name;
    bool enabled = true;
    bool onWhite = false;
    double best = 0;
    int readable = 0;
};

Reading ReadText(const std::string& name, const wxRect& box)
{
    Reading r;
    r.name = name;
    wxImage image = ReadScreen(box);
    const unsigned char* p = image.GetData();
    const int n = image.GetWidth() * image.GetHeight();
    std::map<int, int> counts;
    for (int i = 0; i < n; ++i)
        ++counts[(p[3 * i] << 16) | (p[3 * i + 1] << 8) | p[3 * i + 2]];
    int surface = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    const unsigned char back[3] = {static_cast<unsigned char>(surface >> 16), static_cast<unsigned char>(surface >> 8),
                                   static_cast<unsigned char>(surface)};
    r.onWhite = surface == 0xFFFFFF;
    for (int i = 0; i < n; ++i) {
        double c = Contrast(p + 3 * i, back);
        r.best = std::max(r.best, c);
        r.readable += c >= 4.5 ? 1 : 0;
    }
    return r;
}

wxRect ScreenRectOf(GtkWidget* widget)
{
    GtkAllocation a{};
    gtk_widget_get_allocation(widget, &a);
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int x = 0, y = 0, ox = 0, oy = 0;
    gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    return wxRect(ox + x, oy + y, a.width, a.height);
}

// Every shown GTK label inside the window: captions, group titles, the captions of check
// boxes, radios and buttons.
void ReadLabels(GtkWidget* widget, std::vector<Reading>& out)
{
    if (!gtk_widget_get_mapped(widget))
        return;
    if (GTK_IS_LABEL(widget)) {
        std::string text = gtk_label_get_text(GTK_LABEL(widget));
        // A caption of a few dots ("...") is drawn too thin to ever reach its colour.
        if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c); })) {
            Reading r = ReadText("\"" + text + "\"", ScreenRectOf(widget));
            r.enabled = gtk_widget_is_sensitive(widget);
            out.push_back(r);
        }
        return;
    }
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c; c = c->next)
            ReadLabels(GTK_WIDGET(c->data), out);
        g_list_free(children);
    }
}

// The owner-drawn buttons paint their caption and icon themselves.
void ReadSkinnedButtons(wxWindow* page, std::vector<Reading>& out)
{
    for (wxWindow* child : page->GetChildren()) {
        auto* button = dynamic_cast<CButtonST*>(child);
        if (!button || !button->IsShown())
            continue;
        wxRect box = button->GetScreenRect().Deflate(3);
        Reading r = ReadText("button \"" + button->GetLabel().utf8_string() + "\"", box);
        r.enabled = button->IsEnabled();
        out.push_back(r);
    }
}

std::string Describe(const std::vector<Reading>& readings)
{
    std::ostringstream text;
    for (const Reading& r : readings)
        text << "\n  " << r.name << (r.enabled ? "" : " (disabled)") << (r.onWhite ? " on white" : "")
             << ": best " << r.best << ", " << r.readable << " pixels at 4.5:1";
    return text.str();
}

void ExpectReadable(const std::string& where, const std::vector<Reading>& readings)
{
    ASSERT_FALSE(readings.empty()) << where;
    std::vector<Reading> failing;
    for (const Reading& r : readings)
        if (r.readable < 2)
            failing.push_back(r);
    EXPECT_TRUE(failing.empty()) << where << ": texts below 4.5:1" << Describe(failing) << "\nall:" << Describe(readings);
}

// Lets the toolkit lay out and paint, also what it paints after a short delay.
void Settle()
{
    for (int i = 0; i < 15; ++i) {
        PumpEvents();
        wxTheApp->ProcessIdle();
        wxMilliSleep(30);
    }
}

class ThemeContrastOnScreen : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv(kThemeVariable))
            GTEST_SKIP() << "runs in a process started with a theme (ThemeContrast)";
        SetSettingsPath(dir.File("Settings.ini"));
        // The batch page makes its default destination in the home folder.
        setenv("HOME", dir.Path().c_str(), 1);
        SetMessageBoxScript([](const MessageBoxCall& call) {
            ADD_FAILURE() << "unexpected message box: \"" << call.text << "\"";
            return IDOK;
        });
    }
    TempDir dir;
};

TEST_F(ThemeContrastOnScreen, EveryTextOfEveryPageReads)
{
    auto* dlg = new CConverterDlg();
    wxWeakRef<wxWindow> window(dlg);
    ASSERT_TRUE(dlg->Create());
    dlg->Raise();
    // Rows in each state the list shows without a run.
    auto* list = dynamic_cast<CProgressList*>(dlg->GetPage(1)->GetDlgItem(CVostrel::IDC_LIST_FILES));
    ASSERT_NE(list, nullptr);
    const char* states[] = {"-", "Completed", "Failed"};
    for (int i = 0; i < 3; ++i) {
        list->InsertItem(i, wxString::Format("/tmp/source%d.ps", i));
        list->SetItemText(i, 2, states[i]);
    }
    Settle();

    const char* names[] = {"", "batch", "monitor", "preferences", "help-and-about"};
    std::vector<Reading> pageTexts; // texts standing on the white pages
    for (int k = 1; k <= 4; ++k) {
        if (k > 1) {
            wxRect tab = dlg->GetTabRect(k);
            dlg->OnLButtonUp(tab.GetPosition() + wxPoint(tab.width / 2, tab.height / 2));
        }
        Settle();
        CDialogPage* page = dlg->GetPage(k);
        std::vector<Reading> readings;
        ReadLabels(static_cast<GtkWidget*>(page->GetHandle()), readings);
        ReadSkinnedButtons(page, readings);
        if (k == 1) {
            for (int i = 0; i < 3; ++i) {
                RECT cell;
                ASSERT_TRUE(list->GetSubItemRect(i, 2, LVIR_BOUNDS, cell));
                wxRect box = ToWxRect(cell);
                box.SetPosition(list->ClientToScreen(box.GetPosition()));
                readings.push_back(ReadText(std::string("status \"") + states[i] + "\"", box.Deflate(1)));
            }
        }
        ExpectReadable(names[k], readings);
        for (const Reading& r : readings)
            if (r.onWhite)
                pageTexts.push_back(r);
    }

    // Disabled captions (the batch page's compressions its colour depth rules out, the
    // quality next to an unused slider) are dimmer than every enabled one, and still read.
    double dimmestEnabled = 100, brightestDisabled = 0;
    int disabled = 0;
    for (const Reading& r : pageTexts) {
        if (r.enabled)
            dimmestEnabled = std::min(dimmestEnabled, r.best);
        else {
            brightestDisabled = std::max(brightestDisabled, r.best);
            ++disabled;
        }
    }
    EXPECT_GE(disabled, 2) << Describe(pageTexts);
    EXPECT_LT(brightestDisabled, dimmestEnabled / 1.5) << Describe(pageTexts);

    // The skinned buttons: a disabled one is dimmer than an enabled one.
    dlg->OnLButtonUp(dlg->GetTabRect(1).GetPosition() + wxPoint(5, 5));
    Settle();
    std::vector<Reading> buttons;
    ReadSkinnedButtons(dlg->GetPage(1), buttons);
    const Reading* add = nullptr;
    const Reading* remove = nullptr;
    for (const Reading& r : buttons) {
        if (r.name == "button \"Add\"")
            add = &r;
        if (r.name == "button \"Remove\"")
            remove = &r;
    }
    ASSERT_TRUE(add && remove) << Describe(buttons);
    ASSERT_TRUE(add->enabled && !remove->enabled);
    EXPECT_LT(remove->best, add->best) << Describe(buttons);

    // The update dialog, answered by a server of the test's own.
    LocalHttpServer::Reply newer;
    newer.body = "9.9";
    LocalHttpServer server(newer);
    setenv("QUORVANE_UPDATE_SERVER", server.Address().c_str(), 1);
    {
        CUpDlg update(dlg);
        update.OnInitDialog();
        update.Show();
        update.Raise();
        Settle();
        std::vector<Reading> readings;
        ReadLabels(static_cast<GtkWidget*>(update.GetHandle()), readings);
        ExpectReadable("update dialog", readings);
        update.Hide();
    }
    unsetenv("QUORVANE_UPDATE_SERVER");

    dlg->Close();
    PumpUntil([&] {
        wxTheApp->ProcessIdle();
        return !window;
    });
}

TEST(ThemeContrast, DarkAndLightThemes)
{
    for (const char* theme : {"Adwaita:dark", "Adwaita"}) {
        ThemedRun run = RunUnderTheme(theme, "1", "ThemeContrastOnScreen.*");
        EXPECT_EQ(run.status, 0) << theme << ":\n" << run.output;
        EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << theme << ":\n" << run.output;
    }
}

} // namespace
