/*
 * Runs one Ghostscript job inside this process through its API: each call makes a fresh instance,
 * gives it a standard input that reads as ended and discards its output, passes the arguments as
 * UTF-8, and always exits and deletes the instance before returning, so no state carries over to
 * the next call.
 */
#include "monitor/monitor_ghostscript.h"

#include <ghostscript/gserrors.h>
#include <ghostscript/iapi.h>

namespace {

// No -dBATCH prompt may wait for a terminal: standard input reads as ended.
int GSDLLCALL ReadNothing(void*, char*, int)
{
    return 0;
}

int GSDLLCALL DropOutput(void*, const char*, int len)
{
    return len;
}

} // namespace

GhostscriptOutcome RunGhostscript(const std::vector<std::string>& args)
{
    GhostscriptOutcome outcome;
    void* instance = nullptr;
    if (gsapi_new_instance(&instance, nullptr) < 0)
        return outcome;
    outcome.instanceCreated = true;
    gsapi_set_stdio(instance, ReadNothing, DropOutput, DropOutput);
    if (gsapi_set_arg_encoding(instance, GS_ARG_ENCODING_UTF8) == 0) {
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        int code = gsapi_init_with_args(instance, static_cast<int>(argv.size()), argv.data());
        int exitCode = gsapi_exit(instance);
        // A run that ends in quit counts as finished, but only when the exit that follows also
        // reports no error; a refused UTF-8 encoding leaves succeeded false with instanceCreated
        // true.
        outcome.succeeded = (code == 0 || code == gs_error_Quit) && exitCode == 0;
    } else {
        gsapi_exit(instance);
    }
    gsapi_delete_instance(instance);
    return outcome;
}
