// Conversion of one monitored source with the real Ghostscript and the real companion
// library on small PostScript written here: output names, keep-subfolder mapping,
// disposal of the source, stops between pages and the log of one source. Images are read
// back with ImageMagick's identify.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <grp.h>
#include <map>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "batch/gs_runner.h"
#include "platform/file_dialogs.h"
#include "monitor_fixtures.h"
#include "support/plant_before_commit.h"
#include "tamix/tamix.h"

namespace fs = std::filesystem;

namespace {

using namespace monitor_fixtures;

class MonitorConvert : public MonitorJobTest {
protected:
    SourceResult Convert(const std::string& source)
    {
        return ConvertMonitoredSource(job, source, log).result;
    }
};

TEST_F(MonitorConvert, OnePageGivesThePlainName)
{
    std::string src = dir.Write("in/doc.ps", PostScript(1));
    EXPECT_EQ(Convert(src), SourceResult::Converted);
    EXPECT_EQ(Identify(dir.File("out/doc.png")), "PNG 144x144\n");
    EXPECT_TRUE(fs::exists(src)); // single pass without deletion: left in place
    EXPECT_EQ(log, "[Input]: " + src + "\r\n[Output]: " + dir.File("out/") + "\r\n[State]: Succeed\r\n");
}

TEST_F(MonitorConvert, SeveralPagesAreNumberedFromOne)
{
    std::string src = dir.Write("in/doc.ps", PostScript(3));
    EXPECT_EQ(Convert(src), SourceResult::Converted);
    for (const char* name : {"doc0001.png", "doc0002.png", "doc0003.png"})
        EXPECT_EQ(Identify(dir.File(std::string("out/") + name)), "PNG 144x144\n") << name;
    EXPECT_FALSE(fs::exists(dir.File("out/doc.png")));
    EXPECT_FALSE(fs::exists(dir.File("out/doc0004.png")));
}

TEST_F(MonitorConvert, ExistingPageNameGetsTheMonitorsNewName)
{
    dir.Write("out/doc.png", "keep");
    std::string src = dir.Write("in/doc.ps", PostScript(1));
    EXPECT_EQ(Convert(src), SourceResult::Converted);
    EXPECT_EQ(TempDir::Read(dir.File("out/doc.png")), "keep");
    EXPECT_EQ(Identify(dir.File("out/doc(NEW001).png")), "PNG 144x144\n");
}

TEST_F(MonitorConvert, MultiPageTiffAlwaysTakesANewNumberedName)
{
    job.opts.nType = IMGTYPE_TIFF;
    job.opts.bMultiPage = 1;
    std::string first = dir.Write("in/doc.ps", PostScript(3));
    std::string second = dir.Write("in/sub/doc.ps", PostScript(2));
    EXPECT_EQ(Convert(first), SourceResult::Converted);
    EXPECT_EQ(Convert(second), SourceResult::Converted);
    EXPECT_FALSE(fs::exists(dir.File("out/doc.tif")));
    EXPECT_EQ(Identify(dir.File("out/doc(NEW001).tif")), "TIFF 144x144\nTIFF 144x144\nTIFF 144x144\n");
    EXPECT_EQ(Identify(dir.File("out/doc(NEW002).tif")), "TIFF 144x144\nTIFF 144x144\n");
}

TEST_F(MonitorConvert, ConvertedSourceIsMovedUnderItsOwnNameAfterANumberedTiff)
{
    job.opts.nType = IMGTYPE_TIFF;
    job.opts.bMultiPage = 1;
    job.bMonitorInterval = 1;
    std::string src = dir.Write("in/doc.ps", PostScript(2));
    EXPECT_EQ(Convert(src), SourceResult::Converted);
    EXPECT_TRUE(fs::exists(dir.File("in/_converted/doc.ps")));
    EXPECT_FALSE(fs::exists(src));
}

// Another process takes an output's name after it was chosen and before the image is put
// in place: its file stays, the image takes the next free name, and the log names it.
TEST_F(MonitorConvert, ANameTakenBeforeTheCommitIsKeptAndTheImageTakesTheNextFreeName)
{
    struct Case {
        int policy;
        bool multiPage;
        const char* planted;
        const char* written;
        const char* frames;
    } const cases[] = {
        {EXISTS_NEWNAME, false, "doc0002.png", "doc0002(NEW001).png", "PNG 144x144\n"},
        {EXISTS_OVERWRITE, false, "doc0001.png", "doc0001(NEW001).png", "PNG 144x144\n"},
        {EXISTS_OVERWRITE, true, "doc(NEW001).tif", "doc(NEW002).tif", "TIFF 144x144\nTIFF 144x144\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string out = "out" + std::to_string(++n) + "/";
        SCOPED_TRACE(out + c.planted);
        fs::create_directories(dir.File(out));
        job.outputFolder = dir.File(out);
        job.nExistsPolicy = c.policy;
        job.opts.nType = c.multiPage ? IMGTYPE_TIFF : IMGTYPE_PNG;
        job.opts.bMultiPage = c.multiPage ? 1 : 0;
        std::string planted = dir.File(out + c.planted);
        PlantBeforeCommit plant(planted);
        log.clear();
        std::string src = dir.Write("in/doc.ps", PostScript(2));
        EXPECT_EQ(Convert(src), SourceResult::Converted);
        EXPECT_EQ(TempDir::Read(planted), "planted");
        EXPECT_EQ(Identify(dir.File(out + c.written)), c.frames);
        EXPECT_NE(log.find("[Written]: " + dir.File(out + c.written) + " (" + planted + " was taken meanwhile)\r\n"),
                  std::string::npos)
            << log;
    }
}

// "Ask always": only the base name of the user's pick reaches the output folder. The file
// the user picked there is replaced; a file of that name here that the user did not pick
// is kept, and the log says so instead of calling it taken meanwhile.
TEST_F(MonitorConvert, AskReplacesThePickedFileAndKeepsOneTheUserDidNotPick)
{
    struct Case {
        const char* picked; // relative to dir
        const char* written;
        const char* kept;   // the file the [Written] line names as kept; "" for no line
    } const cases[] = {
        {"out/doc.png", "out/doc.png", ""},
        {"elsewhere/doc.png", "out/doc(NEW001).png", "out/doc.png"},
    };
    job.nExistsPolicy = EXISTS_ASK;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked);
        fs::remove_all(dir.File("out"));
        dir.Write("out/doc.png", "old");
        std::string picked = dir.Write(c.picked, "picked");
        int asked = 0;
        SetFileDialogScript([&](const FileDialogCall&) {
            ++asked;
            return FileDialogAnswer{true, {picked}};
        });
        log.clear();
        std::string src = dir.Write("in/doc.ps", PostScript(1));
        EXPECT_EQ(Convert(src), SourceResult::Converted);
        SetFileDialogScript({});
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(Identify(dir.File(c.written)), "PNG 144x144\n");
        std::string expectedLog = "[Input]: " + src + "\r\n[Output]: " + dir.File("out/") + "\r\n";
        if (*c.kept) {
            expectedLog += "[Written]: " + dir.File(c.written) + " (" + dir.File(c.kept) + " was kept)\r\n";
            EXPECT_EQ(TempDir::Read(dir.File("out/doc.png")), "old");
            EXPECT_EQ(TempDir::Read(picked), "picked");
        }
        EXPECT_EQ(log, expectedLog + "[State]: Succeed\r\n");
    }
}

