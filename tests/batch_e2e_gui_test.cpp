// The whole batch path on the real Ghostscript and the real companion library: sources
// added through the Add dialog, Convert clicked, the run waited for, the images read back
// by an independent decoder, the statuses and the day's log file.
#include "batch_page_fixture.h"

#include <algorithm>
#include <filesystem>
#include <regex>

#include "batch/after_action.h"
#include "batch/gs_runner.h"
#include "batch/log_text.h"
#include "batch/tamix_bridge.h"
#include "batch_fixtures.h"
#include "controls/CProgressList.h"
#include "controls/CXPStyleButtonST.h"
#include "platform/byte_text.h"
#include "platform/file_dialogs.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/power.h"
#include "platform/shell_open.h"
#include "platform/ui_thread.h"

namespace fs = std::filesystem;

namespace {

using V = CVostrel;

// The two words a text names, in italics, right after lead: "<i>A</i> or <i>B</i>".
std::pair<std::string, std::string> NamedPair(const std::string& text, const std::string& lead)
{
    std::smatch m;
    std::regex pattern(std::regex_replace(lead, std::regex(R"([\[\]().*+?^$|{}\\])"), R"(\$&)") +
                       R"(<i>([^<]*)</i>\s+or\s+<i>([^<]*)</i>)");
    if (!std::regex_search(text, m, pattern))
        return {};
    return {m[1], m[2]};
}

class BatchEndToEnd : public BatchPageTest {
protected:
    void SetUp() override
    {
        BatchPageTest::SetUp();
        SetPowerBackend([](PowerRequest) { return true; });
        SetProcessExitHook([](int) {});
        SetShellOpener([this](const std::string& uri) {
            opened.push_back(uri);
            return true;
        });
        SetMainWindowLink({[this](int busy) { busyNotices.push_back(busy); }, nullptr, nullptr, nullptr});
        SetLogClock([] { return LocalTime{2016, 3, 7, 9, 5, 2}; });
    }
    void TearDown() override
    {
        if (page)
            PumpUntil([&] { return page->m_bConverting == 0; }, std::chrono::seconds(120));
        BatchPageTest::TearDown();
        SetFileDialogScript({});
        SetPowerBackend({});
        SetProcessExitHook({});
        SetShellOpener({});
        SetLogClock({});
        SetGsTimeLimits({});
        SetMessageBoxScript([](const MessageBoxCall& call) {
            ADD_FAILURE() << "unexpected message box: " << call.text;
            return IDCANCEL;
        });
    }

    // Adds the sources the way a person does: the Add button and the dialog's answer.
    void AddThroughTheDialog(const std::vector<std::string>& sources)
    {
        SetFileDialogScript([=](const FileDialogCall&) { return FileDialogAnswer{true, sources}; });
        Click(V::IDC_BTN_ADD);
    }
    void ConvertAndWait()
    {
        Click(V::IDC_BTN_CONVERT);
        ASSERT_TRUE(PumpUntil([&] { return page->m_bConverting == 0; }, std::chrono::seconds(120)));
    }
    std::string Status(int row) const { return page->m_listFiles->GetItemText(row, 2).utf8_string(); }

    std::vector<int> busyNotices;
    std::vector<std::string> opened;
};

TEST_F(BatchEndToEnd, PostScriptAndEpsBecomePngImagesInTheDestination)
{
    std::string out = dir.Path() + "out";
    Store("type", IMGTYPE_PNG);
    Store("outMode", 1);
    Store("output", out);
    Store("log", 1);
    Store("logpath", dir.Path() + "logs/");
    Store("after", AFTER_OPENOUTPUT);
    Open();
    Choose(V::IDC_COMBO_COLORS, 0); // "High Color (24bits)"

    std::string doc = dir.Write("src/three pages.ps", fixtures::PostScriptPages(3));
    std::string eps = dir.Write("src/figure.EPS", fixtures::EncapsulatedPostScript());
    std::string bad = dir.Write("src/broken.ps", fixtures::Garbage());
    AddThroughTheDialog({doc, eps, bad});
    ASSERT_EQ(page->m_listFiles->GetItemCount(), 3);
    EXPECT_EQ(page->m_listFiles->GetColumnText(0), "PS Files (3)");

    ConvertAndWait();
    EXPECT_EQ(Status(0), "Completed");
    EXPECT_EQ(Status(1), "Completed");
    EXPECT_EQ(Status(2), "Failed");
    EXPECT_EQ(busyNotices, (std::vector<int>{1, 0}));

    // Each page of the document is its own image, in page order, at 150 dpi of 100 points.
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        fixtures::Image image = fixtures::ReadImage(out + "/three pages000" + std::to_string(n) + ".png");
        ASSERT_EQ(image.format, "PNG") << image.error;
        EXPECT_EQ(image.width, 208);
        EXPECT_EQ(image.height, 208);
        ASSERT_EQ(image.means.size(), 1u);
        EXPECT_TRUE(fixtures::Near(image.means[0], fixtures::PageMean(n, 3))) << image.means[0];
    }
    fixtures::Image figure = fixtures::ReadImage(out + "/figure0001.png");
    EXPECT_EQ(figure.format, "PNG") << figure.error;
    EXPECT_FALSE(fs::exists(out + "/broken0001.png"));

