#include "app/CConverterApp.h"

#include "app/CConverterDlg.h"
#include "platform/ui_thread.h"

bool CConverterApp::OnInit()
{
    ui::MarkUiThread();
    return InitInstance();
}

bool CConverterApp::InitInstance()
{
    // The main loop stands for the dialog's modal loop: it ends when the main window,
    // having destroyed its pages, is gone.
    auto* dlg = new CConverterDlg();
    SetTopWindow(dlg);
    if (!dlg->Create()) {
        delete dlg;
        return false;
    }
    return true;
}
