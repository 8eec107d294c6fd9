#include "monitor/monitor_loop.h"

void StopFlag::Request()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_flag.store(1);
    }
    m_wake.notify_all();
}

void StopFlag::Clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_flag.store(0);
}

bool StopFlag::WaitOneSecond()
{
    return WaitFor(std::chrono::seconds(1));
}

bool StopFlag::WaitFor(std::chrono::milliseconds time)
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_wake.wait_for(lock, time, [this] { return m_flag.load() == 1; });
}

void RunMonitorLoop(bool intervalMode, int intervalSec, StopFlag& stop, const MonitorLoopSteps& steps)
{
    if (!intervalMode) {
        steps.processPass();
        // Written before the action: a power action or the end of the program would
        // otherwise lose the run's lines.
        steps.flushLog();
        if (!stop.IsSet())
            steps.afterAction();
        return;
    }
    if (stop.IsSet())
        return;
    for (;;) {
        steps.processPass();
        // Every pass goes to the day's file at once, so a session that ends while the
        // monitor waits (log-out, a signal) keeps what it had gathered.
        steps.flushLog();
        for (int k = 0; k < intervalSec; ++k) {
            if (stop.IsSet() || stop.WaitOneSecond())
                return;
        }
        if (stop.IsSet())
            return;
    }
}
