#include "app/CAbout.h"

#include <cstdio>
#include <wx/button.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "app/CUpDlg.h"
#include "controls/CXHyperLink.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/shell_open.h"

namespace {

// Shown by the home page link until the page initialises; the link then fits the real one.
constexpr const char* HOME_PAGE_PLACEHOLDER = "http://www.norvenza.com/";

} // namespace

std::string HelpFilePath()
{
    std::string path = ExecutableDir() + "help.html";
    if (path.size() >= static_cast<size_t>(MAX_PATH))
        return {};
    return path;
}

CAbout::CAbout()
    : CDialogPage(IDD_ABOUT, 396, 276)
{
}

CAbout::~CAbout() = default;

BOOL CAbout::OnInitDialog()
{
    CreateTemplateControls();
    DoDataExchange();

    char title[NAME_BUFFER];
    std::string version = std::string("Version: ") + PRODUCT_VERSION_TEXT;
    std::snprintf(title, sizeof title, "Norvenza %s  -  %s", PRODUCT_NAME, version.c_str());
    GetDlgItem(IDC_ABOUT_TITLE)->SetLabel(title);

    m_linkHome->SetLabel(HOME_PAGE_ADDRESS);
    m_linkMail->SetTargetUrl(std::string("mailto:") + SUPPORT_MAIL_ADDRESS);
    m_linkHome->SetTargetUrl(HOME_PAGE_ADDRESS);
    OnCtlColor();
    return TRUE;
}

void CAbout::CreateTemplateControls()
{
    AddControl<wxStaticText>(IDC_ABOUT_TITLE, "Static", 12, 12, 258, 8);
    AddControl<wxStaticText>(wxID_ANY, "Copyright (C) Norvenza. All rights reserved.", 12, 24, 197, 8);
    auto* check = AddControl<wxButton>(IDC_ABOUT_CHECK_UPDATES, "Check for Updates...", 294, 12, 90, 14);
    AddControl<wxStaticBox>(IDC_ABOUT_SUPPORT_GROUP, "Feedback and Support", 12, 72, 372, 90);
    AddControl<wxStaticText>(wxID_ANY, "We provide free technical support.", 24, 84, 348, 8);
    AddControl<wxStaticText>(wxID_ANY, "Home Page:", 24, 102, 40, 8);
    AddControl<wxStaticText>(wxID_ANY, "If you have any questions, please email to:", 24, 132, 140, 8);
    auto* help = AddControl<wxButton>(IDC_ABOUT_HELP, "Help", 24, 246, 50, 14);

    help->Bind(wxEVT_BUTTON, &CAbout::OnBnClickedHelp, this);
    check->Bind(wxEVT_BUTTON, &CAbout::OnBnClickedCheckForUpdates, this);
}

void CAbout::DoDataExchange()
{
    // Binding makes each template label a link whose target is its text, for now.
    m_linkMail = new CXHyperLink(this, IDC_ABOUT_MAIL, SUPPORT_MAIL_ADDRESS, Dlu(24, 144, 76, 8));
    m_linkHome = new CXHyperLink(this, IDC_ABOUT_HOME, HOME_PAGE_PLACEHOLDER, Dlu(24, 114, 348, 8));
}

void CAbout::OnCtlColor()
{
    // Texts, links and the group box stand on the white page; the buttons keep their look.
    for (wxWindow* child : GetChildren()) {
        if (dynamic_cast<wxStaticText*>(child) || dynamic_cast<wxStaticBox*>(child))
            child->SetBackgroundColour(*wxWHITE);
    }
}

void CAbout::OnBnClickedHelp(wxCommandEvent&)
{
    // Found beside the executable whatever the working folder; a missing page, or one
    // with no program to show it, is not reported.
    std::string path = HelpFilePath();
    if (!path.empty())
        ShellOpenDocument(path);
}

void CAbout::OnBnClickedCheckForUpdates(wxCommandEvent&)
{
    CUpDlg dialog(nullptr);
    dialog.DoModal();
}
