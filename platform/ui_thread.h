#pragma once
// The one place that knows about threads and the event loop: a worker hands a call to
// the user-interface thread and waits for it (what SendMessage gives a worker), or posts
// it without waiting. The UI thread never waits for a worker; when it must join one it
// keeps running handed-over calls while it waits (JoinPumping).
#include <functional>
#include <atomic>
#include <memory>
#include <thread>

class wxWindow;

namespace ui {

// Called once by the thread that runs the event loop (the application's start, a test's main).
void MarkUiThread();
bool IsUiThread();

// Runs fn on the UI thread and returns when it has run. On the UI thread it runs at once.
// With a target window, the call is dropped (false) when that window is gone by then.
bool Send(const std::function<void()>& fn);
bool Send(wxWindow* target, const std::function<void()>& fn);

// Queues fn for the UI thread and returns at once.
void Post(std::function<void()> fn);

// Runs every call handed over so far (UI thread only). The event loop does this by itself.
void ProcessPending();

// A conversion worker: started for one run, joined from the UI thread while that thread
// keeps serving the worker's hand-overs (so a worker waiting in Send never deadlocks).
class WorkerThread {
public:
    WorkerThread() = default;
    ~WorkerThread() { Join(); }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // False when the system could not start a thread (nothing runs then).
    bool Start(std::function<void()> body);
    bool Running() const { return m_thread.joinable() && !m_finished->load(); }
    void Join();

private:
    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_finished = std::make_shared<std::atomic<bool>>(true);
};

} // namespace ui
