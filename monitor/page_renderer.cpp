#include "monitor/page_renderer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <vector>

#include "batch/tamix_bridge.h"
#include "platform/safe_fs.h"
#include "monitor/render_protocol.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often a call in progress is looked at (stop, time).
constexpr std::chrono::milliseconds WATCH_INTERVAL{20};

std::mutex g_lock;
RenderLimits g_limits;    // behind g_lock
std::string g_runnerPath; // behind g_lock

std::string RunnerPath()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_runnerPath.empty() ? ProgramBesideExecutable(RENDER_RUNNER_NAME) : g_runnerPath;
}

// The library the renderer loads when the program names none: the program's own, or in a
// sanitized build a plain build of it (the renderer is not sanitized).
#ifdef QUORVANE_RENDER_LIBRARY
constexpr const char* kRenderLibraryFile = QUORVANE_RENDER_LIBRARY;
#else
constexpr const char* kRenderLibraryFile = kTamixLibraryFile;
#endif

std::string RunnerProblemText(const std::string& runner, const std::string& reason)
{
    return "The page renderer " + runner + " cannot be started: " + reason;
}

} // namespace

std::string RenderMemoryText(std::uint64_t memoryLimit)
{
    return "it may use at most " + MegabytesText(memoryLimit);
}

RenderLimits CurrentRenderLimits()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_limits;
}

void SetRenderLimits(const RenderLimits& limits)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_limits = limits;
}

void SetRenderRunnerPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_runnerPath = path;
}

std::string RenderRunnerProblem()
{
    std::string runner = RunnerPath();
    std::string problem = ProgramProblem(runner);
    return problem.empty() ? problem : RunnerProblemText(runner, problem);
}

namespace {

bool SameFolder(const FileIdentity& a, const FileIdentity& b)
{
    return a.device == b.device && a.inode == b.inode;
}

} // namespace

void RenderProcess::End()
{
    if (!m_running)
        return;
    m_running = false;
    // Waiting for a request, or ended by a call already: ended now in either case.
    m_child.Kill();
    m_child.WaitForEnd();
}

bool RenderProcess::Serves(const std::string& runner, const std::string& library, const FileIdentity& folder,
                           std::uint64_t memoryLimit)
{
    if (!m_running)
        return false;
    // Killed while it waited: found ended here, or by the next call.
    bool alive = m_child.Poll(std::chrono::milliseconds(0));
    m_child.TakeOutput();
    return alive && runner == m_runner && library == m_library && SameFolder(folder, m_folder) &&
           memoryLimit == m_memoryLimit;
}

bool RenderProcess::Start(const std::string& runner, const std::string& library, const FsHandle& workingFolder,
                          const FileIdentity& folder, std::uint64_t memoryLimit)
{
    End();
    // Nothing an earlier renderer wrote is read as an answer of this one.
    m_child.TakeReport();
    m_child.TakeOutput();
    ChildLimits limits;
    limits.addressSpaceBytes = memoryLimit;
    if (!m_child.Start(runner, {library}, limits, workingFolder.Fd(), ChildInput::FromParent)) {
        errno = m_child.StartError();
        return false;
    }
    m_running = true;
    m_runner = runner;
    m_library = library;
    m_folder = folder;
    m_memoryLimit = memoryLimit;
    return true;
}

PageRenderer::PageRenderer(const std::atomic<int>* stopRequested, RenderProcess* process)
    : m_stopRequested(stopRequested), m_process(process ? *process : m_own)
{
}

PageRenderer::~PageRenderer()
{
    if (m_open)
        m_process.End();
}

RenderCall PageRenderer::Ended(RenderEnd end, const std::string& problem)
{
    if (m_end == RenderEnd::Answered) {
        m_end = end;
        m_problem = problem;
    }
    RenderCall call;
    call.end = m_end;
    call.result = end == RenderEnd::NoRunner ? RENDER_NO_LIBRARY : TAMIX_E_DOCUMENT;
    return call;
}

