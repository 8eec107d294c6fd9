#pragma once
// "Browse For Folder": the folder picker of the batch page's Add Folder. It hands its
// choice back through the settings file it was given ("subdir" and "openDir"), not
// through members, so the caller reads both keys again after OK.
#include <functional>

#include "platform/dialog_page.h"
#include "platform/win_types.h"

class wxCheckBox;
class wxCommandEvent;
class wxGenericDirCtrl;

// Control numbers of the dialog.
inline constexpr int IDC_FOLDER_TREE = 1103;
inline constexpr int IDC_INCLUDE_SUBFOLDER = 1104;

class CDirdlg : public CDialogBox {
public:
    // No parent given: the application's main window owns the modal run.
    explicit CDirdlg(wxWindow* parent = nullptr);
    ~CDirdlg() override;

    // IDOK or IDCANCEL. On OK, "subdir" and "openDir" of m_szSettingsFile hold the choice.
    int DoModal();

    // The settings file the dialog reads and writes; the caller fills it before DoModal.
    char m_szSettingsFile[MAX_PATH] = {};
    int m_bIncludeSubfolders = 0;
    wxGenericDirCtrl* m_wndShellTree = nullptr;

    // The OK button (and Enter): stores the choice and closes with OK.
    void OnBnClickedOk();

    // Selects a folder in the tree, as a click on it would (empty: no selection).
    void SelectFolder(const std::string& path);
    // The path of the selected tree item; empty when nothing (or no folder) is selected.
    std::string GetSelectedFolder() const;
    wxCheckBox* IncludeSubfolderBox() const { return m_checkSubfolders; }

    // Test hook: instead of showing itself, DoModal hands the initialised dialog to the
    // script, which may change the controls and answers with the button pressed (IDOK
    // runs OnBnClickedOk, anything else cancels). An empty script shows the dialog again.
    using ModalScript = std::function<int(CDirdlg&)>;
    static void SetModalScript(ModalScript script);

protected:
    BOOL OnInitDialog();
    // The check box and m_bIncludeSubfolders, in the direction asked for.
    void DoDataExchange(bool saveAndValidate);

private:
    void OnOk(wxCommandEvent& event);
    void OnTreeFocus();

    wxCheckBox* m_checkSubfolders = nullptr;
};