// Two sources of one output name in one pass under "Overwrite" (sub-folders scanned, not
// kept): the second never replaces the first one's images; a later pass replaces them.
TEST_F(MonitorConvert, OnePassNeverOverwritesItsOwnImages)
{
    RunOutputs pass;
    job.passOutputs = &pass;
    job.nExistsPolicy = EXISTS_OVERWRITE;
    dir.Write("out/doc0001.png", "earlier run");
    std::string big = PostScript(3);
    std::string small = PostScript(2);
    small.replace(small.find("[144 144]"), 9, "[100 100]");
    std::string a = dir.Write("in/a/doc.ps", big);
    std::string b = dir.Write("in/b/doc.ps", small);
    EXPECT_EQ(Convert(a), SourceResult::Converted);
    EXPECT_EQ(Convert(b), SourceResult::Converted);
    std::map<std::string, std::string> expected = {
        {"doc0001.png", "PNG 144x144\n"}, {"doc0002.png", "PNG 144x144\n"},
        {"doc0003.png", "PNG 144x144\n"}, {"doc0001(NEW001).png", "PNG 100x100\n"},
        {"doc0002(NEW001).png", "PNG 100x100\n"},
    };
    std::map<std::string, std::string> found;
    for (const auto& e : fs::directory_iterator(dir.File("out")))
        found[e.path().filename().string()] = Identify(e.path().string());
    EXPECT_EQ(found, expected);
    for (const char* page : {"doc0001", "doc0002"})
        EXPECT_EQ(Count(log, "[Written]: " + dir.File(std::string("out/") + page) + "(NEW001).png (" +
                                 dir.File(std::string("out/") + page) + ".png was kept)\r\n"),
                  1)
            << log;

    pass.Clear(); // the next pass
    EXPECT_EQ(Convert(b), SourceResult::Converted);
    EXPECT_EQ(Identify(dir.File("out/doc0001.png")), "PNG 100x100\n");
    EXPECT_EQ(Identify(dir.File("out/doc0003.png")), "PNG 144x144\n");
}