namespace {

// The library file as the loader would open it: a file that is there but may not be read,
// or a folder or a FIFO by that name, would fail a renderer just the same.
std::optional<FileIdentity> LibraryIdentity(const std::string& library)
{
    FsHandle file(open(library.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    FileIdentity identity;
    if (!file.IsOpen() || fstat(file.Fd(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        !IdentityOf(file, identity))
        return std::nullopt;
    return identity;
}

// A library file a renderer could not load (not a library, entry points missing), as it
// was then: until it changes, it is not tried again, for every try would first run
// Ghostscript over a source for nothing. What it needs in turn may be what was missing (a
// package being upgraded), so it is tried again after a while all the same.
struct UnloadableLibrary {
    std::string path;
    FileIdentity identity;
    Clock::time_point seen;
};
std::optional<UnloadableLibrary> g_unloadable; // behind g_lock

void RememberUnloadable(const std::string& library)
{
    std::optional<FileIdentity> identity = LibraryIdentity(library);
    std::lock_guard<std::mutex> lock(g_lock);
    if (identity)
        g_unloadable = UnloadableLibrary{library, *identity, Clock::now()};
}

bool KnownUnloadable(const std::string& library, const FileIdentity& identity)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_unloadable && g_unloadable->path == library && g_unloadable->identity.SameContent(identity) &&
           Clock::now() - g_unloadable->seen < RENDER_LIBRARY_RETRY;
}

} // namespace

RenderCall PageRenderer::StartAndOpen(const std::string& runner, const std::string& library,
                                      const FsHandle& workingFolder, const FileIdentity& folder,
                                      const std::string& pdf)
{
    if (!m_process.Start(runner, library, workingFolder, folder, CurrentRenderLimits().memoryLimit))
        return Ended(RenderEnd::NoRunner, RunnerProblemText(runner, std::strerror(errno)));
    return Call(RENDER_OPEN, 0, 0, pdf.c_str());
}

RenderCall PageRenderer::Open(const std::string& libraryPath, const FsHandle& workingFolder, const std::string& pdf)
{
    if (m_started)
        return Ended(RenderEnd::NoRunner, "the page renderer was started twice");
    m_started = true;
    std::string runner = RunnerPath();
    std::string library = RenderLibraryPath(libraryPath);
    FileIdentity folder;
    IdentityOf(workingFolder, folder);
    RenderCall opened;
    if (m_process.Serves(runner, library, folder, CurrentRenderLimits().memoryLimit)) {
        opened = Call(RENDER_OPEN, 0, 0, pdf.c_str());
        // It ended while it waited for this document (killed, the machine's memory): that
        // is not this document's doing, so it gets a fresh renderer.
        if (opened.end == RenderEnd::Crashed) {
            m_end = RenderEnd::Answered;
            m_problem.clear();
            m_answer.clear();
            opened = StartAndOpen(runner, library, workingFolder, folder, pdf);
        }
    } else {
        opened = StartAndOpen(runner, library, workingFolder, folder, pdf);
    }
    if (opened.end == RenderEnd::Answered && opened.result == RENDER_NO_LIBRARY) {
        m_process.End();
        RememberUnloadable(library);
        return Ended(RenderEnd::NoRunner, TamixMissingText(library));
    }
    m_open = opened.end == RenderEnd::Answered && opened.result > 0;
    return opened;
}

RenderCall PageRenderer::SetOption(int code, const char* text, int value)
{
    return Call(RENDER_OPTION, code, value, text);
}

RenderCall PageRenderer::PageCount()
{
    return Call(RENDER_COUNT, 0, 0, nullptr);
}

RenderCall PageRenderer::SavePage(int page, const char* baseName)
{
    return Call(RENDER_SAVE, page, 0, baseName);
}

RenderCall PageRenderer::Close()
{
    RenderCall closed = Call(RENDER_CLOSE, 0, 0, nullptr);
    m_open = false;
    // A renderer of its own has done its work; a shared one waits for the next document
    // only after a clean close, its memory not strained by a page that ran out of it.
    if (&m_process == &m_own || closed.end != RenderEnd::Answered || m_outOfMemory)
        m_process.End();
    // Nothing more is rendered for this document.
    Ended(RenderEnd::Crashed, {});
    return closed;
}

RenderCall PageRenderer::Call(const std::string& verb, int first, int second, const char* text)
{
    if (m_end != RenderEnd::Answered || !m_started || !m_process.Running())
        return Ended(m_started ? m_end == RenderEnd::Answered ? RenderEnd::Crashed : m_end : RenderEnd::NoRunner,
                     m_problem);
    RenderRequest request;
    request.verb = verb;
    request.first = first;
    request.second = second;
    request.hasText = text != nullptr;
    if (text)
        request.text = text;
    ChildProcess& child = m_process.m_child;
    bool sent = child.Send(EncodeRenderRequest(request));

    RenderLimits limits = CurrentRenderLimits();
    std::chrono::milliseconds grace = CurrentGsTimeLimits().stopGrace;
    Clock::time_point started = Clock::now();
    std::optional<RenderEnd> endedByUs;
    bool running = sent;
    while (running) {
        running = child.Poll(WATCH_INTERVAL);
        child.TakeOutput(); // what poppler says is not kept
        m_answer += child.TakeReport();
        std::size_t lineEnd = m_answer.find('\n');
        if (lineEnd != std::string::npos && !endedByUs) {
            RenderAnswer answer;
            bool read = DecodeRenderAnswer(m_answer.substr(0, lineEnd), answer);
            m_answer.erase(0, lineEnd + 1);
            if (read) {
                // As after a call of the library in this process: a failed call leaves the
                // system's error in errno.
                if (answer.result < 0 && answer.error != 0)
                    errno = answer.error;
                if (answer.result == TAMIX_E_NO_MEMORY)
                    m_outOfMemory = true;
                return RenderCall{RenderEnd::Answered, answer.result, answer.error};
            }
            break;
        }
        if (!running || endedByUs)
            continue;
        Clock::time_point now = Clock::now();
        if (m_stopRequested && m_stopRequested->load() == 1 && !m_stopSeenSet) {
            m_stopSeen = now;
            m_stopSeenSet = true;
        }
        if (m_stopSeenSet && now - m_stopSeen >= grace)
            endedByUs = RenderEnd::Stopped;
        else if (limits.timeLimit.count() > 0 && now - started >= limits.timeLimit)
            endedByUs = RenderEnd::TimedOut;
        if (endedByUs)
            child.Kill();
    }
    m_process.End();
    if (endedByUs == RenderEnd::Stopped)
        return Ended(RenderEnd::Stopped, "The page renderer was ended: still rendering after the stop");
    if (endedByUs == RenderEnd::TimedOut)
        return Ended(RenderEnd::TimedOut, "The page renderer was ended: still rendering at its time limit");
    const ChildExit& exit = child.Exit();
    std::string how = exit.signal ? "signal " + std::to_string(exit.signal) : "exit " + std::to_string(exit.code);
    return Ended(RenderEnd::Crashed, "The page renderer ended without a result (" + how + "); " +
                                         RenderMemoryText(limits.memoryLimit));
}

std::string RenderLibraryPath(const std::string& libraryPath)
{
    return libraryPath.empty() ? DynLibraryPath(kRenderLibraryFile) : libraryPath;
}

std::string RenderLibraryProblem(const std::string& libraryPath)
{
    std::string library = RenderLibraryPath(libraryPath);
    std::optional<FileIdentity> identity = LibraryIdentity(library);
    return identity && !KnownUnloadable(library, *identity) ? std::string() : TamixMissingText(library);
}
