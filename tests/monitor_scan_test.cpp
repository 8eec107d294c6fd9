// The scan of a watched folder on a real tree: which entries are sources, which folders
// are entered, and in what order the pass takes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "monitor/monitor_scan.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Strips the root prefix from each collected path. Any path outside root is recorded as a test
// failure, but it is still cut so the name shows. For example, root "/t/in/" and path
// "/t/in/sub/g.eps" give "sub/g.eps".
std::vector<std::string> Relative(const std::vector<PSFILEINFO>& files, const std::string& root)
{
    std::vector<std::string> names;
    for (const PSFILEINFO& f : files) {
        std::string path = f.szPath;
        EXPECT_EQ(path.compare(0, root.size(), root), 0) << path;
        names.push_back(path.substr(root.size()));
    }
    return names;
}

// Takes its argument by value, so the caller keeps the scan order. Only the recursive case checks
// that order.
std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// The tree every case scans: sources and look-alikes at the top, a real sub-folder, the
// disposal folders in odd letter cases, and links of both kinds.
class MonitorScan : public testing::Test {
protected:
    // The expected lists show which entries count as sources. The extension matches in any letter
    // case, hidden names are taken, and "d.psx", "e" and "f.ps.bak" are not.
    void SetUp() override
    {
        for (const char* name : {"a.ps", "b.EPS", "c.Ps", ".h.ps", "d.psx", "e", "f.ps.bak", "sub/g.eps",
                                 "sub/deeper/i.ps", "_Converted/j.ps", "_FAILED/k.ps", "sub/_failed/l.ps"})
            dir.Write(std::string("in/") + name, "%!PS\nshowpage\n");
        // Named like a source but with no content, so it is left out until it is written to.
        dir.Write("in/empty.ps", "");
        // A folder with a source's name. The flat scan never takes it, while the recursive scan
        // enters it and finds inside.ps.
        fs::create_directories(dir.File("in/x.ps"));
        dir.Write("in/x.ps/inside.ps", "%!PS\n");
        // A FIFO named like a source is not a regular file, so it is never taken. EXPECT rather
        // than ASSERT records a failed mkfifo without stopping the setup.
        EXPECT_EQ(mkfifo(dir.File("in/fifo.ps").c_str(), 0600), 0);
        dir.Write("elsewhere/linked.ps", "%!PS\nshowpage\n");
        fs::create_symlink(dir.File("elsewhere/linked.ps"), dir.File("in/link.ps"));
        fs::create_symlink(dir.File("elsewhere"), dir.File("in/linkdir"));
        // A link back to the scanned folder. If links were followed, the recursive scan would
        // loop.
        fs::create_symlink(dir.File("in"), dir.File("in/sub/loop")); // would recurse without end
        // Kept with a trailing '/', which is the form the scan leaves the folder in.
        root = dir.File("in/");
    }

    TempDir dir;
    std::string root;
};

TEST_F(MonitorScan, FlatScanTakesOnlyRegularSourceFilesOfTheFolderItself)
{
    std::string folder = dir.File("in"); // no trailing '/': the scan adds it
    std::vector<PSFILEINFO> files;
    // CollectFiles takes the folder by reference and appends the missing '/'. The next check
    // relies on that.
    ASSERT_TRUE(CollectFiles(folder, files));
    EXPECT_EQ(folder, root);
    EXPECT_EQ(Sorted(Relative(files, root)), (std::vector<std::string>{".h.ps", "a.ps", "b.EPS", "c.Ps"}));
    for (const PSFILEINFO& f : files) {
        // The scan leaves the size text empty and the processed mark at zero.
        EXPECT_EQ(f.szSize[0], '\0');
        EXPECT_EQ(f.bProcessed, 0);
    }
}

TEST_F(MonitorScan, RecursiveScanSkipsDisposalFoldersAndLinksAndListsOwnFilesFirst)
{
    std::string folder = root;
    std::vector<PSFILEINFO> files;
    CollectFilesRecursive(folder, false, files);
    std::vector<std::string> names = Relative(files, root);
    EXPECT_EQ(Sorted(names), (std::vector<std::string>{".h.ps", "a.ps", "b.EPS", "c.Ps", "sub/deeper/i.ps",
                                                       "sub/g.eps", "x.ps/inside.ps"}));
    // A folder's own files come before any of its sub-folders', depth first.
    auto firstNested = std::find_if(names.begin(), names.end(), [](const std::string& n) { return n.find('/') != std::string::npos; });
    // Once one nested name appears, every later name is nested too, so the root's own files are
    // listed first.
    EXPECT_TRUE(std::all_of(firstNested, names.end(), [](const std::string& n) { return n.find('/') != std::string::npos; }));
    auto g = std::find(names.begin(), names.end(), "sub/g.eps");
    auto i = std::find(names.begin(), names.end(), "sub/deeper/i.ps");
    // Compares positions in scan order. sub's own file comes before the file of its sub-folder
    // deeper.
    EXPECT_LT(g, i);
    // Not in interval mode: no disposal folders are made.
    EXPECT_FALSE(fs::exists(dir.File("in/sub/_converted")));
}

