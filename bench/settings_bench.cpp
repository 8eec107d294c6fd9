// Start and exit of the program's main window, with its real pages, on a large
// Settings.ini: the program's section followed by a million keys of another program's
// section (about 50 MB). "start" is the main window's creation until it shows (every page
// has read its keys); "exit" is a click on the close button until the window is gone (every
// page has saved its keys). The file's other bytes must be as they were afterwards.
//
//   xvfb-run -a build/settings_bench [keys-in-the-other-section]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/weakref.h>

#include "app/CConverterDlg.h"
#include "app/settings.h"
#include "platform/msgbox.h"
#include "platform/ui_thread.h"

namespace fs = std::filesystem;

namespace {

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long PeakMiB()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the event loop's pending work until done() or the limit; false at the limit.
template <class Done>
bool Pump(Done done, double limitSeconds)
{
    double until = Now() + limitSeconds;
    while (!done()) {
        if (Now() > until)
            return false;
        ui::ProcessPending();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    long otherKeys = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::string work = (fs::temp_directory_path() / ("settings-bench-" + std::to_string(getpid()))).string() + "/";
    fs::create_directories(work + "home");
    // The batch page makes its default destination in the home folder: the bench's own.
    setenv("HOME", (work + "home").c_str(), 1);
    setenv("TMPDIR", work.c_str(), 1);

    std::string other = "[Other]\r\n";
    for (long i = 0; i < otherKeys; ++i)
        other += "key" + std::to_string(i) + "=a value of another program, about fifty bytes\r\n";
    std::string ini = work + "Settings.ini";
    {
        std::ofstream out(ini, std::ios::binary);
        out << "[Settings]\r\ntype=4\r\nxdpi=300\r\n" << other;
    }
    double megabytes = static_cast<double>(fs::file_size(ini)) / 1e6;

    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "no display: run under xvfb-run\n");
        return 2;
    }
    ui::MarkUiThread();
    SetMessageBoxScript([](const MessageBoxCall& call) {
        std::fprintf(stderr, "message box: %s\n", call.text.c_str());
        return IDOK;
    });
    SetSettingsPath(ini);

    double t0 = Now();
    auto* dlg = new CConverterDlg();
    wxWeakRef<wxWindow> window(dlg);
    bool shown = dlg->Create() && dlg->IsShown();
    double start = Now() - t0;

    Pump([] { return false; }, 0.5); // the window settles
    double t1 = Now();
    wxRect close = dlg->GetCloseRect();
    dlg->OnLButtonUp(close.GetPosition() + wxPoint(close.width / 2, close.height / 2));
    bool gone = Pump([&] { return !window; }, 600);
    double exit = Now() - t1;

    std::string after = ReadFile(ini);
    bool kept = after.size() >= other.size() && after.compare(after.size() - other.size(), other.size(), other) == 0;
    std::printf("| Settings.ini MB | start s | exit s | peak MiB | other bytes kept |\n");
    std::printf("|---|---|---|---|---|\n");
    std::printf("| %.1f | %.2f | %.2f | %ld | %s |\n", megabytes, start, exit, PeakMiB(), kept ? "yes" : "NO");
    wxEntryCleanup();
    fs::remove_all(work);
    return shown && gone && kept ? 0 : 1;
}
