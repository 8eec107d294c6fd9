#pragma once
// Between the files of the accessibility layer: how an owner-drawn control's widget hands
// out an accessible object of ours in place of the toolkit's unnamed panel.
#include <atk/atk.h>
#include <gtk/gtk.h>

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
