#pragma once
#include <wx/app.h>

// The application object: runs the main window, and the process ends when that window
// has closed. No command line, no guard against a second running copy.
class CConverterApp : public wxApp {
public:
    bool OnInit() override;

private:
    bool InitInstance();
};

wxDECLARE_APP(CConverterApp);
