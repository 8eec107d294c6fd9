#include "platform/dialog_page.h"

#include <gtk/gtk.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

namespace {
// A closed drop-down is as high as a single-line edit, so that its caption, placed for
// an edit, lines up with its text.
constexpr int kClosedDropDownDlu = 12;

// An editable drop-down is one tab stop, its edit: the arrow beside it is left to the
// pointer (the keyboard opens the list with Alt+Down).
void KeepArrowsOutOfTabOrder(GtkWidget* widget, gpointer)
{
    if (GTK_IS_TOGGLE_BUTTON(widget))
        gtk_widget_set_can_focus(widget, FALSE);
    else if (GTK_IS_CONTAINER(widget) && !GTK_IS_ENTRY(widget))
        gtk_container_forall(GTK_CONTAINER(widget), KeepArrowsOutOfTabOrder, nullptr);
}

// A text or a group box of a template labels no control by itself: the toolkit would tie
// it to the next control that takes the focus, whatever that is (a copyright line to the
// button after it, a group's title to its first radio, a status line to Start), and a
// screen reader would read that control by the text. NameByLabel ties the real labels.
class TemplateText : public wxStaticText {
public:
    using wxStaticText::wxStaticText;
    bool GTKWidgetNeedsMnemonic() const override { return false; }
};

class TemplateBox : public wxStaticBox {
public:
    using wxStaticBox::wxStaticBox;
    bool GTKWidgetNeedsMnemonic() const override { return false; }
};

class ControlTitledBox : public wxStaticBox {
public:
    ControlTitledBox(wxWindow* parent, int id, wxWindow* title, const wxRect& r)
        : wxStaticBox(parent, id, title, r.GetPosition(), r.GetSize())
    {
    }
    // The toolkit would make the control after a group box the target of its title's
    // mnemonic, which only a text title can have.
    bool GTKWidgetNeedsMnemonic() const override { return false; }
};
} // namespace

wxStaticText* NewTemplateText(wxWindow* parent, int id, const wxString& text, const wxPoint& pos, const wxSize& size,
                              long style)
{
    return new TemplateText(parent, id, text, pos, size, style);
}

wxStaticBox* NewTemplateBox(wxWindow* parent, int id, const wxString& text, const wxPoint& pos, const wxSize& size,
                            long style)
{
    return new TemplateBox(parent, id, text, pos, size, style);
}

wxFont DialogFont()
{
    wxFont font(wxFontInfo(8).FaceName("Tahoma"));
    if (!font.IsOk())
        font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    return font;
}

wxSize DialogBaseUnits(const wxWindow* window)
{
    // The window's own font, as a template's dialog units are those of the template's font
    // (the toolkit's own conversion takes the font of the top-level window instead): the
    // average width of the Latin letters, and the height of a line.
    wxCoord width = 0, height = 0;
    window->GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &width, &height);
    return wxSize((width / 26 + 1) / 2, height);
}

wxPoint DluToPixels(const wxWindow* window, int x, int y)
{
    wxSize base = DialogBaseUnits(window);
    return wxPoint(wxMulDivInt32(x, base.x, 4), wxMulDivInt32(y, base.y, 8));
}

wxSize DluSizeToPixels(const wxWindow* window, int cx, int cy)
{
    wxPoint size = DluToPixels(window, cx, cy);
    return wxSize(size.x, size.y);
}

wxRect DluRect(const wxWindow* window, int x, int y, int cx, int cy)
{
    // Both corners are converted, as a template's rectangles are: controls that meet in
    // dialog units meet in pixels too, never overlapping by a rounded pixel.
    return wxRect(DluToPixels(window, x, y), DluToPixels(window, x + cx, y + cy) - wxSize(1, 1));
}

wxChoice* CreateDropDownList(wxWindow* parent, int id, int x, int y, int cx, const wxString* items, int count)
{
    wxRect r = DluRect(parent, x, y, cx, kClosedDropDownDlu);
    auto* list = new wxChoice(parent, id, r.GetPosition(), r.GetSize(), count, items);
    PlaceAtTemplateRect(list, r);
    return list;
}

