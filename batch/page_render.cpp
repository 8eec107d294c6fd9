#include "batch/page_render.h"

#include <cerrno>
#include <vector>

#include "batch/file_utils.h"

namespace {

constexpr const char* kPageBase = "p";
constexpr const char* kPageFilePattern = "%04d.bmp";
constexpr int kRenderDpi = 150;
constexpr const char* kPageFolderPrefix = "src-";

RenderedPages NothingRan(const std::string& reason)
{
    RenderedPages pages;
    pages.run.status = GsStatus::NoInstance;
    pages.run.code = -1;
    pages.run.lastError = reason;
    return pages;
}

} // namespace

RenderedPages RenderSourcePages(const std::string& source, const std::atomic<int>* stopRequested)
{
    std::string privateTemp;
    std::string problem = GsRunProblem(&privateTemp);
    if (!problem.empty())
        return NothingRan(problem);
    // Pages another source or a killed run left behind are never taken for this source's,
    // and what a killed run leaves is removed by the next start or run.
    std::string group = privateTemp + PAGE_FOLDER_GROUP + "/";
    CreateDirectoryPath(group);
    RenderedPages pages;
    pages.folder = HeldFolder::Make(group, kPageFolderPrefix);
    if (!pages.folder)
        return NothingRan(GsRunFolderProblem(group, errno));
    pages.pageBase = kPageBase;

    std::vector<std::string> args = {
        "pcl",
        "-dNOPAUSE",
        "-dSAFER",
        "-sDEVICE=bmp16m",
        GsOutputFileArgument(pages.pageBase, kPageFilePattern),
        "-r" + std::to_string(kRenderDpi) + "x" + std::to_string(kRenderDpi),
        source,
    };
    // Ghostscript runs apart from the program: after Stop the source may finish within a
    // grace period; a page file beyond what the library can export, or a temporary disk
    // running out of space, ends the run before the disk is full.
    GsRunOptions options;
    options.stopRequested = stopRequested;
    options.fileSizeLimit = GS_FILE_SIZE_LIMIT;
    options.watchedFolder = pages.folder->Path();
    options.workingFolder = &pages.folder->Handle();
    pages.run = RunGhostscriptInstance(args, options);
    if (pages.run.status == GsStatus::NoInstance)
        pages.folder.reset();
    return pages;
}
