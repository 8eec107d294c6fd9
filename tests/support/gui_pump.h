#pragma once
#include <chrono>
#include <functional>

// Lets a GUI test wait for work handed to the UI thread (events, CallAfter, hand-offs)
// without a running main loop. Returns whether the condition came true in time.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));
// Processes whatever is pending right now.
void PumpEvents();
