// The monitor's PDF pages rendered in the page renderer, a process of their own: pages
// that render for minutes or want gigabytes are ended by Stop (after the grace period),
// the time limit or the memory limit, take the failure path with the reason logged and
// leave no image; a renderer that cannot be had leaves the source where it is; a normal
// source gives the very pixels of the library rendering in the program's own process
// (read back with Pillow); one renderer serves the sources of a pass while it lives, and
// a fresh one follows one that was ended, without the next source being blamed.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <vector>

#include "batch/gs_runner.h"
#include "monitor/page_renderer.h"
#include "monitor_fixtures.h"
#include "tamix/tamix.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

using namespace monitor_fixtures;

// One A4 page of a million strokes: a few bytes of PostScript, minutes of rendering.
const std::string STROKES = "%!PS\n0 1 999999 { pop 0 0 moveto 595 842 lineto stroke } for showpage\n";
// A page of 115 x 115 inches filled with a tiling pattern: about 300 million pixels at
// 150 dpi, gigabytes of bitmap.
const std::string HUGE_TILING = "%!PS\n<< /PageSize [8280 8280] >> setpagedevice\n"
                                "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10\n"
                                "/PaintProc { pop 1 0 0 setrgbcolor 0 0 5 5 rectfill } >> matrix makepattern\n"
                                "setpattern 0 0 8280 8280 rectfill showpage\n";

class MonitorRender : public MonitorJobTest {
protected:
    void TearDown() override
    {
        SetBeforeOutputCommitHook(nullptr);
        SetGsTimeLimits({});
        SetRenderLimits({});
        SetRenderRunnerPath({});
    }

    SourceResult Convert(const std::string& source) { return ConvertMonitoredSource(job, source, log).result; }

    // Stop is pressed as the first page is handed to the renderer.
    void StopWhenTheFirstPageRenders()
    {
        SetBeforeOutputCommitHook([this](const std::string&) { stop = 1; });
    }

    std::string Line(const char* name, const std::string& value) { return std::string(name) + ": " + value + "\r\n"; }

};

// However a heavy page is ended, it takes the failure path with the reason, and leaves
// no image and nothing in the run's folder.
TEST_F(MonitorRender, AHeavyPageIsEndedByStopTheTimeLimitOrTheMemoryLimit)
{
    struct Case {
        const char* name;
        const std::string& source;
        bool stop;
        RenderLimits limits;
        const char* reason; // what the reason of page 1 says
    } const cases[] = {
        {"million strokes, Stop", STROKES, true, {RENDER_TIME_LIMIT, RENDER_MEMORY_LIMIT},
         "The page renderer was ended: still rendering after the stop"},
        // The 500 ms count from the page on: opening the document may take longer on a
        // loaded machine, and must not be what the limit ends.
        {"million strokes, time limit", STROKES, false, {RENDER_TIME_LIMIT, RENDER_MEMORY_LIMIT},
         "The page renderer was ended: still rendering at its time limit"},
        {"huge tiling page, Stop", HUGE_TILING, true, {RENDER_TIME_LIMIT, RENDER_MEMORY_LIMIT},
         "The page renderer was ended: still rendering after the stop"},
        // The library's refusal or poppler's crash, as the allocation that fails decides.
        {"huge tiling page, memory limit", HUGE_TILING, false, {RENDER_TIME_LIMIT, 512ull << 20},
         "it may use at most 512 MB"},
    };
    SetGsTimeLimits({300ms, GS_MONITOR_TIME_LIMIT});
    job.bMonitorInterval = 1;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stop = 0;
        log.clear();
        SetRenderLimits(c.limits);
        if (c.stop)
            StopWhenTheFirstPageRenders();
        else if (c.limits.timeLimit == RENDER_TIME_LIMIT && c.limits.memoryLimit == RENDER_MEMORY_LIMIT)
            SetBeforeOutputCommitHook([](const std::string&) { SetRenderLimits({500ms, RENDER_MEMORY_LIMIT}); });
        std::string name = "heavy" + std::to_string(++n) + ".ps";
        std::string src = dir.Write("in/" + name, c.source);
        EXPECT_EQ(Convert(src), SourceResult::Failed);
        std::string failed = Line("[Input]", src) + Line("[Output]", dir.File("out/")) + Line("[State]", "Failed") +
                             "[Reason]: Page 1: ";
        EXPECT_EQ(log.substr(0, failed.size()), failed);
        EXPECT_NE(log.find(c.reason, failed.size()), std::string::npos) << log;
        EXPECT_EQ(Count(log, "\r\n"), 4) << log;
        EXPECT_TRUE(fs::exists(dir.File("in/_failed/" + name)));
        EXPECT_TRUE(fs::is_empty(dir.File("out")));
        EXPECT_TRUE(fs::is_empty(dir.File("tmp")));
        SetBeforeOutputCommitHook(nullptr);
    }
    // The next source is converted as ever.
    stop = 0;
    SetRenderLimits({});
    std::string next = dir.Write("in/next.ps", PostScript(2));
    EXPECT_EQ(Convert(next), SourceResult::Converted);
    EXPECT_EQ(Identify(dir.File("out/next0002.png")), "PNG 144x144\n");
}

