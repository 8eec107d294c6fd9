// Conversion of one batch source on the real Ghostscript and the real companion library:
// page files, output names, progress, log lines, failures, and the temporary files.
#include "batch_page_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <memory>
#include <optional>
#include <unistd.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "batch/existing_policy.h"
#include "batch/file_utils.h"
#include "batch/gs_runner.h"
#include "batch/log_text.h"
#include "batch_fixtures.h"
#include "controls/CProgressList.h"
#include "platform/disk_space.h"
#include "platform/paths.h"
#include "support/fat_folder.h"
#include "support/plant_before_commit.h"
#include "tamix/tamix.h"
#include "platform/ui_thread.h"
#include "temp_folder_cases.h"

namespace fs = std::filesystem;

namespace {

using V = CVostrel;

// Options as the Convert click would have collected them.
IMAGEOPTIONS Options(int type, const char* color = "High Color (24bits)", int compression = TIFFCOMP_LZW,
                     int multiPage = 0, int dpi = 150)
{
    // Value-initialising sets every field the arguments do not cover to zero, so bCustomSize stays
    // 0 unless a test sets it, and the 594 by 842 size only reaches the library for a custom size,
    // as ImageOptionsSentToTheLibrary expects.
    IMAGEOPTIONS o{};
    // The "%s" format copies the colour name as plain text, cut to the field's size and always
    // terminated, even when the name holds percent signs.
    std::snprintf(o.szColorName, sizeof o.szColorName, "%s", color);
    o.nType = type;
    o.nCompression = compression;
    o.bMultiPage = multiPage;
    // The same dpi is used on both axes. The expected image sizes follow it: the test pages come
    // out 100 pixels wide at 72 dpi, 208 at 150 and 416 at 300.
    o.nXDpi = dpi;
    o.nYDpi = dpi;
    o.nJpegQuality = 75;
    o.nTiffQuality = 75;
    std::snprintf(o.szSizeName, sizeof o.szSizeName, "A4");
    o.nWidth = 594;
    o.nHeight = 842;
    return o;
}

// Returns bare file names, not paths, of the folder's direct entries only, so a subfolder shows up
// as its own name.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    // With the error_code overload, a folder that does not exist gives an empty list instead of
    // throwing, so tests can check folders that a failing source never created.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    // Sorted, so comparisons with the expected lists do not depend on the order in which the file
    // system lists entries.
    std::sort(names.begin(), names.end());
    return names;
}

// Status texts without repeats of the same text in a row.
std::vector<std::string> Collapsed(const std::vector<std::string>& texts)
{
    // Only neighbouring repeats are dropped: {"33", "33", "66", "33"} becomes {"33", "66", "33"}.
    // The progress checks therefore still see any step back.
    std::vector<std::string> out;
    for (const auto& t : texts)
        if (out.empty() || out.back() != t)
            out.push_back(t);
    return out;
}

// Builds the exact log a source leaves. The "[Output]" line is left out when output is empty,
// which is what a source refused before any output folder is chosen produces. For example,
// LogOf("a.ps", "", "Failed") gives "[Input]: a.ps\r\n[State]: Failed\r\n".
std::string LogOf(const std::string& source, const std::string& output, const char* state)
{
    std::string log = "[Input]: " + source + "\r\n";
    if (!output.empty())
        log += "[Output]: " + output + "\r\n";
    return log + "[State]: " + state + "\r\n";
}

// Runs the page's ConvertFile on sources written into the test folder and records every status
// text the page reports. Rows of the list and entries of m_vecFiles are kept parallel, so a row
// number is also an index into m_vecFiles.
class BatchConvert : public BatchPageTest {
protected:
    // The base fixture's SetUp must run before Open, because the page members set below only exist
    // once the page is open.
    void SetUp() override
    {
        BatchPageTest::SetUp();
        Open();
        // "New name" is the default, so a test never overwrites a file by accident. Tests that
        // need "Overwrite" switch to it themselves.
        page->m_nExistsPolicy = EXISTS_NEWNAME;
        page->m_opts = Options(IMGTYPE_PNG);
        // The row number is ignored. Every text is appended, repeats included, which is why
        // Collapsed exists.
        page->m_statusObserver = [this](int, const std::string& text) { statuses.push_back(text); };
    }

    // Images go into folder, under "Overwrite".
    void OverwriteInto(const std::string& folder)
    {
        page->m_nExistsPolicy = EXISTS_OVERWRITE;
        // Output mode 1 sends the images to m_szDestFolder instead of beside the source, as
        // DestinationFolderTakesTheOutputs checks.
        page->m_nOutputMode = 1;
        std::snprintf(page->m_szDestFolder, sizeof page->m_szDestFolder, "%s", folder.c_str());
    }

    // A source file in the test folder, listed as the last row.
    std::string AddSource(const std::string& relative, const std::string& content, bool create = true)
    {
        // With create false, only the path is formed and no file is written. This is how a missing
        // source is listed.
        std::string path = create ? dir.Write(relative, content) : dir.File(relative);
        PSFILEINFO info{};
        std::snprintf(info.szPath, sizeof info.szPath, "%s", path.c_str());
        page->m_vecFiles.push_back(info);
        // Appending to both m_vecFiles and the list keeps the row and the vector index equal. A
        // test that clears one must also clear the other, as OneRunNeverOverwritesItsOwnImages
        // does.
        int row = page->m_listFiles->InsertItem(page->m_listFiles->GetItemCount(), wxString::FromUTF8(path));
        // Column 2 is the Status cell that Status() reads and the conversion writes.
        page->m_listFiles->SetItemText(row, 2, "-");
        return path;
    }

    // Converts a row on a worker thread, as the run does after writing "1".
    void Convert(int row)
    {
        // Clearing both collectors means every check after Convert sees only this conversion's
        // status texts and log lines.
        statuses.clear();
        page->m_strLog.clear();
        page->m_listFiles->SetItemText(row, 2, "1");
        // The cell and m_nLastProgress must agree on 1. ProgressWritesOnlyNewNumbersAboveZero
        // shows that values not above the last one are not written, so the first status seen is
        // above 1.
        page->m_nLastProgress = 1;
        // ConvertFile runs off the UI thread, as in a real run, so that whatever it hands to the
        // UI thread is processed by the pumping below.
        ui::WorkerThread worker;
        ASSERT_TRUE(worker.Start([this, row] { page->ConvertFile(row); }));
        // Pumping until the worker stops lets the UI thread handle the page's updates meanwhile.
        // The 120-second limit turns a hung conversion into a failed assertion. An ASSERT here
        // only leaves Convert, and the test then goes on.
        ASSERT_TRUE(PumpUntil([&] { return !worker.Running(); }, std::chrono::seconds(120)));
        // The worker is joined only once it has stopped running, so the test never reads page
        // state the worker is still writing.
        worker.Join();
    }

    // The text is read back as UTF-8, so it compares directly with the std::string literals in the
    // tests.
    std::string Status(int row) const { return page->m_listFiles->GetItemText(row, 2).utf8_string(); }

    // Page files or page folders left in the shared temporary folder.
    std::vector<std::string> TemporaryLeftovers() const
    {
        std::vector<std::string> left;
        // This is the same folder PrivateTempDir() + "zarn/" gives, as
        // StrayFilesInTheTemporaryFolderAreNeverExported asserts. A test that moves the private
        // temporary folder must not rely on this helper.
        std::string zarn = tmp + "quorvane-" + std::to_string(getuid()) + "/zarn/";
        std::error_code ec;
        // The walk is recursive, so per-source subfolders and the page files inside them both
        // count. A missing folder ends the walk at once and counts as no leftovers.
        for (auto it = fs::recursive_directory_iterator(zarn, ec); it != fs::recursive_directory_iterator();
             it.increment(ec))
            left.push_back(it->path().string());
        return left;
    }

    // The row number is dropped, so this list only makes sense for one Convert at a time, and
    // Convert clears it.
    std::vector<std::string> statuses;
};

