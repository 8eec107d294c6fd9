#pragma once
// The preferences page (tab 3): what to do after a conversion, what to do when an output
// file exists, and whether and where each run's log is kept. The values live in the
// controls between loading (creation, every showing) and saving (every hiding, the end).
#include <string>

#include "platform/dialog_page.h"
#include "res/resource.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxCommandEvent;
class wxTextCtrl;

// Control ids of dialog 157.
inline constexpr int IDC_PREF_AFTER_GROUP = 1040;
inline constexpr int IDC_PREF_EXISTS_GROUP = 1041;
inline constexpr int IDC_PREF_RECORD_LOG = 1042;
inline constexpr int IDC_PREF_LOG_FOLDER = 1043;
inline constexpr int IDC_PREF_BROWSE_LOG = 1044;
inline constexpr int IDC_PREF_AFTER = 1045;
inline constexpr int IDC_PREF_EXISTS = 1046;
inline constexpr int IDC_PREF_LOG_GROUP = 1047;

// The folder the page offers for logs while "logpath" is empty: the settings file's own
// folder (with its trailing '/'), which the user can write, unlike the executable's.
std::string DefaultLogFolder();

class CPPre : public CDialogPage {
public:
    CPPre();
    ~CPPre() override;

    void LoadSettings();
    void SaveSettings();

protected:
    BOOL OnInitDialog() override;
    void OnShowWindow(BOOL bShow) override;
    void OnDestroy() override;
    void SaveOnClose() override;

private:
    void CreateTemplateControls();
    // TRUE: controls to members; FALSE: members to controls.
    void DoDataExchange(BOOL bSaveAndValidate);
    void OnBnClickedRecordLog(wxCommandEvent& event);
    void OnBnClickedBrowseLog(wxCommandEvent& event);
    void OnCtlColor();
    void EnableLogControls(bool enable);
    std::string LogFolderText() const;

    int m_nAfterAction = 0;
    int m_nExistsPolicy = 2;
    int m_bRecordLog = 0;

    wxChoice* m_comboAfter = nullptr;
    wxChoice* m_comboExists = nullptr;
    wxCheckBox* m_checkRecordLog = nullptr;
    wxTextCtrl* m_editLogFolder = nullptr;
    wxButton* m_buttonBrowseLog = nullptr;
};
