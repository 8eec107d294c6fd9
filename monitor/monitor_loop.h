#pragma once
// The monitor's worker loop on its own: one pass, or passes at an interval with
// one-second waits, and the stop flag the user-interface thread raises. The page gives
// it the pass, the log flush and the after-conversion action.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// The stop flag shared by the user-interface thread and the worker. A request also ends
// a wait in progress at once instead of at the end of its second.
class StopFlag {
public:
    void Request();
    void Clear();
    bool IsSet() const { return m_flag.load() == 1; }
    const std::atomic<int>* Flag() const { return &m_flag; }
    // Waits one second, or less when a stop is requested meanwhile; true when stopped.
    bool WaitOneSecond();
    // The same for any time.
    bool WaitFor(std::chrono::milliseconds time);

private:
    std::atomic<int> m_flag{0};
    std::mutex m_lock;
    std::condition_variable m_wake;
};

struct MonitorLoopSteps {
    std::function<void()> processPass;
    std::function<void()> flushLog;
    // Reads "after" and carries it out; only after a single pass that was not stopped.
    std::function<void()> afterAction;
};

// Single-pass mode (intervalMode false): one pass, its log written, then the action
// unless stopped. Interval mode: passes until a stop, intervalSec one-second waits
// between them (0: back to back), the log written after every pass, never an action.
void RunMonitorLoop(bool intervalMode, int intervalSec, StopFlag& stop, const MonitorLoopSteps& steps);
