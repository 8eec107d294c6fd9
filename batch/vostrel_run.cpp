// The batch run: Convert/Stop, the worker thread, enabling the controls, the log.
#include "batch/CVostrel.h"

void CVostrel::OnBnClickedConvert() {}
void CVostrel::RunConversion() {}
void CVostrel::EnableControls(bool) {}
void CVostrel::FlushLog() {}

void ConvertThreadProc(CVostrel* pPage)
{
    pPage->RunConversion();
}
