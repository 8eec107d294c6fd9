#pragma once
#include <chrono>
#include <functional>

// Lets a GUI test wait for work handed to the UI thread (events, CallAfter, hand-offs)
// without a running main loop. Returns whether the condition came true in time. The
// deadline only ends the wait for a state that never comes: far beyond what the slowest
// loaded machine takes, it asks nothing of the machine's speed.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::minutes(2));
// Processes whatever is pending right now.
void PumpEvents();
// Waits until every top-level window closed or destroyed is gone: the toolkit deletes
// them only when idle, so the idle handlers run on each turn.
bool PumpUntilNoTopLevelWindows(std::chrono::milliseconds timeout = std::chrono::minutes(2));
