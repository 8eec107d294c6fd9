#include "app/CConverterDlg.h"

#include "app/settings.h"

CConverterDlg::CConverterDlg()
    : wxFrame(nullptr, wxID_ANY, "Quorvane")
{
    BuildSettingsPath();
    m_pageBatch = new CVostrel();
    m_pageBatch->Create(this);
    m_pageBatch->ShowWindow(true);
}
