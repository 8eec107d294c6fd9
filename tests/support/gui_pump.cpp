/*
 * PumpEvents runs the UI thread's hand-offs, then the toolkit's pending events and a yield, then
 * the hand-offs again. PumpUntil repeats that every 2 ms until the condition holds or the deadline
 * passes; PumpUntilNoTopLevelWindows adds idle processing to each check.
 */
#include "gui_pump.h"

#include <thread>
#include <wx/app.h>
#include <wx/toplevel.h>

#include "platform/ui_thread.h"

void PumpEvents()
{
    ui::ProcessPending();
    if (wxTheApp) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
    ui::ProcessPending();
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        PumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One more pump once the condition holds, so whatever the last step queued also runs before
    // the test reads the state.
    PumpEvents();
    return true;
}

bool PumpUntilNoTopLevelWindows(std::chrono::milliseconds timeout)
{
    return PumpUntil(
        [] {
            wxTheApp->ProcessIdle();
            return wxTopLevelWindows.IsEmpty();
        },
        timeout);
}
