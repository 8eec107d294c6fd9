/*
 * Starts the separate runner program for each Ghostscript run, looks at it every 20 ms for a stop
 * request, a time limit and free disk space, kills it when one of these applies, and then turns
 * its captured output, its report line and its exit into a GsRunResult. The runner path and the
 * time limits are process-wide values behind one mutex. Each run reads them once, at its start, so
 * a test hook only changes later runs. The problem functions check, without starting anything,
 * whether runs can start at all.
 */
#include "batch/gs_runner.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <unistd.h>

#include "platform/child_process.h"
#include "platform/disk_space.h"
#include "platform/paths.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often a running run is looked at (stop, time, free space). A disk filling at a
// few hundred MB/s loses a few MB between two looks: less than GS_FREE_SPACE_MARGIN.
constexpr std::chrono::milliseconds WATCH_INTERVAL{20};

// Guards both g_limits and g_runnerPath.
std::mutex g_limitsLock;
GsTimeLimits g_limits;
std::string g_runnerPath; // behind g_limitsLock

std::string RunnerPath()
{
    std::lock_guard<std::mutex> lock(g_limitsLock);
    // An empty test path means the runner beside the executable, which is looked up again on every
    // call.
    return g_runnerPath.empty() ? ProgramBesideExecutable(GS_RUNNER_NAME) : g_runnerPath;
}

// What one run wrote, gathered line by line.
struct Capture {
    std::string tail;      // bounded end of the output
    std::string line;      // the line being written
    std::string lastLine;  // last complete non-empty line
    std::string lastError; // last line that starts with "Error: "

    void Add(const std::string& text)
    {
        tail += text;
        // The tail is cut back only once it has doubled. With GS_OUTPUT_KEEP at 16384, a tail of
        // 32769 bytes drops its first 16385 and keeps 16384. Between cuts it can hold up to 32768
        // bytes, so the result trims it again.
        if (tail.size() > 2 * GS_OUTPUT_KEEP)
            tail.erase(0, tail.size() - GS_OUTPUT_KEEP);
        // Both '\n' and '\r' end a line, so "\r\n" ends one line and EndLine ignores the empty one
        // after it. Characters past 1024 in a line are dropped, but the line still ends normally.
        for (char c : text) {
            if (c == '\n' || c == '\r')
                EndLine();
            else if (line.size() < 1024)
                line += c;
        }
    }
    void EndLine()
    {
        if (line.empty())
            return;
        // rfind at position 0 tests only for the prefix.
        if (line.rfind("Error: ", 0) == 0)
            lastError = line;
        lastLine = line;
        line.clear();
    }
};

// Why the program ended a run itself; a disk running short is told in diskShort.
std::optional<GsStatus> ReasonToEnd(const GsRunOptions& options, Clock::time_point started,
                                    std::optional<Clock::time_point>& stopSeen, const GsTimeLimits& limits,
                                    std::string& diskShort)
{
    Clock::time_point now = Clock::now();
    // The first time the flag is seen is remembered, so clearing the flag later does not cancel
    // the grace period.
    if (options.stopRequested && options.stopRequested->load() == 1 && !stopSeen)
        stopSeen = now;
    // With a 10 s grace, a stop first seen at t ends the run at the first look at or after t+10 s.
    if (stopSeen && now - *stopSeen >= limits.stopGrace)
        return GsStatus::Stopped;
    // A zero limit means no limit; time is counted from just after the runner started.
    if (options.timeLimit.count() > 0 && now - started >= options.timeLimit)
        return GsStatus::TimedOut;
    if (!options.watchedFolder.empty()) {
        // When free space cannot be read, the run goes on.
        std::optional<std::uint64_t> free = FreeSpaceBytes(options.watchedFolder);
        if (free && BelowFreeSpaceReserve(*free)) {
            diskShort = DiskShortText(options.watchedFolder, *free);
            return GsStatus::DiskShort;
        }
    }
    return std::nullopt;
}

// The runner's report line "<status> <code>".
bool ParseReport(const std::string& report, std::string& status, int& code)
{
    char word[16] = {};
    // The %15s width keeps the word inside the 16-byte buffer. status is assigned only when both
    // fields were read.
    return std::sscanf(report.c_str(), "%15s %d", word, &code) == 2 && (status = word, true);
}

std::string RunnerProblemText(const std::string& runner, const std::string& reason)
{
    return "The Ghostscript runner " + runner + " cannot be started: " + reason;
}

std::string StatusText(GsStatus status)
{
    switch (status) {
    case GsStatus::Stopped: return "Ghostscript ended: still running after the stop";
    case GsStatus::TimedOut: return "Ghostscript ended: still running at its time limit";
    case GsStatus::Guarded: return "Ghostscript ended: its output would fill the disk";
    case GsStatus::Crashed: return "Ghostscript ended without a result";
    default: return "";
    }
}

} // namespace

std::string MegabytesText(std::uint64_t bytes)
{
    // The shift truncates to whole megabytes: 83886079 bytes gives "79 MB".
    return std::to_string(bytes >> 20) + " MB";
}

std::string DiskShortText(const std::string& folder, std::uint64_t free)
{
    // The kept amount is reserve plus margin, 64 + 16, shown as "80 MB".
    return "Ghostscript ended: its output would fill the temporary disk of " + folder + " (" + MegabytesText(free) +
           " free, " + MegabytesText(GS_FREE_SPACE_RESERVE + GS_FREE_SPACE_MARGIN) + " are kept free)";
}

GsTimeLimits CurrentGsTimeLimits()
{
    std::lock_guard<std::mutex> lock(g_limitsLock);
    return g_limits;
}