TEST_F(BatchConvert, ThreePagesBecomeThreeNumberedImagesBesideTheSource)
{
    std::string source = AddSource("in/doc.ps", fixtures::PostScriptPages(3));
    Convert(0);
    EXPECT_EQ(FilesIn(dir.File("in")),
              (std::vector<std::string>{"doc.ps", "doc0001.png", "doc0002.png", "doc0003.png"}));
    // Progress is 100 * page / pages with integer division: 33, 66 and 100 for three pages,
    // followed by "Completed" once the images are written.
    EXPECT_EQ(Collapsed(statuses), (std::vector<std::string>{"33", "66", "100", "Completed"}));
    EXPECT_EQ(Status(0), "Completed");
    // For output beside the source, the logged output is the source's folder with a trailing
    // slash.
    EXPECT_EQ(page->m_strLog, LogOf(source, dir.File("in/"), "Succeed"));
    for (int n = 1; n <= 3; ++n) {
        fixtures::Image image = fixtures::ReadImage(dir.File("in/doc000" + std::to_string(n) + ".png"));
        EXPECT_EQ(image.format, "PNG") << image.error;
        // 208 pixels is the test page rendered at the fixture's 150 dpi.
        EXPECT_EQ(image.width, 208);
        EXPECT_EQ(image.height, 208);
        ASSERT_EQ(image.means.size(), 1u);
        // Each page of the fixture has its own mean, so matching page n's mean to file n checks
        // that the numbering follows the page order.
        EXPECT_TRUE(fixtures::Near(image.means[0], fixtures::PageMean(n, 3))) << n << ": " << image.means[0];
    }
    // A successful conversion leaves neither page files nor page folders in the shared temporary
    // folder.
    EXPECT_TRUE(TemporaryLeftovers().empty());
}

TEST_F(BatchConvert, SixPagesKeepTheirOrder)
{
    AddSource("in/six.ps", fixtures::PostScriptPages(6));
    Convert(0);
    // Worked numbers for six pages: 100 * k / 6 for k = 1 to 6 gives 16, 33, 50, 66, 83 and 100.
    EXPECT_EQ(Collapsed(statuses), (std::vector<std::string>{"16", "33", "50", "66", "83", "100", "Completed"}));
    for (int n = 1; n <= 6; ++n) {
        fixtures::Image image = fixtures::ReadImage(dir.File("in/six000" + std::to_string(n) + ".png"));
        ASSERT_EQ(image.means.size(), 1u) << n << ": " << image.error;
        EXPECT_TRUE(fixtures::Near(image.means[0], fixtures::PageMean(n, 6))) << n << ": " << image.means[0];
    }
}

TEST_F(BatchConvert, AOnePageSourceKeepsItsPageNumber)
{
    AddSource("in/figure.eps", fixtures::EncapsulatedPostScript());
    Convert(0);
    // Even a single page gets the four-digit number, so the name does not depend on the page
    // count.
    EXPECT_EQ(FilesIn(dir.File("in")), (std::vector<std::string>{"figure.eps", "figure0001.png"}));
    EXPECT_EQ(Collapsed(statuses), (std::vector<std::string>{"100", "Completed"}));
    EXPECT_EQ(fixtures::ReadImage(dir.File("in/figure0001.png")).format, "PNG");
}

TEST_F(BatchConvert, MultiPageTiffHoldsEveryPageInOrder)
{
    page->m_opts = Options(IMGTYPE_TIFF, "High Color (24bits)", TIFFCOMP_LZW, 1);
    AddSource("in/doc.ps", fixtures::PostScriptPages(4));
    Convert(0);
    EXPECT_EQ(FilesIn(dir.File("in")), (std::vector<std::string>{"doc.ps", "doc.tif"}));
    // One .tif without a page number holds all the pages. Its progress steps are not 100 * k / 4
    // (25, 50, 75), so multi-page output does not report per page as PNG does.
    EXPECT_EQ(Collapsed(statuses), (std::vector<std::string>{"50", "80", "100", "Completed"}));
    fixtures::Image tiff = fixtures::ReadImage(dir.File("in/doc.tif"));
    EXPECT_EQ(tiff.format, "TIFF") << tiff.error;
    ASSERT_EQ(tiff.means.size(), 4u);
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(fixtures::Near(tiff.means[n - 1], fixtures::PageMean(n, 4))) << n << ": " << tiff.means[n - 1];
    EXPECT_TRUE(TemporaryLeftovers().empty());
}

TEST_F(BatchConvert, SourcesGhostscriptCannotRenderFail)
{
    // The truncated source's first page was rendered before the error: it is exported, and
    // the source still fails.
    struct Case { const char* name; std::string content; bool create; const char* gsError; const char* image; } cases[] = {
        {"garbage.ps", fixtures::Garbage(), true, "Error: /", ""},
        {"truncated.ps", fixtures::TruncatedPostScript(), true, "Error: /syntaxerror", "truncated0001.png"},
        {"missing.ps", "", false, "Error: /undefinedfilename", ""},
        {"empty.eps", "", true, "", ""}, // rendered without complaint, but no page
    };
    // Each case adds a row, so row follows the case index.
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = AddSource(std::string("bad/") + c.name, c.content, c.create);
        // The missing source is never written, so the folder is made here. The log then names it,
        // and FilesIn can list it.
        fs::create_directories(dir.File("bad"));
        Convert(row);
        EXPECT_EQ(Status(row), "Failed");
        EXPECT_EQ(statuses.back(), "Failed");
        EXPECT_EQ(page->m_strLog, LogOf(source, dir.File("bad/"), "Failed"));
        // Any PNG whose name starts with the source's stem must be the one expected. When no image
        // is expected, the expected name is "" and any such PNG fails the check.
        std::string base = fs::path(c.name).stem().string();
        for (const auto& name : FilesIn(dir.File("bad")))
            if (name.rfind(base, 0) == 0 && name.find(".png") != std::string::npos) {
                EXPECT_EQ(name, c.image);
            }
        // Only the truncated source names an image, and that image must really exist, not merely
        // be absent from the failures above.
        if (*c.image) {
            EXPECT_TRUE(fs::exists(dir.File(std::string("bad/") + c.image)));
        }
        EXPECT_TRUE(TemporaryLeftovers().empty());
        // An empty expected error means Ghostscript reported nothing: the empty EPS fails for
        // having no page, not for an error text.
        if (*c.gsError) {
            EXPECT_NE(page->m_strLastGsError.find(c.gsError), std::string::npos) << page->m_strLastGsError;
        } else {
            EXPECT_EQ(page->m_strLastGsError, "");
        }
        ++row;
    }
}

TEST_F(BatchConvert, NamesWithSpacesPercentSignsAndUtf8)
{
    // The names hold spaces, percent signs, format-like sequences and non-ASCII letters. Each must
    // come through unchanged into the output names.
    const char* names[] = {"my doc", "50% off", "%d%s%04d", "naïve ü"};
    int row = 0;
    for (const char* base : names) {
        SCOPED_TRACE(base);
        AddSource(std::string("n/") + base + ".ps", fixtures::PostScriptPages(2));
        Convert(row++);
        EXPECT_EQ(statuses.back(), "Completed");
        EXPECT_TRUE(fs::exists(dir.File(std::string("n/") + base + "0001.png")));
        EXPECT_TRUE(fs::exists(dir.File(std::string("n/") + base + "0002.png")));
    }
    // Four sources, each with two images, give 4 × 3 = 12 entries.
    EXPECT_EQ(FilesIn(dir.File("n")).size(), 12u);
}

TEST_F(BatchConvert, StrayFilesInTheTemporaryFolderAreNeverExported)
{
    // The strays are planted in the folder the conversion itself uses, and the assertion ties this
    // path to the one TemporaryLeftovers scans.
    std::string zarn = PrivateTempDir() + "zarn/";
    ASSERT_EQ(zarn, tmp + "quorvane-" + std::to_string(getuid()) + "/zarn/");
    // Leftovers of an interrupted run and of another source with the same base name.
    dir.Write("seed/doc.ps", fixtures::PostScriptPages(1));
    // The stray files hold PostScript text under image names. One sits at the top of the folder,
    // and one sits in a per-source subfolder with a page number this source's pages would not
    // reach.
    std::string strayA = zarn + "doc0001.bmp";
    std::string strayB = zarn + "src0/doc0004.bmp";
    fs::create_directories(zarn + "src0");
    fs::copy_file(dir.File("seed/doc.ps"), strayA);
    fs::copy_file(dir.File("seed/doc.ps"), strayB);

    AddSource("in/doc.ps", fixtures::PostScriptPages(3));
    Convert(0);
    EXPECT_EQ(FilesIn(dir.File("in")),
              (std::vector<std::string>{"doc.ps", "doc0001.png", "doc0002.png", "doc0003.png"}));
    EXPECT_EQ(statuses.back(), "Completed");
    // Files that are not this source's are left alone.
    EXPECT_TRUE(fs::exists(strayA));
    EXPECT_TRUE(fs::exists(strayB));
}