wxComboBox* CreateEditableDropDown(wxWindow* parent, int id, int x, int y, int cx, const wxString* items,
                                   int count)
{
    wxRect r = DluRect(parent, x, y, cx, kClosedDropDownDlu);
    auto* box = new wxComboBox(parent, id, "", r.GetPosition(), r.GetSize(), count, items, wxCB_DROPDOWN);
    PlaceAtTemplateRect(box, r);
    KeepArrowsOutOfTabOrder(static_cast<GtkWidget*>(box->GetHandle()), nullptr);
    return box;
}

void PlaceTemplateControl(wxWindow* control, int x, int y, int cx, int cy)
{
    PlaceAtTemplateRect(control, DluRect(control->GetParent(), x, y, cx, cy));
}

wxStaticBox* CreateTitledGroupBox(wxWindow* parent, int id, wxWindow* title, int x, int y, int cx, int cy)
{
    wxRect r = DluRect(parent, x, y, cx, cy);
    auto* box = new ControlTitledBox(parent, id, title, r);
    PlaceAtTemplateRect(box, r);
    return box;
}

void PassFocusToInnerControl(wxWindow* wrapper)
{
    gtk_widget_set_can_focus(wrapper->m_widget, FALSE);
    if (wrapper->m_wxwindow)
        gtk_widget_set_can_focus(wrapper->m_wxwindow, FALSE);
}

namespace {
struct FocusWatch {
    wxWeakRef<wxWindow> control;
    std::function<void()> action;
};

void OnWindowFocusSet(GtkWindow*, GtkWidget* focus, gpointer data)
{
    auto* watch = static_cast<FocusWatch*>(data);
    if (!focus || !watch->control)
        return;
    GtkWidget* control = watch->control->m_widget;
    if (focus == control || gtk_widget_is_ancestor(focus, control))
        watch->action();
}
} // namespace

void WhenFocusEnters(wxWindow* control, std::function<void()> action)
{
    GtkWidget* top = gtk_widget_get_toplevel(control->m_widget);
    if (!GTK_IS_WINDOW(top))
        return;
    g_signal_connect_data(top, "set-focus", G_CALLBACK(OnWindowFocusSet),
                          new FocusWatch{control, std::move(action)},
                          [](gpointer data, GClosure*) { delete static_cast<FocusWatch*>(data); },
                          G_CONNECT_AFTER);
}

wxWindow* CreatePageHost(wxWindow* parent, int id)
{
    // A plain window takes the focus itself and, holding it, never hands it on to its
    // children: one Tab from a page's control would strand the keyboard there. A panel
    // only passes it through.
    return new wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL);
}

bool IsEnterOrEscape(const wxKeyEvent& event)
{
    int key = event.GetKeyCode();
    return key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_ESCAPE;
}

CDialogPage::CDialogPage(int idd, int widthDlu, int heightDlu)
    : m_idd(idd), m_widthDlu(widthDlu), m_heightDlu(heightDlu)
{
}

CDialogPage::~CDialogPage() = default;

bool CDialogPage::Create(wxWindow* parent)
{
    if (!wxPanel::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL))
        return false;
    Hide();
    SetFont(DialogFont());
    UseTemplateStyle(this);
    UseWhitePageStyle(this);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetSize(DluSizeToPixels(this, m_widthDlu, m_heightDlu));
    Bind(wxEVT_PAINT, &CDialogPage::OnPaintWhite, this);
    Bind(wxEVT_CHAR_HOOK, &CDialogPage::OnCharHook, this);
    OnInitDialog();
    return true;
}

void CDialogPage::ShowWindow(bool show)
{
    if (IsShown() == show)
        return;
    Show(show);
    OnShowWindow(show ? TRUE : FALSE);
}

void CDialogPage::DestroyWindow()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    OnDestroy();
    Destroy();
}

wxWindow* CDialogPage::GetDlgItem(int id) const
{
    return FindWindow(id);
}

void CDialogPage::OnPaintWhite(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(GetClientRect());
}

void CDialogPage::OnCharHook(wxKeyEvent& event)
{
    if (PreTranslateKey(event))
        return; // swallowed
    event.Skip();
}

CDialogBox::CDialogBox(wxWindow* parent, int idd, const wxString& title, int widthDlu, int heightDlu)
    : m_idd(idd)
{
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    SetFont(DialogFont());
    UseTemplateStyle(this);
    SetClientSize(DluSizeToPixels(this, widthDlu, heightDlu));
}