TEST_F(MonitorScan, IntervalScanGivesEveryScannedFolderItsDisposalFolders)
{
    std::string folder = root;
    std::vector<PSFILEINFO> files;
    CollectFilesRecursive(folder, true, files);
    // The empty entry is the root itself. x.ps is included because it is a real folder that the
    // scan enters. The lower-case names are checked even though "_Converted" and "_FAILED" already
    // exist.
    for (const char* sub : {"", "sub/", "sub/deeper/", "x.ps/"}) {
        EXPECT_TRUE(fs::is_directory(root + sub + "_converted")) << sub;
        EXPECT_TRUE(fs::is_directory(root + sub + "_failed")) << sub;
    }
    EXPECT_FALSE(fs::exists(dir.File("elsewhere/_converted"))); // the linked folder is not entered
}

TEST_F(MonitorScan, EmptyFileBecomesASourceOnceItHasContent)
{
    std::string folder = root;
    std::vector<PSFILEINFO> files;
    CollectFiles(folder, files);
    // The empty file is not a source on the first scan.
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const PSFILEINFO& f) { return std::string(f.szPath).ends_with("empty.ps"); }), 0);
    dir.Write("in/empty.ps", "%!PS\n");
    files.clear();
    // folder already ends in '/' from the first call, so the same string is scanned again.
    CollectFiles(folder, files);
    EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const PSFILEINFO& f) { return std::string(f.szPath).ends_with("empty.ps"); }), 1);
}

TEST(MonitorScanNames, SourceAndDisposalNames)
{
    struct Case {
        const char* name;
        bool source;
    } cases[] = {{"a.ps", true},   {"b.EPS", true},    {"c.Ps", true},  {".h.ps", true},  {"x.y.eps", true},
                 {"d.psx", false}, {"e", false},       {"f.ps.bak", false}, {"ps", false}, {"a.pdf", false}};
    // "ps" has no dot, so it is not a source. For "x.y.eps", only the part after the last dot
    // counts.
    for (const Case& c : cases)
        EXPECT_EQ(IsMonitorSourceName(c.name), c.source) << c.name;
    for (const char* name : {"_converted", "_Converted", "_FAILED", "_failed"})
        EXPECT_TRUE(IsDisposalFolderName(name)) << name;
    for (const char* name : {"converted", "_converted2", "failed", "_fail"})
        EXPECT_FALSE(IsDisposalFolderName(name)) << name;
}

TEST(MonitorScanLimits, PathsThatWouldNotFitAreSkippedNeverCut)
{
    TempDir dir;
    std::string folder = dir.Path();
    // folder ends in '/', so the full path is 256 characters. For a 20-character folder the name
    // is 233 'n' plus ".ps", which gives 20 + 236 = 256.
    std::string longName = std::string(255 - folder.size() - 2, 'n') + ".ps"; // one past 255
    dir.Write(longName, "%!PS\n");
    dir.Write("ok.ps", "%!PS\n");
    std::vector<PSFILEINFO> files;
    ASSERT_TRUE(CollectFiles(folder, files));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(std::string(files[0].szPath), folder + "ok.ps");

    // 255 characters plus the trailing '/' would make 256.
    std::string full(255, 'f'); // no room for the trailing '/'
    EXPECT_FALSE(CollectFiles(full, files));
    // On failure the folder string is left as it was, without the '/'.
    EXPECT_EQ(full.size(), 255u);
}

// Joins each relative path with its reason and sorts the result, because the order of skipped
// entries is not asserted.
std::vector<std::string> SkippedText(const std::vector<SkippedSource>& skipped, const std::string& root)
{
    std::vector<std::string> texts;
    for (const SkippedSource& s : skipped)
        texts.push_back(s.path.substr(root.size()) + ": " + s.reason);
    return Sorted(texts);
}

