/*
 * Hands calls from worker threads to the UI thread through one mutex-guarded queue. Send and Post
 * enqueue a task and ask the wxWidgets loop to drain it later; ProcessPending drains it on the UI
 * thread and releases a waiting Send through the task's promise. A call made on the UI thread
 * itself runs at once instead of being queued. WorkerThread::Join keeps draining the queue while
 * its worker runs, so a worker blocked in Send is served while the UI thread waits for it.
 */
#include "platform/ui_thread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <system_error>
#include <memory>
#include <mutex>
#include <wx/app.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace ui {
namespace {

struct Task {
    std::function<void()> fn;
    std::shared_ptr<std::promise<void>> done; // null for posted tasks
};

std::mutex g_lock;
std::deque<Task> g_queue;
// Set during static initialisation to whichever thread runs it; MarkUiThread replaces it with the
// thread that runs the loop.
std::thread::id g_uiThread = std::this_thread::get_id();

// Without an application nothing schedules a drain, and the task waits until ProcessPending is
// called, for instance from WorkerThread::Join. Each enqueue schedules its own drain, and a drain
// that finds the queue already empty simply returns.
void Enqueue(Task task)
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_queue.push_back(std::move(task));
    }
    if (wxTheApp) {
        wxTheApp->CallAfter([] { ProcessPending(); });
        wxWakeUpIdle();
    }
}

} // namespace

void MarkUiThread()
{
    g_uiThread = std::this_thread::get_id();
}

bool IsUiThread()
{
    return std::this_thread::get_id() == g_uiThread;
}

// The lock is held only while popping one task, so a task may enqueue more. This same loop runs
// those before it returns.
void ProcessPending()
{
    for (;;) {
        Task task;
        {
            std::lock_guard<std::mutex> lock(g_lock);
            if (g_queue.empty())
                return;
            task = std::move(g_queue.front());
            g_queue.pop_front();
        }
        task.fn();
        if (task.done)
            task.done->set_value();
    }
}

bool Send(const std::function<void()>& fn)
{
    if (IsUiThread()) {
        fn();
        return true;
    }
    // The promise travels with the task, and the worker blocks on its future until ProcessPending
    // has run fn and set it.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    Enqueue(Task{fn, done});
    finished.wait();
    return true;
}

namespace {

// Whether a window pointer still names a live window: looked up among the windows that
// exist, never dereferenced first, so a window deleted in the meantime is simply absent.
bool IsLiveWindow(const wxWindow* target, const wxWindowList& windows)
{
    for (const wxWindow* w : windows) {
        if (w == target)
            return !w->IsBeingDeleted() && !wxPendingDelete.Member(const_cast<wxWindow*>(w));
        if (IsLiveWindow(target, w->GetChildren()))
            return true;
    }
    return false;
}

} // namespace

bool Send(wxWindow* target, const std::function<void()>& fn)
{
    bool ran = false;
    Send([&] {
        // Liveness is checked on the UI thread when the call runs. A window destroyed while the
        // task was queued makes Send return false without calling fn.
        if (target && IsLiveWindow(target, wxTopLevelWindows)) {
            fn();
            ran = true;
        }
    });
    return ran;
}

void Post(std::function<void()> fn)
{
    Enqueue(Task{std::move(fn), nullptr});
}

bool WorkerThread::Start(std::function<void()> body)
{
    // Finishes any earlier run first, because assigning over a std::thread that is still joinable
    // terminates the program.
    Join();
    // Each run gets a fresh flag shared with its thread, so the thread's store never lands on a
    // later run's flag.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    try {
        m_thread = std::thread([body = std::move(body), finished] {
            body();
            finished->store(true);
            if (wxTheApp)
                wxWakeUpIdle();
        });
    } catch (const std::system_error&) {
        return false;
    }
    // The flag is replaced only once the thread exists. On failure the old flag, already true,
    // keeps Running false.
    m_finished = finished;
    return true;
}

void WorkerThread::Join()
{
    if (!m_thread.joinable())
        return;
    if (IsUiThread()) {
        // Polls every 2 ms and runs handed-over calls between polls; a plain join would deadlock
        // against a worker waiting in Send.
        while (!m_finished->load()) {
            ProcessPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // A last drain after the worker has finished runs whatever it posted on its way out.
        ProcessPending();
    }
    m_thread.join();
}

} // namespace ui
