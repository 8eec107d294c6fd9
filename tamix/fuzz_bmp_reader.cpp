// Fuzz target of the BMP reader: any bytes give a result code, never a crash, an overrun
// or an allocation beyond the limits. Built with -DTAMIX_FUZZ=ON and clang.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "internal.h"

namespace {

const std::string& InputPath() {
    static const std::string path = [] {
        char name[] = "/tmp/tamix-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) abort();
        close(fd);
        return std::string(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = fopen(InputPath().c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    tamix::Image img;
    if (tamix::ProbeBmp(InputPath()) == TAMIX_OK) tamix::ReadBmp(InputPath(), img);
    return 0;
}