// Files named like sources that cannot be taken are reported with the reason, also below
// a sub-folder whose own path is already too long (none of its sources could be taken).
TEST(MonitorScanLimits, SkippedSourcesAreReportedWithTheirReason)
{
    TempDir dir;
    std::string root = dir.Path();
    std::string longName = std::string(255 - root.size() - 2, 'n') + ".ps";
    // A folder path of exactly 255 characters. With a '/' and any name added, no source inside it
    // can fit.
    std::string longFolder = std::string(255 - root.size(), 'd');
    dir.Write(longName, "%!PS\n");
    dir.Write("empty.ps", "");
    // Not a source name, so it is not reported even though it is empty.
    dir.Write("empty.txt", "");
    dir.Write("ok.ps", "%!PS\n");
    dir.Write("sub/empty.eps", "");
    dir.Write(longFolder + "/deep.ps", "%!PS\n");
    dir.Write(longFolder + "/deep.txt", "text");

    std::string folder = root;
    std::vector<PSFILEINFO> files;
    std::vector<SkippedSource> skipped;
    // The flat scan enters neither sub nor the long folder, so only top-level skips appear.
    ASSERT_TRUE(CollectFiles(folder, files, &skipped));
    EXPECT_EQ(Relative(files, root), std::vector<std::string>{"ok.ps"});
    EXPECT_EQ(SkippedText(skipped, root),
              Sorted({"empty.ps: the file is empty", longName + ": Path too long"}));

    files.clear();
    skipped.clear();
    // With recursion, the skips below sub and the long folder appear as well.
    CollectFilesRecursive(folder, true, files, &skipped);
    EXPECT_EQ(Relative(files, root), std::vector<std::string>{"ok.ps"});
    EXPECT_EQ(SkippedText(skipped, root),
              Sorted({"empty.ps: the file is empty", longFolder + "/deep.ps: Path too long",
                      longName + ": Path too long", "sub/empty.eps: the file is empty"}));
    // The folder too long for a source gets no disposal folders.
    EXPECT_FALSE(fs::exists(root + longFolder + "/_converted"));
}

// Each skipped file is told once, and again only when its reason changes or it comes back.
TEST(MonitorSkipReport, EachFileIsToldOnceUntilItsReasonChanges)
{
    struct Pass {
        std::vector<SkippedSource> skipped;
        const char* lines;
    } const passes[] = {
        {{{"/in/a.ps", SKIP_EMPTY}, {"/in/b.ps", SKIP_PATH_TOO_LONG}},
         "[Skipped]: /in/a.ps: the file is empty\r\n[Skipped]: /in/b.ps: Path too long\r\n"},
        {{{"/in/a.ps", SKIP_EMPTY}, {"/in/b.ps", SKIP_PATH_TOO_LONG}}, ""},
        {{{"/in/b.ps", SKIP_PATH_TOO_LONG}, {"/in/a.ps", SKIP_PATH_TOO_LONG}},
         "[Skipped]: /in/a.ps: Path too long\r\n"},
        {{{"/in/b.ps", SKIP_PATH_TOO_LONG}}, ""},          // a.ps taken or gone
        {{{"/in/a.ps", SKIP_EMPTY}, {"/in/b.ps", SKIP_PATH_TOO_LONG}}, "[Skipped]: /in/a.ps: the file is empty\r\n"},
        {{}, ""},
        {{{"/in/b.ps", SKIP_PATH_TOO_LONG}}, "[Skipped]: /in/b.ps: Path too long\r\n"},
    };
    // Keeps what was already told across calls. Each entry of passes depends on the passes before
    // it.
    SkipReport report;
    int n = 0;
    // Pass 2 repeats pass 1 and adds nothing. Pass 3 changes a.ps's reason, so a.ps is told again.
    // Pass 4 drops a.ps, so its reappearance in pass 5 is told. The empty pass 6 forgets b.ps, so
    // pass 7 tells it again.
    for (const Pass& pass : passes) {
        std::string log;
        report.Report(pass.skipped, log);
        EXPECT_EQ(log, pass.lines) << "pass " << ++n;
    }
}

TEST(MonitorSkipReport, StatusTextNamesTheFirstSkippedFile)
{
    EXPECT_EQ(SkippedStatusText({}), "");
    EXPECT_EQ(SkippedStatusText({{"/in/a.ps", SKIP_EMPTY}}), "Skipped: /in/a.ps (the file is empty)");
    // With more than one skipped file, the text gives the count and names only the first file.
    EXPECT_EQ(SkippedStatusText({{"/in/a.ps", SKIP_EMPTY}, {"/in/b.ps", SKIP_PATH_TOO_LONG}}),
              "Skipped 2 files, such as /in/a.ps (the file is empty)");
}

} // namespace
