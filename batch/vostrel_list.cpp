// The batch page's file list: adding files, dropped files and whole folders.
#include "batch/CVostrel.h"

#include <wx/event.h>

void CVostrel::AddFile(const char*) {}
void CVostrel::SelectRow(int) {}
void CVostrel::UpdateListButtons(int) {}
void CVostrel::OnBnClickedAdd() {}
void CVostrel::OnDropFiles(wxDropFilesEvent&) {}
void CVostrel::OnBnClickedAddFolder() {}
void CVostrel::AddFolderFiles(char*) {}
void CVostrel::AddFolderFilesRecursive(char*) {}
