#include "app/CPPre.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/settings.h"
#include "platform/accessible.h"
#include "platform/byte_edit.h"
#include "platform/file_dialogs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"

namespace {

// The log folder is kept in a 256-character buffer by every reader of "logpath".
constexpr size_t LOG_FOLDER_LIMIT = NAME_BUFFER - 1;

// DDX_CBIndex towards the control: an index outside the list leaves no selection.
void SelectIndex(wxChoice* combo, int index)
{
    if (index >= 0 && index < static_cast<int>(combo->GetCount()))
        combo->SetSelection(index);
    else
        combo->SetSelection(wxNOT_FOUND);
}

} // namespace

std::string DefaultLogFolder()
{
    std::string settings = g_szSettingsFile;
    size_t slash = settings.rfind('/');
    if (slash == std::string::npos)
        return {};
    return settings.substr(0, slash + 1);
}

CPPre::CPPre()
    : CDialogPage(IDD_PREFERENCES, 396, 276)
{
}

CPPre::~CPPre() = default;

BOOL CPPre::OnInitDialog()
{
    CreateTemplateControls();
    LoadSettings();
    return TRUE;
}

void CPPre::CreateTemplateControls()
{
    AddControl<wxStaticBox>(IDC_PREF_AFTER_GROUP, "After Conversion", 12, 6, 372, 40);
    auto* afterLabel = AddControl<wxStaticText>(wxID_ANY, "After Conversion:", 24, 26, 58, 8);
    const wxString afterItems[] = {"Do Nothing", "Shut Down", "Stand By", "Restart",
                                   "Log Off", "Exit Program", "Open Output"};
    m_comboAfter = AddDropDownList(IDC_PREF_AFTER, 96, 24, 186, afterItems, 7);

    AddControl<wxStaticBox>(IDC_PREF_EXISTS_GROUP, "Existing File", 12, 54, 372, 40);
    auto* existsLabel = AddControl<wxStaticText>(wxID_ANY, "If output file exists:", 24, 74, 64, 8);
    const wxString existsItems[] = {"Ask always", "Overwrite", "Create new file"};
    m_comboExists = AddDropDownList(IDC_PREF_EXISTS, 96, 72, 186, existsItems, 3);

    // The check box is the title of the log group, sitting on its top edge.
    m_checkRecordLog = AddControl<wxCheckBox>(IDC_PREF_RECORD_LOG, "Record Log", 18, 102, 52, 10);
    AddTitledGroupBox(IDC_PREF_LOG_GROUP, m_checkRecordLog, 12, 102, 372, 40);
    m_editLogFolder = AddControl<wxTextCtrl>(IDC_PREF_LOG_FOLDER, wxString(), 24, 120, 318, 12);
    m_editLogFolder->SetMaxLength(LOG_FOLDER_LIMIT);
    m_buttonBrowseLog = AddControl<wxButton>(IDC_PREF_BROWSE_LOG, "...", 348, 120, 26, 14);
    EnableLogControls(false);
    // A screen reader names each list and edit by the label before it on the page.
    NameByLabel(m_comboAfter, afterLabel);
    NameByLabel(m_comboExists, existsLabel);
    NameByLabel(m_editLogFolder, m_checkRecordLog);

    m_checkRecordLog->Bind(wxEVT_CHECKBOX, &CPPre::OnBnClickedRecordLog, this);
    m_buttonBrowseLog->Bind(wxEVT_BUTTON, &CPPre::OnBnClickedBrowseLog, this);
    OnCtlColor();
}

void CPPre::DoDataExchange(BOOL bSaveAndValidate)
{
    if (bSaveAndValidate) {
        m_nAfterAction = m_comboAfter->GetSelection();
        m_nExistsPolicy = m_comboExists->GetSelection();
        m_bRecordLog = m_checkRecordLog->GetValue() ? 1 : 0;
        return;
    }
    SelectIndex(m_comboAfter, m_nAfterAction);
    SelectIndex(m_comboExists, m_nExistsPolicy);
    // Any stored value but 0 means on, for the box, its controls and the runs alike.
    m_checkRecordLog->SetValue(m_bRecordLog != 0);
}

void CPPre::LoadSettings()
{
    m_nAfterAction = ReadSetting(keys::after);
    m_nExistsPolicy = ReadSetting(keys::exists);
    m_bRecordLog = ReadSetting(keys::log);
    std::string folder = ReadSetting(keys::logpath);
    if (folder.empty()) {
        folder = DefaultLogFolder();
        // The settings path is short enough that its folder always fits; a name that
        // did not would be left out rather than cut.
        if (folder.size() > LOG_FOLDER_LIMIT)
            folder.clear();
    }
    // Bytes, shown readably and saved back as read unless the user edits them.
    SetEditBytes(m_editLogFolder, folder);
    // Only enabling here: the template starts both disabled and the check box keeps them
    // in step afterwards.
    if (m_bRecordLog != 0)
        EnableLogControls(true);
    DoDataExchange(FALSE);
}

void CPPre::SaveSettings()
{
    DoDataExchange(TRUE);
    SettingsWrite stored;
    stored.Set(keys::after, m_nAfterAction);
    stored.Set(keys::exists, m_nExistsPolicy);
    stored.Set(keys::log, m_bRecordLog);
    std::string folder = LogFolderText();
    // Typed text is held to the limit by the edit box; a longer name (pasted in bytes of
    // several-byte characters) would not fit the readers, so the stored one stays.
    if (folder.size() <= LOG_FOLDER_LIMIT)
        stored.Set(keys::logpath, folder);
    stored.Commit();
}

void CPPre::OnShowWindow(BOOL bShow)
{
    if (bShow)
        LoadSettings();
    else
        SaveSettings();
}

void CPPre::OnDestroy()
{
    SaveOnClose();
}

void CPPre::SaveOnClose()
{
    SaveSettings();
}

void CPPre::OnBnClickedRecordLog(wxCommandEvent&)
{
    DoDataExchange(TRUE);
    EnableLogControls(m_bRecordLog != 0);
}

void CPPre::OnBnClickedBrowseLog(wxCommandEvent&)
{
    std::string folder;
    // The home folder stands for the desktop the original browser started at.
    if (!ChooseFolderDialog(this, "Select Log Folder", HomeDir(), folder) || folder.empty())
        return;
    if (folder.size() > LOG_FOLDER_LIMIT) {
        MessageBoxA(this, "The folder name is too long: at most 255 characters.", PRODUCT_NAME, MB_ICONWARNING);
        return;
    }
    SetEditBytes(m_editLogFolder, folder);
}

void CPPre::OnCtlColor()
{
    // Labels stand on the white page; the lists, the edit box and the button keep their
    // standard look. The check box is left without a background of its own: the white
    // page shows behind it, and a colour set on it would paint over its tick. The group
    // boxes draw only their frame and title here, so the page's white shows through them
    // as it is (a coloured box would also hide the log controls, which it is drawn over).
    for (wxWindow* child : GetChildren()) {
        if (dynamic_cast<wxStaticText*>(child))
            child->SetBackgroundColour(*wxWHITE);
    }
}

void CPPre::EnableLogControls(bool enable)
{
    m_editLogFolder->Enable(enable);
    m_buttonBrowseLog->Enable(enable);
}

std::string CPPre::LogFolderText() const
{
    return EditBytes(m_editLogFolder);
}
