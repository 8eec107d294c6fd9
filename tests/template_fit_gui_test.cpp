// Every page and dialog at the program's real size (its own main window, font and dialog
// units): each shown control gets at least the room GTK itself asks for it, GTK prints no
// size warning, no two controls overlap unless the template nests them in a group box, and
// every drop-down shows its longest entry whole. GTK is asked directly, not through our
// fitting code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/statbox.h>
#include <wx/weakref.h>

#include "app/CConverterDlg.h"
#include "app/CUpDlg.h"
#include "app/settings.h"
#include "batch/CDirdlg.h"
#include "batch/CVostrel.h"
#include "platform/dialog_page.h"
#include "platform/msgbox.h"
#include "platform/template_fit.h"
#include "support/gui_pump.h"
#include "support/local_http_server.h"
#include "support/temp_dir.h"

namespace {

// What the process writes to its standard error while it lives: GTK's warnings go there.
class StderrCapture {
public:
    explicit StderrCapture(const std::string& file)
    {
        std::fflush(stderr);
        m_saved = dup(2);
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
        m_file = file;
    }
    ~StderrCapture() { Restore(); }
    // Ends the capture and returns what was written (also passed on to the real stderr).
    std::string Take()
    {
        Restore();
        std::string text = TempDir::Read(m_file);
        std::fputs(text.c_str(), stderr);
        return text;
    }

private:
    void Restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }
    int m_saved = -1;
    std::string m_file;
};

std::vector<std::string> SizeWarnings(const std::string& output)
{
    std::vector<std::string> found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.find("for_size smaller than min-size") != std::string::npos ||
            line.find("Negative content height") != std::string::npos ||
            line.find("Negative content width") != std::string::npos || line.find("Gtk-CRITICAL") != std::string::npos)
            found.push_back(line);
    return found;
}

GtkWidget* Widget(wxWindow* window)
{
    return static_cast<GtkWidget*>(window->GetHandle());
}

std::string Describe(wxWindow* control)
{
    std::ostringstream out;
    out << wxString(control->GetClassInfo()->GetClassName()).utf8_string() << " " << control->GetId() << " \""
        << control->GetLabel().utf8_string() << "\"";
    return out.str();
}

GtkAllocation Allocation(wxWindow* control)
{
    GtkAllocation a{};
    gtk_widget_get_allocation(Widget(control), &a);
    return a;
}

int PixelWidth(GtkWidget* widget, const wxString& text)
{
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, text.utf8_str());
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    g_object_unref(layout);
    return width;
}

// The room in which a drop-down shows its selected entry: the edit field's text area, or
// the cell that draws the entry (less the cell's own padding).
int EntryRoom(GtkWidget* combo, GtkWidget** textWidget)
{
    GtkWidget* inner = gtk_bin_get_child(GTK_BIN(combo));
    *textWidget = inner;
    if (GTK_IS_ENTRY(inner)) {
        GdkRectangle area{};
        gtk_entry_get_text_area(GTK_ENTRY(inner), &area);
        return area.width;
    }
    GtkAllocation a{};
    gtk_widget_get_allocation(inner, &a);
    int xpad = 0;
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(combo));
    if (cells)
        g_object_get(cells->data, "xpad", &xpad, nullptr);
    g_list_free(cells);
    return a.width - 2 * xpad;
}

std::string Rect(const GtkAllocation& a)
{
    std::ostringstream out;
    out << " (" << a.x << "," << a.y << " " << a.width << "x" << a.height << ")";
    return out.str();
}

