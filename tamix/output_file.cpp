// Output files are written under a temporary name in their own folder and renamed into
// place when complete, so that a failure never leaves a partial file under the final name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "internal.h"

namespace tamix {
namespace {

// mkstemp makes 0600 files; outputs should get the mode any new file of the user gets.
// umask() itself cannot be read without changing it, which races with other threads.
mode_t NewFileMode() {
    static const mode_t mode = [] {
        mode_t mask = 022;
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("Umask:", 0) == 0) {
                mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
                break;
            }
        }
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

}  // namespace

OutputFile::~OutputFile() { Abort(); }

int OutputFile::Create(const std::string& finalPath) {
    Abort();
    if (finalPath.empty() || finalPath.back() == '/') return TAMIX_E_NO_OUTPUT;
    const size_t slash = finalPath.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
    std::string temp = dir + "." + base + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return TAMIX_E_WRITE;
    fchmod(fd, NewFileMode());
    FILE* fp = fdopen(fd, "wb");
    if (!fp) {
        close(fd);
        unlink(temp.c_str());
        return TAMIX_E_WRITE;
    }
    setvbuf(fp, nullptr, _IOFBF, 1 << 20);
    final_ = finalPath;
    temp_ = temp;
    fp_ = fp;
    fd_ = fd;
    return TAMIX_OK;
}

int OutputFile::Commit() {
    if (!fp_) return TAMIX_E_WRITE;
    const bool ok = fflush(fp_) == 0 && !ferror(fp_);
    const bool closed = fclose(fp_) == 0;
    fp_ = nullptr;
    fd_ = -1;
    if (!ok || !closed || rename(temp_.c_str(), final_.c_str()) != 0) {
        unlink(temp_.c_str());
        temp_.clear();
        return TAMIX_E_WRITE;
    }
    temp_.clear();
    return TAMIX_OK;
}

void OutputFile::Abort() {
    if (fp_) {
        fclose(fp_);
        fp_ = nullptr;
        fd_ = -1;
    }
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        temp_.clear();
    }
}

void PutLe16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

void PutLe32(std::vector<uint8_t>& v, uint32_t x) {
    PutLe16(v, x & 0xFFFF);
    PutLe16(v, x >> 16);
}

void PackRow(const uint8_t* idx, int width, int bits, uint8_t* out) {
    if (bits == 8) {
        std::memcpy(out, idx, width);
        return;
    }
    const int perByte = 8 / bits;
    const size_t bytes = (static_cast<size_t>(width) * bits + 7) / 8;
    std::memset(out, 0, bytes);
    for (int x = 0; x < width; ++x)
        out[x / perByte] |= static_cast<uint8_t>(idx[x] << (8 - bits * (x % perByte + 1)));
}

const char* FormatExtension(int format) {
    static const char* const ext[] = {".bmp", ".emf", ".wmf", ".jpg", ".png", ".gif", ".tif", ".pcx"};
    return format >= 1 && format <= 8 ? ext[format - 1] : nullptr;
}

}  // namespace tamix
