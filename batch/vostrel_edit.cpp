// The batch page's list editing: remove, move, clear, select all, menu and keys.
#include "batch/CVostrel.h"

void CVostrel::OnBnClickedRemove() {}
void CVostrel::OnBnClickedUp() {}
void CVostrel::OnBnClickedDown() {}
void CVostrel::OnMenuAddFiles() {}
void CVostrel::OnMenuAddFolder() {}
void CVostrel::OnMenuRemove() {}
void CVostrel::OnMenuClearAll() {}
void CVostrel::OnMenuUp() {}
void CVostrel::OnMenuDown() {}
void CVostrel::OnMenuSelectAll() {}
void CVostrel::OnNMClickList() {}
void CVostrel::OnNMRClickList() {}
void CVostrel::OnLvnKeydownList(int) {}
void CVostrel::BindListNotifications() {}
