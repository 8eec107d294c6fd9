/*
 * Shared test helpers. TempFolder creates a private directory with mkdtemp and deletes it
 * recursively at destruction. Readback runs the Python script through a shell, with every argument
 * single-quoted, and turns its key=value lines into a map; if the script exits nonzero, its whole
 * output is stored under "error". ReadbackMany and MakeBmp are built on Readback. ExportOne
 * creates an export handle, sets the output path, adds the image, applies the ExportSpec through
 * ApplySpec, saves, and releases the handle.
 */
#include "tamix_test_util.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tamix.h"

namespace tamix_test {

// Indexed by format code, from 1 (.bmp) to 8 (.pcx). Render tests loop from BMP to PCX and rely on
// this order.
const char* const kExtensions[9] = {"", ".bmp", ".emf", ".wmf", ".jpg", ".png", ".gif", ".tif", ".pcx"};

TempFolder::TempFolder() {
    const char* tmp = getenv("TMPDIR");
    // An empty TMPDIR is treated as unset. mkdtemp replaces the XXXXXX in place in the string's
    // buffer.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tamix-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    // The trailing slash lets File() simply append a name.
    path_ = pattern + "/";
}

TempFolder::~TempFolder() {
    // The error_code overload keeps the destructor from throwing, for example when the folder is
    // already gone.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TempFolder::List() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
    return names;
}

namespace {

// Each ' becomes '\'' (close quote, escaped quote, reopen quote); for example, it's becomes
// 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

Fields Readback(const std::vector<std::string>& args) {
    std::string cmd = "/usr/bin/python3 " + Quote(TAMIX_READBACK);
    for (const auto& a : args) cmd += " " + Quote(a);
    // stderr is merged so that a failing script's messages end up in the error field.
    cmd += " 2>&1";
    Fields fields;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return fields;
    char line[4096];
    std::string all;
    while (fgets(line, sizeof line, p)) {
        std::string s(line);
        all += s;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        const size_t eq = s.find('=');
        // The split is at the first '=', so a value may itself contain '='. A repeated key keeps
        // its last value.
        if (eq != std::string::npos) fields[s.substr(0, eq)] = s.substr(eq + 1);
    }
    const int status = pclose(p);
    if (status != 0) fields["error"] = all;
    return fields;
}

// Each request adds four batch arguments. A key such as "2.width" goes to result[2] as width. A
// key without a dot, such as error from a failed run, is copied to every result, and indices past
// the end are dropped.
std::vector<Fields> ReadbackMany(const std::vector<InfoRequest>& requests) {
    std::vector<std::string> args = {"batch"};
    for (const auto& r : requests) {
        args.insert(args.end(), {r.file, r.reference, r.resize, r.refmode});
    }
    Fields all = Readback(args);
    std::vector<Fields> result(requests.size());
    for (const auto& [key, value] : all) {
        const size_t dot = key.find('.');
        if (dot == std::string::npos) {
            for (auto& f : result) f[key] = value;  // a failure of the whole run
            continue;
        }
        const size_t i = std::strtoul(key.substr(0, dot).c_str(), nullptr, 10);
        if (i < result.size()) result[i][key.substr(dot + 1)] = value;
    }
    return result;
}

double Num(const Fields& f, const std::string& key) {
    auto it = f.find(key);
    // A missing key gives -1e9, far from any real measurement, so comparisons fail plainly.
    return it == f.end() ? -1e9 : std::atof(it->second.c_str());
}

std::string MakeBmp(const TempFolder& dir, const std::string& name, const std::string& kind, int width,
                    int height, int dpi, int bits) {
    const std::string path = dir.File(name);
    Fields f = Readback({"card", path, kind, std::to_string(width), std::to_string(height), std::to_string(dpi),
                         std::to_string(bits)});
    // The path is returned even when generation failed; the EXPECT records that failure.
    EXPECT_EQ(f["ok"], "1") << f["error"];
    return path;
}

void ApplySpec(int h, const ExportSpec& spec) {
    // Zero, or a negative value for the fields that default to -1, leaves the library's default.
    // Bits and format are always set.
    if (spec.widthPt) TamixSetOption(h, TXO_WIDTH, nullptr, spec.widthPt, nullptr);
    if (spec.heightPt) TamixSetOption(h, TXO_HEIGHT, nullptr, spec.heightPt, nullptr);
    if (spec.xdpi) TamixSetOption(h, TXO_XDPI, nullptr, spec.xdpi, nullptr);
    if (spec.ydpi) TamixSetOption(h, TXO_YDPI, nullptr, spec.ydpi, nullptr);
    if (spec.compression >= 0) TamixSetOption(h, TXO_COMPRESSION, nullptr, spec.compression, nullptr);
    if (spec.gray) TamixSetOption(h, TXO_GRAYSCALE, nullptr, 1, nullptr);
    TamixSetOption(h, TXO_BITS, nullptr, spec.bits, nullptr);
    TamixSetOption(h, TXO_FORMAT, nullptr, spec.format, nullptr);
    if (spec.quality >= 0) TamixSetOption(h, TXO_QUALITY, nullptr, spec.quality, nullptr);
    if (spec.replace >= 0) TamixSetOption(h, TXO_REPLACE, nullptr, spec.replace, nullptr);
}

int ExportOne(const std::string& bmp, const std::string& out, const ExportSpec& spec) {
    const int h = TamixCreate();
    if (h <= 0) return h;
    int rc = TamixSetOption(h, TXO_OUTPUT_PATH, out.c_str(), 0, nullptr);
    if (rc == TAMIX_OK) rc = TamixAddImage(h, bmp.c_str());
    // Applied whatever rc is, and its results are ignored. rc keeps the first failure among the
    // path, the image and the save, and the handle is always released.
    ApplySpec(h, spec);
    if (rc == TAMIX_OK) rc = TamixSave(h);
    TamixRelease(h);
    return rc;
}

}  // namespace tamix_test
