#pragma once
// The conversion of one monitored source: Ghostscript turns it into the temporary PDF,
// the companion library's render set saves that PDF's pages as images in the output
// folder, and the source is then deleted, moved aside or left in place. Everything the
// worker needs is copied into MonitorConversion at Start, so no step reads the page.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "batch/tamix_bridge.h"
#include "batch/types.h"

class wxWindow;

// What one Ghostscript run reports back.
struct GhostscriptOutcome {
    bool instanceCreated = false; // false: nothing else was attempted
    bool succeeded = false;       // the run went through the whole file without an error
};
using GhostscriptCall = std::function<GhostscriptOutcome(const std::vector<std::string>& args)>;

struct MonitorConversion {
    std::string inputFolder;  // ends with '/'
    std::string outputFolder; // ends with '/'
    int bKeepSubfolders = 0;
    int bDeleteSource = 0;
    int bMonitorInterval = 0;
    IMAGEOPTIONS opts{};
    TamixRenderSet render;
    std::string tempPdf; // empty when no private temporary folder could be had
    const std::atomic<int>* stopRequested = nullptr;
    int nExistsPolicy = 2;   // ExistingFilePolicy of the run
    wxWindow* owner = nullptr; // owner of the Save-As dialog of "Ask always"
    GhostscriptCall ghostscript; // empty: the Ghostscript runner
};

enum class SourceResult { NoGhostscript, Converted, Failed };

// Names longer than this are never saved.
inline constexpr size_t MAX_OUTPUT_NAME = 250;

// The seven-entry argument vector that writes source into pdf.
std::vector<std::string> PdfWriteArguments(const std::string& pdf, const std::string& source);

// The output folder of a source in folder sourceFolder: with keep-subfolders the part of
// sourceFolder below the input folder is put below the output folder.
std::string MonitorOutputFolder(const MonitorConversion& job, const std::string& sourceFolder);

// Sets the page's conversion settings on an open document; false when the library refused
// one of them.
bool ApplyImageOptions(const TamixRenderSet& render, int handle, const IMAGEOPTIONS& opts);

// Converts one source and disposes of it; the log lines go to log.
SourceResult ConvertMonitoredSource(const MonitorConversion& job, const std::string& source, std::string& log);

// Moves from to to unless something already has the name to. False leaves from in place.
bool MoveFileNoReplace(const std::string& from, const std::string& to);
