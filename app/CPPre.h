#pragma once
#include "platform/dialog_page.h"
#include "res/resource.h"

class CPPre : public CDialogPage {
public:
    CPPre() : CDialogPage(IDD_PREFERENCES, 396, 276) {}
};
