#pragma once
// The folder monitor's PDF pages are rendered by the companion library's render set in a
// process of their own, the page renderer beside the program (quorvane-render), as
// Ghostscript's runs are: a page that renders for minutes (a million strokes) or wants
// gigabytes (a huge page with a pattern) can then be ended without ending the program,
// and neither its time nor its memory is the program's. Every call waits for the
// renderer's answer, with the bounds of a Ghostscript run: a grace period after Stop, a
// time limit per call and an address-space limit; past one, the renderer is ended and
// every later call of that document fails at once. A renderer that is ended leaves no image behind (the
// library puts an image in place only when it is complete).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "batch/gs_runner.h"
#include "platform/child_process.h"
#include "platform/safe_fs.h"

// How long one page (or the document's close, which completes a multi-page TIFF) may
// render: as long as Ghostscript may interpret a whole source in the monitor.
inline constexpr std::chrono::milliseconds RENDER_TIME_LIMIT = GS_MONITOR_TIME_LIMIT;
// Address space of the renderer: what the largest page the library takes (its pixel
// limit; about 2.4 GB at 24 bits) needs with room to spare, so that every page that could
// be rendered still is, and no more.
inline constexpr std::uint64_t RENDER_MEMORY_LIMIT = 4ull << 30;

// The bounds in force; tests lower them. The grace period after Stop is Ghostscript's
// (CurrentGsTimeLimits().stopGrace).
struct RenderLimits {
    std::chrono::milliseconds timeLimit = RENDER_TIME_LIMIT;
    std::uint64_t memoryLimit = RENDER_MEMORY_LIMIT;
};
RenderLimits CurrentRenderLimits();
// Test hook: the bounds every later renderer gets; RenderLimits{} restores the constants.
void SetRenderLimits(const RenderLimits& limits);

// "it may use at most <n> MB": what a reason of a page that ran out of memory adds.
std::string RenderMemoryText(std::uint64_t memoryLimit);

// File name of the renderer beside the program.
inline constexpr const char* RENDER_RUNNER_NAME = "quorvane-render";
// Test hook: the renderer every later document starts; empty restores the one beside the
// program.
void SetRenderRunnerPath(const std::string& path);
// Why no renderer can be started, as a sentence (missing, not executable); empty when it
// can.
std::string RenderRunnerProblem();
// The companion library a renderer loads, given the program's choice (empty: the one
// beside the program).
std::string RenderLibraryPath(const std::string& libraryPath);
// How long a library file a renderer could not load is taken as missing while it stays as
// it was (what it loads in turn may come back meanwhile).
inline constexpr std::chrono::minutes RENDER_LIBRARY_RETRY{5};
// Why a renderer could not load that library (missing, not a file, not readable, or the
// very file a renderer could not load, for RENDER_LIBRARY_RETRY), as the renderer itself
// would say it; empty when it is there. Asked before Ghostscript runs, so that a library
// gone from under a running monitor costs no conversion.
std::string RenderLibraryProblem(const std::string& libraryPath);

// How a call ended.
enum class RenderEnd {
    Answered, // the library's result is in result and error
    Stopped,  // still rendering a grace period after Stop: the renderer was ended
    TimedOut, // still rendering at the time limit: the renderer was ended
    Crashed,  // the renderer ended without an answer (a crash, the memory limit)
    NoRunner, // the renderer could not be started, or could not load the library
};

// A call the library answered and failed leaves errno as the library left it in the
// renderer (TAMIX_E_WRITE: the system's error), as a call in this process would.
struct RenderCall {
    RenderEnd end = RenderEnd::Answered;
    int result = 0; // the library's result when Answered
    int error = 0;  // the system's error of a failed call (errno), when the library left one
};

// A page renderer that serves one document after another while it lives, so that the
// sources of a monitor pass do not each pay a process start (the libraries relocated,
// fresh memory faulted in), which costs a one-page source about a fifth of its time. Each
// document is bounded on its own (PageRenderer); a renderer that was ended (Stop, a
// limit, a crash), ran out of memory, or was started with other bounds, another library
// or another working folder is not used again: the next document starts a fresh one.
// Ending it (End, or its end of life) leaves no renderer behind.
class RenderProcess {
public:
    RenderProcess() = default;
    RenderProcess(const RenderProcess&) = delete;
    RenderProcess& operator=(const RenderProcess&) = delete;

    // Ends the renderer, if one runs; the next document starts a fresh one.
    void End();
    // Whether a renderer is running, waiting for its next document.
    bool Running() const { return m_running; }

private:
    friend class PageRenderer;
    // Whether the running renderer was started as these would start it, and still lives.
    bool Serves(const std::string& runner, const std::string& library, const FileIdentity& folder,
                std::uint64_t memoryLimit);
    // Starts a fresh renderer (ending the one running); false with errno when it could
    // not be started.
    bool Start(const std::string& runner, const std::string& library, const FsHandle& workingFolder,
               const FileIdentity& folder, std::uint64_t memoryLimit);

    ChildProcess m_child;
    bool m_running = false;
    std::string m_runner;
    std::string m_library;
    FileIdentity m_folder;
    std::uint64_t m_memoryLimit = 0;
};

// One document open in a page renderer: the one of a RenderProcess that outlives it (kept
// for the next document when this one closed cleanly), or one of its own, ended by the
// close.
class PageRenderer {
public:
    // stopRequested: when it turns 1, a call may go on for the grace period, then the
    // renderer is ended. process: the renderer to use; null: one of its own.
    explicit PageRenderer(const std::atomic<int>* stopRequested, RenderProcess* process = nullptr);
    // A document still open ends its renderer: no later document finds it open.
    ~PageRenderer();
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;

    // Opens the PDF pdf (relative to the open folder workingFolder, where the renderer
    // works) in a renderer loading the companion library libraryPath (empty: the one
    // beside the program), started now unless a waiting one was started so: result is the
    // handle, above 0 when it opened. A waiting renderer found ended meanwhile (killed
    // while it waited) is not the document's fault: a fresh one is started.
    RenderCall Open(const std::string& libraryPath, const FsHandle& workingFolder, const std::string& pdf);
    RenderCall SetOption(int code, const char* text, int value);
    RenderCall PageCount();
    RenderCall SavePage(int page, const char* baseName);
    // Closes the document (a multi-page TIFF is then put in place); nothing more is
    // rendered for it.
    RenderCall Close();

    // Why the renderer ended or could not start, as a sentence; empty while it answers.
    const std::string& Problem() const { return m_problem; }
    // Whether the program, not the document, is to blame (no renderer, no library).
    bool ProgramFault() const { return m_end == RenderEnd::NoRunner; }

private:
    RenderCall Call(const std::string& verb, int first, int second, const char* text);
    RenderCall Ended(RenderEnd end, const std::string& problem);
    RenderCall StartAndOpen(const std::string& runner, const std::string& library, const FsHandle& workingFolder,
                            const FileIdentity& folder, const std::string& pdf);

    const std::atomic<int>* m_stopRequested;
    RenderProcess m_own;
    RenderProcess& m_process;
    bool m_started = false;
    bool m_open = false;       // a document is open in the renderer
    bool m_outOfMemory = false; // a call was refused for memory: the renderer is not kept
    RenderEnd m_end = RenderEnd::Answered; // once not Answered, every call ends so
    std::string m_problem;
    std::chrono::steady_clock::time_point m_stopSeen{};
    bool m_stopSeenSet = false;
    std::string m_answer; // the answer line being read
};