// A page rendered in the renderer has the pixels the library gives in the program's own
// process, in every kind of output.
TEST_F(MonitorRender, PixelsAreThoseOfTheLibraryInTheProgramsOwnProcess)
{
    std::string ps = "%!PS\n<< /PageSize [200 150] >> setpagedevice\n"
                     "0.2 0.5 0.9 setrgbcolor 10 10 120 80 rectfill\n"
                     "1 0 0 setrgbcolor 20 140 moveto 180 20 lineto 4 setlinewidth stroke\n"
                     "0 setgray newpath 150 100 30 0 360 arc fill showpage\n";
    std::string src = dir.Write("in/doc.ps", ps);
    std::string pdf = dir.File("ref/doc.pdf");
    fs::create_directories(dir.File("ref"));
    ASSERT_EQ(std::system(("/usr/bin/gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile='" + pdf + "' '" +
                           src + "' </dev/null >/dev/null 2>&1")
                              .c_str()),
              0);
    struct Case {
        int type;
        const char* colour;
        int compression;
        const char* ext;
    } const cases[] = {
        {IMGTYPE_PNG, "High Color (24bits)", TIFFCOMP_LZW, ".png"},
        {IMGTYPE_GIF, "256 Colorized (8bits)", TIFFCOMP_LZW, ".gif"},
        {IMGTYPE_TIFF, "2 black/white (1bits)", TIFFCOMP_CCITTG4, ".tif"},
        {IMGTYPE_BMP, "16 Grayscale (4bits)", TIFFCOMP_LZW, ".bmp"},
    };
    const TamixRenderSet& render = TheLibrary().render;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        job.opts.nType = c.type;
        job.opts.nXDpi = job.opts.nYDpi = 150;
        job.opts.nCompression = c.compression;
        std::snprintf(job.opts.szColorName, sizeof job.opts.szColorName, "%s", c.colour);
        EXPECT_EQ(Convert(src), SourceResult::Converted);

        int h = render.TamixOpenDocument(pdf.c_str(), 0, 0);
        ASSERT_GT(h, 0);
        EXPECT_TRUE(ApplyImageOptions(render, h, job.opts));
        render.TamixSetDocOption(h, TXO_OUTPUT_PATH, dir.File("ref").c_str(), 0, nullptr);
        EXPECT_EQ(render.TamixSavePage(h, 1, "doc"), TAMIX_OK);
        render.TamixCloseDocument(h);

        std::string mine = dir.File(std::string("out/doc") + c.ext);
        std::string reference = dir.File(std::string("ref/doc") + c.ext);
        std::string same = RunCommand(
            "/usr/bin/python3 -c \"import sys; from PIL import Image; a, b = Image.open(sys.argv[1]), "
            "Image.open(sys.argv[2]); print(a.mode, a.size, a.mode == b.mode and a.size == b.size and "
            "a.tobytes() == b.tobytes())\" '" + mine + "' '" + reference + "' 2>&1");
        EXPECT_NE(same.find("True"), std::string::npos) << same;
        fs::remove(mine);
    }
}

