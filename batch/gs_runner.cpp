#include "batch/gs_runner.h"

#include <mutex>

#include <ghostscript/gserrors.h>
#include <ghostscript/iapi.h>

namespace {

// The library keeps one instance per process: new, init, exit and delete of one run
// happen under this lock.
std::mutex g_instanceLock;

// What one instance wrote, gathered line by line.
struct Capture {
    std::string tail;      // bounded end of the output
    std::string line;      // the line being written
    std::string lastLine;  // last complete non-empty line
    std::string lastError; // last line that starts with "Error: "

    void Add(const char* text, int len)
    {
        tail.append(text, static_cast<std::size_t>(len));
        if (tail.size() > 2 * GS_OUTPUT_KEEP)
            tail.erase(0, tail.size() - GS_OUTPUT_KEEP);
        for (int i = 0; i < len; ++i) {
            char c = text[i];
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
        if (line.rfind("Error: ", 0) == 0)
            lastError = line;
        lastLine = line;
        line.clear();
    }
};

int GSDLLCALL ReadNothing(void*, char*, int)
{
    return 0; // end of file: the interpreter leaves instead of prompting
}

int GSDLLCALL CaptureOutput(void* handle, const char* text, int len)
{
    if (handle && text && len > 0)
        static_cast<Capture*>(handle)->Add(text, len);
    return len;
}

bool IsError(int code)
{
    return code < 0 && code != gs_error_Quit && code != gs_error_Info;
}

} // namespace

std::string GsOutputFileArgument(const std::string& path, const std::string& pageDirective)
{
    std::string arg = "-sOutputFile=";
    for (char c : path) {
        arg += c;
        if (c == '%')
            arg += '%';
    }
    return arg + pageDirective;
}

GsRunResult RunGhostscriptInstance(const std::vector<std::string>& args)
{
    GsRunResult result;
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::lock_guard<std::mutex> lock(g_instanceLock);
    Capture capture;
    void* instance = nullptr;
    int code = gsapi_new_instance(&instance, &capture);
    if (code < 0 || !instance) {
        result.status = GsStatus::NoInstance;
        result.code = code;
        result.lastError = "no Ghostscript instance (code " + std::to_string(code) + ")";
        return result;
    }
    gsapi_set_stdio(instance, ReadNothing, CaptureOutput, CaptureOutput);

    code = gsapi_set_arg_encoding(instance, GS_ARG_ENCODING_UTF8);
    if (code == 0) {
        code = gsapi_init_with_args(instance, static_cast<int>(args.size()), argv.data());
        if (code != gs_error_Info) {
            int exitCode = gsapi_exit(instance);
            // Closing the device can fail too (an output that could not be finished).
            if (!IsError(code) && IsError(exitCode))
                code = exitCode;
        }
    }
    gsapi_delete_instance(instance);

    capture.EndLine();
    result.code = IsError(code) ? code : 0;
    result.status = IsError(code) ? GsStatus::Failed : GsStatus::Ok;
    if (result.status == GsStatus::Failed) {
        result.lastError = !capture.lastError.empty() ? capture.lastError : capture.lastLine;
        if (result.lastError.empty())
            result.lastError = "Ghostscript failed (code " + std::to_string(code) + ")";
    }
    result.output = capture.tail.size() > GS_OUTPUT_KEEP
                        ? capture.tail.substr(capture.tail.size() - GS_OUTPUT_KEEP)
                        : capture.tail;
    return result;
}
