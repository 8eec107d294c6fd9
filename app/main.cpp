#include "app/CConverterApp.h"

wxIMPLEMENT_APP(CConverterApp);
