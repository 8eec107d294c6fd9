// Export speed of the companion library against Ghostscript's own output devices, on the
// pages of a real PostScript document rendered at 150 dpi.
//
//   tamix_bench [file.ps|file.ps.gz] [runs]
//
// Ghostscript's encoding time per page is the time of a device minus that of bmp16m (the
// same rendering, written without encoding). Ours is the whole TamixSave of one page:
// reading the BMP page file, colour reduction, encoding and writing.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "tamix.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Wall time from a to b, in seconds.
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Runs the command through the shell and returns the raw status from system, which is 0 on
// success.
int Run(const std::string& cmd) { return system(cmd.c_str()); }

// Sorted because directory_iterator gives no order, so page files come back as p0001, p0002, and
// so on.
std::vector<std::string> Files(const std::string& dir) {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Sums the sizes of the files directly inside dir. It throws if the folder cannot be read.
uintmax_t FolderBytes(const std::string& dir) {
    uintmax_t total = 0;
    for (const auto& e : fs::directory_iterator(dir)) total += e.file_size();
    return total;
}

struct GsResult {
    double seconds;
    uintmax_t bytes;
};

// Renders the whole document at 150 dpi with one device runs times and keeps the fastest wall
// time. best starts at 1e30, so the first run always replaces it. The byte count comes from the
// last run's folder. Any Ghostscript failure ends the program.
GsResult RunDevice(const std::string& device, const std::string& ps, const std::string& work, int runs) {
    const std::string out = work + "gs_" + device + "/";
    GsResult best{1e30, 0};
    for (int r = 0; r < runs; ++r) {
        fs::remove_all(out);
        fs::create_directories(out);
        const std::string cmd = "/usr/bin/gs -q -dNOPAUSE -dBATCH -dSAFER -r150 -sDEVICE=" + device + " -sOutputFile='" +
                                out + "p%04d' '" + ps + "' </dev/null >/dev/null 2>&1";
        const auto t0 = Clock::now();
        if (Run(cmd) != 0) {
            fprintf(stderr, "gs %s failed\n", device.c_str());
            exit(1);
        }
        best.seconds = std::min(best.seconds, Seconds(t0, Clock::now()));
    }
    best.bytes = FolderBytes(out);
    return best;
}

// compression -1 means the compression option is never set. Rows with a null gsDevice get no
// comparison columns.
struct Export {
    const char* label;
    int format;
    int bits;
    int compression;
    const char* gsDevice;  // the device it is compared with, or nullptr
};

const Export kExports[] = {
    {"PNG 24-bit", TAMIX_FORMAT_PNG, 24, -1, "png16m"},
    {"JPEG 24-bit q75", TAMIX_FORMAT_JPEG, 24, -1, "jpeg"},
    {"TIFF 1-bit G4", TAMIX_FORMAT_TIFF, 1, TAMIX_COMP_CCITTG4, "tiffg4"},
    {"BMP 24-bit", TAMIX_FORMAT_BMP, 24, -1, "bmp16m"},
    {"PCX 24-bit", TAMIX_FORMAT_PCX, 24, -1, "pcx24b"},
    {"TIFF 24-bit LZW", TAMIX_FORMAT_TIFF, 24, TAMIX_COMP_LZW, nullptr},
    {"TIFF 24-bit PackBits", TAMIX_FORMAT_TIFF, 24, TAMIX_COMP_PACKBITS, nullptr},
    {"PNG 8-bit palette", TAMIX_FORMAT_PNG, 8, -1, nullptr},
    {"GIF 8-bit", TAMIX_FORMAT_GIF, 8, -1, nullptr},
    {"PNG 1-bit", TAMIX_FORMAT_PNG, 1, -1, nullptr},
    {"EMF 24-bit", TAMIX_FORMAT_EMF, 24, -1, nullptr},
    {"WMF 24-bit", TAMIX_FORMAT_WMF, 24, -1, nullptr},
};

// Indexed directly by the format value, so this order has to follow the library's format
// numbering. Index 0 gives no extension.
const char* Ext(int format) {
    static const char* ext[] = {"", ".bmp", ".emf", ".wmf", ".jpg", ".png", ".gif", ".tif", ".pcx"};
    return ext[format];
}

struct OurResult {
    double seconds;
    uintmax_t bytes;
};

// Every page gets a fresh handle with its own output name. Only TamixSave is timed, and the
// per-page times are summed. The best total over runs is kept, and any page that fails ends the
// program.
OurResult RunExport(const Export& e, const std::vector<std::string>& pages, const std::string& work, int runs) {
    const std::string out = work + "ours/";
    OurResult best{1e30, 0};
    for (int r = 0; r < runs; ++r) {
        fs::remove_all(out);
        fs::create_directories(out);
        double total = 0;
        for (size_t i = 0; i < pages.size(); ++i) {
            const std::string name = out + "p" + std::to_string(i) + Ext(e.format);
            const int h = TamixCreate();
            TamixSetOption(h, TXO_OUTPUT_PATH, name.c_str(), 0, nullptr);
            TamixAddImage(h, pages[i].c_str());
            TamixSetOption(h, TXO_XDPI, nullptr, 150, nullptr);
            TamixSetOption(h, TXO_YDPI, nullptr, 150, nullptr);
            if (e.compression >= 0) TamixSetOption(h, TXO_COMPRESSION, nullptr, e.compression, nullptr);
            TamixSetOption(h, TXO_BITS, nullptr, e.bits, nullptr);
            TamixSetOption(h, TXO_FORMAT, nullptr, e.format, nullptr);
            const auto t0 = Clock::now();
            const int rc = TamixSave(h);
            total += Seconds(t0, Clock::now());
            TamixRelease(h);
            if (rc != TAMIX_OK) {
                fprintf(stderr, "%s: page %zu failed (%d)\n", e.label, i + 1, rc);
                exit(1);
            }
        }
        best.seconds = std::min(best.seconds, total);
    }
    best.bytes = FolderBytes(out);
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    std::string source = argc > 1 ? argv[1] : "/usr/share/doc/man-db/man-db-manual.ps.gz";
    // At least one run. The default is 3.
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    char tmpl[] = "/tmp/tamix-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string work = std::string(tmpl) + "/";
    std::string ps = source;
    if (source.size() > 3 && source.compare(source.size() - 3, 3, ".gz") == 0) {
        ps = work + "source.ps";
        // A .gz source is unpacked into the work folder, and Ghostscript reads that copy.
        if (Run("gzip -dc '" + source + "' > '" + ps + "'") != 0) return 1;
    }

    std::map<std::string, GsResult> gs;
    // bmp16m must be among these devices: its page files are the input for the library's exports,
    // and its time is the base for every encode time.
    for (const char* dev : {"bmp16m", "png16m", "jpeg", "tiffg4", "pcx24b"}) gs[dev] = RunDevice(dev, ps, work, runs);
    const std::vector<std::string> pages = Files(work + "gs_bmp16m/");
    const double n = static_cast<double>(pages.size());
    FILE* f = fopen(pages.front().c_str(), "rb");
    unsigned char head[26] = {};
    if (!f || fread(head, 1, 26, f) != 26) return 1;
    fclose(f);
    // In a BMP header the width is at offset 18 and the height at 22. Only their low two bytes are
    // read, little-endian.
    const int w = head[18] | head[19] << 8, h = head[22] | head[23] << 8;
    const double megapixels = w * static_cast<double>(h) / 1e6;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());

    printf("Source: %s, %zu pages, %d x %d pixels at 150 dpi (%.2f MP), %u cores, best of %d runs.\n\n",
           source.c_str(), pages.size(), w, h, megapixels, cores, runs);
    printf("Ghostscript devices (render + encode), ms/page; encode = device - bmp16m:\n\n");
    printf("| device | ms/page | encode ms/page | KB/page |\n|---|---:|---:|---:|\n");
    // Encode time per page is (device time - base) * 1000 / pages, e.g. png16m at 5.0 s against
    // bmp16m at 2.0 s over 40 pages gives 75 ms.
    const double base = gs["bmp16m"].seconds;
    // std::map prints the devices in alphabetical order, not in the order they were run.
    for (const auto& [dev, r] : gs)
        printf("| %s | %.1f | %.1f | %.1f |\n", dev.c_str(), r.seconds * 1000 / n, (r.seconds - base) * 1000 / n,
               r.bytes / 1024.0 / n);

    printf("\ntamix export of the same BMP pages (TamixSave: read, reduce, encode, write):\n\n");
    printf("| export | ms/page | MP/s | KB/page | vs Ghostscript encode time | vs its size |\n");
    printf("|---|---:|---:|---:|---:|---:|\n");
    for (const Export& e : kExports) {
        const OurResult r = RunExport(e, pages, work, runs);
        const double ms = r.seconds * 1000 / n;
        char timeRatio[32] = "", sizeRatio[32] = "";
        if (e.gsDevice) {
            const GsResult& g = gs[e.gsDevice];
            const double gsEncode = (g.seconds - base) * 1000 / n;
            // bmp16m is left out because its encode time is zero by this definition. The gsEncode
            // > 0 check also avoids a zero or negative divisor.
            if (std::string(e.gsDevice) != "bmp16m" && gsEncode > 0)
                snprintf(timeRatio, sizeof timeRatio, "%.2f x", ms / gsEncode);
            snprintf(sizeRatio, sizeof sizeRatio, "%.2f x", static_cast<double>(r.bytes) / g.bytes);
        }
        // MP/s is megapixels per page divided by seconds per page, e.g. 2.1 MP at 70 ms gives 30.
        printf("| %s | %.1f | %.0f | %.1f | %s | %s |\n", e.label, ms, megapixels / (ms / 1000), r.bytes / 1024.0 / n,
               timeRatio, sizeRatio);
    }
    fs::remove_all(work);
    return 0;
}
