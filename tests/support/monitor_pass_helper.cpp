// A copy of the folder monitor's passes in a process of its own, for the test of two
// monitors at once: interval passes back to back over one folder, every source deleted
// once converted, until a pass finds nothing. Its temporary folder is the private one
// below $TMPDIR, as the program's is.
// Arguments: input folder, output folder, file the run's log is written to.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "batch/existing_policy.h"
#include "monitor/monitor_scan.h"
#include "monitor/monitor_watch.h"
#include "platform/paths.h"

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    MonitorConversion job;
    StopFlag stop;
    job.inputFolder = argv[1];
    job.outputFolder = argv[2];
    job.bDeleteSource = 1;
    job.bMonitorInterval = 1;
    job.opts.nXDpi = job.opts.nYDpi = 72;
    job.opts.nType = IMGTYPE_PNG;
    std::snprintf(job.opts.szColorName, sizeof job.opts.szColorName, "%s", "High Color (24bits)");
    job.nExistsPolicy = EXISTS_NEWNAME;
    job.stopRequested = stop.Flag();
    MakeRunFolder(job, PrivateTempDir());
    if (job.tempPdf.empty())
        return 4;

    SourceWatch watch(std::chrono::milliseconds(0));
    std::string log;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
        std::vector<PSFILEINFO> files;
        std::string folder = job.inputFolder;
        CollectFiles(folder, files);
        if (files.empty())
            break;
        watch.StartPass();
        for (const PSFILEINFO& file : files)
            ConvertWhenSettled(job, file.szPath, watch, stop, log);
    }
    RemoveRunFolder(job);
    std::ofstream(argv[3], std::ios::binary) << log;
    return 0;
}