TEST_F(BatchConvert, DestinationFolderTakesTheOutputs)
{
    // The folder name holds a space and ends in a slash, the form the log repeats as the output.
    std::string dest = dir.File("out dir/");
    fs::create_directories(dest);
    page->m_nOutputMode = 1;
    std::snprintf(page->m_szDestFolder, sizeof page->m_szDestFolder, "%s", dest.c_str());
    std::string source = AddSource("in/doc.ps", fixtures::PostScriptPages(2));
    Convert(0);
    // Only the images go to the destination. The source folder keeps just the source.
    EXPECT_EQ(FilesIn(dest), (std::vector<std::string>{"doc0001.png", "doc0002.png"}));
    EXPECT_EQ(FilesIn(dir.File("in")), std::vector<std::string>{"doc.ps"});
    EXPECT_EQ(page->m_strLog, LogOf(source, dest, "Succeed"));
}

TEST_F(BatchConvert, ExistingOutputsFollowThePolicy)
{
    AddSource("in/doc.ps", fixtures::PostScriptPages(2));
    // The placeholder is not a PNG. Reading it back as "old" later shows it was never replaced.
    dir.Write("in/doc0001.png", "old");
    Convert(0);
    // EXISTS_NEWNAME: the numbered name, the old file kept.
    EXPECT_EQ(FilesIn(dir.File("in")),
              (std::vector<std::string>{"doc.ps", "doc0001.png", "doc0001001.png", "doc0002.png"}));
    // Under "New name" the taken name gets "001" appended after its page number, giving
    // doc0001001.png, while the free doc0002.png is used as it is.
    EXPECT_EQ(TempDir::Read(dir.File("in/doc0001.png")), "old");
    EXPECT_EQ(fixtures::ReadImage(dir.File("in/doc0001001.png")).format, "PNG");

    page->m_nExistsPolicy = EXISTS_OVERWRITE;
    // Without this Clear, the images from the first Convert would count as this run's own, and
    // "Overwrite" would give them numbered names instead of replacing them (see
    // OneRunNeverOverwritesItsOwnImages).
    page->m_runOutputs.Clear(); // a new run: its images may replace the earlier run's
    Convert(0);
    // Still four files: doc0001.png is now replaced by a PNG, and the other images are rewritten
    // under their own names.
    EXPECT_EQ(FilesIn(dir.File("in")).size(), 4u);
    EXPECT_EQ(fixtures::ReadImage(dir.File("in/doc0001.png")).format, "PNG");
}