void SetGsTimeLimits(const GsTimeLimits& limits)
{
    std::lock_guard<std::mutex> lock(g_limitsLock);
    g_limits = limits;
}

void SetGsRunnerPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_limitsLock);
    g_runnerPath = path;
}

std::string GsOutputFileArgument(const std::string& path, const std::string& pageDirective)
{
    // With path "/t/a%d" and directive "%04d.bmp" this gives "-sOutputFile=/t/a%%d%04d.bmp": only
    // the path's '%' is doubled.
    std::string arg = "-sOutputFile=";
    for (char c : path) {
        arg += c;
        if (c == '%')
            arg += '%';
    }
    return arg + pageDirective;
}

GsRunResult RunGhostscriptInstance(const std::vector<std::string>& args, const GsRunOptions& options)
{
    GsRunResult result;
    // Copied once, so SetGsTimeLimits during the run does not change it.
    GsTimeLimits limits = CurrentGsTimeLimits();
    ChildLimits childLimits;
    childLimits.addressSpaceBytes = GS_MEMORY_LIMIT;
    childLimits.fileSizeBytes = options.fileSizeLimit;

    ChildProcess child;
    std::string runner = RunnerPath();
    int workingFolder = options.workingFolder ? options.workingFolder->Fd() : -1;
    if (!child.Start(runner, args, childLimits, workingFolder)) {
        // Nothing ran: the program's fault, not the source's.
        result.status = GsStatus::NoInstance;
        result.code = -1;
        result.lastError = RunnerProblemText(runner, std::strerror(child.StartError()));
        return result;
    }
    Capture capture;
    Clock::time_point started = Clock::now();
    std::optional<Clock::time_point> stopSeen;
    std::optional<GsStatus> endedByUs;
    std::string diskShort;
    // Output is taken at every look. After a kill the loop keeps polling until Poll returns false,
    // and ReasonToEnd is not asked again, so the first reason stays.
    while (child.Poll(WATCH_INTERVAL)) {
        capture.Add(child.TakeOutput());
        if (!endedByUs) {
            endedByUs = ReasonToEnd(options, started, stopSeen, limits, diskShort);
            if (endedByUs)
                child.Kill();
        }
    }
    // Takes the output left after the last poll; EndLine then counts a final line that has no
    // newline.
    capture.Add(child.TakeOutput());
    capture.EndLine();

    std::string reported;
    int code = 0;
    bool hasReport = ParseReport(child.Report(), reported, code);
    const ChildExit& exit = child.Exit();
    // A report line wins over our reason: a runner that reported before the kill took effect keeps
    // its own result.
    if (endedByUs && !hasReport) {
        result.status = *endedByUs;
        if (result.status == GsStatus::DiskShort)
            result.lastError = diskShort;
    } else if (!hasReport) {
        // A file at the size limit ends the runner with SIGXFSZ: the run was guarded.
        result.status = exit.signal == SIGXFSZ ? GsStatus::Guarded : GsStatus::Crashed;
    } else if (reported == "ok") {
        result.status = GsStatus::Ok;
    } else if (reported == "noinstance") {
        result.status = GsStatus::NoInstance;
        result.lastError = "no Ghostscript instance (code " + std::to_string(code) + ")";
    } else {
        result.status = GsStatus::Failed;
    }
    // 0 when Ok, the reported code when there is a report, and -1 for a run that was killed or
    // crashed or was guarded without a report.
    result.code = result.status == GsStatus::Ok ? 0 : (hasReport ? code : -1);
    // DiskShort and NoInstance already carry their text. The fixed sentences of StatusText come
    // next, then the last "Error: " line, then the last line, and only then a text built from the
    // code.
    if (result.status != GsStatus::Ok && result.lastError.empty()) {
        std::string why = StatusText(result.status);
        if (!why.empty())
            result.lastError = why;
        else
            result.lastError = !capture.lastError.empty() ? capture.lastError : capture.lastLine;
        if (result.lastError.empty())
            result.lastError = "Ghostscript failed (code " + std::to_string(code) + ")";
    }
    // Keeps only the last GS_OUTPUT_KEEP bytes.
    result.output = capture.tail.size() > GS_OUTPUT_KEEP ? capture.tail.substr(capture.tail.size() - GS_OUTPUT_KEEP)
                                                        : capture.tail;
    return result;
}

std::string GsRunnerProblem()
{
    std::string runner = RunnerPath();
    std::string problem = ProgramProblem(runner);
    // An empty problem stays empty; any other is wrapped with the runner's name.
    return problem.empty() ? problem : RunnerProblemText(runner, problem);
}

std::string TempFolderUseProblem(const std::string& folder)
{
    // errno here is the one set by the failed access call.
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return TempFolderProblemText(folder, std::strerror(errno));
    std::optional<std::uint64_t> free = FreeSpaceBytes(folder);
    // A disk whose free space cannot be read is not reported.
    if (free && BelowFreeSpaceReserve(*free))
        return TempFolderProblemText(folder, "less than " + MegabytesText(GS_FREE_SPACE_RESERVE + GS_FREE_SPACE_MARGIN) +
                                                 " free on its disk");
    return {};
}

std::string GsRunProblem(std::string* privateTemp)
{
    std::string runner = GsRunnerProblem();
    if (!runner.empty())
        return runner;
    std::string problem;
    std::string folder = PrivateTempDir(&problem);
    if (privateTemp)
        *privateTemp = folder;
    // A runner problem returns earlier, leaving privateTemp untouched. Otherwise privateTemp gets
    // the folder even when it is empty or unusable.
    return folder.empty() ? problem : TempFolderUseProblem(folder);
}

std::string GsRunFolderProblem(const std::string& privateTemp, int error)
{
    return TempFolderProblemText(privateTemp, std::strerror(error));
}
