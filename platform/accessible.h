#pragma once
// What a screen reader learns of the program's controls. The toolkit describes its own
// controls itself; the owner-drawn ones (skinned buttons, the file list) are described
// here, and so are edits and drop-down lists whose label is not the control made just
// before them.
#include <functional>
#include <memory>
#include <wx/string.h>

class wxWindow;

// An owner-drawn button: a push button named by its caption as it stands at the time
// (Convert becomes Stop), with a "click" action that runs press once the screen
// reader's request has been answered, as a click would.
void ExposeAsPushButton(wxWindow* button, std::function<void()> press);

// The cells of an owner-drawn report list, read when the screen reader asks.
class AccessibleTableModel {
public:
    virtual ~AccessibleTableModel() = default;
    virtual int RowCount() const = 0;
    virtual int ColumnCount() const = 0;
    virtual wxString CellText(int row, int column) const = 0;
    virtual wxString ColumnTitle(int column) const = 0;
    virtual bool IsRowSelected(int row) const = 0;
};

// An owner-drawn list: a table whose cells are its rows' texts, named by its first
// column's heading where no label names it.
void ExposeAsTable(wxWindow* list, std::unique_ptr<AccessibleTableModel> model);

// Tells a screen reader that an exposed control's name now reads otherwise (Convert
// becomes Stop, a heading's count changes); nothing is sent while it reads as it did.
void AnnounceNameChange(wxWindow* control);
// Tells a screen reader that a cell of an exposed table now reads otherwise. The changes
// made before the program is next idle are told once each, with what the cell reads then.
void AnnounceCellChange(wxWindow* list, int row, int column);

// Ends what ExposeAs… set up; the control calls it as it goes, before its own data does.
void StopExposing(wxWindow* control);

// An edit, drop-down list or slider named by the label the template puts before it: a text, a
// group box's title, or the radio or check box that titles it.
void NameByLabel(wxWindow* control, wxWindow* label);

// A radio the page keeps out of sight (the one that stands for "none selected" in a
// group) is no member of its group to a screen reader.
void LeaveOutOfGroup(wxWindow* radio);
