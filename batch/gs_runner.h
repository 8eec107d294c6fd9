#pragma once
// Runs one Ghostscript instance over an argument vector of our own making, through the
// library's instance interface. The process may hold one live instance at a time, so
// every run waits for the one before it. The instance reads end-of-file from standard
// input (the vectors have no -dBATCH, and the interpreter would otherwise wait at its
// prompt) and its output never reaches the terminal: it is captured for diagnostics.
#include <string>
#include <vector>

enum class GsStatus {
    Ok,          // the interpreter ran to its end without an error
    NoInstance,  // gsapi_new_instance failed: nothing ran
    Failed,      // the interpreter reported an error (damaged source, unwritable output, …)
};

struct GsRunResult {
    GsStatus status = GsStatus::Failed;
    int code = 0;           // the library's code of the failing call (0 when Ok)
    std::string lastError;  // on failure: the last "Error: …" line, else the last line written
    std::string output;     // the end of everything the instance wrote (bounded)
};

// args[0] is the program name Ghostscript skips ("pcl" in the batch vector). The
// arguments are taken as UTF-8 (GS_ARG_ENCODING_UTF8), byte for byte.
GsRunResult RunGhostscriptInstance(const std::vector<std::string>& args);

// "-sOutputFile=" + path with every '%' doubled, so that a '%' of a file name stays a
// character, followed by pageDirective unchanged ("%04d.bmp" numbers the pages).
std::string GsOutputFileArgument(const std::string& path, const std::string& pageDirective = "");

// How much of the instance's output a result keeps (its end).
inline constexpr std::size_t GS_OUTPUT_KEEP = 16 * 1024;
