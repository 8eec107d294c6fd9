#include "app/CConverterApp.h"
#include "platform/power.h"

wxIMPLEMENT_APP(CConverterApp);

// Only the program itself may act on the machine: tests do not link this file.
static const bool g_systemPower = (UseSystemPowerBackend(), true);
