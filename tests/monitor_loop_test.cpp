// The monitor's worker loop without long sleeps: stops end waits at once, interval 0 runs
// passes back to back, and the after-conversion action follows only a single pass that
// was not stopped, always after the log is written.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "monitor/monitor_loop.h"

namespace {

struct Recorder {
    std::mutex lock;
    std::vector<std::string> events;
    int passes = 0;

    void Add(const std::string& e)
    {
        std::lock_guard<std::mutex> g(lock);
        events.push_back(e);
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> g(lock);
        return events;
    }
};

MonitorLoopSteps Steps(Recorder& rec, std::function<void(int)> onPass = {})
{
    return {[&rec, onPass] {
                int n = ++rec.passes;
                rec.Add("pass");
                if (onPass)
                    onPass(n);
            },
            [&rec] { rec.Add("flush"); }, [&rec] { rec.Add("action"); }};
}

TEST(MonitorLoop, SinglePassWritesTheLogThenRunsTheActionOnce)
{
    Recorder rec;
    StopFlag stop;
    RunMonitorLoop(false, 1000, stop, Steps(rec));
    EXPECT_EQ(rec.Events(), (std::vector<std::string>{"pass", "flush", "action"}));
}

TEST(MonitorLoop, SinglePassStoppedDuringThePassRunsNoAction)
{
    Recorder rec;
    StopFlag stop;
    RunMonitorLoop(false, 0, stop, Steps(rec, [&](int) { stop.Request(); }));
    EXPECT_EQ(rec.Events(), (std::vector<std::string>{"pass", "flush"}));
}

TEST(MonitorLoop, IntervalZeroRunsPassesBackToBackAndNeverTheAction)
{
    Recorder rec;
    StopFlag stop;
    RunMonitorLoop(true, 0, stop, Steps(rec, [&](int n) {
                       if (n == 5)
                           stop.Request();
                   }));
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i) {
        expected.push_back("pass");
        expected.push_back("flush"); // every pass reaches the file, not only the last
    }
    EXPECT_EQ(rec.Events(), expected);
}

TEST(MonitorLoop, IntervalModeAlreadyStoppedRunsNoPass)
{
    Recorder rec;
    StopFlag stop;
    stop.Request();
    RunMonitorLoop(true, 5, stop, Steps(rec));
    EXPECT_TRUE(rec.Events().empty());
}

TEST(MonitorLoop, StopDuringAThousandSecondWaitEndsTheRunAtOnce)
{
    Recorder rec;
    StopFlag stop;
    std::promise<void> firstPass;
    auto run = std::async(std::launch::async, [&] {
        RunMonitorLoop(true, 1000, stop, Steps(rec, [&](int n) {
                           if (n == 1)
                               firstPass.set_value();
                       }));
    });
    firstPass.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // into the wait
    stop.Request();
    // Generous bound: the wait is 1000 s; ending at all within this proves the wake-up.
    ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(rec.Events(), (std::vector<std::string>{"pass", "flush"}));
}

TEST(MonitorLoop, ClearedFlagWaitsAgain)
{
    StopFlag stop;
    stop.Request();
    EXPECT_TRUE(stop.IsSet());
    EXPECT_TRUE(stop.WaitOneSecond());
    stop.Clear();
    EXPECT_FALSE(stop.IsSet());
    EXPECT_EQ(stop.Flag()->load(), 0);
}

} // namespace
