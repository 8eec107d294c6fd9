/*
 * Builds one GUI test setting per test: a temporary folder holds the settings file, and its home/
 * and tmp/ subfolders become HOME and TMPDIR for the test's lifetime. SetUp points the settings at
 * that file and shows a frame, and Open creates a TestableVostrel page on that frame. Store and
 * Stored write and read the file's "Settings" section directly, so a test can set settings before
 * Open and check what the page wrote afterwards. Click, Choose and MoveSlider first change a
 * control's value and then send the matching command event through its handler, so the page reacts
 * as it would to a user. TearDown destroys the page, then the frame, pumps events and clears the
 * main window link.
 */
#pragma once
// A batch page on a frame of its own, with its settings file, home folder and temporary
// folder inside one test folder, for the batch page's GUI tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/main_window_link.h"
#include "app/settings.h"
#include "batch/CVostrel.h"
#include "platform/profile.h"
#include "support/gui_pump.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

// Gives the tests the page's protected key filter.
class TestableVostrel : public CVostrel {
public:
    using CVostrel::PreTranslateKey;
};

class BatchPageTest : public testing::Test {
protected:
    // The ScopedEnv members are declared after home and tmp, so those strings are built before
    // they are used here. Reordering the members would use them before they are constructed.
    BatchPageTest()
        : home(dir.Path() + "home/"), tmp(dir.Path() + "tmp/"), m_home("HOME", home), m_tmp("TMPDIR", tmp)
    {
        // Writing a placeholder file creates each folder, so HOME and TMPDIR name existing
        // directories before any page reads them.
        dir.Write("home/.keep", "");
        dir.Write("tmp/.keep", "");
    }

    void SetUp() override
    {
        // Must run before any page is created, because the page's initialisation loads its
        // settings from this path.
        SetSettingsPath(ini);
        frame = new wxFrame(nullptr, wxID_ANY, "batch page test", wxDefaultPosition, wxSize(900, 700));
        frame->Show();
    }

    // Destroys the page before the frame that parents it. Pumping lets the pending destruction and
    // events finish. The main window link is then reset, so no later code calls closures that
    // captured this test's locals.
    void TearDown() override
    {
        if (page)
            page->DestroyWindow();
        page = nullptr;
        frame->Destroy();
        PumpEvents();
        SetMainWindowLink({});
    }

    // Creates the page (its initialisation loads the settings) and shows it once.
    TestableVostrel* Open(bool show = true)
    {
        // With show set to false, the page is created but never shown.
        page = new TestableVostrel();
        page->Create(frame);
        if (show)
            page->ShowWindow(true);
        return page;
    }

    void Store(const char* key, const std::string& value)
    {
        // Every key lives in the "Settings" section and is written as text; the int overload
        // converts with to_string.
        WritePrivateProfileStringA("Settings", key, value.c_str(), ini.c_str());
    }
    void Store(const char* key, int value) { Store(key, std::to_string(value)); }
    std::string Stored(const char* key)
    {
        char buffer[1024];
        // An absent key reads as "<missing>", which tells an unwritten key from an empty one.
        // Values longer than 1023 characters are cut by the buffer.
        GetPrivateProfileStringA("Settings", key, "<missing>", buffer, sizeof buffer, ini.c_str());
        return buffer;
    }

    // The typed accessors below use static_cast, so they rely on the id naming a control of that
    // kind.
    wxWindow* Item(int id) const { return page->GetDlgItem(id); }
    wxChoice* Choice(int id) const { return static_cast<wxChoice*>(Item(id)); }
    wxTextCtrl* Edit(int id) const { return static_cast<wxTextCtrl*>(Item(id)); }
    wxRadioButton* Radio(int id) const { return static_cast<wxRadioButton*>(Item(id)); }
    std::string Text(int id) const
    {
        // A text field gives its value; any other control gives its label.
        if (auto* edit = dynamic_cast<wxTextCtrl*>(Item(id)))
            return edit->GetValue().utf8_string();
        return Item(id)->GetLabel().utf8_string();
    }
    std::vector<std::string> Entries(int id) const
    {
        std::vector<std::string> items;
        // Reads any control that implements wxItemContainerImmutable, such as a choice or a combo
        // box.
        auto* list = dynamic_cast<wxItemContainerImmutable*>(Item(id));
        for (unsigned i = 0; i < list->GetCount(); ++i)
            items.push_back(list->GetString(i).utf8_string());
        return items;
    }
    // The selected entry's text, or "" without a selection.
    std::string Selected(int id) const
    {
        auto* list = dynamic_cast<wxItemContainerImmutable*>(Item(id));
        int n = list->GetSelection();
        // GetSelection returns a negative value (wxNOT_FOUND) when nothing is selected.
        return n < 0 ? std::string() : list->GetString(n).utf8_string();
    }
    // The position of the selected compression radio, -1 when none is on.
    int SelectedCompression() const
    {
        // Positions 0..6 are counted from IDC_RADIO_COMP_NONE onward, assuming the ids are
        // consecutive.
        for (int i = 0; i < 7; ++i)
            if (Radio(CVostrel::IDC_RADIO_COMP_NONE + i)->GetValue())
                return i;
        return -1;
    }

    // Sends a click the way the control itself would.
    void Click(int id)
    {
        wxWindow* control = Item(id);
        wxEventType type = wxEVT_BUTTON;
        // A radio is switched on, and a checkbox flipped, before the event is sent, so the control
        // already holds its new state when the handler runs. Any other control gets a plain button
        // event.
        if (auto* radio = dynamic_cast<wxRadioButton*>(control)) {
            radio->SetValue(true);
            type = wxEVT_RADIOBUTTON;
        } else if (auto* check = dynamic_cast<wxCheckBox*>(control)) {
            check->SetValue(!check->GetValue());
            type = wxEVT_CHECKBOX;
        }
        wxCommandEvent event(type, id);
        event.SetEventObject(control);
        // A checkbox event also carries the new state in its int, as a real checkbox event does.
        if (type == wxEVT_CHECKBOX)
            event.SetInt(static_cast<wxCheckBox*>(control)->GetValue() ? 1 : 0);
        // ProcessEvent runs the handler synchronously, so its effects are visible as soon as Click
        // returns.
        control->GetEventHandler()->ProcessEvent(event);
    }
    // Selects an entry of a drop-down list (-1: none) and sends its selection change.
    void Choose(int id, int index)
    {
        // SetSelection sends no event of its own, so the selection event is built and sent here
        // with the index.
        Choice(id)->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, id);
        event.SetEventObject(Item(id));
        event.SetInt(index);
        Item(id)->GetEventHandler()->ProcessEvent(event);
    }
    void MoveSlider(int id, int value)
    {
        auto* slider = static_cast<wxSlider*>(Item(id));
        // SetValue alone sends no slider event, so the event is sent by hand as for a choice.
        slider->SetValue(value);
        wxCommandEvent event(wxEVT_SLIDER, id);
        event.SetEventObject(slider);
        event.SetInt(value);
        slider->GetEventHandler()->ProcessEvent(event);
    }

    // dir is declared first, so it exists before ini, home and tmp are built from its path.
    TempDir dir;
    std::string ini = dir.File("Settings.ini");
    std::string home;
    std::string tmp;
    wxFrame* frame = nullptr;
    TestableVostrel* page = nullptr;

private:
    // Declared last, so they are built from home and tmp after those strings are set.
    ScopedEnv m_home;
    ScopedEnv m_tmp;
};