TEST_F(MonitorConvert, KeepSubfolderRecreatesTheSourceFoldersBelowTheOutput)
{
    job.bKeepSubfolders = 1;
    // "in" again further down: only the leading input folder is exchanged.
    std::string src = dir.Write("in/a/in/doc.ps", PostScript(1));
    EXPECT_EQ(Convert(src), SourceResult::Converted);
    EXPECT_EQ(Identify(dir.File("out/a/in/doc.png")), "PNG 144x144\n");
    EXPECT_NE(log.find("[Output]: " + dir.File("out/a/in/") + "\r\n"), std::string::npos);

    std::string top = dir.Write("in/top.ps", PostScript(1));
    EXPECT_EQ(Convert(top), SourceResult::Converted);
    EXPECT_TRUE(fs::exists(dir.File("out/top.png")));
}

// A shared output folder where another user planted a link in the place of a kept
// sub-folder: the images never go through it, the reason is logged, the source stays where
// it is (also in interval mode, where a failed source goes to "_failed"). A link of the
// user's own is the user's choice and is followed.
TEST_F(MonitorConvert, AKeptSubfolderNeverGoesThroughAnotherUsersLink)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link to another user";
    constexpr uid_t OTHER = 65534;
    struct Case {
        const char* folder; // the source's folder below the input folder
        const char* link;   // below the output folder, the link in its way
        uid_t owner;        // the link's owner
        bool converted;
    } const cases[] = {
        {"sub", "sub", OTHER, false},
        {"a/b/c", "a/b", OTHER, false},
        {"mine", "mine", 0, true},
    };
    job.bKeepSubfolders = 1;
    job.bMonitorInterval = 1;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        std::string target = dir.File("owned" + std::to_string(++n) + "/dir");
        fs::create_directories(target);
        ASSERT_EQ(chown(target.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(target.c_str(), 0777), 0);
        std::string link = dir.File(std::string("out/") + c.link);
        fs::create_directories(fs::path(link).parent_path());
        fs::create_symlink(target, link);
        ASSERT_EQ(lchown(link.c_str(), c.owner, c.owner), 0);
        log.clear();
        std::string src = dir.Write(std::string("in/") + c.folder + "/doc.ps", PostScript(1));

        SourceOutcome outcome = ConvertMonitoredSource(job, src, log);
        std::string outputFolder = dir.File(std::string("out/") + c.folder + "/");
        if (c.converted) {
            EXPECT_EQ(outcome.result, SourceResult::Converted);
            EXPECT_EQ(Identify(target + "/doc.png"), "PNG 144x144\n");
            continue;
        }
        // No fault of the source's: left in place for the machine, and taken up again once
        // a level on the way changes.
        EXPECT_EQ(outcome.result, SourceResult::LeftForMachine);
        EXPECT_FALSE(outcome.stuck);
        EXPECT_TRUE(fs::is_empty(target)) << "nothing made or written in the other user's folder";
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(fs::exists(src));
        EXPECT_FALSE(fs::exists(dir.File(std::string("in/") + c.folder + "/_failed")));
        EXPECT_EQ(log, "[Input]: " + src + "\r\n[Output]: " + outputFolder +
                           "\r\n[State]: Failed\r\n[Reason]: The output folder " + outputFolder +
                           " cannot be used: it goes through another user's link\r\n");
    }
}

