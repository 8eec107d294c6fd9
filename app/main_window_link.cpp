#include "app/main_window_link.h"

#include <mutex>

#include "platform/ui_thread.h"

namespace {
std::mutex g_linkLock;
MainWindowLink g_link;

MainWindowLink CurrentLink()
{
    std::lock_guard<std::mutex> lock(g_linkLock);
    return g_link;
}
} // namespace

void SetMainWindowLink(MainWindowLink link)
{
    std::lock_guard<std::mutex> lock(g_linkLock);
    g_link = std::move(link);
}

void SendConverterBusy(int busy)
{
    ui::Send([busy] {
        if (auto link = CurrentLink(); link.onBusy)
            link.onBusy(busy);
    });
}

void SendMainWindowClose()
{
    ui::Send([] {
        if (auto link = CurrentLink(); link.onClose)
            link.onClose();
    });
}

wxWindow* MainWindow()
{
    return CurrentLink().window;
}
