// The places a monitor run needs besides its sources: what is said of an output folder
// that cannot take images, asked as an ordinary user would ask it, and a run that had no
// folder of its own at Start getting one once the temporary folder can be used.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "batch/file_utils.h"
#include "batch/gs_runner.h"
#include "batch/tamix_bridge.h"
#include "monitor/monitor_places.h"
#include "output_folder_cases.h"
#include "platform/paths.h"
#include "support/ordinary_user.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// OutputFolderProblem (or another question) of each folder, asked in a child that is an
// ordinary user (it gives up root first when it has it), so that permissions count.
std::vector<std::string> ProblemsAsOrdinaryUser(const std::vector<std::string>& folders,
                                                std::string (*problem)(const std::string&) = OutputFolderProblem)
{
    std::string answers = AsOrdinaryUser([&] {
        std::string told;
        for (const std::string& folder : folders)
            told += problem(folder) + '\0';
        return told;
    });
    EXPECT_EQ(answers.rfind("the child failed", 0), std::string::npos) << answers;
    std::vector<std::string> problems;
    for (size_t from = 0, end; (end = answers.find('\0', from)) != std::string::npos; from = end + 1)
        problems.push_back(answers.substr(from, end - from));
    return problems;
}

// A folder of the ordinary user's own (when we are root), below a folder everyone may enter.
std::string OwnFolder(const std::string& path)
{
    fs::create_directories(path);
    chmod(path.c_str(), 0755);
    if (geteuid() == 0) {
        EXPECT_EQ(chown(path.c_str(), kOrdinaryUser, kOrdinaryUser), 0);
    }
    return path;
}