// The same with the monitor run by an ordinary user (uid 65534, in a child) and the link
// of another (uid 65533): the images never reach the other user's folder.
TEST_F(MonitorConvert, AnOrdinaryUsersKeptSubfolderNeverGoesThroughAnotherUsersLink)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run as one user with a link of another";
    constexpr uid_t USER = 65534, OTHER = 65533;
    std::string target = dir.File("owned/dir");
    fs::create_directories(target);
    ASSERT_EQ(chown(dir.File("owned").c_str(), OTHER, OTHER), 0);
    ASSERT_EQ(chown(target.c_str(), OTHER, OTHER), 0);
    ASSERT_EQ(chmod(target.c_str(), 0777), 0);
    fs::create_symlink(target, dir.File("out/sub"));
    ASSERT_EQ(lchown(dir.File("out/sub").c_str(), OTHER, OTHER), 0);
    std::string src = dir.Write("in/sub/doc.ps", PostScript(1));
    // The user's own folders; the test folder is passed through, not read.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0711), 0);
    for (const char* mine : {"in", "in/sub", "in/_converted", "in/_failed", "out", "tmp", "in/sub/doc.ps"})
        ASSERT_EQ(chown(dir.File(mine).c_str(), USER, USER), 0) << mine;
    // Shared and not sticky, so that the kernel's own rule for sticky folders is no help.
    ASSERT_EQ(chmod(dir.File("out").c_str(), 0777), 0);
    job.bKeepSubfolders = 1;
    job.bMonitorInterval = 1;
    std::string report = dir.File("tmp/report");

    pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(USER) != 0 || setuid(USER) != 0)
            _exit(10);
        std::string childLog;
        SourceOutcome outcome = ConvertMonitoredSource(job, src, childLog);
        FILE* f = std::fopen(report.c_str(), "wb");
        if (!f)
            _exit(11);
        std::fprintf(f, "%d %d\n%s", static_cast<int>(outcome.result), outcome.stuck ? 1 : 0, childLog.c_str());
        _exit(std::fclose(f) == 0 ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::string outputFolder = dir.File("out/sub/");
    EXPECT_EQ(TempDir::Read(report), std::to_string(static_cast<int>(SourceResult::LeftForMachine)) + " 0\n[Input]: " + src +
                                         "\r\n[Output]: " + outputFolder +
                                         "\r\n[State]: Failed\r\n[Reason]: The output folder " + outputFolder +
                                         " cannot be used: it goes through another user's link\r\n");
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_TRUE(fs::exists(src));
    EXPECT_FALSE(fs::exists(dir.File("in/sub/_failed")));
}

