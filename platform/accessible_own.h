#pragma once
// Between the files of the accessibility layer: how an owner-drawn control's widget hands
// out an accessible object of ours in place of the toolkit's unnamed panel.
#include <atk/atk.h>
#include <functional>
#include <gtk/gtk.h>
#include <vector>

class wxWindow;

// Called when the control stops exposing itself or its widget is destroyed: the object
// lets go of the control (it may outlive it, held by a screen reader).
using ForgetControl = void (*)(AtkObject* own);

// The widget the control draws on and takes the focus with: the one to describe.
GtkWidget* DrawingWidgetOf(wxWindow* control);

// Makes own, a GtkWidgetAccessible made for DrawingWidgetOf(control) and initialised,
// what that widget hands out from now on; the widget keeps the reference given.
void HandOutAccessible(wxWindow* control, AtkObject* own, ForgetControl forget);

// The object handed out for the control by HandOutAccessible, or null.
AtkObject* HandedOutAccessible(wxWindow* control);

// The control's press as it stands now (empty once the control has gone): a copy, since
// the press may end the control and its description with it.
using PressOf = std::function<void()> (*)(AtkObject* own);

// The one "click" action of a control a reader may press (a button, a link).
gint ClickActionCount(AtkAction*);
const gchar* ClickActionName(AtkAction*, gint i);
// Answers the reader at once and presses when the loop is next idle, if the widget is still
// shown and sensitive then: what the press opens (a file dialog) has a loop of its own.
gboolean ClickLater(AtkAction* action, gint i, PressOf pressOf);

// Gives a control's type that click action, pressOf finding the control's press.
template <PressOf pressOf>
void InitClickAction(AtkActionIface* iface)
{
    iface->do_action = [](AtkAction* action, gint i) { return ClickLater(action, i, pressOf); };
    iface->get_n_actions = ClickActionCount;
    iface->get_name = ClickActionName;
}

// Hands out the rows a table has selected, as a reader asks for them: a new array in
// *selected (null when there are none) when selected is given. Returns their count.
gint HandOutRows(const std::vector<gint>& rows, gint** selected);