    // The day's log: the run's time, then each source with its output folder and state.
    std::string log = TempDir::Read(dir.Path() + "logs/Quorvane_2016_03_07.log");
    std::string expected = "\r\n[Time]: 2016/03/07 9:05:02\r\n";
    for (const auto& [source, state] : {std::pair{doc, "Succeed"}, {eps, "Succeed"}, {bad, "Failed"}})
        expected += "[Input]: " + source + "\r\n[Output]: " + out + "/\r\n[State]: " + state + "\r\n";
    EXPECT_EQ(log, expected);

    // The help page beside the program names the texts the rows and the log showed.
    std::string help = TempDir::Read(ExecutableDir() + "help.html");
    EXPECT_EQ(NamedPair(help, "Each row shows its progress, then "), (std::pair<std::string, std::string>{
                                                                          Status(0), Status(2)}));
    EXPECT_EQ(NamedPair(help, "<code>[State]</code>: "),
              (std::pair<std::string, std::string>{"Succeed", "Failed"}));

    // "Open Output" after the run: the destination folder.
    EXPECT_EQ(opened, std::vector<std::string>{FileUri(out + "/")});
}

// The page loads the companion library once, when it starts, and a run takes nothing more
// of its file: moved away afterwards (a package being upgraded), the run still converts,
// instead of rendering every source for nothing.
TEST_F(BatchEndToEnd, ALibraryMovedAwayAfterThePageStartedTakesNothingFromARun)
{
    fs::create_directories(dir.Path() + "lib");
    const std::string library = dir.Path() + "lib/" + kTamixLibraryFile;
    fs::copy_file(ExecutableDir() + kTamixLibraryFile, library);
    std::string out = dir.Path() + "out";
    Store("type", IMGTYPE_PNG);
    Store("outMode", 1);
    Store("output", out);
    page = new TestableVostrel();
    page->m_strTamixPath = library;
    page->Create(frame);
    page->ShowWindow(true);
    ASSERT_NE(page->m_hTamix, nullptr);
    fs::rename(library, dir.Path() + "lib/away.so");

    AddThroughTheDialog({dir.Write("src/doc.ps", fixtures::PostScriptPages(2))});
    ConvertAndWait();
    EXPECT_EQ(Status(0), "Completed");
    for (const char* image : {"/doc0001.png", "/doc0002.png"})
        EXPECT_EQ(fixtures::ReadImage(out + image).format, "PNG") << image;
}

TEST_F(BatchEndToEnd, AMultiPageTiffBesideTheSourceAndANewRunAfterAStop)
{
    Store("type", IMGTYPE_TIFF);
    Store("multpage", 1);
    Store("outMode", 0);
    Open();
    std::string first = dir.Write("a/first.ps", fixtures::PostScriptPages(2));
    std::string second = dir.Write("b/second.ps", fixtures::PostScriptPages(4));
    AddThroughTheDialog({first, second});

    // Stop while the first source converts: it is finished, the second is not taken up.
    page->m_statusObserver = [this](int row, const std::string& text) {
        if (row == 0 && text == "1")
            ui::Post([this] { page->OnBnClickedConvert(); });
    };
    ConvertAndWait();
    page->m_statusObserver = nullptr;
    EXPECT_EQ(Status(0), "Completed");
    EXPECT_EQ(Status(1), "-");
    fixtures::Image tiff = fixtures::ReadImage(dir.Path() + "a/first.tif");
    ASSERT_EQ(tiff.format, "TIFF") << tiff.error;
    ASSERT_EQ(tiff.means.size(), 2u);
    for (int n = 1; n <= 2; ++n)
        EXPECT_TRUE(fixtures::Near(tiff.means[n - 1], fixtures::PageMean(n, 2))) << n;
    EXPECT_FALSE(fs::exists(dir.Path() + "b/second.tif"));

    // Continue: only the second source runs, and the first keeps its image.
    SetMessageBoxScript([](const MessageBoxCall& call) {
        EXPECT_EQ(call.text, "Some files has been processed,\r\nYes = Continue convert, No = New convert");
        return IDYES;
    });
    ConvertAndWait();
    EXPECT_EQ(Status(0), "Completed");
    EXPECT_EQ(Status(1), "Completed");
    tiff = fixtures::ReadImage(dir.Path() + "b/second.tif");
    ASSERT_EQ(tiff.format, "TIFF") << tiff.error;
    ASSERT_EQ(tiff.means.size(), 4u);
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(fixtures::Near(tiff.means[n - 1], fixtures::PageMean(n, 4))) << n;
    EXPECT_FALSE(fs::exists(dir.Path() + "a/first001.tif")) << "the first source was not converted again";
}