// No renderer to start, or one that cannot load the companion library: the program's
// fault, not the source's. The source stays where it is (also in interval mode) and the
// log says why. A renderer or library that is not there is told before the source is
// taken; a file by the library's name that does not load, by the renderer, and from then
// on before the source is taken (no Ghostscript run for nothing) until the file changes.
TEST_F(MonitorRender, ARendererThatCannotBeHadLeavesTheSourceWithTheReason)
{
    job.bMonitorInterval = 1;
    std::string missingRunner = dir.File("no/quorvane-render");
    std::string missingLibrary = dir.File("no/libtamix.so");
    std::string notALibrary = dir.Write("lib/libtamix.so", "not a shared object");
    struct Case {
        const char* name;
        std::string runner;
        std::string library;
        std::string reason;
        bool beforeTaking; // told before the source is taken, as the run's problem
    } const cases[] = {
        {"no renderer", missingRunner, "",
         "The page renderer " + missingRunner + " cannot be started: No such file or directory", true},
        {"no library", "", missingLibrary, TamixMissingText(missingLibrary), true},
        {"a library that does not load", "", notALibrary, TamixMissingText(notALibrary), false},
        {"the same file again", "", notALibrary, TamixMissingText(notALibrary), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        SetRenderRunnerPath(c.runner);
        job.libraryPath = c.library;
        std::string src = dir.Write("in/doc.ps", PostScript(1));
        SourceOutcome outcome = ConvertMonitoredSource(job, src, log);
        EXPECT_EQ(outcome.result, SourceResult::NoGhostscript);
        EXPECT_EQ(outcome.problem, c.reason);
        std::string output = c.beforeTaking ? "" : Line("[Output]", dir.File("out/"));
        EXPECT_EQ(log, Line("[Input]", src) + output + Line("[State]", "Failed") + Line("[Reason]", c.reason));
        EXPECT_EQ(TempDir::Read(src), PostScript(1));
        EXPECT_TRUE(fs::is_empty(dir.File("in/_failed")));
        EXPECT_TRUE(fs::is_empty(dir.File("out")));
        EXPECT_TRUE(fs::is_empty(dir.File("tmp")));
    }
    // The file rewritten (here with the library itself) is asked again.
    fs::copy_file(RenderLibraryPath({}), notALibrary, fs::copy_options::overwrite_existing);
    std::string src = dir.Write("in/doc.ps", PostScript(1));
    log.clear();
    EXPECT_EQ(ConvertMonitoredSource(job, src, log).result, SourceResult::Converted) << log;
    EXPECT_EQ(Identify(dir.File("out/doc.png")), "PNG 144x144\n");
}

// One renderer serves the sources of a pass one after another. One that a page's Stop, time
// limit or memory limit ended, or that was killed while it waited, is followed by a fresh
// one: the next source converts and is not blamed. None is left once the pass ends it.
TEST_F(MonitorRender, OneRendererServesAPassAndAFreshOneFollowsAnEndedOne)
{
    CountedRenderer counted(dir);
    RenderProcess pass;
    job.renderer = &pass;
    job.bMonitorInterval = 1;
    SetGsTimeLimits({300ms, GS_MONITOR_TIME_LIMIT});
    struct Case {
        const char* name;
        std::string source;
        RenderLimits limits;
        bool stop;             // Stop is pressed as its first page renders
        bool killWaiting;      // the waiting renderer is killed before it
        SourceResult result;
        std::size_t renderers; // started so far
    } const cases[] = {
        {"one.ps", PostScript(1), {}, false, false, SourceResult::Converted, 1},
        {"two.ps", PostScript(2), {}, false, false, SourceResult::Converted, 1},
        {"tiff.ps", PostScript(2), {}, false, false, SourceResult::Converted, 1},
        {"broken.ps", BROKEN, {}, false, false, SourceResult::Failed, 1}, // no PDF: no renderer asked
        {"after-broken.ps", PostScript(1), {}, false, false, SourceResult::Converted, 1},
        {"endless.ps", STROKES, {500ms, RENDER_MEMORY_LIMIT}, false, false, SourceResult::Failed, 1},
        {"after-time-limit.ps", PostScript(1), {500ms, RENDER_MEMORY_LIMIT}, false, false, SourceResult::Converted, 2},
        {"stopped.ps", STROKES, {}, true, false, SourceResult::Failed, 2},
        {"after-stop.ps", PostScript(1), {}, false, false, SourceResult::Converted, 3},
        {"after-kill.ps", PostScript(2), {}, false, true, SourceResult::Converted, 4},
        // Other bounds: a renderer of those bounds.
        {"huge.ps", HUGE_TILING, {RENDER_TIME_LIMIT, 512ull << 20}, false, false, SourceResult::Failed, 5},
        {"after-memory-limit.ps", PostScript(1), {RENDER_TIME_LIMIT, 512ull << 20}, false, false,
         SourceResult::Converted, 6},
        {"same-bounds.ps", PostScript(1), {RENDER_TIME_LIMIT, 512ull << 20}, false, false, SourceResult::Converted, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        stop = 0;
        SetRenderLimits(c.limits);
        job.opts.nType = std::string(c.name) == "tiff.ps" ? IMGTYPE_TIFF : IMGTYPE_PNG;
        job.opts.bMultiPage = std::string(c.name) == "tiff.ps" ? 1 : 0;
        if (c.stop)
            StopWhenTheFirstPageRenders();
        if (c.killWaiting) {
            ASSERT_TRUE(pass.Running());
            ASSERT_EQ(kill(counted.Started().back(), SIGKILL), 0);
        }
        std::string src = dir.Write(std::string("in/") + c.name, c.source);
        EXPECT_EQ(Convert(src), c.result) << log;
        SetBeforeOutputCommitHook(nullptr);
        EXPECT_EQ(counted.Started().size(), c.renderers);
        bool converted = c.result == SourceResult::Converted;
        EXPECT_EQ(log.find("[State]: Succeed") != std::string::npos, converted) << log;
        EXPECT_TRUE(fs::exists(dir.File(std::string(converted ? "in/_converted/" : "in/_failed/") + c.name)));
        // Only the renderer that waits for the next source still runs.
        std::vector<int> started = counted.Started();
        for (std::size_t i = 0; i + 1 < started.size(); ++i)
            EXPECT_FALSE(CountedRenderer::Alive(started[i])) << i;
    }
    EXPECT_EQ(Identify(dir.File("out/two0002.png")), "PNG 144x144\n");
    EXPECT_EQ(Identify(dir.File("out/tiff(NEW001).tif")), "TIFF 144x144\nTIFF 144x144\n");
    EXPECT_EQ(Identify(dir.File("out/after-kill0002.png")), "PNG 144x144\n");
    EXPECT_EQ(Identify(dir.File("out/same-bounds.png")), "PNG 144x144\n");
    // The pass's end ends it.
    ASSERT_TRUE(pass.Running());
    int last = counted.Started().back();
    EXPECT_TRUE(CountedRenderer::Alive(last));
    pass.End();
    EXPECT_FALSE(pass.Running());
    EXPECT_FALSE(CountedRenderer::Alive(last));
    EXPECT_TRUE(fs::is_empty(dir.File("tmp")));
}

// The renderer answers as the library does in this process, byte-exact names included,
// and a failed write leaves the system's error in errno.
TEST_F(MonitorRender, TheRenderersAnswersAreTheLibrarysWithTheSystemsError)
{
    std::string src = dir.Write("ref/doc.ps", PostScript(2));
    ASSERT_EQ(std::system(("cd '" + dir.File("ref") + "' && /usr/bin/gs -q -dNOPAUSE -dBATCH -dSAFER "
                           "-sDEVICE=pdfwrite -sOutputFile=doc.pdf doc.ps </dev/null >/dev/null 2>&1")
                              .c_str()),
              0);
    FsHandle folder = OpenFolder(dir.File("ref"));
    PageRenderer renderer(&stop);
    EXPECT_GT(renderer.Open({}, folder, "doc.pdf").result, 0);
    EXPECT_EQ(renderer.PageCount().result, 2);
    EXPECT_EQ(renderer.SetOption(TXO_FORMAT, nullptr, TAMIX_FORMAT_PNG).result, TAMIX_OK);
    EXPECT_EQ(renderer.SetOption(TXO_XDPI, nullptr, TAMIX_MAX_DPI + 1).result, TAMIX_E_ARGUMENT);
    EXPECT_EQ(renderer.SetOption(TXO_OUTPUT_PATH, dir.File("out").c_str(), 0).result, TAMIX_OK);
    const std::string odd = "a b\nc\xe9 -";
    EXPECT_EQ(renderer.SavePage(2, odd.c_str()).result, TAMIX_OK);
    EXPECT_EQ(Identify(dir.File("out/" + odd + ".png")), "PNG 300x300\n"); // 144 pt at 150 dpi
    EXPECT_EQ(renderer.SavePage(3, "x").result, TAMIX_E_PAGE);
    EXPECT_EQ(renderer.SetOption(TXO_OUTPUT_PATH, dir.File("gone").c_str(), 0).result, TAMIX_OK);
    errno = 0;
    RenderCall write = renderer.SavePage(1, "doc");
    EXPECT_EQ(write.result, TAMIX_E_WRITE);
    EXPECT_EQ(write.error, ENOENT);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(renderer.Close().result, TAMIX_OK);
    EXPECT_EQ(renderer.Problem(), "");
    // Once closed, the renderer is gone: nothing more is rendered.
    EXPECT_NE(renderer.SavePage(1, "late").end, RenderEnd::Answered);
    EXPECT_FALSE(fs::exists(dir.File("out/late.png")));
}

} // namespace