TEST(MonitorOutputFolderMapping, OnlyTheLeadingInputFolderIsExchanged)
{
    struct Case {
        int keep;
        const char* source;
        const char* expected;
    } cases[] = {
        {0, "/in/sub/", "/out/"},
        {1, "/in/", "/out/"},
        {1, "/in/sub/", "/out/sub/"},
        {1, "/in/a/in/", "/out/a/in/"},
        {1, "/in/a/in/in/", "/out/a/in/in/"},
        {1, "/In/sub/", "/In/sub/"}, // compared with regard to case: not below the input
    };
    MonitorConversion job;
    job.inputFolder = "/in/";
    job.outputFolder = "/out/";
    for (const Case& c : cases) {
        job.bKeepSubfolders = c.keep;
        EXPECT_EQ(MonitorOutputFolder(job, c.source), c.expected) << c.source;
    }
}

TEST_F(MonitorConvert, DisposalByModeDeletionAndResult)
{
    struct Case {
        int interval;
        int del;
        bool good;
        const char* where; // "deleted", "in", "_converted", "_failed"
    } cases[] = {
        {0, 0, true, "in"},        {0, 1, true, "deleted"},  {1, 0, true, "_converted"}, {1, 1, true, "deleted"},
        {0, 0, false, "in"},       {0, 1, false, "in"},      {1, 0, false, "_failed"},   {1, 1, false, "_failed"},
    };
    int n = 0;
    for (const Case& c : cases) {
        job.bMonitorInterval = c.interval;
        job.bDeleteSource = c.del;
        std::string name = "s" + std::to_string(++n) + ".ps";
        std::string src = dir.Write("in/" + name, c.good ? PostScript(1) : BROKEN);
        EXPECT_EQ(Convert(src), c.good ? SourceResult::Converted : SourceResult::Failed) << name;
        std::string where = c.where;
        EXPECT_EQ(fs::exists(src), where == "in") << name;
        EXPECT_EQ(fs::exists(dir.File("in/_converted/" + name)), where == "_converted") << name;
        EXPECT_EQ(fs::exists(dir.File("in/_failed/" + name)), where == "_failed") << name;
    }
}

TEST_F(MonitorConvert, BrokenSourceAfterAGoodOneIsNeverTakenForConverted)
{
    job.bMonitorInterval = 1;
    job.bDeleteSource = 1;
    std::string good = dir.Write("in/good.ps", PostScript(1));
    std::string bad = dir.Write("in/bad.ps", BROKEN);
    EXPECT_EQ(Convert(good), SourceResult::Converted);
    EXPECT_FALSE(fs::exists(good));
    log.clear();
    // The PDF of the good source must not stand in for the broken one.
    EXPECT_EQ(Convert(bad), SourceResult::Failed);
    EXPECT_TRUE(fs::exists(dir.File("in/_failed/bad.ps")));
    EXPECT_FALSE(fs::exists(dir.File("out/bad.png")));
    EXPECT_EQ(log, "[Input]: " + bad + "\r\n[Output]: " + dir.File("out/") + "\r\n[State]: Failed\r\n");
}

TEST_F(MonitorConvert, StopBeforePageFourOfTenTakesTheFailurePath)
{
    job.bMonitorInterval = 1;
    job.bDeleteSource = 1;
    // Stop is pressed while the third page is being handed over.
    int pagesHandedOver = 0;
    SetBeforeOutputCommitHook([&](const std::string&) {
        if (++pagesHandedOver == 3)
            stop = 1;
    });
    std::string src = dir.Write("in/ten.ps", PostScript(10));
    EXPECT_EQ(Convert(src), SourceResult::Failed);
    SetBeforeOutputCommitHook(nullptr);
    EXPECT_EQ(pagesHandedOver, 3);
    EXPECT_TRUE(fs::exists(dir.File("out/ten0003.png")));
    EXPECT_FALSE(fs::exists(dir.File("out/ten0004.png")));
    EXPECT_TRUE(fs::exists(dir.File("in/_failed/ten.ps"))); // never deleted
}

