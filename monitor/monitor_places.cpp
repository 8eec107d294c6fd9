/*
 * Checks in a fixed order whether a run's places can be used, phrasing the first failure as one
 * sentence: the run folder and runner through MonitorRunProblem, then the input folder, which is
 * only read, then the output folder, which is made when missing and must be writable with at least
 * OUTPUT_FREE_SPACE_MIN free.
 */
#include "monitor/monitor_places.h"

#include <cstring>

#include "batch/file_utils.h"
#include "platform/disk_space.h"
#include "platform/paths.h"

std::string OutputFolderProblemText(const std::string& folder, const std::string& reason)
{
    return "The output folder " + folder + " cannot be used: " + reason;
}

std::string OutputFolderProblem(const std::string& folder)
{
    CreateDirectoryPath(folder);
    if (int error = FolderWriteError(folder); error != 0)
        return OutputFolderProblemText(folder, std::strerror(error));
    std::optional<std::uint64_t> free = FreeSpaceBytes(folder);
    // When free space cannot be measured the folder passes; the minimum shifted right by 20 gives
    // megabytes, so 1 << 20 reads "less than 1 MB free".
    if (free && *free < OUTPUT_FREE_SPACE_MIN)
        return OutputFolderProblemText(folder, "less than " + std::to_string(OUTPUT_FREE_SPACE_MIN >> 20) +
                                                   " MB free on its disk");
    return {};
}

std::string InputFolderProblemText(const std::string& folder, const std::string& reason)
{
    return "The input folder " + folder + " cannot be used: " + reason;
}

std::string InputFolderProblem(const std::string& folder)
{
    int error = FolderReadError(folder);
    return error == 0 ? std::string() : InputFolderProblemText(folder, std::strerror(error));
}

std::string RunPlacesProblem(MonitorConversion& job)
{
    // An empty tempPdf is taken as no run folder yet: MakeRunFolder fills it in or sets
    // runFolderProblem, which MonitorRunProblem then reports.
    if (job.tempPdf.empty())
        MakeRunFolder(job, PrivateTempDir());
    std::string problem = MonitorRunProblem(job);
    // The input folder before the output folder, which is made where missing: with the
    // drive both are on not there yet, nothing is made where it will appear.
    if (problem.empty())
        problem = InputFolderProblem(job.inputFolder);
    return problem.empty() ? OutputFolderProblem(job.outputFolder) : problem;
}
