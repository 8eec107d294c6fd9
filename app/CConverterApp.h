#pragma once
#include <wx/app.h>

// The application object: starts the main window and ends the process with it.
class CConverterApp : public wxApp {
public:
    bool OnInit() override;
};

wxDECLARE_APP(CConverterApp);
