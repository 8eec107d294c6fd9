#pragma once
#include "platform/dialog_page.h"
#include "res/resource.h"

class CVostrel : public CDialogPage {
public:
    CVostrel() : CDialogPage(IDD_BATCH, 396, 276) {}
};