TEST(OutputFolderProblem, SaysWhyAnOrdinaryUserCannotWriteImagesThere)
{
    TempDir dir;
    chmod(dir.Path().c_str(), 0755);
    const std::string mine = OwnFolder(dir.File("mine/"));
    const std::string full = OwnFolder(dir.File("mine/full/"));
    // Root's own folder, or one the user took write permission from.
    const std::string theirs = dir.File("theirs/");
    fs::create_directories(theirs);
    chmod(theirs.c_str(), geteuid() == 0 ? 0755 : 0555);
    dir.Write("file", "not a folder");

    struct Case {
        std::string folder;
        std::string problem; // empty: images can be written
    };
    std::vector<Case> cases = {
        {mine, ""},
        {dir.File("mine/new/deeper/"), ""}, // made, as the run makes its output folders
        {theirs, OutputFolderProblemText(theirs, std::strerror(EACCES))},
        {theirs + "new/", OutputFolderProblemText(theirs + "new/", std::strerror(ENOENT))},
        {dir.File("file/"), OutputFolderProblemText(dir.File("file/"), std::strerror(ENOTDIR))},
        {full, OutputFolderProblemText(full, "less than 1 MB free on its disk")},
    };
    OutputCaseSetup fullDisk(OutputCase::Full, full);
    // A read-only file system refuses even root; played where this process may mount one.
    std::string readOnly = OwnFolder(dir.File("ro/"));
    OutputCaseSetup readOnlyMount(OutputCase::Unwritable, readOnly);
    if (readOnlyMount.ready && geteuid() == 0)
        cases.push_back({readOnly, OutputFolderProblemText(readOnly, std::strerror(EROFS))});

    std::vector<std::string> folders;
    for (const Case& c : cases)
        folders.push_back(c.folder);
    std::vector<std::string> problems = ProblemsAsOrdinaryUser(folders);
    ASSERT_EQ(problems.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(problems[i], cases[i].problem) << cases[i].folder;
    EXPECT_TRUE(fs::is_directory(dir.File("mine/new/deeper")));
    EXPECT_FALSE(fs::exists(theirs + "new"));

    // Put back, each takes images again.
    fullDisk.PutBack();
    readOnlyMount.PutBack();
    EXPECT_EQ(ProblemsAsOrdinaryUser({full, readOnly}), (std::vector<std::string>{"", ""}));
}

// An input folder is only looked at, never made: one that is not there (a drive not
// mounted yet) is what a run waits for.
TEST(InputFolderProblem, SaysWhyAnOrdinaryUserCannotLookForSourcesThere)
{
    TempDir dir;
    chmod(dir.Path().c_str(), 0755);
    const std::string mine = OwnFolder(dir.File("mine/"));
    const std::string closed = OwnFolder(dir.File("closed/"));
    chmod(closed.c_str(), 0300); // may be entered, not listed
    dir.Write("file", "not a folder");
    struct Case {
        std::string folder;
        std::string problem; // empty: sources can be looked for
    } const cases[] = {
        {mine, ""},
        {mine + "not/yet/", InputFolderProblemText(mine + "not/yet/", std::strerror(ENOENT))},
        {dir.File("file/"), InputFolderProblemText(dir.File("file/"), std::strerror(ENOTDIR))},
        {closed, InputFolderProblemText(closed, std::strerror(EACCES))},
    };
    std::vector<std::string> folders;
    for (const Case& c : cases)
        folders.push_back(c.folder);
    std::vector<std::string> problems = ProblemsAsOrdinaryUser(folders, InputFolderProblem);
    ASSERT_EQ(problems.size(), std::size(cases));
    for (size_t i = 0; i < problems.size(); ++i)
        EXPECT_EQ(problems[i], cases[i].problem) << cases[i].folder;
    EXPECT_FALSE(fs::exists(mine + "not"));
}

// A run whose temporary folder could not be had at Start has no folder of its own: a later
// pass gets one once the folder is there, instead of telling the first reason for good.
TEST(RunPlacesProblem, ARunAsksAgainForWhatItLackedAtStart)
{
    TempDir dir;
    const std::string tmp = dir.File("tmp/");
    ScopedEnv env("TMPDIR", tmp);
    MonitorConversion job;
    job.inputFolder = dir.File("in/");
    job.outputFolder = dir.File("out/");
    fs::create_directories(job.inputFolder);
    fs::create_directories(job.outputFolder);
    MakeRunFolder(job, PrivateTempDir());
    ASSERT_TRUE(job.tempPdf.empty());
    EXPECT_EQ(RunPlacesProblem(job), TempFolderProblemText(tmp, std::strerror(ENOENT)));

    fs::create_directories(tmp);
    EXPECT_EQ(RunPlacesProblem(job), "");
    ASSERT_FALSE(job.tempPdf.empty());
    EXPECT_EQ(job.tempPdf.rfind(PrivateTempDir() + "monitor-", 0), 0u) << job.tempPdf;
    EXPECT_TRUE(fs::is_directory(SplitPath(job.tempPdf).folder));

    // The runner, the renderer's library, the input folder, then the output folder, each
    // told while it lasts.
    SetGsRunnerPath(dir.File("no runner/") + GS_RUNNER_NAME);
    std::string runner = RunPlacesProblem(job);
    EXPECT_NE(runner.find(std::string(GS_RUNNER_NAME) + " cannot be started: " + std::strerror(ENOENT)),
              std::string::npos)
        << runner;
    SetGsRunnerPath({});
    for (const std::string& library : {dir.File("no/libtamix.so"), dir.File("in/")}) {
        job.libraryPath = library;
        EXPECT_EQ(RunPlacesProblem(job), TamixMissingText(library));
    }
    job.libraryPath.clear();
    // Both folders on a drive that is not there yet: the input folder is told, and the
    // output folder is not made where the drive will appear.
    job.inputFolder = dir.File("drive/in/");
    job.outputFolder = dir.File("drive/out/");
    EXPECT_EQ(RunPlacesProblem(job), InputFolderProblemText(job.inputFolder, std::strerror(ENOENT)));
    EXPECT_FALSE(fs::exists(dir.File("drive")));
    fs::create_directories(job.inputFolder);
    EXPECT_EQ(RunPlacesProblem(job), "");
    EXPECT_TRUE(fs::is_directory(job.outputFolder)); // made, as the run makes its output folders
    job.inputFolder = dir.File("in/");
    job.outputFolder = dir.File("out/");
    {
        OutputCaseSetup full(OutputCase::Full, job.outputFolder);
        EXPECT_EQ(RunPlacesProblem(job), full.Problem());
    }
    EXPECT_EQ(RunPlacesProblem(job), "");
    std::string runFolder = SplitPath(job.tempPdf).folder;
    RemoveRunFolder(job);
    EXPECT_FALSE(fs::exists(runFolder));
}

} // namespace
