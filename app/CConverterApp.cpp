#include "app/CConverterApp.h"

#include "app/CConverterDlg.h"
#include "platform/held_folder.h"
#include "platform/ui_thread.h"

bool CConverterApp::OnInit()
{
    ui::MarkUiThread();
    // Page and run folders of copies of the program that were killed would otherwise stay
    // in the temporary folder for good.
    RemoveFoldersLeftBehind();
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
