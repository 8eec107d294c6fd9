#pragma once
#include <wx/frame.h>

#include "app/CAbout.h"
#include "app/CPPre.h"
#include "batch/CVostrel.h"
#include "monitor/CDirectory.h"

// The skinned main window hosting the four pages.
class CConverterDlg : public wxFrame {
public:
    CConverterDlg();

private:
    CAbout* m_pageAbout = nullptr;
    CVostrel* m_pageBatch = nullptr;
    CPPre* m_pagePrefs = nullptr;
    CDirectory* m_pageMonitor = nullptr;
};