// Another process takes an output's name after the policy chose it and before the image
// is put in place: its file stays, the image takes the next free name, and the log says so.
TEST_F(BatchConvert, ANameTakenBeforeTheCommitIsKeptAndTheImageTakesTheNextFreeName)
{
    // In each case, planted is the name another process takes, written is where the image must end
    // up, and frames is how many pages that image holds.
    struct Case {
        int policy;
        bool multiPage;
        const char* planted;
        const char* written;
        int frames;
    } const cases[] = {
        {EXISTS_NEWNAME, false, "doc0001.png", "doc0001001.png", 1},
        {EXISTS_OVERWRITE, false, "doc0002.png", "doc0002001.png", 1},
        {EXISTS_NEWNAME, true, "doc.tif", "doc001.tif", 2},
        {EXISTS_OVERWRITE, true, "doc.tif", "doc001.tif", 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own folder t1/ to t4/, so one case's images do not make a name taken
        // for the next.
        std::string folder = "t" + std::to_string(++n) + "/";
        SCOPED_TRACE(folder + c.planted);
        page->m_nExistsPolicy = c.policy;
        page->m_opts = c.multiPage ? Options(IMGTYPE_TIFF, "High Color (24bits)", TIFFCOMP_LZW, 1)
                                   : Options(IMGTYPE_PNG);
        std::string source = AddSource(folder + "doc.ps", fixtures::PostScriptPages(2));
        std::string planted = dir.File(folder + c.planted);
        // The helper's file must exist once conversion ends with the content "planted", which the
        // check below reads back.
        PlantBeforeCommit plant(planted);
        // The row just added is the last one, because the rows of earlier cases stay in the list.
        Convert(static_cast<int>(page->m_vecFiles.size()) - 1);
        EXPECT_EQ(TempDir::Read(planted), "planted");
        fixtures::Image image = fixtures::ReadImage(dir.File(folder + c.written));
        EXPECT_EQ(static_cast<int>(image.means.size()), c.frames) << image.error;
        // The "[Written]" line names both the name actually used and the taken one. It must be a
        // whole CRLF-terminated line, so a later log reader can split it.
        EXPECT_NE(page->m_strLog.find("[Written]: " + dir.File(folder + c.written) + " (" + planted +
                                      " was taken meanwhile)\r\n"),
                  std::string::npos)
            << page->m_strLog;
        EXPECT_NE(page->m_strLog.find("[State]: Succeed"), std::string::npos);
    }
}

// Two sources of one output name in one run under "Overwrite": the second never replaces
// the first one's images, it takes the numbered names; a later run replaces them again.
TEST_F(BatchConvert, OneRunNeverOverwritesItsOwnImages)
{
    // In each case, firstImages belongs to a 3-page source and secondImages to a 2-page source.
    // Both sources are named doc.ps, so both aim at the same output names.
    struct Case {
        bool multiPage;
        std::vector<std::string> firstImages;  // a/doc.ps, 3 pages
        std::vector<std::string> secondImages; // b/doc.ps, 2 pages
    } const cases[] = {
        {false, {"doc0001.png", "doc0002.png", "doc0003.png"}, {"doc0001001.png", "doc0002001.png"}},
        {true, {"doc.tif"}, {"doc001.tif"}},
    };
    // "Overwrite" is set once for all cases. The only thing that keeps the second source from
    // replacing the first is the record of this run's outputs.
    page->m_nExistsPolicy = EXISTS_OVERWRITE;
    page->m_nOutputMode = 1;
    int n = 0;
    for (const Case& c : cases) {
        std::string dest = dir.File("out" + std::to_string(++n) + "/");
        fs::create_directories(dest);
        std::snprintf(page->m_szDestFolder, sizeof page->m_szDestFolder, "%s", dest.c_str());
        page->m_opts = c.multiPage ? Options(IMGTYPE_TIFF, "High Color (24bits)", TIFFCOMP_LZW, 1)
                                   : Options(IMGTYPE_PNG);
        // An image of an earlier run under the first name: "Overwrite" replaces it.
        dir.Write("out" + std::to_string(n) + "/" + c.firstImages[0], "earlier run");
        // Clearing the run record, the file vector and the list together starts a fresh run whose
        // rows are 0 and 1 for this case.
        page->m_runOutputs.Clear();
        page->m_vecFiles.clear();
        page->m_listFiles->DeleteAllItems();
        // The sources sit in different folders, a and b, with the same base name, so both map to
        // one output name in the shared destination.
        AddSource("a" + std::to_string(n) + "/doc.ps", fixtures::PostScriptPages(3));
        AddSource("b" + std::to_string(n) + "/doc.ps", fixtures::PostScriptPages(2));
        Convert(0);
        Convert(1);
        // Both sets together must be everything in the destination: the "earlier run" placeholder
        // was replaced, not kept beside the new images.
        std::vector<std::string> all = c.firstImages;
        all.insert(all.end(), c.secondImages.begin(), c.secondImages.end());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(FilesIn(dest), all);
        // Each set matches its own source, page by page.
        auto expectPages = [&](const std::vector<std::string>& images, int pages) {
            // The means of all frames of one set are concatenated, so a set of PNGs and a single
            // multi-page TIFF are checked the same way. The ASSERT inside the lambda only leaves
            // the lambda.
            std::vector<int> means;
            for (const auto& name : images) {
                fixtures::Image image = fixtures::ReadImage(dest + name);
                EXPECT_FALSE(image.format.empty()) << name << ": " << image.error;
                means.insert(means.end(), image.means.begin(), image.means.end());
            }
            ASSERT_EQ(static_cast<int>(means.size()), pages);
            for (int p = 1; p <= pages; ++p)
                EXPECT_TRUE(fixtures::Near(means[p - 1], fixtures::PageMean(p, pages))) << p << ": " << means[p - 1];
        };
        expectPages(c.firstImages, 3);
        expectPages(c.secondImages, 2);

        // The next run replaces the images of this one.
        page->m_runOutputs.Clear();
        // With a new run, source b's two pages replace the images under the first names. Its page
        // 1 now sits in c.firstImages[0], and the file set stays the same. For PNG, doc0003.png
        // from source a and b's earlier numbered images remain.
        Convert(1);
        EXPECT_EQ(FilesIn(dest), all);
        fixtures::Image replaced = fixtures::ReadImage(dest + c.firstImages[0]);
        ASSERT_FALSE(replaced.means.empty()) << replaced.error;
        // Page 1 of a two-page source shows that source b's image replaced source a's.
        EXPECT_TRUE(fixtures::Near(replaced.means[0], fixtures::PageMean(1, 2))) << replaced.means[0];
    }
}

// A FAT destination folder, where doc0001.png and DOC0001.png are one name, under
// "Overwrite": DOC.ps (red) and doc.ps (blue) in one run both keep their images, the
// second under the numbered name an image of the same run gets, whatever case the file
// system matched.
TEST_F(BatchConvert, OneRunKeepsItsOwnImagesOnAFolderThatIgnoresCase)
{
    // The FAT folder is created inside the test folder, so it is removed with it.
    FatFolder fat(dir, "fat");
    REQUIRE_FAT_FOLDER(fat);
    const std::string dest = fat.Path();
    OverwriteInto(dest);
    AddSource("in/DOC.ps", fixtures::FilledPage("1 0 0"));
    AddSource("in/doc.ps", fixtures::FilledPage("0 0 1"));
    Convert(0);
    Convert(1);
    // The first source's upper-case names survive. The second source takes the numbered name in
    // its own case, not the name the file system matched.
    EXPECT_EQ(FilesIn(dest), (std::vector<std::string>{"DOC0001.png", "doc0001001.png"}));
    EXPECT_EQ(fixtures::MiddleColour(dest + "DOC0001.png"), "255 0 0");
    EXPECT_EQ(fixtures::MiddleColour(dest + "doc0001001.png"), "0 0 255");
    // The log names the lower-case name that would have matched the kept image, so the reason is
    // visible even though the file system lists DOC0001.png.
    EXPECT_NE(page->m_strLog.find("[Written]: " + dest + "doc0001001.png (" + dest + "doc0001.png was kept)\r\n"),
              std::string::npos)
        << page->m_strLog;
}

// A FAT destination folder under "Overwrite" (no modes stored, no truncate that does not
// shrink): the next run replaces the image an earlier run left there with its new colour.
TEST_F(BatchConvert, TheNextRunReplacesAnImageAnEarlierRunLeftOnAFatFolder)
{
    FatFolder fat(dir, "fat");
    REQUIRE_FAT_FOLDER(fat);
    const std::string dest = fat.Path();
    OverwriteInto(dest);
    AddSource("in/doc.ps", fixtures::FilledPage("1 0 0"));
    Convert(0);
    // The log is printed on failure, because a FAT folder can refuse a write for reasons the image
    // alone does not show.
    ASSERT_EQ(fixtures::MiddleColour(dest + "doc0001.png"), "255 0 0") << page->m_strLog;
    // The source is rewritten in place. Its blue page must replace the red image left by the run
    // before.
    dir.Write("in/doc.ps", fixtures::FilledPage("0 0 1"));
    // A new run, so the earlier image is no longer this run's own and "Overwrite" may replace it.
    page->m_runOutputs.Clear();
    Convert(0);
    EXPECT_EQ(FilesIn(dest), (std::vector<std::string>{"doc0001.png"}));
    EXPECT_EQ(fixtures::MiddleColour(dest + "doc0001.png"), "0 0 255");
    // "cannot take" is the start of the reason text written when the output folder refuses an
    // image (see ConditionsOfTheMachineAreToldInTheRowsLog). Here it must not appear.
    EXPECT_EQ(page->m_strLog.find("cannot take"), std::string::npos) << page->m_strLog;
    EXPECT_NE(page->m_strLog.find("[State]: Succeed"), std::string::npos) << page->m_strLog;
}

// The Status cell at the page's own width and font: a status text wider than the cell keeps
// its start and ends in an ellipsis (drawn centred as it was, "Path too long" lost both
// ends); the texts of a run that fit are drawn whole.
TEST_F(BatchConvert, StatusTextWiderThanItsCellIsCutAtItsEndWithAnEllipsis)
{
    CProgressList* list = page->m_listFiles;
    AddSource("in/doc.ps", "%!PS\n");
    RECT cell;
    // The cell's bounds come from the list itself, so the drawing below uses the same rectangle
    // the list paints.
    ASSERT_TRUE(list->GetSubItemRect(0, 2, LVIR_BOUNDS, cell));
    // The checks below assume a 60-pixel cell. If the column width changes, the texts that fit and
    // the text that does not must be chosen again.
    ASSERT_EQ(RectWidth(cell), 60);
    // Columns of the cell holding ink, and for each the rows of ink, painted as the list does.
    auto inkColumns = [&](const char* text) {
        // Drawing reads the text from the list, so it is set in the real cell first.
        list->SetItemText(0, 2, text);
        // The bitmap is 10 pixels larger than the cell in both directions, so ink outside the cell
        // would still land in pixels, though only the cell is scanned.
        wxBitmap bitmap(cell.right + 10, cell.bottom + 10, 24);
        wxMemoryDC memory(bitmap);
        // The list's own font is used, so glyph widths match what the list shows.
        memory.SetFont(list->GetFont());
        memory.SetBackground(*wxWHITE_BRUSH);
        memory.Clear();
        CDC dc(memory);
        list->DrawProgressCell(0, 2, cell, &dc);
        // The bitmap is taken out of the DC before it is converted to an image, so the conversion
        // sees the finished drawing.
        memory.SelectObject(wxNullBitmap);
        wxImage image = bitmap.ConvertToImage();
        // Each column's first and last ink rows are packed into one int. This works while rows
        // stay below 1000. For example, top 3 and bottom 12 give 3012, which /1000 and %1000 split
        // back.
        std::vector<std::pair<int, int>> columns; // x, top * 1000 + bottom ink row
        for (int x = cell.left; x < cell.right; ++x) {
            int top = -1, bottom = -1;
            for (int y = cell.top; y < cell.bottom; ++y)
                if (image.GetRed(x, y) < 128 && image.GetGreen(x, y) < 128 && image.GetBlue(x, y) < 128) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                }
            if (top >= 0)
                columns.push_back({x, top * 1000 + bottom});
        }
        return columns;
    };
    for (const char* fits : {"Completed", "Failed", "-"}) {
        auto columns = inkColumns(fits);
        ASSERT_FALSE(columns.empty()) << fits;
        wxClientDC measure(list);
        measure.SetFont(list->GetFont());
        // Each of these texts must fit in the cell by its measured width. Its ink must then span
        // at least that width, less 3 pixels for the blank edges of the first and last glyphs,
        // which the extent counts but which hold no ink.
        EXPECT_LE(measure.GetTextExtent(fits).GetWidth(), RectWidth(cell)) << fits << " must fit as a whole";
        // Drawn whole: as wide as the text itself, not cut to an ellipsis.
        EXPECT_GE(columns.back().first - columns.front().first + 3, measure.GetTextExtent(fits).GetWidth()) << fits;
    }
    auto columns = inkColumns("Path too long");
    ASSERT_FALSE(columns.empty());
    // Not cut at either edge: no ink in the cell's first or last column.
    EXPECT_GT(columns.front().first, cell.left);
    // Together with the check above, ink stops short of both edges, so the long text was shortened
    // rather than clipped by the cell.
    EXPECT_LT(columns.back().first, cell.right - 1);
    // Top starts at the bottom and bottom at the top, so min and max below narrow them to the real
    // text rows.
    int textTop = cell.bottom, textBottom = cell.top;
    for (auto [x, rows] : columns) {
        textTop = std::min(textTop, rows / 1000);
        textBottom = std::max(textBottom, rows % 1000);
    }
    // It begins with the stem of the "P": ink over most of the text's height.
    auto [firstX, firstRows] = columns.front();
    // With integer arithmetic, a 10-row text needs at least 6 rows of ink in the first column. The
    // stem of a capital letter has them, while a dot or a centred fragment of a letter would not.
    EXPECT_GE(firstRows % 1000 - firstRows / 1000, (textBottom - textTop) * 6 / 10) << firstX;
    // It ends with dots: the last columns hold ink only at the foot of the text.
    int textMiddle = (textTop + textBottom) / 2;
    // Only the last two columns are checked. Their highest ink row must lie below the text's
    // middle, which dots do and most letters do not.
    for (size_t i = columns.size() - 2; i < columns.size(); ++i)
        EXPECT_GT(columns[i].second / 1000, textMiddle) << "column " << columns[i].first;
}

