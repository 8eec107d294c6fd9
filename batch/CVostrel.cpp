#include "batch/CVostrel.h"

#include <wx/event.h>

CVostrel::CVostrel() : CDialogPage(IDD_BATCH, 396, 276), m_brushWhite(*wxWHITE) {}

CVostrel::~CVostrel() = default;

BOOL CVostrel::UpdateData(BOOL bSaveAndValidate)
{
    DoDataExchange(bSaveAndValidate != FALSE);
    return TRUE;
}

BOOL CVostrel::OnInitDialog() { return TRUE; }
void CVostrel::OnShowWindow(BOOL) {}
void CVostrel::OnDestroy() {}
bool CVostrel::PreTranslateKey(const wxKeyEvent& event) { return CDialogPage::PreTranslateKey(event); }
void CVostrel::CreateControls() {}
void CVostrel::BindMessageMap() {}
void CVostrel::DoDataExchange(bool) {}
void CVostrel::InitButtons() {}
BOOL CVostrel::LoadImageLibrary() { return TRUE; }
void CVostrel::OnBnClickedSameFolder() {}
void CVostrel::OnBnClickedDestFolder() {}
void CVostrel::OnBnClickedBrowseOutput() {}
void CVostrel::OnBnClickedOpenOutput() {}
void CVostrel::OnCtlColor(wxWindow*) {}