// The shown controls of a page or dialog that do not fit.
std::vector<std::string> Misfits(wxWindow* window)
{
    std::vector<std::string> problems;
    std::vector<wxWindow*> shown;
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel() || !child->IsShown() || !gtk_widget_get_mapped(Widget(child)))
            continue;
        shown.push_back(child);
        GtkWidget* w = Widget(child);
        GtkAllocation a = Allocation(child);
        // The toolkit's own minimum: the binding may have asked for the control's current
        // size, which would hide it.
        int requestWidth = -1, requestHeight = -1;
        gtk_widget_get_size_request(w, &requestWidth, &requestHeight);
        gtk_widget_set_size_request(w, -1, -1);
        int minWidth = 0, natural = 0, minHeight = 0;
        gtk_widget_get_preferred_width(w, &minWidth, &natural);
        gtk_widget_get_preferred_height_for_width(w, a.width, &minHeight, &natural);
        gtk_widget_set_size_request(w, requestWidth, requestHeight);
        if (a.width < minWidth || a.height < minHeight) {
            std::ostringstream out;
            out << Describe(child) << " has " << a.width << "x" << a.height << " px, GTK needs " << minWidth << "x"
                << minHeight;
            problems.push_back(out.str());
        }
        if (GTK_IS_COMBO_BOX(w)) {
            GtkWidget* textWidget = nullptr;
            int room = EntryRoom(w, &textWidget);
            auto* items = dynamic_cast<wxItemContainerImmutable*>(child);
            for (unsigned i = 0; items && i < items->GetCount(); ++i) {
                int width = PixelWidth(textWidget, items->GetString(i));
                if (width > room)
                    problems.push_back(Describe(child) + " cuts \"" + items->GetString(i).utf8_string() + "\" (" +
                                       std::to_string(width) + " px in " + std::to_string(room) + ")");
            }
        }
    }
    // Group boxes hold other controls; any other two controls must not share a pixel.
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            bool boxI = dynamic_cast<wxStaticBox*>(shown[i]) != nullptr;
            bool boxJ = dynamic_cast<wxStaticBox*>(shown[j]) != nullptr;
            if (boxI != boxJ)
                continue;
            GtkAllocation a = Allocation(shown[i]), b = Allocation(shown[j]);
            wxRect ra(a.x, a.y, a.width, a.height), rb(b.x, b.y, b.width, b.height);
            if (ra.Intersects(rb))
                problems.push_back(Describe(shown[i]) + " overlaps " + Describe(shown[j]) + Rect(a) + Rect(b));
        }
    return problems;
}

std::string Join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

// Lets GTK lay out and draw what was shown or changed.
void Settle()
{
    for (int i = 0; i < 5; ++i) {
        PumpEvents();
        wxMilliSleep(20);
    }
}

class TemplateFitTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetSettingsPath(dir.File("Settings.ini"));
        SetMessageBoxScript([](const MessageBoxCall& call) {
            ADD_FAILURE() << "unexpected message box: \"" << call.text << "\"";
            return IDOK;
        });
        capture = std::make_unique<StderrCapture>(dir.File("stderr.txt"));
    }

    void TearDown() override
    {
        if (window) {
            window->Close();
            PumpUntil([this] {
                wxTheApp->ProcessIdle();
                return !window;
            });
        }
        std::vector<std::string> warnings = SizeWarnings(capture->Take());
        EXPECT_TRUE(warnings.empty()) << "GTK size warnings:" << Join(warnings);
        SetMessageBoxScript({});
    }

    // The program's own main window with its four pages.
    CConverterDlg* Start()
    {
        auto* dlg = new CConverterDlg();
        window = dlg;
        EXPECT_TRUE(dlg->Create());
        Settle();
        return dlg;
    }

    void ShowPage(CConverterDlg* dlg, int k)
    {
        wxRect tab = dlg->GetTabRect(k);
        dlg->OnLButtonUp(wxPoint(tab.x + tab.width / 2, tab.y + tab.height / 2));
        Settle();
        ASSERT_EQ(dlg->GetCurrentPage(), k);
    }

    TempDir dir;
    std::unique_ptr<StderrCapture> capture;
    wxWeakRef<wxWindow> window;
};