TEST_F(MonitorConvert, NameTakenInADisposalFolderGivesTheProgramsNewNameAndLeavesTheOldFile)
{
    job.bMonitorInterval = 1;
    struct Case {
        bool good;
        const char* folder;
        std::vector<std::string> taken;
        const char* movedTo;
    } cases[] = {
        {true, "_converted", {"doc.ps"}, "doc(NEW001).ps"},
        {false, "_failed", {"doc.ps"}, "doc(NEW001).ps"},
        {true, "_converted", {"doc.ps", "doc(NEW001).ps"}, "doc(NEW002).ps"},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir.File("in"));
        fs::create_directories(dir.File("in/_converted"));
        fs::create_directories(dir.File("in/_failed"));
        for (const std::string& name : c.taken)
            dir.Write(std::string("in/") + c.folder + "/" + name, "older " + name);
        std::string src = dir.Write("in/doc.ps", c.good ? PostScript(1) : BROKEN);
        log.clear();
        EXPECT_EQ(Convert(src), c.good ? SourceResult::Converted : SourceResult::Failed) << c.movedTo;
        EXPECT_FALSE(fs::exists(src)) << c.movedTo; // so no later pass converts it again
        EXPECT_EQ(TempDir::Read(dir.File(std::string("in/") + c.folder + "/" + c.movedTo)),
                  c.good ? PostScript(1) : BROKEN)
            << c.movedTo;
        for (const std::string& name : c.taken)
            EXPECT_EQ(TempDir::Read(dir.File(std::string("in/") + c.folder + "/" + name)), "older " + name);
        EXPECT_EQ(Count(log, "[Move]"), 0) << log;
    }
}

TEST_F(MonitorConvert, SourceReplacedWhileItConvertsIsLeftAndReportedFailed)
{
    job.bMonitorInterval = 1;
    job.bDeleteSource = 1;
    std::string src = dir.Write("in/doc.ps", PostScript(1));
    std::string second = dir.Write("in/doc.ps.new", PostScript(3));
    // An editor's safe save: the new version renamed over the name while Ghostscript runs.
    job.ghostscript = [&](const std::vector<std::string>& args, const GsRunOptions& options) {
        GsRunResult run = RunGhostscriptInstance(args, options);
        fs::rename(second, src);
        return GhostscriptOutcome{run.status != GsStatus::NoInstance, run.status == GsStatus::Ok, {}};
    };
    EXPECT_EQ(Convert(src), SourceResult::Failed);
    EXPECT_EQ(Identify(dir.File("out/doc.png")), "PNG 144x144\n"); // the first version's page
    EXPECT_EQ(TempDir::Read(src), PostScript(3));                 // the new version is kept
    EXPECT_TRUE(fs::is_empty(dir.File("in/_failed")));
    EXPECT_EQ(log, "[Input]: " + src + "\r\n[Output]: " + dir.File("out/") + "\r\n[State]: Failed\r\n");
}

TEST_F(MonitorConvert, GhostscriptReadsAPrivateCopyAndTheRunFolderIsLeftEmpty)
{
    std::string src = dir.Write("in/doc.ps", PostScript(2));
    std::vector<std::string> seen;
    job.ghostscript = [&](const std::vector<std::string>& args, const GsRunOptions& options) {
        seen = args;
        // Names relative to the run's folder, where Ghostscript works.
        EXPECT_EQ(TempDir::Read(dir.File("tmp/") + args.back()), PostScript(2));
        EXPECT_NE(options.workingFolder, nullptr);
        EXPECT_EQ(options.watchedFolder, dir.File("tmp/"));
        EXPECT_EQ(options.fileSizeLimit, GS_FILE_SIZE_LIMIT);
        GsRunResult run = RunGhostscriptInstance(args, options);
        return GhostscriptOutcome{run.status != GsStatus::NoInstance, run.status == GsStatus::Ok, {}};
    };
    EXPECT_EQ(Convert(src), SourceResult::Converted);
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[5], "-sOutputFile=zrn_temp.pdf");
    EXPECT_EQ(seen.back(), "zrn_source.ps");
    EXPECT_TRUE(fs::is_empty(dir.File("tmp"))); // the copy and the PDF go after each source

    MonitorConversion run;
    MakeRunFolder(run, dir.File("tmp/"));
    MonitorConversion other;
    MakeRunFolder(other, dir.File("tmp/"));
    ASSERT_FALSE(run.tempPdf.empty());
    EXPECT_NE(run.tempPdf, other.tempPdf);
    RemoveRunFolder(run);
    RemoveRunFolder(other);
    EXPECT_TRUE(fs::is_empty(dir.File("tmp")));
}

