#pragma once
#include "platform/dialog_page.h"
#include "res/resource.h"

class CDirectory : public CDialogPage {
public:
    CDirectory() : CDialogPage(IDD_MONITOR, 396, 276) {}
};
