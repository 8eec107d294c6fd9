// The page renderer: the folder monitor's PDF pages rendered by the companion library in a
// process of their own (monitor/page_renderer.cpp), so that a page that renders for
// minutes or takes gigabytes can be ended without ending the program. Its one argument
// is the companion library to load. It reads requests on standard input and answers each
// on descriptor 3 (monitor/render_protocol.h); it only renders pages to the names and with
// the options the program gives: which names to use is the program's business.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "batch/tamix_bridge.h"
#include "monitor/render_protocol.h"

namespace {

constexpr int ANSWER_FD = 3;

bool Answer(const RenderAnswer& answer)
{
    std::string line = EncodeRenderAnswer(answer);
    std::size_t written = 0;
    while (written < line.size()) {
        ssize_t n = write(ANSWER_FD, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // nobody listens any more
        written += static_cast<std::size_t>(n);
    }
    return true;
}

const char* TextOf(const RenderRequest& request)
{
    return request.hasText ? request.text.c_str() : nullptr;
}

int Call(const TamixRenderSet& render, int& handle, const RenderRequest& request)
{
    const std::string& verb = request.verb;
    if (verb == RENDER_OPEN) {
        if (handle > 0)
            render.TamixCloseDocument(handle); // one document at a time
        handle = render.TamixOpenDocument(TextOf(request), 0, 0);
        return handle;
    }
    if (verb == RENDER_OPTION)
        return render.TamixSetDocOption(handle, request.first, TextOf(request), request.second, nullptr);
    if (verb == RENDER_COUNT)
        return render.TamixGetPageCount(handle);
    if (verb == RENDER_SAVE)
        return render.TamixSavePage(handle, request.first, TextOf(request));
    if (verb == RENDER_CLOSE) {
        int rc = render.TamixCloseDocument(handle);
        handle = 0;
        return rc;
    }
    return TAMIX_E_ARGUMENT;
}

} // namespace

int main(int argc, char** argv)
{
    TamixRenderSet render;
    LibHandle library = nullptr;
    bool loaded = argc == 2 && LoadTamixRenderSet(render, library, argv[1]);
    int handle = 0;
    char* line = nullptr;
    std::size_t size = 0;
    // Documents are served one after another until the program closes its end (or goes,
    // or ends the renderer); a document still open then leaves nothing, as every output
    // is put in place only when it is complete.
    while (getline(&line, &size, stdin) > 0) {
        RenderRequest request;
        RenderAnswer answer;
        if (!loaded) {
            answer.result = RENDER_NO_LIBRARY;
        } else if (!DecodeRenderRequest(line, request)) {
            answer.result = TAMIX_E_ARGUMENT;
        } else {
            errno = 0;
            answer.result = Call(render, handle, request);
            answer.error = answer.result < 0 ? errno : 0;
        }
        if (!Answer(answer))
            break;
    }
    std::free(line);
    return 0;
}
