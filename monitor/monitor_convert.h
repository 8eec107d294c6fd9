#pragma once
// The conversion of one monitored source: the source is opened once (no link below the
// input folder followed) and copied into the run's own folder, Ghostscript turns that copy
// into the run's temporary PDF, the companion library's render set saves that PDF's pages
// as images in the output folder (in the page renderer, a process of its own: see
// monitor/page_renderer.h), and the source is then deleted, moved aside or left in
// place, only while its name still holds the file that was converted. Everything the
// worker needs is copied into MonitorConversion at Start, so no step reads the page.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/existing_policy.h"
#include "batch/gs_runner.h"
#include "batch/tamix_bridge.h"
#include "batch/types.h"
#include "monitor/machine_condition.h"
#include "platform/held_folder.h"
#include "platform/safe_fs.h"

class RenderProcess;
class wxWindow;

// What one Ghostscript run reports back.
struct GhostscriptOutcome {
    bool instanceCreated = false; // false: nothing else was attempted
    bool succeeded = false;       // the run went through the whole file without an error
    std::string problem;          // without an instance: why (the runner could not start, ...)
    // Ended as the temporary disk ran short, which is no fault of the source's: why.
    std::string diskShort = {};
};
// Runs Ghostscript with the vector and the run's options (its working folder, guards).
using GhostscriptCall = std::function<GhostscriptOutcome(const std::vector<std::string>& args, const GsRunOptions&)>;
// The Ghostscript runner as the monitor calls it when the job names no other.
GhostscriptOutcome RunMonitorGhostscript(const std::vector<std::string>& args, const GsRunOptions& options);

struct MonitorConversion {
    std::string inputFolder;  // ends with '/'
    std::string outputFolder; // ends with '/'
    int bKeepSubfolders = 0;
    int bDeleteSource = 0;
    int bMonitorInterval = 0;
    IMAGEOPTIONS opts{};
    // The companion library the page renderer loads; empty: the one beside the program.
    std::string libraryPath;
    // In the run's own folder (no other run or process uses it), beside the copy of the
    // source that Ghostscript reads; empty when no private temporary folder could be had.
    std::string tempPdf;
    // The run's folder, held while the run goes on (copies of the job share it); empty
    // when tempPdf names a folder the caller keeps.
    std::shared_ptr<HeldFolder> runFolder;
    // Why there is no run folder, when there is none.
    std::string runFolderProblem;
    const std::atomic<int>* stopRequested = nullptr;
    int nExistsPolicy = 2;   // ExistingFilePolicy of the run
    wxWindow* owner = nullptr; // owner of the Save-As dialog of "Ask always"
    GhostscriptCall ghostscript; // empty: the Ghostscript runner
    // The images the current pass has written (the page clears it before each pass); null:
    // none are remembered.
    RunOutputs* passOutputs = nullptr;
    // The page renderer that serves the pass's sources one after another; null: each
    // source starts one of its own.
    RenderProcess* renderer = nullptr;
    // Test hook: called with the source's path after the scan, just before the source is
    // opened, so a test can swap files for links at that very moment.
    std::function<void(const std::string& source)> beforeTake;
};

enum class SourceResult {
    NoGhostscript, // no instance, runner, page renderer or temporary folder: nothing done,
                   // the source stays
    // The machine's condition (the temporary disk too small for it, an output folder or an
    // existing image that will not take its images, a kept sub-folder that cannot be made)
    // kept it from being converted: the source stays, and the outcome holds the condition
    // it was left under.
    LeftForMachine,
    Converted,
    Failed,
    Unsettled, // it changed while it was being taken: nothing done or logged, a later look decides
    Skipped,   // gone, or being converted by another copy of the program: nothing done or logged
};

struct SourceOutcome {
    SourceResult result = SourceResult::Failed;
    // It could not be read, moved or deleted (the log says so): it stays where it is.
    bool stuck = false;
    // NoGhostscript, LeftForMachine: why, as the "[Reason]" line says.
    std::string problem;
    // LeftForMachine: the machine as it was then.
    MachineCondition condition;
};

// The reason given for a source of size bytes that the temporary disk of folder, with free
// bytes, cannot take beside the runs' reserve.
std::string TooLargeForTempText(std::uint64_t size, const std::string& folder, std::uint64_t free);

// Names longer than this are never saved.
inline constexpr size_t MAX_OUTPUT_NAME = 250;

// The seven-entry argument vector that writes source into pdf (relative to the run's
// folder, where Ghostscript works).
std::vector<std::string> PdfWriteArguments(const std::string& pdf, const std::string& source);

// The output folder of a source in folder sourceFolder: with keep-subfolders the part of
// sourceFolder below the input folder is put below the output folder.
std::string MonitorOutputFolder(const MonitorConversion& job, const std::string& sourceFolder);

// Sets the page's conversion settings on an open document, each through setValue (an
// option code and its value, giving the library's result); false when the library refused
// one of them.
bool ApplyImageOptions(const std::function<int(int code, int value)>& setValue, const IMAGEOPTIONS& opts);
bool ApplyImageOptions(const TamixRenderSet& render, int handle, const IMAGEOPTIONS& opts);

// What the source (a path below the input folder) is now, every folder between them a
// real folder.
LookResult LookAtSource(const MonitorConversion& job, const std::string& source, FileIdentity& identity);

// Converts one source and disposes of it; the log lines go to log. With expected, the
// source is taken only while it is still that file. When the temporary folder or the
// runner cannot be used, the source is left as it is (NoGhostscript with the problem).
SourceOutcome ConvertMonitoredSource(const MonitorConversion& job, const std::string& source, std::string& log,
                                     const FileIdentity* expected = nullptr);

// Why no source can be converted now through no fault of its own (no run folder, one
// that cannot take files or is short of space, no runner); empty when sources can be.
std::string MonitorRunProblem(const MonitorConversion& job);

// The run's own temporary folder below the private temporary folder, held while the run
// goes on: fills in tempPdf and runFolder, or runFolderProblem.
void MakeRunFolder(MonitorConversion& job, const std::string& privateTemp);
// Removes what the run left in its folder, and the folder, once no copy of the job
// holds it any more.
void RemoveRunFolder(MonitorConversion& job);