// Gray means of images, frame after frame; an image that cannot be read gives none.
std::vector<int> MeansOf(const std::string& folder, const std::vector<std::string>& names)
{
    std::vector<int> means;
    for (const auto& name : names) {
        fixtures::Image image = fixtures::ReadImage(folder + name);
        EXPECT_FALSE(image.format.empty()) << name << ": " << image.error;
        means.insert(means.end(), image.means.begin(), image.means.end());
    }
    return means;
}

// "Overwrite", two sources of one output name into one destination, Stop during the first,
// then Convert and Yes: the continued run is the stopped one, so the second source never
// replaces the first one's images; it takes the numbered names, and the log says which.
TEST_F(BatchEndToEnd, AContinuedRunKeepsTheImagesItWroteBeforeTheStop)
{
    std::string out = dir.Path() + "out/";
    Store("type", IMGTYPE_PNG);
    Store("outMode", 1);
    Store("output", out);
    Store("exists", EXISTS_OVERWRITE);
    Store("log", 1);
    Store("logpath", dir.Path() + "logs/");
    Open();
    Choose(V::IDC_COMBO_COLORS, 0);
    std::string a = dir.Write("a/doc.ps", fixtures::PostScriptPages(3));
    std::string b = dir.Write("b/doc.ps", fixtures::PostScriptPages(2));
    AddThroughTheDialog({a, b});

    page->m_statusObserver = [this](int row, const std::string& text) {
        if (row == 0 && text == "1")
            ui::Post([this] { page->OnBnClickedConvert(); });
    };
    ConvertAndWait();
    page->m_statusObserver = nullptr;
    ASSERT_EQ(Status(0), "Completed");
    ASSERT_EQ(Status(1), "-");

    int questions = 0;
    SetMessageBoxScript([&](const MessageBoxCall&) {
        ++questions;
        return IDYES;
    });
    ConvertAndWait();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(Status(1), "Completed");

    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"doc0001.png", "doc0001001.png", "doc0002.png", "doc0002001.png",
                                               "doc0003.png"}));
    std::vector<int> first = MeansOf(out, {"doc0001.png", "doc0002.png", "doc0003.png"});
    std::vector<int> second = MeansOf(out, {"doc0001001.png", "doc0002001.png"});
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 2u);
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(fixtures::Near(first[n - 1], fixtures::PageMean(n, 3))) << "first source, page " << n;
    for (int n = 1; n <= 2; ++n)
        EXPECT_TRUE(fixtures::Near(second[n - 1], fixtures::PageMean(n, 2))) << "second source, page " << n;

    std::string log = TempDir::Read(dir.Path() + "logs/Quorvane_2016_03_07.log");
    for (const char* number : {"0001", "0002"})
        EXPECT_NE(log.find("[Written]: " + out + "doc" + number + "001.png (" + out + "doc" + number +
                           ".png was kept)\r\n"),
                  std::string::npos)
            << log;
}

