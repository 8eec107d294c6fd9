#pragma once
#include "platform/dialog_page.h"
#include "res/resource.h"

class CAbout : public CDialogPage {
public:
    CAbout() : CDialogPage(IDD_ABOUT, 396, 276) {}
};
