#pragma once
// Runs Ghostscript over an argument vector of our own making, through the library's
// instance interface, in a child process of its own (the runner beside the program): an
// interpreter that never ends (a PostScript loop) can then still be ended, its memory and
// the files it writes are bounded, and a crash inside it ends only the run. The run reads
// end-of-file from standard input (the vectors have no -dBATCH, and the interpreter would
// otherwise wait at its prompt) and its output never reaches the terminal: it is captured
// for diagnostics.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/safe_fs.h"
#include "tamix/tamix.h"

enum class GsStatus {
    Ok,          // the interpreter ran to its end without an error
    NoInstance,  // no Ghostscript instance (or no runner to hold one): nothing ran
    Failed,      // the interpreter reported an error (damaged source, unwritable output, …)
    Stopped,     // still running a grace period after a stop request: ended
    TimedOut,    // still running at its time limit: ended
    Guarded,     // ended before it filled the disk: a file beyond its size limit
    DiskShort,   // ended as the watched file system fell below its free-space reserve: the
                 // machine's condition, not the source's (lastError names the disk)
    Crashed,     // the run ended without reporting (Ghostscript itself failed)
};

struct GsRunResult {
    GsStatus status = GsStatus::Failed;
    int code = 0;           // the library's code of the failing call (0 when Ok)
    std::string lastError;  // on failure: the last "Error: …" line, else the last line written
    std::string output;     // the end of everything the instance wrote (bounded)
};

// The sentence for a run ended as the file system of folder, with free bytes left, fell
// below the reserve.
std::string DiskShortText(const std::string& folder, std::uint64_t free);
// Whole megabytes, as the reasons give sizes.
std::string MegabytesText(std::uint64_t bytes);

// Whether the interpreter came to its own end (with or without an error): only then are
// the files it left whole.
inline bool RanToItsEnd(GsStatus status)
{
    return status == GsStatus::Ok || status == GsStatus::Failed;
}

// How long a run may go on after a stop request: the source being rendered may finish,
// but one that is still being interpreted after this is ended.
inline constexpr std::chrono::milliseconds GS_STOP_GRACE = std::chrono::seconds(10);
// How long the folder monitor, where nobody may be watching, lets Ghostscript interpret
// one source: far above the seconds a 400-page manual takes.
inline constexpr std::chrono::milliseconds GS_MONITOR_TIME_LIMIT = std::chrono::minutes(10);
// Address space of a run: far above what a 400-page manual needs (about 40 MB), far below
// what a source that allocates without end would take from the machine.
inline constexpr std::uint64_t GS_MEMORY_LIMIT = 1ull << 30;
// Free space a run leaves on the file system it writes to: it never goes below this.
inline constexpr std::uint64_t GS_FREE_SPACE_RESERVE = 64ull << 20;
// A run is ended once less than the reserve and this margin is free: what a run writing
// a few hundred MB/s adds between two looks at the disk, so that the reserve itself is
// never touched.
inline constexpr std::uint64_t GS_FREE_SPACE_MARGIN = 16ull << 20;
// Whether a file system with free bytes left may not take any more of a run's files.
inline bool BelowFreeSpaceReserve(std::uint64_t free)
{
    return free < GS_FREE_SPACE_RESERVE + GS_FREE_SPACE_MARGIN;
}
// The largest file a run may write: the largest page file the companion library could
// still read (24-bit rows padded to four bytes, and the headers). A page too large to
// export, or a PDF stream without end, never fills the disk on its way.
inline constexpr std::uint64_t GS_FILE_SIZE_LIMIT = 3ull * TAMIX_MAX_PIXELS + 3ull * TAMIX_MAX_SIDE + 4096;

// The two times in force; tests shorten them.
struct GsTimeLimits {
    std::chrono::milliseconds stopGrace = GS_STOP_GRACE;
    std::chrono::milliseconds monitorTimeLimit = GS_MONITOR_TIME_LIMIT;
};
GsTimeLimits CurrentGsTimeLimits();
// Test hook: the times every later run uses; GsTimeLimits{} restores the constants.
void SetGsTimeLimits(const GsTimeLimits& limits);

struct GsRunOptions {
    // When this turns 1, the run may go on for the stop grace period, then it is ended.
    const std::atomic<int>* stopRequested = nullptr;
    // Ended when still running after this; 0: no limit.
    std::chrono::milliseconds timeLimit{0};
    // Largest file the run may write; 0: no limit of ours.
    std::uint64_t fileSizeLimit = 0;
    // When set: ended once the file system of this folder is BelowFreeSpaceReserve.
    std::string watchedFolder;
    // When set: the open folder the run works in, which is also its temporary folder
    // (Ghostscript's own scratch files go there). Relative names of the vector are
    // taken in it, so they never depend on the bytes of the folder's path.
    const FsHandle* workingFolder = nullptr;
};

// args[0] is the program name Ghostscript skips ("pcl" in the batch vector). The
// arguments are handed over byte for byte, with the UTF-8 argument encoding.
GsRunResult RunGhostscriptInstance(const std::vector<std::string>& args, const GsRunOptions& options = {});

// "-sOutputFile=" + path with every '%' doubled, so that a '%' of a file name stays a
// character, followed by pageDirective unchanged ("%04d.bmp" numbers the pages).
std::string GsOutputFileArgument(const std::string& path, const std::string& pageDirective = "");

// How much of the instance's output a result keeps (its end).
inline constexpr std::size_t GS_OUTPUT_KEEP = 16 * 1024;

// File name of the runner beside the program.
inline constexpr const char* GS_RUNNER_NAME = "quorvane-gs";
// Test hook: the runner every later run starts; empty restores the one beside the program.
void SetGsRunnerPath(const std::string& path);

// What keeps any run from starting that is no fault of a source, as a sentence: the
// runner missing or not executable, the private temporary folder that cannot be had or
// its file system BelowFreeSpaceReserve. Empty when runs can start. privateTemp
// receives the private temporary folder.
std::string GsRunProblem(std::string* privateTemp = nullptr);
// The runner's part of it.
std::string GsRunnerProblem();
// The temporary folder's part of it, for a folder that exists: not writable, or its file
// system BelowFreeSpaceReserve.
std::string TempFolderUseProblem(const std::string& folder);
// The sentence for a run folder that could not be made in the private temporary folder.
std::string GsRunFolderProblem(const std::string& privateTemp, int error);
