#pragma once
// Helpers of the companion library's tests: a private folder, source BMPs made by PIL,
// and outputs read back by PIL (tests/tamix/readback.py under /usr/bin/python3).
#include <map>
#include <string>
#include <vector>

namespace tamix_test {

// A folder of its own under $TMPDIR or /tmp, removed with its contents at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }  // ends with '/'
    std::string File(const std::string& name) const { return path_ + name; }
    // Names of the entries in the folder (dot files too).
    std::vector<std::string> List() const;

private:
    std::string path_;
};

using Fields = std::map<std::string, std::string>;

// Runs readback.py with the arguments; the key=value lines it printed.
Fields Readback(const std::vector<std::string>& args);
double Num(const Fields& f, const std::string& key);

// One readback.py run for many files: each request is {file, reference or "-", resize,
// refmode} and gets the fields of "info".
struct InfoRequest {
    std::string file;
    std::string reference = "-";
    std::string resize = "none";
    std::string refmode = "rgb";
};
std::vector<Fields> ReadbackMany(const std::vector<InfoRequest>& requests);

// A source BMP made by PIL: kind card, bars, bw or solid:RRGGBB.
std::string MakeBmp(const TempFolder& dir, const std::string& name, const std::string& kind, int width,
                    int height, int dpi = 150, int bits = 24);

struct ExportSpec {
    int format = 0;
    int bits = 24;
    bool gray = false;
    int xdpi = 0;
    int ydpi = 0;
    int quality = -1;
    int compression = -1;
    int widthPt = 0;
    int heightPt = 0;
    int replace = -1;  // TXO_REPLACE when 0 or 1
};

// One image exported through the export set; the first failing result, or TamixSave's.
int ExportOne(const std::string& bmp, const std::string& out, const ExportSpec& spec);
// Sets every option of the description on the handle.
void ApplySpec(int handle, const ExportSpec& spec);

extern const char* const kExtensions[9];  // by format code; [0] empty

}  // namespace tamix_test
