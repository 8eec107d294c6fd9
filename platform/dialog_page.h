#pragma once
// The window a dialog template becomes: a borderless child page (the main window's four
// pages) whose controls are placed in dialog units of the page font ("Tahoma" 8), painted
// white, with the Enter/Escape key filter. Modal dialogs use the same placement helpers.
// Every control goes through one rule (template_fit.h): the template's rectangle, grown
// around its centre where the toolkit cannot draw the control that small.
#include <functional>
#include <type_traits>
#include <wx/dialog.h>
#include <wx/panel.h>

#include "platform/template_fit.h"
#include "platform/win_types.h"

class wxChoice;
class wxComboBox;
class wxKeyEvent;
class wxStaticBox;
class wxStaticText;

// Dialog units of a window's own font to pixels; the base units are a quarter of the
// average letter width and an eighth of the line height.
wxSize DialogBaseUnits(const wxWindow* window);
wxPoint DluToPixels(const wxWindow* window, int x, int y);
wxSize DluSizeToPixels(const wxWindow* window, int cx, int cy);
wxRect DluRect(const wxWindow* window, int x, int y, int cx, int cy);
// The font every dialog template is laid out with.
wxFont DialogFont();

// Whether a key is one the pages' filters swallow (Enter, Escape).
bool IsEnterOrEscape(const wxKeyEvent& event);

// The texts and group boxes of a template: they label no control by themselves (a
// screen reader reads a control by the label NameByLabel gives it, or by its caption).
wxStaticText* NewTemplateText(wxWindow* parent, int id, const wxString& text, const wxPoint& pos, const wxSize& size,
                              long style);
wxStaticBox* NewTemplateBox(wxWindow* parent, int id, const wxString& text, const wxPoint& pos, const wxSize& size,
                            long style);

// A toolkit control of a template (button, box, text, edit…) at its rectangle in the
// parent's dialog units.
template <class Control>
Control* CreateTemplateControl(wxWindow* parent, int id, const wxString& text, int x, int y, int cx, int cy,
                               long style = 0)
{
    wxRect r = DluRect(parent, x, y, cx, cy);
    Control* control = nullptr;
    if constexpr (std::is_same_v<Control, wxStaticText>)
        control = NewTemplateText(parent, id, text, r.GetPosition(), r.GetSize(), style);
    else if constexpr (std::is_same_v<Control, wxStaticBox>)
        control = NewTemplateBox(parent, id, text, r.GetPosition(), r.GetSize(), style);
    else
        control = new Control(parent, id, text, r.GetPosition(), r.GetSize(), style);
    PlaceAtTemplateRect(control, r);
    return control;
}
// Drop-down lists of a template. The template's height is that of the open list; the
// closed box is one line high, like an edit.
wxChoice* CreateDropDownList(wxWindow* parent, int id, int x, int y, int cx, const wxString* items, int count);
wxComboBox* CreateEditableDropDown(wxWindow* parent, int id, int x, int y, int cx, const wxString* items,
                                   int count);
// A control made by its own class (owner-drawn button, list, link) placed by the same rule.
void PlaceTemplateControl(wxWindow* control, int x, int y, int cx, int cy);

// A group box titled by a control (a check box on its top edge) in place of a text. Made
// right after its title control, it keeps that control's place in the tab order.
wxStaticBox* CreateTitledGroupBox(wxWindow* parent, int id, wxWindow* title, int x, int y, int cx, int cy);

// A control that only wraps another (a folder tree around its tree view) is no stop of
// its own: Tab and the window's first focus go straight to the control inside it.
void PassFocusToInnerControl(wxWindow* wrapper);
// Runs action whenever the keyboard focus of control's window moves into control, also
// while that window is not the active one (the toolkit's focus events wait for that).
void WhenFocusEnters(wxWindow* control, std::function<void()> action);

// The window that holds a main window's pages. It never keeps the keyboard focus itself:
// Tab and Shift+Tab pass through it to the shown page's controls.
wxWindow* CreatePageHost(wxWindow* parent, int id);

class CDialogPage : public wxPanel {
public:
    CDialogPage(int idd, int widthDlu, int heightDlu);
    ~CDialogPage() override;

    // Creates the page hidden inside parent and runs OnInitDialog.
    bool Create(wxWindow* parent);
    // Shows or hides the page; OnShowWindow hears of it only when visibility changes.
    void ShowWindow(bool show);
    // Runs OnDestroy once, then destroys the window.
    void DestroyWindow();
    // Stores what the page stores when it is destroyed, for a program that ends without
    // destroying its pages.
    virtual void SaveOnClose() {}

    int GetDialogId() const { return m_idd; }
    wxWindow* GetDlgItem(int id) const;
    wxRect Dlu(int x, int y, int cx, int cy) const { return DluRect(this, x, y, cx, cy); }

    // A toolkit control of the page's template (button, box, text, edit…) at its
    // rectangle in dialog units.
    template <class Control>
    Control* AddControl(int id, const wxString& text, int x, int y, int cx, int cy, long style = 0)
    {
        return CreateTemplateControl<Control>(this, id, text, x, y, cx, cy, style);
    }
    wxChoice* AddDropDownList(int id, int x, int y, int cx, const wxString* items = nullptr, int count = 0)
    {
        return CreateDropDownList(this, id, x, y, cx, items, count);
    }
    wxComboBox* AddEditableDropDown(int id, int x, int y, int cx, const wxString* items, int count)
    {
        return CreateEditableDropDown(this, id, x, y, cx, items, count);
    }
    wxStaticBox* AddTitledGroupBox(int id, wxWindow* title, int x, int y, int cx, int cy)
    {
        return CreateTitledGroupBox(this, id, title, x, y, cx, cy);
    }

protected:
    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnShowWindow(BOOL /*bShow*/) {}
    virtual void OnDestroy() {}
    // Key filter: true swallows the key-down before the controls see it.
    virtual bool PreTranslateKey(const wxKeyEvent& event) { return IsEnterOrEscape(event); }

private:
    void OnPaintWhite(wxPaintEvent& event);
    void OnCharHook(wxKeyEvent& event);

    int m_idd;
    int m_widthDlu;
    int m_heightDlu;
    bool m_destroyed = false;
};

// A modal dialog built from a template (folder picker, update check). Enter and Escape
// keep their usual meaning there.
class CDialogBox : public wxDialog {
public:
    CDialogBox(wxWindow* parent, int idd, const wxString& title, int widthDlu, int heightDlu);
    wxRect Dlu(int x, int y, int cx, int cy) const { return DluRect(this, x, y, cx, cy); }
    wxWindow* GetDlgItem(int id) const { return FindWindow(id); }
    int GetDialogId() const { return m_idd; }

    template <class Control>
    Control* AddControl(int id, const wxString& text, int x, int y, int cx, int cy, long style = 0)
    {
        return CreateTemplateControl<Control>(this, id, text, x, y, cx, cy, style);
    }

private:
    int m_idd;
};
