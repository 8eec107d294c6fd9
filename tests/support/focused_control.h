#pragma once
// The control that holds GTK's keyboard focus inside a top-level window, asked of GTK
// itself rather than of the toolkit's own idea of the focus.
#include <gtk/gtk.h>
#include <wx/window.h>

#include <map>

inline void CollectWidgets(wxWindow* window, std::map<GtkWidget*, wxWindow*>& widgets)
{
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel())
            continue;
        widgets[static_cast<GtkWidget*>(child->GetHandle())] = child;
        CollectWidgets(child, widgets);
    }
}

// Or none. A drop-down list's focus sits on an inner button of its own, hence the walk
// upwards to the nearest widget of a control.
inline wxWindow* FocusedControl(wxWindow* top)
{
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(top->GetHandle()));
    std::map<GtkWidget*, wxWindow*> widgets;
    CollectWidgets(top, widgets);
    for (GtkWidget* w = focus; w; w = gtk_widget_get_parent(w))
        if (auto it = widgets.find(w); it != widgets.end())
            return it->second;
    return nullptr;
}
