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

void SendMainWindowSaveSettings()
{
    // Asked first on the calling thread: with no main window there is no UI thread to wait for.
    if (!CurrentLink().onSaveSettings)
        return;
    ui::Send([] {
        if (auto link = CurrentLink(); link.onSaveSettings)
            link.onSaveSettings();
    });
}

wxWindow* MainWindow()
{
    return CurrentLink().window;
}
