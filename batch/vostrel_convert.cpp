#include "batch/CVostrel.h"

void CVostrel::ConvertFile(int) {}
void CVostrel::ApplyImageOptions(int) {}
void CVostrel::ScanTempFolder(std::string&, ScanMode) {}
void CVostrel::SetRowProgress(int, int) {}
bool CVostrel::ResolveOutputName(const std::string&, std::string&) { return false; }