TEST_F(BatchConvert, RefusedSourcesWriteNothing)
{
    // An image type outside the list: nothing rendered, nothing written.
    for (int type : {-1, 8}) {
        SCOPED_TRACE(type);
        // -1 and 8 lie outside the image types the page knows, and nothing may be rendered or
        // written for them.
        page->m_opts = Options(type);
        std::string source = AddSource("t/doc.ps", fixtures::PostScriptPages(1));
        Convert(static_cast<int>(page->m_vecFiles.size()) - 1);
        EXPECT_EQ(Status(static_cast<int>(page->m_vecFiles.size()) - 1), "Failed");
        // The source is refused before an output folder is chosen, so the log has no "[Output]"
        // line.
        EXPECT_EQ(page->m_strLog, LogOf(source, "", "Failed"));
        // The same path t/doc.ps is added for both types and rewritten each time, so the folder
        // still holds only the source.
        EXPECT_EQ(FilesIn(dir.File("t")), std::vector<std::string>{"doc.ps"});
    }

    // A source whose output names would pass 255 characters.
    page->m_opts = Options(IMGTYPE_PNG);
    std::string folder = "long/";
    // Each step adds 41 characters, 40 'f's and a slash, until the folder path reaches 200.
    while (dir.File(folder).size() < 200)
        folder += std::string(40, 'f') + "/";
    // The base fills the path up to exactly 255 with ".ps". For example, a 210-character folder
    // gives a 42-character base, and the output 210 + 42 + "0001.png" would be 260.
    std::string base(255 - 3 - dir.File(folder).size(), 'b');
    std::string source = AddSource(folder + base + ".ps", fixtures::PostScriptPages(1));
    // The source itself is within 255, so only its output names pass the limit.
    ASSERT_EQ(source.size(), 255u);
    int row = static_cast<int>(page->m_vecFiles.size()) - 1;
    Convert(row);
    // This text is set instead of "Failed", and it is the text the Status cell test shortens with
    // an ellipsis.
    EXPECT_EQ(Status(row), "Path too long");
    EXPECT_EQ(page->m_strLog, LogOf(source, "", "Failed"));
    EXPECT_EQ(FilesIn(dir.File(folder)).size(), 1u);
}

TEST_F(BatchConvert, ImageOptionsReachTheRealLibrary)
{
    struct Case {
        IMAGEOPTIONS options;
        const char* file;
        const char* expected; // Pillow's format, size, mode, compression
    } cases[] = {
        {Options(IMGTYPE_TIFF, "2 black/white (1bits)", TIFFCOMP_CCITTG4, 0, 300), "g4/doc0001.tif",
         "TIFF 416 416 1 group4"},
        {Options(IMGTYPE_JPEG, "256 Grayscale (8bits)", TIFFCOMP_LZW, 0, 72), "jpg/doc0001.jpg", "JPEG 100 100 L -"},
        {Options(IMGTYPE_GIF, "16 Colorized (4bits)"), "gif/doc0001.gif", "GIF 208 208 P -"},
        {Options(IMGTYPE_BMP, "256 Grayscale (8bits)"), "bmp/doc0001.bmp", "BMP 208 208 L 0"},
    };
    // Pillow prints the format, width, height, mode and the compression recorded in the file's
    // info, or "-" when none is recorded.
    std::string script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
        "print(im.format, im.size[0], im.size[1], im.mode, im.info.get('compression', '-'))\n";
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        page->m_opts = c.options;
        // Each case's folder comes from its expected file, so every source writes into a folder of
        // its own.
        std::string folder = fs::path(c.file).parent_path().string() + "/";
        AddSource(folder + "doc.ps", fixtures::PostScriptPages(1));
        Convert(row++);
        EXPECT_EQ(statuses.back(), "Completed");
        // Both the script and the path are quoted as single shell arguments. With 2>&1, a Python
        // error replaces the expected line and shows in the mismatch.
        std::string out = fixtures::Capture("/usr/bin/python3 -c " + fixtures::ShellQuote(script) + " " +
                                            fixtures::ShellQuote(dir.File(c.file)) + " 2>&1");
        EXPECT_EQ(out, std::string(c.expected) + "\n");
    }
}

TEST_F(BatchConvert, PageFilesAreCollectedInPageOrder)
{
    std::string folder = dir.File("pages");
    // The names are written out of order and mix four- and five-digit page numbers.
    for (const char* name : {"doc0002.bmp", "doc10000.bmp", "doc9999.bmp", "doc0001.bmp", "doc0010.bmp"})
        dir.Write(std::string("pages/") + name, "x");
    fs::create_directories(folder + "/sub");
    page->m_vecTempImages.clear();
    // The scan appends to m_vecTempImages, which is why the vector is cleared first.
    page->ScanTempFolder(folder, V::SCAN_COLLECT);
    // After the scan the folder string must end in a slash, the form the expected paths below are
    // built from as folder + name.
    EXPECT_EQ(folder, dir.File("pages/"));
    // The order is by page number: doc9999 before doc10000, although a plain string sort would put
    // "doc1000…" first. The subfolder is not collected.
    std::vector<std::string> expected;
    for (const char* name : {"doc0001.bmp", "doc0002.bmp", "doc0010.bmp", "doc9999.bmp", "doc10000.bmp"})
        expected.push_back(folder + name);
    EXPECT_EQ(page->m_vecTempImages, expected);

    page->ScanTempFolder(folder, V::SCAN_DELETE);
    // The delete scan removes the page files and leaves subfolders alone.
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"sub"});
}

TEST_F(BatchConvert, ProgressWritesOnlyNewNumbersAboveZero)
{
    AddSource("p/doc.ps", "", false);
    // The source row is never written to disk, because SetRowProgress only touches the row's
    // status.
    page->m_nLastProgress = 1;
    for (int k = 1; k <= 300; ++k)
        page->SetRowProgress(0, 100 * k / 300);
    ASSERT_FALSE(statuses.empty());
    // The values run 0, 0, 1, 1, 1, 2… for k = 1 to 300. Zero and 1 are not above the last value,
    // so each number from 2 on is written once, although it arrives three times.
    EXPECT_EQ(statuses.front(), "2"); // the cell keeps 1 until page 6
    // Count: the 99 numbers from 2 to 100 plus "Completed" make 100, so statuses[98] is "100".
    EXPECT_EQ(statuses.size(), 100u);  // 2 … 100, then "Completed"
    EXPECT_EQ(statuses[98], "100");
    EXPECT_EQ(statuses.back(), "Completed");
    EXPECT_EQ(Status(0), "Completed");
}

// A companion library that records its options and fails where it is told to.
struct FakeLibrary {
    // Static members are shared by every test in the program, so tests that change them must
    // restore them (see CompanionLibraryFailuresAreReported).
    static inline std::vector<std::pair<int, int>> options;
    // The defaults let an export go through. The failure tests use Create 0 and Save -3.
    static inline int createResult = 1;
    static inline int saveResult = 0;
    // Handles and file names are ignored. Only Create's and Save's results and the options can be
    // steered.
    static int Create() { return createResult; }
    static int Add(int, const char*) { return 0; }
    // The (code, value) pairs are recorded in call order, so the tests also check the order in
    // which options are sent.
    static int SetOption(int, int code, const char*, int value, void*)
    {
        options.emplace_back(code, value);
        return 0;
    }
    static int Save(int) { return saveResult; }
    static int Release(int) { return 0; }
    // The functions are listed in the order Create, Add, SetOption, Save, Release, which is the
    // aggregate order of TamixExportSet.
    static TamixExportSet Set() { return {Create, Add, SetOption, Save, Release}; }
};

