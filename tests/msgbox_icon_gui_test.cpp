// Message boxes show the icon of their kind: the real box, shown through the program's
// own call, is looked at on the screen (its pixels read back) before it is answered.
#include <gtest/gtest.h>

#include <cstdlib>
#include <gtk/gtk.h>
#include <string>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include "platform/msgbox.h"
#include "support/gui_pump.h"

namespace {

// What a box showed: the icon's name and how many of its pixels stand out from the box.
struct Seen {
    bool shown = false;
    std::string iconName;
    int inkPixels = 0;
};

GtkWidget* FindShownImage(GtkWidget* widget)
{
    if (GTK_IS_IMAGE(widget) && gtk_widget_get_mapped(widget))
        return widget;
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next)
        found = FindShownImage(GTK_WIDGET(c->data));
    g_list_free(children);
    return found;
}

// The pixels of a part of the screen.
wxImage ReadScreen(const wxRect& rect)
{
    wxBitmap shot(rect.GetSize(), 24);
    wxMemoryDC memory(shot);
    wxScreenDC screen;
    memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    memory.SelectObject(wxNullBitmap);
    return shot.ConvertToImage();
}

// Waits until the box has been drawn, looks at it, then answers it.
class BoxLooker : public wxModalDialogHook {
public:
    BoxLooker()
    {
        Register();
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Look(); });
        m_timer.Start(150);
    }
    ~BoxLooker() override
    {
        m_timer.Stop();
        Unregister();
    }
    Seen seen;

protected:
    int Enter(wxDialog* dialog) override
    {
        m_box = dynamic_cast<wxMessageDialog*>(dialog);
        m_ticksMapped = 0;
        return wxID_NONE; // show it
    }
    void Exit(wxDialog*) override { m_box = nullptr; }

private:
    void Look()
    {
        GtkWidget* widget = m_box ? static_cast<GtkWidget*>(m_box->GetHandle()) : nullptr;
        if (!widget || !gtk_widget_get_mapped(widget) || ++m_ticksMapped < 4)
            return;
        seen.shown = true;
        if (GtkWidget* image = FindShownImage(widget)) {
            const gchar* name = nullptr;
            gtk_image_get_icon_name(GTK_IMAGE(image), &name, nullptr);
            seen.iconName = name ? name : "";
            seen.inkPixels = InkPixels(widget, image);
        }
        g_signal_emit_by_name(widget, "response", GTK_RESPONSE_OK);
        m_box = nullptr;
    }

    static int InkPixels(GtkWidget* dialog, GtkWidget* image)
    {
        GtkAllocation a{};
        gtk_widget_get_allocation(image, &a);
        int x = 0, y = 0, originX = 0, originY = 0;
        gtk_widget_translate_coordinates(image, dialog, 0, 0, &x, &y);
        gdk_window_get_origin(gtk_widget_get_window(dialog), &originX, &originY);
        wxImage pixels = ReadScreen(wxRect(originX + x, originY + y, a.width, a.height));
        // The box's own background: the image's corner, which the round icon leaves free.
        const unsigned char* p = pixels.GetData();
        int ink = 0;
        for (int i = 0; i < pixels.GetWidth() * pixels.GetHeight(); ++i) {
            int d = std::abs(p[3 * i] - p[0]) + std::abs(p[3 * i + 1] - p[1]) + std::abs(p[3 * i + 2] - p[2]);
            ink += d > 90 ? 1 : 0;
        }
        return ink;
    }

    wxTimer m_timer;
    wxMessageDialog* m_box = nullptr;
    int m_ticksMapped = 0;
};

TEST(MessageBoxIcon, EachKindShowsItsIconAndAPlainBoxNone)
{
    SetMessageBoxScript({}); // the real boxes
    const struct {
        unsigned type;
        const char* icon;
    } cases[] = {
        {MB_ICONWARNING, "dialog-warning"},
        {MB_ICONERROR | MB_OKCANCEL, "dialog-error"},
        {MB_ICONQUESTION | MB_YESNO, "dialog-question"},
        {MB_ICONINFORMATION, "dialog-information"},
        {MB_OK, ""},
    };
    for (const auto& c : cases) {
        BoxLooker looker;
        MessageBoxA(nullptr, "Converting, don't allow this operation.", PRODUCT_NAME, c.type);
        EXPECT_TRUE(looker.seen.shown) << c.icon;
        EXPECT_EQ(looker.seen.iconName, c.icon);
        if (*c.icon) {
            EXPECT_GE(looker.seen.inkPixels, 200) << c.icon << ": pixels of the icon on the screen";
        }
    }
    SetMessageBoxScript([](const MessageBoxCall& call) {
        ADD_FAILURE() << "unexpected message box: \"" << call.text << "\"";
        return IDCANCEL;
    });
}

} // namespace
