// Speed and memory of one batch source converted the way the batch page converts it
// (CVostrel::ConvertFile on real Ghostscript and the companion library), side by side
// with Ghostscript's own matching device on the same file.
//
//   xvfb-run -a ./convert_bench [--quick] [source.ps ...]
//
// Without sources it takes the manuals shipped in /usr/share/doc and an EPS it makes.
// Every measurement runs in a child process of its own, so that peak memory (the child's
// maximum resident set) belongs to that one conversion. Prints a Markdown table.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "app/settings.h"
#include "batch/CVostrel.h"
#include "batch/existing_policy.h"
#include "controls/CProgressList.h"
#include "platform/msgbox.h"
#include "platform/ui_thread.h"

namespace fs = std::filesystem;

namespace {

// Each row pairs settings for the batch page (image type, colour name, TIFF compression,
// multi-page flag) with the Ghostscript device and switches that give comparable output. Only the
// multi-page TIFF row clears gsPerPage, because tiff24nc then writes every page into a single
// file.
struct Config {
    const char* name;
    int type;
    const char* color;
    int compression;
    int multiPage;
    const char* gsDevice; // Ghostscript's own device for the same output
    const char* gsExt;
    bool gsPerPage;       // %04d in Ghostscript's output name
    const char* gsExtra;  // a further switch for Ghostscript, or ""
};

const Config kConfigs[] = {
    {"PNG", IMGTYPE_PNG, "High Color (24bits)", TIFFCOMP_LZW, 0, "png16m", "png", true, ""},
    {"JPEG", IMGTYPE_JPEG, "High Color (24bits)", TIFFCOMP_LZW, 0, "jpeg", "jpg", true, ""},
    {"TIFF G4", IMGTYPE_TIFF, "2 black/white (1bits)", TIFFCOMP_CCITTG4, 0, "tiffg4", "tif", true, ""},
    {"multi-page TIFF", IMGTYPE_TIFF, "High Color (24bits)", TIFFCOMP_LZW, 1, "tiff24nc", "tif", false,
     "-sCompression=lzw"},
};

// peakKiB is the child's maximum resident set as reported by wait4, which Linux gives in
// kilobytes. ok is true only for a normal exit with status 0. files is filled in by the caller
// after the run.
struct Measure {
    double seconds = 0;
    long peakKiB = 0;
    int files = 0;
    bool ok = false;
};

// OnInit creates no window, so wxEntryStart and CallOnInit succeed and the child can build the
// batch page by itself.
class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// Steady-clock seconds from an arbitrary epoch, so only differences between two calls mean
// anything.
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The error_code overload makes a missing or unreadable folder count as 0 instead of throwing.
// Subfolders are not counted.
int CountFiles(const std::string& folder)
{
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        n += e.is_regular_file() ? 1 : 0;
    return n;
}

// Child: the batch page converts one source; prints "seconds status".
int RunPageChild(int argc, char** argv, const std::string& source, const Config& config, int dpi,
                 const std::string& outFolder, const std::string& work)
{
    // This runs in a child process started by main with "--child", so the toolkit's start-up and
    // the conversion's memory belong to this process alone.
    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 2;
    ui::MarkUiThread();
    // Any message box raised during the conversion is printed and answered OK, so the run never
    // stops to wait for a click.
    SetMessageBoxScript([](const MessageBoxCall& call) {
        std::fprintf(stderr, "message box: %s\n", call.text.c_str());
        return IDOK;
    });
    // Settings are read and written in the bench's work folder, not in the user's own
    // Settings.ini.
    SetSettingsPath(work + "Settings.ini");
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench");
    auto* page = new CVostrel();
    page->Create(frame);

    IMAGEOPTIONS o{};
    std::snprintf(o.szColorName, sizeof o.szColorName, "%s", config.color);
    o.nType = config.type;
    o.nCompression = config.compression;
    o.bMultiPage = config.multiPage;
    o.nXDpi = o.nYDpi = dpi;
    o.nJpegQuality = o.nTiffQuality = 75;
    // The options are set directly here instead of being read from the page's controls.
    page->m_opts = o;
    page->m_nExistsPolicy = EXISTS_OVERWRITE;
    // Output mode 1 is the mode in which the page enables its destination-folder controls, so the
    // output goes to m_szDestFolder.
    page->m_nOutputMode = 1;
    std::snprintf(page->m_szDestFolder, sizeof page->m_szDestFolder, "%s", outFolder.c_str());
    PSFILEINFO info{};
    std::snprintf(info.szPath, sizeof info.szPath, "%s", source.c_str());
    // The file entry and the list row both sit at index 0, which is the index passed to
    // ConvertFile below.
    page->m_vecFiles.push_back(info);
    page->m_listFiles->InsertItem(0, source);
    std::string status;
    // Only the last status text is kept. The process exits with 0 only when that text is
    // "Completed".
    page->m_statusObserver = [&](int, const std::string& text) { status = text; };

    // The timed span covers ConvertFile alone, not the toolkit's start-up or the page's creation.
    double start = Now();
    ui::WorkerThread worker;
    worker.Start([page] { page->ConvertFile(0); });
    worker.Join(); // serves the worker's hand-overs while it waits
    double seconds = Now() - start;
    // This line is the first line the parent reads back. atof takes its leading number, e.g.
    // "4.217 Completed" gives 4.217.
    std::printf("%.3f %s\n", seconds, status.c_str());
    std::fflush(stdout);
    // Leave without tearing the toolkit down: only the numbers matter here.
    _exit(status == "Completed" ? 0 : 1);
}

// Runs a command line in a child, giving its wall time, peak memory and first output line.
Measure RunChild(const std::vector<std::string>& args, std::string* firstLine = nullptr)
{
    // The child's standard output goes into the pipe. The parent reads until end of file before
    // calling wait4, so a child that prints a lot cannot block on a full pipe.
    Measure m;
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return m;
    double start = Now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFd[1], 1);
        close(pipeFd[0]);
        close(pipeFd[1]);
        std::vector<char*> argv;
        // execv does no PATH lookup, so args[0] must be an absolute path, as SelfPath and
        // /usr/bin/gs are.
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // 127 is returned when execv fails, which makes ok false.
        _exit(127);
    }
    close(pipeFd[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(pipeFd[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    close(pipeFd[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    // This time includes fork, exec and process start-up as well as the work itself.
    m.seconds = Now() - start;
    m.peakKiB = usage.ru_maxrss;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (firstLine)
        *firstLine = out.substr(0, out.find('\n'));
    return m;
}

std::string SelfPath()
{
    // /proc/self/exe is the Linux link to the running executable, used to start this same binary
    // in child mode.
    return fs::read_symlink("/proc/self/exe").string();
}

std::string Decompressed(const std::string& gz, const std::string& work)
{
    // stem drops the last extension, so "man-db-manual.ps.gz" becomes work + "man-db-manual.ps".
    // An empty result tells the caller to skip that source.
    std::string out = work + fs::path(gz).stem().string();
    std::string cmd = "gzip -dc '" + gz + "' > '" + out + "'";
    return std::system(cmd.c_str()) == 0 ? out : std::string();
}

std::string MakeEps(const std::string& work)
{
    // A page of shapes and text, turned into EPS by Ghostscript itself.
    std::string ps = work + "figure.ps";
    std::ofstream(ps) << "%!PS\n<< /PageSize [400 300] >> setpagedevice\n"
                         "/Helvetica findfont 24 scalefont setfont\n"
                         "0 1 19 { /i exch def i 20 div 0.3 1 i 20 div sub setrgbcolor\n"
                         "  i 20 mul 10 add 20 15 250 rectfill } for\n"
                         "0 setgray 40 270 moveto (Quorvane bench figure) show showpage\n";
    std::string eps = work + "figure.eps";
    std::string cmd = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=eps2write -sOutputFile='" + eps + "' '" + ps +
                      "' >/dev/null 2>&1";
    // Returns an empty string when Ghostscript fails, and the EPS is then left out of the sources.
    return std::system(cmd.c_str()) == 0 ? eps : std::string();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--child") == 0) {
        // The seven arguments are the program, "--child", source, config index, dpi, output folder
        // and work folder.
        if (argc != 7)
            return 2;
        int index = std::atoi(argv[3]);
        if (index < 0 || index >= static_cast<int>(std::size(kConfigs)))
            return 2;
        // argc is passed as 1, so wxWidgets sees only the program name and not the child's
        // arguments.
        return RunPageChild(1, argv, argv[2], kConfigs[index], std::atoi(argv[4]), argv[5], argv[6]);
    }

    bool quick = false;
    std::vector<std::string> sources;
    // The process id keeps the folders of concurrent runs apart.
    std::string work = (fs::temp_directory_path() / ("convert-bench-" + std::to_string(getpid()))).string() + "/";
    fs::create_directories(work);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else
            sources.push_back(fs::absolute(argv[i]).string());
    }
    if (sources.empty()) {
        for (const char* gz : {"/usr/share/doc/man-db/man-db-manual.ps.gz", "/usr/share/doc/valgrind/valgrind_manual.ps.gz"})
            if (std::string ps = Decompressed(gz, work); !ps.empty())
                sources.push_back(ps);
        if (std::string eps = MakeEps(work); !eps.empty())
            sources.push_back(eps);
    }
    // Page files and outputs stay inside the bench's folder.
    setenv("TMPDIR", work.c_str(), 1);

    std::printf("| source | output | dpi | files | ours s | gs device | gs s | ratio | ours peak MiB | gs peak MiB |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const auto& source : sources) {
        for (int c = 0; c < static_cast<int>(std::size(kConfigs)); ++c) {
            const Config& config = kConfigs[c];
            // --quick keeps only the first row of kConfigs (PNG) for every source.
            if (quick && c != 0)
                continue;
            for (int dpi : {150, 300}) {
                // Both output folders are emptied before each measurement, so CountFiles sees only
                // this run's files.
                std::string ours = work + "ours/";
                std::string theirs = work + "gs/";
                fs::remove_all(ours);
                fs::remove_all(theirs);
                fs::create_directories(ours);
                fs::create_directories(theirs);

                std::string line;
                Measure page = RunChild({SelfPath(), "--child", source, std::to_string(c), std::to_string(dpi), ours,
                                         work},
                                        &line);
                // The table uses the child's own time for ConvertFile, not page.seconds, which
                // also includes the child's start-up.
                double pageSeconds = page.ok ? std::atof(line.c_str()) : 0;
                page.files = CountFiles(ours);

                // For a per-page device the name is e.g. "p%04d.png", which Ghostscript numbers
                // per page. Otherwise it is the single file "p.tif".
                std::string outName = theirs + "p" + (config.gsPerPage ? "%04d." : ".") + config.gsExt;
                std::vector<std::string> gsArgs = {"/usr/bin/gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER",
                                                   std::string("-sDEVICE=") + config.gsDevice,
                                                   "-r" + std::to_string(dpi), "-sOutputFile=" + outName};
                // An empty gsExtra (first character zero) adds no switch.
                if (*config.gsExtra)
                    gsArgs.push_back(config.gsExtra);
                gsArgs.push_back(source);
                Measure gs = RunChild(gsArgs);
                gs.files = CountFiles(theirs);

                // The timing is cut to 6 characters and the ratio to 4, e.g. 1.2 s against 0.8 s
                // gives to_string(1.5) = "1.500000", printed as "1.50". The KiB values are divided
                // by 1024 to give MiB.
                std::printf("| %s | %s | %d | %d | %s | %s | %.2f | %s | %.0f | %.0f |\n",
                            fs::path(source).filename().c_str(), config.name, dpi, page.files,
                            page.ok ? std::to_string(pageSeconds).substr(0, 6).c_str() : "failed", config.gsDevice,
                            gs.seconds, page.ok && gs.seconds > 0 ? std::to_string(pageSeconds / gs.seconds).substr(0, 4).c_str() : "-",
                            page.peakKiB / 1024.0, gs.peakKiB / 1024.0);
                std::fflush(stdout);
            }
        }
    }
    fs::remove_all(work);
    return 0;
}