TEST_F(BatchConvert, ImageOptionsSentToTheLibrary)
{
    using P = std::pair<int, int>;
    // The colour name is spelled in a different case from the one Options uses elsewhere, and it
    // still yields grayscale and 8 bits, so matching the name ignores case.
    auto custom = Options(IMGTYPE_JPEG, "256 grayscale (8BITS)", TIFFCOMP_NONE);
    custom.bCustomSize = 1;
    custom.nJpegQuality = 40;
    // A TIFF with its own quality, which is sent last, like the JPEG quality above.
    auto tiff = Options(IMGTYPE_TIFF, "2 black/white (1bits)", TIFFCOMP_CCITTG4);
    tiff.nTiffQuality = 60;
    // With bCustomSize set, width and height come first. An empty colour name gives 24 bits, as
    // for BMP.
    struct Case { IMAGEOPTIONS options; std::vector<P> sent; } cases[] = {
        {Options(IMGTYPE_BMP, ""),
         {{TXO_XDPI, 150}, {TXO_YDPI, 150}, {TXO_COMPRESSION, 1}, {TXO_BITS, 24}, {TXO_FORMAT, 1}}},
        {custom,
         {{TXO_WIDTH, 594}, {TXO_HEIGHT, 842}, {TXO_XDPI, 150}, {TXO_YDPI, 150}, {TXO_COMPRESSION, 0},
          {TXO_GRAYSCALE, 1}, {TXO_BITS, 8}, {TXO_FORMAT, 4}, {TXO_QUALITY, 40}}},
        {tiff,
         {{TXO_XDPI, 150}, {TXO_YDPI, 150}, {TXO_COMPRESSION, 5}, {TXO_BITS, 1}, {TXO_FORMAT, 7},
          {TXO_QUALITY, 60}}},
        {Options(IMGTYPE_PCX, "16 Grayscale (4bits)"),
         {{TXO_XDPI, 150}, {TXO_YDPI, 150}, {TXO_COMPRESSION, 1}, {TXO_GRAYSCALE, 1}, {TXO_BITS, 4},
          {TXO_FORMAT, 8}}},
    };
    // The real function set is saved, so it can be put back once the fake has been used.
    TamixExportSet real = page->m_tamix;
    page->m_tamix = FakeLibrary::Set();
    for (const auto& c : cases) {
        FakeLibrary::options.clear();
        page->m_opts = c.options;
        // The 1 matches what the fake Create hands out, and the fake ignores it anyway.
        page->ApplyImageOptions(1);
        EXPECT_EQ(FakeLibrary::options, c.sent) << c.options.nType;
    }
    // Restored after the loop. The EXPECTs inside never leave the test early, so this line is
    // always reached.
    page->m_tamix = real;
}

TEST_F(BatchConvert, CompanionLibraryFailuresAreReported)
{
    // Every case makes either Create or Save fail, for single-page output and again for multi-page
    // output.
    struct Case { int create; int save; bool multiPage; } cases[] = {
        {0, 0, false}, {1, -3, false}, {0, 0, true}, {1, -3, true},
    };
    TamixExportSet real = page->m_tamix;
    // The real rendering still runs, so the failure must come from the export step and still leave
    // no page files behind.
    page->m_tamix = FakeLibrary::Set();
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(row);
        FakeLibrary::createResult = c.create;
        FakeLibrary::saveResult = c.save;
        page->m_opts = Options(IMGTYPE_TIFF, "High Color (24bits)", TIFFCOMP_LZW, c.multiPage ? 1 : 0);
        std::string source = AddSource("f" + std::to_string(row) + "/doc.ps", fixtures::PostScriptPages(2));
        Convert(row);
        EXPECT_EQ(Status(row), "Failed");
        EXPECT_EQ(page->m_strLog, LogOf(source, dir.File("f" + std::to_string(row) + "/"), "Failed"));
        EXPECT_TRUE(TemporaryLeftovers().empty());
        ++row;
    }
    // The statics are set back, so tests that run later get a fake that succeeds.
    FakeLibrary::createResult = 1;
    FakeLibrary::saveResult = 0;
    page->m_tamix = real;
}

TEST_F(BatchConvert, PagesRenderedBeforeAnErrorAreExportedAndTheSourceStillFails)
{
    for (bool multiPage : {false, true}) {
        SCOPED_TRACE(multiPage);
        std::string folder = multiPage ? "tif/" : "png/";
        page->m_opts = multiPage ? Options(IMGTYPE_TIFF, "High Color (24bits)", TIFFCOMP_LZW, 1) : Options(IMGTYPE_PNG);
        // The row count is read before adding, because the second pass adds to the rows of the
        // first.
        int row = page->m_listFiles->GetItemCount();
        std::string source = AddSource(folder + "doc.ps", fixtures::PagesThenError(2));
        Convert(row);
        EXPECT_EQ(Status(row), "Failed");
        // No "Completed" appears at any point, not just at the end, even though images were
        // written.
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Completed"), 0);
        EXPECT_EQ(page->m_strLog, LogOf(source, dir.File(folder), "Failed"));
        // The log keeps the three lines of a failed source, and Ghostscript's own text is kept
        // apart in m_strLastGsError.
        EXPECT_NE(page->m_strLastGsError.find("Error: /undefined"), std::string::npos) << page->m_strLastGsError;
        EXPECT_TRUE(TemporaryLeftovers().empty());
        std::vector<std::string> images;
        if (multiPage) {
            images = {dir.File("tif/doc.tif")};
            fixtures::Image tiff = fixtures::ReadImage(images[0]);
            ASSERT_EQ(tiff.format, "TIFF") << tiff.error;
            ASSERT_EQ(tiff.means.size(), 2u);
            for (int n = 1; n <= 2; ++n)
                EXPECT_TRUE(fixtures::Near(tiff.means[n - 1], fixtures::PageMean(n, 2))) << n;
        } else {
            EXPECT_EQ(FilesIn(dir.File("png")), (std::vector<std::string>{"doc.ps", "doc0001.png", "doc0002.png"}));
            for (int n = 1; n <= 2; ++n) {
                fixtures::Image image = fixtures::ReadImage(dir.File("png/doc000" + std::to_string(n) + ".png"));
                ASSERT_EQ(image.format, "PNG") << image.error;
                ASSERT_EQ(image.means.size(), 1u);
                EXPECT_TRUE(fixtures::Near(image.means[0], fixtures::PageMean(n, 2))) << n;
            }
        }
    }
}

TEST_F(BatchConvert, OptionValuesTheLibraryRefusesFailTheSource)
{
    // In each case, custom is bCustomSize, width and height are in points, and quality is the JPEG
    // quality. Each value lies just past, or far past, a limit the library accepts.
    struct Case { const char* name; int custom; int width; int height; int dpi; int type; int quality; } cases[] = {
        {"width over the limit", 1, TAMIX_MAX_POINTS + 1, 100, 72, IMGTYPE_PNG, 75},
        {"far over", 1, 20000, 100, 72, IMGTYPE_PNG, 75},
        {"negative width", 1, -5, 100, 72, IMGTYPE_PNG, 75},
        {"height over the limit", 1, 100, TAMIX_MAX_POINTS + 1, 72, IMGTYPE_PNG, 75},
        {"resolution 0", 0, 0, 0, 0, IMGTYPE_PNG, 75},
        {"resolution over the limit", 0, 0, 0, TAMIX_MAX_DPI + 1, IMGTYPE_PNG, 75},
        {"quality over 100", 0, 0, 0, 72, IMGTYPE_JPEG, 101},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = "r" + std::to_string(row) + "/";
        // The dpi goes into Options, which sets it on both axes. Zero dpi is refused even without
        // a custom size.
        page->m_opts = Options(c.type, "High Color (24bits)", TIFFCOMP_LZW, 0, c.dpi);
        // Width and height only take effect when custom is 1. The resolution and quality cases set
        // them to 0 with custom 0.
        page->m_opts.bCustomSize = c.custom;
        page->m_opts.nWidth = c.width;
        page->m_opts.nHeight = c.height;
        page->m_opts.nJpegQuality = c.quality;
        std::string source = AddSource(folder + "doc.ps", fixtures::PostScriptPages(1));
        Convert(row);
        EXPECT_EQ(Status(row), "Failed");
        EXPECT_EQ(page->m_strLog, LogOf(source, dir.File(folder), "Failed"));
        EXPECT_EQ(FilesIn(dir.File(folder)), std::vector<std::string>{"doc.ps"});
        EXPECT_TRUE(TemporaryLeftovers().empty());
        ++row;
    }

    // At the limit: written at its size (points at 72 dpi are pixels).
    page->m_opts = Options(IMGTYPE_PNG, "High Color (24bits)", TIFFCOMP_LZW, 0, 72);
    // After the loop, row is 7, the next free row for this source.
    page->m_opts.bCustomSize = 1;
    page->m_opts.nWidth = TAMIX_MAX_POINTS;
    page->m_opts.nHeight = 100;
    AddSource("limit/doc.ps", fixtures::PostScriptPages(1));
    Convert(row);
    EXPECT_EQ(Status(row), "Completed");
    fixtures::Image image = fixtures::ReadImage(dir.File("limit/doc0001.png"));
    ASSERT_EQ(image.format, "PNG") << image.error;
    // At 72 dpi one point is one pixel, so the image is exactly TAMIX_MAX_POINTS pixels wide.
    EXPECT_EQ(image.width, TAMIX_MAX_POINTS);
    EXPECT_EQ(image.height, 100);
}

