#include "batch/CVostrel.h"

void CVostrel::LoadSettings() {}
void CVostrel::CollectOptions() {}
void CVostrel::SaveSettings() {}
