// A conversion in a process of its own, for the tests of runs that are killed: the batch
// page's Ghostscript step or the folder monitor's conversion of one source, with the
// private temporary folder below $TMPDIR, as the program has them. It runs until the
// source ends or the test kills it.
// Arguments: "batch" source | "monitor" input-folder output-folder source
#include <string>

#include "batch/existing_policy.h"
#include "batch/page_render.h"
#include "monitor/monitor_convert.h"
#include "platform/paths.h"

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "batch" && argc == 3) {
        RenderedPages pages = RenderSourcePages(argv[2], nullptr);
        return pages.run.status == GsStatus::Ok ? 0 : 1;
    }
    if (mode == "monitor" && argc == 5) {
        MonitorConversion job;
        job.inputFolder = argv[2];
        job.outputFolder = argv[3];
        job.opts.nXDpi = job.opts.nYDpi = 72;
        job.opts.nType = IMGTYPE_PNG;
        job.nExistsPolicy = EXISTS_NEWNAME;
        MakeRunFolder(job, PrivateTempDir());
        std::string log;
        SourceOutcome outcome = ConvertMonitoredSource(job, argv[4], log);
        RemoveRunFolder(job);
        return outcome.result == SourceResult::Converted ? 0 : 1;
    }
    return 2;
}