// A source whose page files would fill the temporary disk: the run is ended, the source
// fails, and the disk's space comes back. Run as root, the temporary folder is a small
// file system of the test's own; otherwise the disk's free space is played by a probe
// that counts what the page files take.
class BatchConvertSmallDisk : public BatchConvert {
protected:
    void SetUp() override
    {
        // 192ull << 20 is 201326592 bytes. The disk must exist before the base SetUp opens the
        // page, so the page's private temporary folder lies inside it.
        disk = std::make_unique<SmallTempDisk>(small, 192ull << 20);
        BatchConvert::SetUp();
    }
    void TearDown() override
    {
        // The order is the reverse of SetUp: the page is closed first, then the disk it used is
        // removed.
        BatchConvert::TearDown();
        // Resetting the pointer drops the small disk only after the base TearDown.
        disk.reset();
    }
    std::uint64_t Free() const { return disk->Free(); }
    std::vector<std::string> PageFilesLeft() const { return disk->Files(); }

    // The base fixture's dir is constructed before this member, so dir.File can be used in its
    // initialiser.
    std::string small = dir.File("smalltmp/");
    std::unique_ptr<SmallTempDisk> disk;
};

TEST_F(BatchConvertSmallDisk, SourcesThatWouldFillTheTemporaryDiskFail)
{
    // A prefix check: the private temporary folder must lie on the small disk, or the test would
    // fill another one.
    ASSERT_EQ(PrivateTempDir().rfind(small, 0), 0u);
    // The folder is created first, so Free() measures the disk that the page files will take.
    CreateDirectoryPath(PrivateTempDir() + "zarn/");
    std::uint64_t before = Free();
    // The disk must start above the reserve. Otherwise every source would fail, and the normal
    // document at the end would prove nothing.
    ASSERT_GT(before, GS_FREE_SPACE_RESERVE);
    struct Case { const char* name; std::string content; } cases[] = {
        {"huge page.ps", fixtures::HugePage()},
        {"5000 pages.ps", fixtures::ManyA4Pages()},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = AddSource(std::string("big/") + c.name, c.content);
        Convert(row);
        EXPECT_EQ(Status(row), "Failed");
        // A disk too small for the source's pages is the machine's condition: the reason
        // is told.
        std::string told = LogOf(source, dir.File("big/"), "Failed") +
                           "[Reason]: Ghostscript ended: its output would fill the temporary disk of " +
                           PrivateTempDir() + "zarn/src-";
        // The log must begin with the three lines of a failed source and the reason up to the
        // per-source folder's name. The rest of the folder name is not fixed.
        EXPECT_EQ(page->m_strLog.rfind(told, 0), 0u) << page->m_strLog;
        EXPECT_NE(page->m_strLog.find(" are kept free)\r\n"), std::string::npos) << page->m_strLog;
        EXPECT_NE(page->m_strLastGsError.find("fill the temporary disk"), std::string::npos) << page->m_strLastGsError;
        // Only the sources are in big/, one per row so far, so no image of a failed source was
        // written.
        EXPECT_EQ(FilesIn(dir.File("big")).size(), static_cast<std::size_t>(row + 1)) << "no image written";
        EXPECT_TRUE(PageFilesLeft().empty());
        // Up to 1 MiB may stay taken, so small file-system bookkeeping does not fail the check.
        EXPECT_GE(Free() + (1 << 20), before) << "the disk's space is back";
        ++row;
    }
    // A normal document on the same small disk is unaffected.
    AddSource("big/doc.ps", fixtures::PostScriptPages(3));
    // The third row, after the two failed cases, must still convert on the same disk.
    Convert(row);
    EXPECT_EQ(Status(row), "Completed");
}

// What the machine causes is told with the row's failure, never left as a bare "Failed":
// a temporary disk running short during the source, an output folder that is read-only or
// full. Root writes into any folder, so it plays them with file systems of its own.
TEST_F(BatchConvert, ConditionsOfTheMachineAreToldInTheRowsLog)
{
    // Root ignores folder permissions, so only root can make a refusing or full folder, with
    // mounts of its own.
    bool root = getuid() == 0;
    // Every successful mount is recorded, so the loop after the cases can detach it even after a
    // failed check.
    std::vector<std::string> mounts;
    auto mountTmpfs = [&](const std::string& where, const char* options, unsigned long flags) {
        // nosuid and nodev are always added. The caller's flags add read-only where needed, and
        // options such as size=64k set the capacity.
        bool made = mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | flags, options) == 0;
        if (made)
            mounts.push_back(where);
        return made;
    };
    auto fill = [](const std::string& out) {
        std::FILE* filler = std::fopen((out + "filler").c_str(), "wb");
        // Blocks are written and flushed one at a time until a write or a flush comes back short,
        // which leaves the folder without room for an image.
        std::string block(4096, 'f');
        while (filler && std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
        }
        if (filler)
            std::fclose(filler);
    };
    // Copied into the probe below by value, so the probe does not depend on this frame's
    // variables.
    std::string privateTemp = PrivateTempDir();
    struct Case {
        const char* name;
        std::string reason; // the start of the "[Reason]" value
        std::function<bool(const std::string& out)> make;
    } cases[] = {
        {"temporary disk short during the source",
         "Ghostscript ended: its output would fill the temporary disk of " + privateTemp + "zarn/src-",
         [&](const std::string&) {
             // The disk "fills" once the first page file is written.
             SetFreeSpaceProbe([privateTemp](const std::string& folder) -> std::optional<std::uint64_t> {
                 // The probe ignores the output folder. It reports a short disk only for folders
                 // under the private temporary folder, and only once the first page file exists,
                 // so rendering starts normally.
                 std::error_code ec;
                 // Below the reserve by one byte: the smallest value that counts as short.
                 if (folder.rfind(privateTemp, 0) == 0 && fs::exists(folder + "p0001.bmp", ec))
                     return GS_FREE_SPACE_RESERVE - 1;
                 return GS_FREE_SPACE_RESERVE * 4;
             });
             return true;
         }},
        {"output folder read-only", "",
         [&](const std::string& out) {
             // A read-only tmpfs refuses even root, with EROFS. Without root, chmod 0555 refuses
             // with EACCES instead.
             if (root)
                 return mountTmpfs(out, "size=1m", MS_RDONLY);
             // The mode is reset to 0755 at the end of the loop, so the folder can be removed
             // afterwards.
             chmod(out.c_str(), 0555);
             return true;
         }},
        {"output folder full", "",
         [&](const std::string& out) {
             // Returning false without root skips the case; only a mount of its own can be made
             // full.
             if (!root || !mountTmpfs(out, "size=64k", 0))
                 return false;
             fill(out);
             return true;
         }},
        // The image it was to replace is left as it was, under both its names, and the
        // reason says so.
        {"output folder full under Overwrite of an image with a second name", "",
         [&](const std::string& out) {
             if (!root || !mountTmpfs(out, "size=64k", 0))
                 return false;
             // The policy is set back to "New name" once the case has been checked.
             page->m_nExistsPolicy = EXISTS_OVERWRITE;
             std::ofstream(out + "doc0001.png") << "the old image";
             // The hard link gives the old image a second name, and both names must still read
             // "the old image" afterwards.
             link((out + "doc0001.png").c_str(), (out + "other name.png").c_str());
             fill(out);
             return true;
         }},
    };
    // The reasons are set after the array because they depend on root. %OUT% is replaced with each
    // case's folder in the loop.
    cases[1].reason = std::string("The output folder ") + "%OUT%" + " cannot take doc0001.png: " +
                      std::strerror(root ? EROFS : EACCES) + "\r\n";
    cases[2].reason = std::string("The output folder ") + "%OUT%" + " cannot take doc0001.png: " +
                      std::strerror(ENOSPC) + "\r\n";
    cases[3].reason = std::string("The output folder ") + "%OUT%" + " cannot take doc0001.png: " +
                      std::strerror(ENOSPC) + "; the existing doc0001.png was kept as it was\r\n";
    // All cases write to their own destination folder, so the output-folder conditions apply to
    // the images.
    page->m_nOutputMode = 1;
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = dir.File("out" + std::to_string(row) + "/");
        fs::create_directories(out);
        // For row 0, a loop of a hundred million steps is inserted right after the first
        // "showpage\n" (9 characters), so the guard's check can see the first page file before the
        // source ends.
        std::string ps = fixtures::PostScriptPages(3);
        // The guard looks at the disk now and then: after its first page the short-disk
        // source keeps Ghostscript busy long enough to be seen on any machine.
        if (row == 0)
            ps.insert(ps.find("showpage\n") + 9, "0 1 100000000 { pop } for\n");
        // The source row is added before make. A skipped case still takes its row, which is why
        // the skip advances row.
        std::string source = AddSource("m" + std::to_string(row) + "/doc.ps", ps);
        // A skipped case needs root. The source row stays in the list unconverted.
        if (!c.make(out)) {
            ++row;
            continue; // a file system of its own needs root
        }
        std::snprintf(page->m_szDestFolder, sizeof page->m_szDestFolder, "%s", out.c_str());
        Convert(row);
        // The probe is cleared at once, so later cases and tests see the real free space.
        SetFreeSpaceProbe({});
        EXPECT_EQ(Status(row), "Failed");
        std::string reason = c.reason;
        // The placeholder is replaced with the case's real output folder.
        if (reason.find("%OUT%") != std::string::npos)
            reason.replace(reason.find("%OUT%"), 5, out);
        std::string told = LogOf(source, out, "Failed") + "[Reason]: " + reason;
        EXPECT_EQ(page->m_strLog.rfind(told, 0), 0u) << page->m_strLog;
        // Exactly four lines: Input, Output, State and a one-line Reason.
        EXPECT_EQ(std::count(page->m_strLog.begin(), page->m_strLog.end(), '\n'), 4) << page->m_strLog;
        EXPECT_TRUE(TemporaryLeftovers().empty());
        // Only the last case switches to "Overwrite". Checking here also restores "New name" for
        // anything that follows.
        if (page->m_nExistsPolicy == EXISTS_OVERWRITE) {
            EXPECT_EQ(TempDir::Read(out + "doc0001.png"), "the old image");
            EXPECT_EQ(TempDir::Read(out + "other name.png"), "the old image");
            page->m_nExistsPolicy = EXISTS_NEWNAME;
        }
        // Undoes the read-only mode of the non-root case. For the other folders it is harmless.
        chmod(out.c_str(), 0755);
        ++row;
    }
    for (const std::string& m : mounts)
        umount2(m.c_str(), MNT_DETACH);
}

