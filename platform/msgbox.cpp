#include "platform/msgbox.h"

#include <gtk/gtk.h>
#include <mutex>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "platform/byte_text.h"
#include "platform/ui_thread.h"

namespace {

std::mutex g_scriptLock;
MessageBoxScript g_script;
std::function<void()> g_beepHook;

long StyleOf(unsigned type)
{
    long style = 0;
    switch (type & 0xF) {
    case MB_OKCANCEL: style |= wxOK | wxCANCEL; break;
    case MB_YESNOCANCEL: style |= wxYES_NO | wxCANCEL; break;
    case MB_YESNO: style |= wxYES_NO; break;
    default: style |= wxOK; break;
    }
    switch (type & 0xF0) {
    case MB_ICONERROR: style |= wxICON_ERROR; break;
    case MB_ICONQUESTION: style |= wxICON_QUESTION; break;
    case MB_ICONWARNING: style |= wxICON_WARNING; break;
    case MB_ICONINFORMATION: style |= wxICON_INFORMATION; break;
    default: style |= wxICON_NONE; break; // the toolkit would pick one of its own
    }
    return style;
}

// The desktop's icon for the kind of box; none for a plain one.
const char* IconNameOf(GtkMessageType type)
{
    switch (type) {
    case GTK_MESSAGE_WARNING: return "dialog-warning";
    case GTK_MESSAGE_ERROR: return "dialog-error";
    case GTK_MESSAGE_QUESTION: return "dialog-question";
    case GTK_MESSAGE_INFO: return "dialog-information";
    default: return nullptr;
    }
}

// GTK 3's message dialog no longer draws an image for its kind, so a warning, an error
// and a question would look alike: as a box is shown, the icon of its kind is put before
// its text.
gboolean AddKindIcon(GSignalInvocationHint*, guint, const GValue* params, gpointer)
{
    GObject* object = static_cast<GObject*>(g_value_get_object(&params[0]));
    if (!GTK_IS_MESSAGE_DIALOG(object) || g_object_get_data(object, "quorvane-kind-icon"))
        return TRUE;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    g_object_get(object, "message-type", &type, nullptr);
    const char* name = IconNameOf(type);
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(object));
    GtkWidget* row = area ? gtk_widget_get_parent(area) : nullptr;
    if (!name || !row || !GTK_IS_BOX(row))
        return TRUE;
    GtkWidget* image = gtk_image_new_from_icon_name(name, GTK_ICON_SIZE_DIALOG);
    gtk_widget_set_valign(image, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(row), image, 0);
    gtk_widget_show(image);
    g_object_set_data(object, "quorvane-kind-icon", image);
    return TRUE;
}

void InstallKindIcons()
{
    static bool installed = false;
    if (installed)
        return;
    // The class must exist before its signal can be looked up.
    g_type_class_unref(g_type_class_ref(GTK_TYPE_MESSAGE_DIALOG));
    guint show = g_signal_lookup("show", GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(show, 0, AddKindIcon, nullptr, nullptr);
    installed = true;
}

int ResultOf(int wxResult)
{
    switch (wxResult) {
    case wxID_YES: return IDYES;
    case wxID_NO: return IDNO;
    case wxID_CANCEL: return IDCANCEL;
    default: return IDOK;
    }
}

} // namespace

void SetMessageBoxScript(MessageBoxScript script)
{
    std::lock_guard<std::mutex> lock(g_scriptLock);
    g_script = std::move(script);
}

int MessageBoxA(wxWindow* owner, const std::string& text, const std::string& title, unsigned type)
{
    int result = IDOK;
    ui::Send([&] {
        MessageBoxScript script;
        {
            std::lock_guard<std::mutex> lock(g_scriptLock);
            script = g_script;
        }
        if (script) {
            result = script(MessageBoxCall{text, title, type});
            return;
        }
        InstallKindIcons();
        // A text may carry a file name that is not valid UTF-8: it is shown readably.
        wxMessageDialog dialog(owner, DisplayText(text), DisplayText(title), StyleOf(type));
        result = ResultOf(dialog.ShowModal());
    });
    return result;
}

void SetMessageBeepHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(g_scriptLock);
    g_beepHook = std::move(hook);
}

void MessageBeep()
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(g_scriptLock);
        hook = g_beepHook;
    }
    if (hook) {
        hook();
        return;
    }
    ui::Post([] { wxBell(); });
}