TEST_F(MonitorConvert, NoGhostscriptInstanceLogsOnlyInputAndState)
{
    job.bMonitorInterval = 1;
    job.ghostscript = [](const std::vector<std::string>&, const GsRunOptions&) { return GhostscriptOutcome{}; };
    std::string src = dir.Write("in/doc.ps", PostScript(1));
    EXPECT_EQ(Convert(src), SourceResult::NoGhostscript);
    EXPECT_EQ(log, "[Input]: " + src + "\r\n[State]: Failed\r\n");
    EXPECT_TRUE(fs::exists(src)); // stays in place in both modes
}

TEST_F(MonitorConvert, NamesOverTheLimitSaveNothing)
{
    job.bMonitorInterval = 1;
    // out folder + base + ".png" one past 250 characters.
    std::string base(251 - job.outputFolder.size() - 4 + 1, 'b');
    ASSERT_LT(job.inputFolder.size() + base.size() + 3, 255u);
    std::string src = dir.Write("in/" + base + ".ps", PostScript(1));
    EXPECT_EQ(Convert(src), SourceResult::Failed);
    EXPECT_TRUE(fs::is_empty(dir.File("out")));
    EXPECT_TRUE(fs::exists(dir.File("in/_failed/" + base + ".ps")));
}

TEST(MonitorConvertArguments, SevenEntriesWithThePercentDoubled)
{
    EXPECT_EQ(PdfWriteArguments("/t/q%d/zrn_temp.pdf", "/in/a.ps"),
              (std::vector<std::string>{"ps2pdf", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                                        "-sOutputFile=/t/q%%d/zrn_temp.pdf", "/in/a.ps"}));
}

// Records every option in order.
std::vector<std::pair<int, int>>* g_options = nullptr;
int RecordOption(int, int code, const char* text, int value, void* reserved)
{
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(reserved, nullptr);
    g_options->push_back({code, value});
    return TAMIX_OK;
}

TEST(MonitorApplyImageOptions, OrderAndSelectionByTypeAndColour)
{
    using Opts = std::vector<std::pair<int, int>>;
    struct Case {
        int type;
        const char* colour;
        Opts expected;
    } cases[] = {
        {IMGTYPE_PNG, "High Color (24bits)",
         {{TXO_XDPI, 100}, {TXO_YDPI, 200}, {TXO_COMPRESSION, 3}, {TXO_BITS, 24}, {TXO_FORMAT, 5}}},
        {IMGTYPE_JPEG, "256 grayscale (8BITS)",
         {{TXO_XDPI, 100}, {TXO_YDPI, 200}, {TXO_COMPRESSION, 3}, {TXO_GRAYSCALE, 1}, {TXO_BITS, 8},
          {TXO_FORMAT, 4}, {TXO_QUALITY, 40}}},
        {IMGTYPE_TIFF, "2 black/white (1bits)",
         {{TXO_XDPI, 100}, {TXO_YDPI, 200}, {TXO_COMPRESSION, 3}, {TXO_BITS, 1}, {TXO_FORMAT, 7},
          {TXO_QUALITY, 60}}},
        {IMGTYPE_GIF, "no such mode",
         {{TXO_XDPI, 100}, {TXO_YDPI, 200}, {TXO_COMPRESSION, 3}, {TXO_BITS, 24}, {TXO_FORMAT, 6}}},
    };
    for (const Case& c : cases) {
        Opts got;
        g_options = &got;
        TamixRenderSet render;
        render.TamixSetDocOption = RecordOption;
        IMAGEOPTIONS opts{};
        opts.nXDpi = 100;
        opts.nYDpi = 200;
        opts.nCompression = 3;
        opts.nType = c.type;
        opts.nJpegQuality = 40;
        opts.nTiffQuality = 60;
        opts.bCustomSize = 1; // never passed on by the monitor
        opts.nWidth = opts.nHeight = 300;
        std::snprintf(opts.szColorName, sizeof opts.szColorName, "%s", c.colour);
        ApplyImageOptions(render, 7, opts);
        EXPECT_EQ(got, c.expected) << c.colour;
    }
    g_options = nullptr;
}