TEST(TemplateFit, ARectangleGrowsAroundItsCentreAndNeverShrinks)
{
    const struct {
        wxRect rect;
        wxSize minimum;
        wxRect expected;
    } cases[] = {
        {wxRect(10, 20, 50, 24), wxSize(0, 0), wxRect(10, 20, 50, 24)},
        {wxRect(10, 20, 50, 24), wxSize(50, 24), wxRect(10, 20, 50, 24)},
        {wxRect(10, 20, 50, 24), wxSize(40, 30), wxRect(10, 17, 50, 30)},
        {wxRect(10, 20, 50, 16), wxSize(60, 19), wxRect(5, 19, 60, 19)},
        {wxRect(0, 0, 10, 10), wxSize(20, 20), wxRect(-5, -5, 20, 20)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GrowAroundCentre(c.rect, c.minimum), c.expected) << c.rect.x << "," << c.rect.y;
}

TEST_F(TemplateFitTest, EveryPageFitsAtTheProgramsOwnSize)
{
    CConverterDlg* dlg = Start();
    ASSERT_TRUE(dlg->IsShown());
    // The scale of the started program: its font's dialog units, not a test frame's.
    CDialogPage* batch = dlg->GetPage(1);
    EXPECT_EQ(batch->GetFont(), DialogFont());

    // The batch page shows other controls for each image type.
    auto* type = static_cast<wxChoice*>(batch->GetDlgItem(CVostrel::IDC_COMBO_TYPE));
    for (int t = 0; t < 8; ++t) {
        type->SetSelection(t);
        wxCommandEvent change(wxEVT_CHOICE, CVostrel::IDC_COMBO_TYPE);
        change.SetEventObject(type);
        type->ProcessWindowEvent(change);
        Settle();
        EXPECT_EQ(Misfits(batch), std::vector<std::string>()) << "batch page, type " << t;
    }
    const char* names[] = {"", "batch", "monitor", "preferences", "help-and-about"};
    for (int k : {2, 3, 4}) {
        ShowPage(dlg, k);
        EXPECT_EQ(Misfits(dlg->GetPage(k)), std::vector<std::string>()) << names[k] << " page";
    }
}

TEST_F(TemplateFitTest, PagesInTheTestsOwnFramesHaveTheProgramsDialogUnits)
{
    CConverterDlg* dlg = Start();
    wxRect inProgram = dlg->GetPage(1)->Dlu(0, 0, 396, 276);
    // As the page tests host a page: on a plain frame of their own.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "host", wxDefaultPosition, wxSize(900, 700));
    auto* page = new CVostrel();
    page->Create(frame);
    frame->Show();
    page->ShowWindow(true);
    Settle();
    EXPECT_EQ(page->Dlu(0, 0, 396, 276), inProgram);
    EXPECT_EQ(Misfits(page), std::vector<std::string>());
    page->DestroyWindow();
    frame->Destroy();
    Settle();
}

TEST_F(TemplateFitTest, TheFolderPickerFits)
{
    CConverterDlg* dlg = Start();
    std::vector<std::string> misfits{"not shown"};
    CDirdlg::SetModalScript([&](CDirdlg& picker) {
        picker.Show();
        Settle();
        EXPECT_EQ(picker.GetFont(), DialogFont());
        misfits = Misfits(&picker);
        picker.Hide();
        return IDCANCEL;
    });
    CDirdlg picker(dlg);
    picker.DoModal();
    CDirdlg::SetModalScript({});
    EXPECT_EQ(misfits, std::vector<std::string>());
}

TEST_F(TemplateFitTest, TheUpdateDialogFitsWithEveryLineShown)
{
    LocalHttpServer::Reply newer;
    newer.body = "9.9";
    LocalHttpServer server(newer);
    setenv("QUORVANE_UPDATE_SERVER", server.Address().c_str(), 1);
    CConverterDlg* dlg = Start();
    CUpDlg update(dlg);
    update.OnInitDialog();
    unsetenv("QUORVANE_UPDATE_SERVER");
    update.Show();
    Settle();
    EXPECT_TRUE(update.FindWindow(IDC_UPDATE_DOWNLOAD)->IsShown());
    EXPECT_EQ(Misfits(&update), std::vector<std::string>());
    update.Hide();
}

} // namespace
