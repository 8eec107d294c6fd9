#pragma once
// The folder monitor's tests share these: small PostScript made on the spot, the real
// companion library, images read back by ImageMagick's identify, a folder's listing with
// contents, and a job set up over a temporary input and output folder.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <fstream>
#include <string>
#include <vector>

#include "batch/existing_policy.h"
#include "monitor/monitor_convert.h"
#include "monitor/page_renderer.h"
#include "platform/child_process.h"
#include "support/temp_dir.h"

namespace monitor_fixtures {

// A PostScript document of n small pages, page p with p bars on it. Shapes, not text:
// the PDF renderer's system-font lookup keeps memory the leak checker reports.
inline std::string PostScript(int pages)
{
    std::string ps = "%!PS-Adobe-3.0\n<< /PageSize [144 144] >> setpagedevice\n";
    for (int p = 1; p <= pages; ++p)
        ps += "1 1 " + std::to_string(p) + " { 12 mul 10 exch 100 6 rectfill } for showpage\n";
    return ps;
}

// One page whose bars spell the bits of k: pages of different k are told apart at a glance.
inline std::string PatternPostScript(int k)
{
    std::string ps = "%!PS-Adobe-3.0\n<< /PageSize [144 144] >> setpagedevice\n";
    for (int bit = 0; bit < 7; ++bit) {
        if (k & (1 << bit))
            ps += std::to_string(8 + 19 * bit) + " 20 14 104 rectfill\n";
    }
    return ps + "showpage\n";
}

inline const std::string BROKEN = "%!PS\n20 50 moveto (never closed show showpage\n} } undefinedword\n";

// The companion library beside the test, loaded as the program loads it.
struct Library {
    // Kept loaded until the process ends: unloading it would leave what its renderer
    // keeps for the whole process unreachable, which the leak checker reports.
    Library() { ok = LoadTamixRenderSet(render, handle); }
    bool ok = false;
    LibHandle handle = nullptr;
    TamixRenderSet render;
};
inline Library& TheLibrary()
{
    static Library library;
    return library;
}

// What a command writes on its standard output.
inline std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        std::array<char, 512> buf;
        while (size_t n = fread(buf.data(), 1, buf.size(), p))
            out.append(buf.data(), n);
        pclose(p);
    }
    return out;
}

// "FORMAT WxH" of every frame, one per line.
inline std::string Identify(const std::string& file)
{
    return RunCommand("/usr/bin/identify -format '%m %wx%h\\n' '" + file + "' 2>/dev/null");
}

// Every entry below folder (links as "-> target"), with the contents of its files.
inline std::map<std::string, std::string> Listing(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string name = fs::relative(it->path(), folder).string();
        if (it->is_symlink())
            entries[name] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            entries[name] = TempDir::Read(it->path().string());
        else
            entries[name] = "<folder>";
    }
    return entries;
}

inline int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The real renderer started through a script that first writes its process number to a
// file: every renderer started is counted, and can be looked for afterwards.
class CountedRenderer {
public:
    // The renderer every later document starts, until SetRenderRunnerPath({}).
    explicit CountedRenderer(TempDir& dir) : m_pids(dir.File("renderers"))
    {
        std::string script = dir.Write("counted-render", "#!/bin/sh\necho $$ >>'" + m_pids + "'\nexec '" +
                                                             ProgramBesideExecutable(RENDER_RUNNER_NAME) +
                                                             "' \"$@\"\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        SetRenderRunnerPath(script);
    }

    std::vector<int> Started() const
    {
        std::vector<int> pids;
        std::ifstream file(m_pids);
        for (int pid; file >> pid;)
            pids.push_back(pid);
        return pids;
    }
    static bool Alive(int pid) { return std::filesystem::exists("/proc/" + std::to_string(pid)); }

private:
    std::string m_pids;
};

// A job over dir/in/ and dir/out/, PNG at 72 dpi, its run folder in dir/tmp/.
class MonitorJobTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TheLibrary().ok)
            GTEST_SKIP() << "libtamix.so not built beside the test";
        namespace fs = std::filesystem;
        fs::create_directories(dir.File("in/_converted"));
        fs::create_directories(dir.File("in/_failed"));
        fs::create_directories(dir.File("out"));
        job.inputFolder = dir.File("in/");
        job.outputFolder = dir.File("out/");
        job.opts.nXDpi = job.opts.nYDpi = 72;
        job.opts.nType = IMGTYPE_PNG;
        std::snprintf(job.opts.szColorName, sizeof job.opts.szColorName, "%s", "High Color (24bits)");
        job.opts.nCompression = TIFFCOMP_LZW;
        job.opts.nJpegQuality = job.opts.nTiffQuality = 75;
        job.nExistsPolicy = EXISTS_NEWNAME;
        job.tempPdf = dir.File("tmp/zrn_temp.pdf");
        fs::create_directories(dir.File("tmp"));
        job.stopRequested = &stop;
    }

    TempDir dir;
    MonitorConversion job;
    std::atomic<int> stop{0};
    std::string log;
};

} // namespace monitor_fixtures