// Sources Ghostscript would interpret for ever: ended by the monitor's time limit, or a
// grace period after Stop; they take the failure path and the next source is converted.
class MonitorConvertEndless : public MonitorConvert {
protected:
    void TearDown() override { SetGsTimeLimits({}); }
};

TEST_F(MonitorConvertEndless, TheTimeLimitEndsALoopAndTheNextSourceIsConverted)
{
    using namespace std::chrono_literals;
    SetGsTimeLimits({GS_STOP_GRACE, 500ms});
    job.bMonitorInterval = 1;
    std::string loop = dir.Write("in/loop.ps", "%!PS\n{} loop\n");
    std::string next = dir.Write("in/next.ps", PostScript(1));
    EXPECT_EQ(Convert(loop), SourceResult::Failed);
    EXPECT_TRUE(fs::exists(dir.File("in/_failed/loop.ps")));
    EXPECT_EQ(log, "[Input]: " + loop + "\r\n[Output]: " + dir.File("out/") + "\r\n[State]: Failed\r\n");
    log.clear();
    SetGsTimeLimits({}); // the next source under the real limit, however busy the machine
    EXPECT_EQ(Convert(next), SourceResult::Converted);
    EXPECT_EQ(Identify(dir.File("out/next.png")), "PNG 144x144\n");
}

TEST_F(MonitorConvertEndless, StopEndsALoopOnceItsGracePeriodHasPassed)
{
    using namespace std::chrono_literals;
    SetGsTimeLimits({300ms, GS_MONITOR_TIME_LIMIT});
    std::string loop = dir.Write("in/loop.ps", "%!PS\n/r { r } def r\n");
    std::thread stopper([this] {
        std::this_thread::sleep_for(200ms);
        stop = 1;
    });
    EXPECT_EQ(Convert(loop), SourceResult::Failed);
    stopper.join();
    EXPECT_TRUE(fs::exists(loop)); // single pass: left in place
    EXPECT_FALSE(fs::exists(dir.File("out/loop.png")));
}

TEST_F(MonitorConvert, OptionValuesTheLibraryRefusesFailTheSource)
{
    struct Case { const char* name; int dpi; int type; int quality; } cases[] = {
        {"resolution 0", 0, IMGTYPE_PNG, 75},
        {"resolution over the limit", TAMIX_MAX_DPI + 1, IMGTYPE_PNG, 75},
        {"quality over 100", 72, IMGTYPE_JPEG, 101},
    };
    job.bMonitorInterval = 1;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        job.opts.nXDpi = job.opts.nYDpi = c.dpi;
        job.opts.nType = c.type;
        job.opts.nJpegQuality = c.quality;
        std::string name = "doc" + std::to_string(++n) + ".ps";
        std::string src = dir.Write("in/" + name, PostScript(1));
        EXPECT_EQ(Convert(src), SourceResult::Failed);
        EXPECT_TRUE(fs::exists(dir.File("in/_failed/" + name)));
    }
    EXPECT_TRUE(fs::is_empty(dir.File("out")));
}

} // namespace
