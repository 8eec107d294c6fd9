#pragma once
// What the pages send their main window: the busy notice of a conversion run, and the
// close request of a page that cannot work. The main window registers itself; tests may
// register a recorder instead.
#include <functional>

class wxWindow;

// Private message number of the busy notice (wParam 1 busy, 0 idle).
inline constexpr unsigned WM_CONVERTER_BUSY = 2026;

struct MainWindowLink {
    std::function<void(int busy)> onBusy;
    std::function<void()> onClose;
    wxWindow* window = nullptr;
    std::function<void()> onSaveSettings;
};
void SetMainWindowLink(MainWindowLink link);

// Sends WM_CONVERTER_BUSY: runs on the UI thread, the sender waits (safe from a worker).
void SendConverterBusy(int busy);
// WM_CLOSE to the main window: ends the program without the busy test.
void SendMainWindowClose();
// The pages store what they store when destroyed: for a program about to end at once.
// Runs on the UI thread, the sender waits; without a main window nothing happens.
void SendMainWindowSaveSettings();
// Owner for message boxes (may be null).
wxWindow* MainWindow();
