#include "batch/CVostrel.h"

void CVostrel::OnCbnSelchangeImageType() {}
void CVostrel::OnCbnSelchangeColors() {}
void CVostrel::OnBnClickedCompression() {}
void CVostrel::OnBnClickedJpegCompression() {}
void CVostrel::OnHScroll(wxWindow*) {}
void CVostrel::OnBnClickedCustomSize() {}
void CVostrel::OnCbnSelchangePageSize() {}
