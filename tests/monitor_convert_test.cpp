// Conversion of one monitored source with the real Ghostscript and the real companion
// library on small PostScript written here: output names, keep-subfolder mapping,
// disposal of the source, stops between pages and the log of one source. Images are read
// back with ImageMagick's identify.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "batch/existing_policy.h"
#include "monitor/monitor_convert.h"
#include "platform/paths.h"
#include "support/temp_dir.h"
#include "tamix/tamix.h"

namespace fs = std::filesystem;

namespace {

// A PostScript document of n small pages, page p with p bars on it. Shapes, not text:
// the PDF renderer's system-font lookup keeps memory the leak checker reports.
std::string PostScript(int pages)
{
    std::string ps = "%!PS-Adobe-3.0\n<< /PageSize [144 144] >> setpagedevice\n";
    for (int p = 1; p <= pages; ++p)
        ps += "1 1 " + std::to_string(p) + " { 12 mul 10 exch 100 6 rectfill } for showpage\n";
    return ps;
}
const std::string BROKEN = "%!PS\n20 50 moveto (never closed show showpage\n} } undefinedword\n";

// The companion library beside the test, loaded as the program loads it.
struct Library {
    // Kept loaded until the process ends: unloading it would leave what its renderer
    // keeps for the whole process unreachable, which the leak checker reports.
    Library() { ok = LoadTamixRenderSet(render, handle); }
    bool ok = false;
    LibHandle handle = nullptr;
    TamixRenderSet render;
};
Library& TheLibrary()
{
    static Library library;
    return library;
}

std::string Run(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        std::array<char, 512> buf;
        while (size_t n = fread(buf.data(), 1, buf.size(), p))
            out.append(buf.data(), n);
        pclose(p);
    }
    return out;
}
// "FORMAT WxH" of every frame, one per line.
std::string Identify(const std::string& file)
{
    return Run("/usr/bin/identify -format '%m %wx%h\\n' '" + file + "' 2>/dev/null");
}

class MonitorConvert : public testing::Test {
protected:
    void SetUp() override
    {
        if (!TheLibrary().ok)
            GTEST_SKIP() << "libtamix.so not built beside the test";
        fs::create_directories(dir.File("in/_converted"));
        fs::create_directories(dir.File("in/_failed"));
        fs::create_directories(dir.File("out"));
        job.inputFolder = dir.File("in/");
        job.outputFolder = dir.File("out/");
        job.opts.nXDpi = job.opts.nYDpi = 72;
        job.opts.nType = IMGTYPE_PNG;
        std::snprintf(job.opts.szColorName, sizeof job.opts.szColorName, "%s", "High Color (24bits)");
        job.opts.nCompression = TIFFCOMP_LZW;
        job.opts.nJpegQuality = job.opts.nTiffQuality = 75;
        job.nExistsPolicy = EXISTS_NEWNAME;
        job.render = TheLibrary().render;
        job.tempPdf = dir.File("tmp/zrn_temp.pdf");
        fs::create_directories(dir.File("tmp"));
        job.stopRequested = &stop;
    }

    SourceResult Convert(const std::string& source)
    {
        return ConvertMonitoredSource(job, source, log).result;
    }

    TempDir dir;
    MonitorConversion job;
    std::atomic<int> stop{0};
    std::string log;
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

// Counts the pages handed over and raises the stop flag after the third.
std::atomic<int>* g_stopAfterThree = nullptr;
int (*g_realSavePage)(int, int, const char*) = nullptr;
int g_pagesSaved = 0;
int SaveThenStop(int handle, int page, const char* base)
{
    int rc = g_realSavePage(handle, page, base);
    if (++g_pagesSaved == 3)
        g_stopAfterThree->store(1);
    return rc;
}

TEST_F(MonitorConvert, StopBeforePageFourOfTenTakesTheFailurePath)
{
    job.bMonitorInterval = 1;
    job.bDeleteSource = 1;
    g_stopAfterThree = &stop;
    g_realSavePage = job.render.TamixSavePage;
    g_pagesSaved = 0;
    job.render.TamixSavePage = SaveThenStop;
    std::string src = dir.Write("in/ten.ps", PostScript(10));
    EXPECT_EQ(Convert(src), SourceResult::Failed);
    EXPECT_EQ(g_pagesSaved, 3);
    EXPECT_TRUE(fs::exists(dir.File("out/ten0003.png")));
    EXPECT_FALSE(fs::exists(dir.File("out/ten0004.png")));
    EXPECT_TRUE(fs::exists(dir.File("in/_failed/ten.ps"))); // never deleted
}

TEST_F(MonitorConvert, NameClashInConvertedLeavesSourceAndExistingFileAlone)
{
    job.bMonitorInterval = 1;
    dir.Write("in/_converted/doc.ps", "older file");
    std::string src = dir.Write("in/doc.ps", PostScript(1));
    EXPECT_EQ(Convert(src), SourceResult::Converted);
    EXPECT_TRUE(fs::exists(src));
    EXPECT_EQ(TempDir::Read(dir.File("in/_converted/doc.ps")), "older file");
}

TEST_F(MonitorConvert, NoGhostscriptInstanceLogsOnlyInputAndState)
{
    job.bMonitorInterval = 1;
    job.ghostscript = [](const std::vector<std::string>&) { return GhostscriptOutcome{}; };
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

} // namespace