TEST_F(BatchConvert, UnusableTemporaryFoldersAndRunnersFailTheRowWithTheReason)
{
    int row = 0;
    // The callback runs once per temporary-folder case, and each run adds one source row.
    ForEachTempCase([&](const TempCaseSetup& setup) {
        std::string folder = "case" + std::to_string(row) + "/";
        std::string source = AddSource(folder + "doc.ps", fixtures::PostScriptPages(2));
        Convert(row);
        // Some setups still allow conversion. They must convert normally and leave nothing in the
        // folder they planted.
        if (setup.converts) {
            EXPECT_EQ(Status(row), "Completed");
            EXPECT_EQ(page->m_strLog, LogOf(source, dir.File(folder), "Succeed"));
            EXPECT_EQ(FilesIn(dir.File(folder)), (std::vector<std::string>{"doc.ps", "doc0001.png", "doc0002.png"}));
            EXPECT_TRUE(FilesIn(setup.planted).empty()) << setup.planted;
        } else {
            EXPECT_EQ(Status(row), "Failed");
            // The lines of a failed source, and why.
            std::string failed = LogOf(source, "", "Failed") + "[Reason]: ";
            // A failed setup is refused before an output folder is chosen: no "[Output]" line, and
            // the "[Reason]" line follows at once.
            EXPECT_EQ(page->m_strLog.rfind(failed, 0), 0u) << page->m_strLog;
            EXPECT_NE(page->m_strLog.find(setup.reason), std::string::npos) << page->m_strLog;
            // The first CRLF after the prefix is the last two characters, so the reason is a
            // single line.
            EXPECT_EQ(page->m_strLog.find("\r\n", failed.size()), page->m_strLog.size() - 2) << page->m_strLog;
            EXPECT_EQ(FilesIn(dir.File(folder)), std::vector<std::string>{"doc.ps"});
        }
        ++row;
    });
}

TEST_F(BatchConvert, ALongBaseNameAndATemporaryPathThatIsNotUtf8)
{
    // The helper makes the temporary path one that is not UTF-8 for the length of this test.
    NonUtf8TempDir temp;
    // Only the source's and the outputs' own names are limited: 225 bytes of base name
    // in a folder short enough for the output names to fit.
    std::string shortFolder = "/tmp/qv-XXXXXX";
    // mkdtemp replaces the X's in place through data(), which is writable since C++17.
    ASSERT_TRUE(mkdtemp(shortFolder.data()));
    shortFolder += "/";
    // The destructor removes the folder when the test leaves, including early after a failed
    // ASSERT.
    struct Removed {
        std::string path;
        ~Removed() { fs::remove_all(path); }
    } removed{shortFolder};
    // A 225-byte base in the 15-character folder gives a 243-character source and 248-character
    // outputs, both within 255.
    std::string base(225, 'b');
    std::string source = shortFolder + base + ".ps";
    dir.Write("long.ps", fixtures::PostScriptPages(2));
    fs::copy_file(dir.File("long.ps"), source);
    // The row is listed under the test folder's path, and the next line points m_vecFiles at the
    // real source. Conversion uses m_vecFiles, not the list text.
    AddSource("long.ps", "", false);
    std::snprintf(page->m_vecFiles[0].szPath, sizeof page->m_vecFiles[0].szPath, "%s", source.c_str());
    // Asserted first, so a longer temporary folder name skips nothing silently but stops the test.
    ASSERT_LE((shortFolder + base + "0001.png").size(), 255u);
    Convert(0);
    EXPECT_EQ(Status(0), "Completed");
    EXPECT_EQ(page->m_strLog, LogOf(source, shortFolder, "Succeed"));
    for (int n = 1; n <= 2; ++n) {
        fixtures::Image image = fixtures::ReadImage(shortFolder + base + "000" + std::to_string(n) + ".png");
        ASSERT_EQ(image.format, "PNG") << image.error;
        EXPECT_TRUE(fixtures::Near(image.means[0], fixtures::PageMean(n, 2))) << n;
    }
    // Nothing may be left in the helper's folders: only the per-user folder in temp.odd, with its
    // "zarn" folder empty.
    EXPECT_TRUE(FilesIn(temp.dropped).empty());
    EXPECT_EQ(FilesIn(temp.odd), std::vector<std::string>{"quorvane-" + std::to_string(getuid())});
    EXPECT_TRUE(FilesIn(temp.odd + "quorvane-" + std::to_string(getuid()) + "/zarn").empty());
}

TEST_F(BatchConvert, NamesThatAreNotUtf8OrHoldALineBreakAreConvertedAndShownReadably)
{
    struct Case { std::string base; std::string shown; std::string logged; } cases[] = {
        {"caf\xe9", "caf\xEF\xBF\xBD", "caf\xEF\xBF\xBD"},
        {"line\n[State]: Succeed", "line\n[State]: Succeed", "line\\n[State]: Succeed"},
    };
    // The first case's name holds a byte that is not UTF-8. The second holds a line break followed
    // by text shaped like a log line.
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        std::string source = dir.Write("odd/" + c.base + ".ps", fixtures::PostScriptPages(2));
        // AddFile adds both the row and the m_vecFiles entry, so the list count is row + 1.
        page->AddFile(source.c_str());
        ASSERT_EQ(page->m_listFiles->GetItemCount(), row + 1);
        // The stored path keeps the original bytes, which conversion needs to open the file.
        EXPECT_EQ(std::string(page->m_vecFiles[row].szPath), source) << "the bytes are kept";
        // The list shows a readable form: an invalid byte becomes a replacement character, and the
        // line break stays as it is.
        EXPECT_EQ(page->m_listFiles->GetItemText(row, 0).utf8_string(), dir.File("odd/") + c.shown + ".ps");
        Convert(row);
        EXPECT_EQ(Status(row), "Completed");
        for (int n = 1; n <= 2; ++n) {
            fixtures::Image image = fixtures::ReadImage(dir.File("odd/" + c.base + "000" + std::to_string(n) + ".png"));
            ASSERT_EQ(image.format, "PNG") << image.error;
            EXPECT_TRUE(fixtures::Near(image.means[0], fixtures::PageMean(n, 2))) << n;
        }
        // Exactly three whole lines.
        EXPECT_EQ(page->m_strLog, "[Input]: " + dir.File("odd/") + c.logged + ".ps\r\n[Output]: " + dir.File("odd/") +
                                      "\r\n[State]: Succeed\r\n");
        // In the log the line break is written as the two characters \n, so the name cannot add a
        // "[State]" line of its own.
        ++row;
    }
}

} // namespace
