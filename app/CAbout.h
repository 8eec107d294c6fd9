#pragma once
// The help-and-about page (tab 4): the product's name and version, the maker, links to
// the home page and to support by mail, the help page, and the check for a newer version.
// Everything it shows is fixed when it initialises; it keeps no settings.
#include <string>

#include "platform/dialog_page.h"
#include "res/resource.h"

class CXHyperLink;
class wxCommandEvent;

// Control ids of dialog 155.
inline constexpr int IDC_ABOUT_TITLE = 1002;
inline constexpr int IDC_ABOUT_HELP = 1035;
inline constexpr int IDC_ABOUT_HOME = 1038;
inline constexpr int IDC_ABOUT_MAIL = 1039;
inline constexpr int IDC_ABOUT_SUPPORT_GROUP = 1040;
inline constexpr int IDC_ABOUT_CHECK_UPDATES = 1132;

inline constexpr const char* HOME_PAGE_ADDRESS = "https://www.norvenza.com/quorvane/";
inline constexpr const char* SUPPORT_MAIL_ADDRESS = "support@norvenza.com";

// The help page beside the executable; empty when its path would not fit the program's
// 260-character path buffer.
std::string HelpFilePath();

class CAbout : public CDialogPage {
public:
    CAbout();
    ~CAbout() override;

protected:
    BOOL OnInitDialog() override;

private:
    void CreateTemplateControls();
    void DoDataExchange();
    void OnCtlColor();
    void OnBnClickedHelp(wxCommandEvent& event);
    void OnBnClickedCheckForUpdates(wxCommandEvent& event);

    CXHyperLink* m_linkMail = nullptr;
    CXHyperLink* m_linkHome = nullptr;
};
