#include "app/CConverterApp.h"

#include "app/CConverterDlg.h"
#include "platform/ui_thread.h"

bool CConverterApp::OnInit()
{
    ui::MarkUiThread();
    auto* dlg = new CConverterDlg();
    SetTopWindow(dlg);
    dlg->Show();
    return true;
}