// "Ask always", two sources of one output name: at the second one's question the user picks
// the very image the first one wrote and confirms. That file is the one written.
TEST_F(BatchEndToEnd, AskWritesTheFileTheUserPickedEvenAnImageOfTheSameRun)
{
    std::string out = dir.Path() + "out/";
    Store("type", IMGTYPE_PNG);
    Store("outMode", 1);
    Store("output", out);
    Store("exists", EXISTS_ASK);
    Open();
    Choose(V::IDC_COMBO_COLORS, 0);
    std::string a = dir.Write("a/doc.ps", fixtures::PostScriptPages(1));
    std::string b = dir.Write("b/doc.ps", fixtures::PostScriptPages(2));
    AddThroughTheDialog({a, b});

    std::vector<FileDialogCall> asked;
    SetFileDialogScript([&](const FileDialogCall& call) {
        asked.push_back(call);
        return FileDialogAnswer{true, {out + "doc0001.png"}};
    });
    ConvertAndWait();
    EXPECT_EQ(Status(0), "Completed");
    EXPECT_EQ(Status(1), "Completed");
    ASSERT_EQ(asked.size(), 1u) << "asked only for the name the first source took";
    EXPECT_EQ(asked[0].kind, FileDialogKind::SaveAs);

    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"doc0001.png", "doc0002.png"}));
    std::vector<int> means = MeansOf(out, {"doc0001.png", "doc0002.png"});
    ASSERT_EQ(means.size(), 2u);
    EXPECT_TRUE(fixtures::Near(means[0], fixtures::PageMean(1, 2))) << "the second source's first page";
    EXPECT_TRUE(fixtures::Near(means[1], fixtures::PageMean(2, 2)));
}

// A destination and a log folder whose names are not UTF-8 (a Latin-1 "é"), as stored:
// shown readably, converted into and logged into under their own bytes, saved back as read.
TEST_F(BatchEndToEnd, FoldersNamedInOtherBytesAreConvertedIntoAndKept)
{
    std::string out = dir.Path() + "out_caf\xE9/";
    std::string logs = dir.Path() + "logs_caf\xE9/";
    Store("type", IMGTYPE_PNG);
    Store("outMode", 1);
    Store("output", out);
    Store("log", 1);
    Store("logpath", logs);
    Open();
    Choose(V::IDC_COMBO_COLORS, 0);
    EXPECT_EQ(Text(V::IDC_EDIT_DESTFOLDER), dir.Path() + "out_caf\xEF\xBF\xBD/");

    std::string doc = dir.Write("src/doc.ps", fixtures::PostScriptPages(1));
    AddThroughTheDialog({doc});
    ConvertAndWait();
    EXPECT_EQ(Status(0), "Completed");
    fixtures::Image image = fixtures::ReadImage(out + "doc0001.png");
    EXPECT_EQ(image.format, "PNG") << image.error;
    std::string log = TempDir::Read(logs + "Quorvane_2016_03_07.log");
    // The log shows the folder readably.
    EXPECT_NE(log.find("[Input]: " + doc + "\r\n[Output]: " + ReadableUtf8(out) + "\r\n[State]: Succeed"),
              std::string::npos);

    page->ShowWindow(false);
    EXPECT_EQ(Stored("output"), out);
}

TEST_F(BatchEndToEnd, StopEndsAnEndlessSourceOnceItsGracePeriodHasPassed)
{
    using namespace std::chrono_literals;
    SetGsTimeLimits({500ms, GS_MONITOR_TIME_LIMIT});
    Store("type", IMGTYPE_PNG);
    Store("outMode", 0);
    Store("log", 1);
    Store("logpath", dir.Path() + "logs/");
    Open();
    std::string loop = dir.Write("src/loop.ps", fixtures::EndlessLoop());
    std::string next = dir.Write("src/next.ps", fixtures::PostScriptPages(1));
    AddThroughTheDialog({loop, next});

    // Stop while the endless source is being interpreted.
    page->m_statusObserver = [this](int row, const std::string& text) {
        if (row == 0 && text == "1")
            ui::Post([this] { page->OnBnClickedConvert(); });
    };
    ConvertAndWait();
    page->m_statusObserver = nullptr;
    EXPECT_EQ(Status(0), "Failed");
    EXPECT_EQ(Status(1), "-");
    EXPECT_EQ(page->m_btnConvert->GetLabel(), "Convert");
    EXPECT_EQ(busyNotices, (std::vector<int>{1, 0}));
    EXPECT_EQ(TempDir::Read(dir.Path() + "logs/Quorvane_2016_03_07.log"),
              "\r\n[Time]: 2016/03/07 9:05:02\r\n[Input]: " + loop + "\r\n[Output]: " + dir.Path() +
                  "src/\r\n[State]: Failed\r\n");
    EXPECT_FALSE(fs::exists(dir.Path() + "src/loop0001.png"));
}

} // namespace
