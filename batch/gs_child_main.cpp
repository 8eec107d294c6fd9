// The Ghostscript runner: one Ghostscript run in a process of its own, started by the
// program for every source (batch/gs_runner.cpp). Its arguments after its own name are
// Ghostscript's argument vector, bytes as they are. Whatever the interpreter writes goes
// to standard output; the result goes to descriptor 3 as one line "<status> <code>":
// "ok 0", "failed <code>" or "noinstance <code>". A run that never reaches that line was
// ended from outside or crashed.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <ghostscript/gserrors.h>
#include <ghostscript/iapi.h>

#include "platform/utf8.h"

namespace {

constexpr int REPORT_FD = 3;

int GSDLLCALL ReadNothing(void*, char*, int)
{
    return 0; // end of file: the interpreter leaves instead of prompting
}

int GSDLLCALL WriteOut(void*, const char* text, int len)
{
    int left = len;
    while (left > 0) {
        ssize_t n = write(1, text, static_cast<std::size_t>(left));
        if (n <= 0)
            break; // nobody reads any more: the output is dropped, the run goes on
        text += n;
        left -= static_cast<int>(n);
    }
    return len;
}

bool IsError(int code)
{
    return code < 0 && code != gs_error_Quit && code != gs_error_Info;
}

int Report(const char* status, int code)
{
    std::string line = std::string(status) + " " + std::to_string(code) + "\n";
    if (write(REPORT_FD, line.data(), line.size()) < 0) {
        // Run by hand without a report descriptor: the exit status still tells.
    }
    return std::strcmp(status, "ok") == 0 ? 0 : 1;
}

// A file name is bytes on Linux, not always UTF-8, and Ghostscript decodes its arguments
// as UTF-8, dropping what is not. A source whose name Ghostscript could not take is
// opened here, by its own bytes, and handed over as the open file.
void HandOverFilesByDescriptor(int argc, char** argv, std::vector<std::string>& storage)
{
    storage.resize(static_cast<std::size_t>(argc));
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-' || IsValidUtf8(argv[i]))
            continue;
        int fd = open(argv[i], O_RDONLY);
        if (fd < 0)
            continue; // Ghostscript reports the name it cannot open
        storage[static_cast<std::size_t>(i)] = "/dev/fd/" + std::to_string(fd);
        argv[i] = storage[static_cast<std::size_t>(i)].data();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Report("failed", gs_error_undefinedfilename);
    std::vector<std::string> storage;
    HandOverFilesByDescriptor(argc, argv, storage);
    void* instance = nullptr;
    int code = gsapi_new_instance(&instance, nullptr);
    if (code < 0 || !instance)
        return Report("noinstance", code);
    gsapi_set_stdio(instance, ReadNothing, WriteOut, WriteOut);

    code = gsapi_set_arg_encoding(instance, GS_ARG_ENCODING_UTF8);
    if (code == 0) {
        code = gsapi_init_with_args(instance, argc - 1, argv + 1);
        if (code != gs_error_Info) {
            int exitCode = gsapi_exit(instance);
            // Closing the device can fail too (an output that could not be finished).
            if (!IsError(code) && IsError(exitCode))
                code = exitCode;
        }
    }
    gsapi_delete_instance(instance);
    return IsError(code) ? Report("failed", code) : Report("ok", 0);
}
