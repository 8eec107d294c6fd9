// Putting outputs in place: nothing of an output shows under any name before it is
// complete, not even when its process is killed while writing; a name another process took
// meanwhile is never replaced unless replacing was asked for; only the output's own name
// is limited by the file system.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "internal.h"
#include "tamix.h"
#include "tamix_test_util.h"

using namespace tamix_test;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The library's temporary names in a folder.
std::vector<std::string> Temporaries(const TempFolder& dir) {
    std::vector<std::string> found;
    for (const auto& name : dir.List())
        if (name.rfind(".tamix-", 0) == 0) found.push_back(name);
    return found;
}

// Whether the process holds an unnamed file (O_TMPFILE) of the folder (ending in '/') open.
bool HoldsUnnamedFileIn(pid_t pid, const std::string& folder) {
    std::error_code ec;
    const std::string prefix = folder + "#";  // the kernel shows it as "<folder>#<inode> (deleted)"
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
        if (!ec && target.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A child process writing a long multi-page TIFF (pages enlarged four times) into out.
pid_t StartLongExport(const std::string& page, const std::string& out, bool namedTemporaries) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    tamix::UseNamedTemporaries(namedTemporaries);
    const int h = TamixCreate();
    for (int i = 0; i < 400; ++i) TamixAddImage(h, page.c_str());
    TamixSetOption(h, TXO_OUTPUT_NAME, out.c_str(), 0, nullptr);
    TamixSetOption(h, TXO_MULTIPAGE, nullptr, 1, nullptr);
    TamixSetOption(h, TXO_XDPI, nullptr, 600, nullptr);
    TamixSetOption(h, TXO_YDPI, nullptr, 600, nullptr);
    TamixSetOption(h, TXO_COMPRESSION, nullptr, TAMIX_COMP_LZW, nullptr);
    _exit(TamixSave(h) == TAMIX_OK ? 0 : 1);
}

void Kill(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

// A child process that is killed at the end of the test whatever happens to it.
struct Child {
    pid_t pid = -1;
    ~Child() { Kill(pid); }
    void KillNow() {
        Kill(pid);
        pid = -1;
    }
};

class Commit : public ::testing::Test {
protected:
    void TearDown() override { tamix::UseNamedTemporaries(false); }
    TempFolder src_;
    TempFolder out_;
};

TEST_F(Commit, AWriterKilledWhileWritingLeavesNothingInTheOutputFolder) {
    const std::string page = MakeBmp(src_, "page.bmp", "card", 400, 300);
    Child child{StartLongExport(page, out_.File("doc.tif"), false)};
    ASSERT_GT(child.pid, 0);
    const bool caught = WaitFor([&] { return HoldsUnnamedFileIn(child.pid, out_.Path()); });
    child.KillNow();
    ASSERT_TRUE(caught) << "the export never opened its file in the output folder";
    EXPECT_TRUE(out_.List().empty()) << out_.List().front();
}

TEST_F(Commit, NamedTemporariesOfWritersThatAreGoneAreRemovedByTheNextWrite) {
    tamix::UseNamedTemporaries(true);
    const std::string page = MakeBmp(src_, "page.bmp", "card", 400, 300);
    auto startAndCatch = [&](const std::string& out, Child& child) {
        child.pid = StartLongExport(page, out, true);
        const std::string mark = ".tamix-" + std::to_string(child.pid) + "-";
        ASSERT_TRUE(WaitFor([&] {
            for (const auto& name : Temporaries(out_))
                if (name.rfind(mark, 0) == 0) return true;
            return false;
        })) << "no temporary of " << child.pid;
    };
    // A writer that is still there, stopped in the middle of its file.
    Child held;
    startAndCatch(out_.File("b.tif"), held);
    kill(held.pid, SIGSTOP);
    // A writer killed in the middle of its file.
    Child gone;
    startAndCatch(out_.File("a.tif"), gone);
    gone.KillNow();
    ASSERT_EQ(Temporaries(out_).size(), 2u);

    EXPECT_EQ(ExportOne(page, out_.File("next.png"), ExportSpec{TAMIX_FORMAT_PNG}), TAMIX_OK);
    std::vector<std::string> left = Temporaries(out_);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".tamix-" + std::to_string(held.pid) + "-", 0), 0u) << left[0];

    held.KillNow();
    EXPECT_EQ(ExportOne(page, out_.File("last.png"), ExportSpec{TAMIX_FORMAT_PNG}), TAMIX_OK);
    EXPECT_EQ(Sorted(out_.List()), (std::vector<std::string>{"last.png", "next.png"}));
}

// A file that took the output's name stays as it is with TXO_REPLACE 0; by default, and
// with TXO_REPLACE 1, it is replaced (callers that set only the output's name rely on it).
TEST_F(Commit, ATakenNameIsReplacedUnlessRefused) {
    const std::string page = MakeBmp(src_, "page.bmp", "card", 40, 30);
    for (bool named : {false, true}) {
        tamix::UseNamedTemporaries(named);
        for (int format = TAMIX_FORMAT_BMP; format <= TAMIX_FORMAT_PCX; ++format) {
            const std::string out = out_.File(std::string("taken") + kExtensions[format]);
            for (int replace : {0, -1, 1}) {
                SCOPED_TRACE("format " + std::to_string(format) + ", TXO_REPLACE " +
                             (replace < 0 ? std::string("not set") : std::to_string(replace)));
                std::ofstream(out) << "planted";
                ExportSpec spec{format};
                spec.replace = replace;
                EXPECT_EQ(ExportOne(page, out, spec), replace == 0 ? TAMIX_E_EXISTS : TAMIX_OK);
                if (replace == 0)
                    EXPECT_EQ(ReadAll(out), "planted");
                else
                    EXPECT_NE(ReadAll(out), "planted");
            }
            unlink(out.c_str());
        }
        // The multi-page TIFF of the export set.
        const std::string tif = out_.File("multi.tif");
        std::ofstream(tif) << "planted";
        const int h = TamixCreate();
        TamixAddImage(h, page.c_str());
        TamixAddImage(h, page.c_str());
        TamixSetOption(h, TXO_OUTPUT_NAME, tif.c_str(), 0, nullptr);
        TamixSetOption(h, TXO_MULTIPAGE, nullptr, 1, nullptr);
        TamixSetOption(h, TXO_REPLACE, nullptr, 0, nullptr);
        EXPECT_EQ(TamixSave(h), TAMIX_E_EXISTS);
        EXPECT_EQ(ReadAll(tif), "planted");
        // Saved again under another name, as a caller does once it has chosen one.
        TamixSetOption(h, TXO_OUTPUT_NAME, out_.File("multi001.tif").c_str(), 0, nullptr);
        EXPECT_EQ(TamixSave(h), TAMIX_OK);
        TamixRelease(h);
        EXPECT_EQ(Readback({"info", out_.File("multi001.tif")})["pages"], "2");
        // Only the options of the contract's callers: the file of the name is written.
        const int plain = TamixCreate();
        TamixAddImage(plain, page.c_str());
        TamixAddImage(plain, page.c_str());
        TamixSetOption(plain, TXO_OUTPUT_NAME, tif.c_str(), 0, nullptr);
        TamixSetOption(plain, TXO_MULTIPAGE, nullptr, 1, nullptr);
        EXPECT_EQ(TamixSave(plain), TAMIX_OK);
        TamixRelease(plain);
        EXPECT_EQ(Readback({"info", tif})["pages"], "2");
        unlink(tif.c_str());
        unlink(out_.File("multi001.tif").c_str());
        EXPECT_TRUE(out_.List().empty()) << (named ? "named: " : "unnamed: ") << out_.List().front();
    }
}

// The render set: a named page and the multi-page TIFF completed by the close, refused
// with TXO_REPLACE 0 and written by default.
TEST_F(Commit, ATakenNameStopsARenderedPageAndTheDocumentsTiffOnlyWhenAsked) {
    const std::string ps = src_.File("doc.ps");
    std::ofstream(ps) << "%!PS\n<< /PageSize [72 72] >> setpagedevice 0.5 setgray 0 0 72 72 rectfill showpage\n";
    const std::string pdf = src_.File("doc.pdf");
    ASSERT_EQ(system(("/usr/bin/gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile='" + pdf + "' '" + ps +
                      "' </dev/null >/dev/null 2>&1")
                         .c_str()),
              0);
    std::ofstream(out_.File("page.png")) << "planted";
    std::ofstream(out_.File("all.tif")) << "planted";
    int h = TamixOpenDocument(pdf.c_str(), 0, 0);
    ASSERT_GT(h, 0);
    TamixSetDocOption(h, TXO_OUTPUT_PATH, out_.Path().c_str(), 0, nullptr);
    TamixSetDocOption(h, TXO_FORMAT, nullptr, TAMIX_FORMAT_PNG, nullptr);
    TamixSetDocOption(h, TXO_REPLACE, nullptr, 0, nullptr);
    EXPECT_EQ(TamixSavePage(h, 1, "page"), TAMIX_E_EXISTS);
    TamixSetDocOption(h, TXO_REPLACE, nullptr, 1, nullptr);
    EXPECT_EQ(TamixSavePage(h, 1, "page"), TAMIX_OK);
    TamixSetDocOption(h, TXO_REPLACE, nullptr, 0, nullptr);
    TamixSetDocOption(h, TXO_MULTIPAGE, nullptr, 1, nullptr);
    TamixSetDocOption(h, TXO_OUTPUT_NAME, "all", 0, nullptr);
    EXPECT_EQ(TamixSavePage(h, 1, nullptr), TAMIX_OK);
    EXPECT_EQ(TamixCloseDocument(h), TAMIX_E_EXISTS);
    EXPECT_EQ(ReadAll(out_.File("all.tif")), "planted");
    EXPECT_EQ(Readback({"info", out_.File("page.png")})["format"], "PNG");
    EXPECT_EQ(Sorted(out_.List()), (std::vector<std::string>{"all.tif", "page.png"}));

    // Only the options of the contract's callers: both files are written.
    std::ofstream(out_.File("page.png")) << "planted";
    h = TamixOpenDocument(pdf.c_str(), 0, 0);
    ASSERT_GT(h, 0);
    TamixSetDocOption(h, TXO_OUTPUT_PATH, out_.Path().c_str(), 0, nullptr);
    TamixSetDocOption(h, TXO_FORMAT, nullptr, TAMIX_FORMAT_PNG, nullptr);
    EXPECT_EQ(TamixSavePage(h, 1, "page"), TAMIX_OK);
    TamixSetDocOption(h, TXO_MULTIPAGE, nullptr, 1, nullptr);
    TamixSetDocOption(h, TXO_OUTPUT_NAME, "all", 0, nullptr);
    EXPECT_EQ(TamixSavePage(h, 1, nullptr), TAMIX_OK);
    EXPECT_EQ(TamixCloseDocument(h), TAMIX_OK);
    EXPECT_EQ(Readback({"info", out_.File("page.png")})["format"], "PNG");
    EXPECT_EQ(Readback({"info", out_.File("all.tif")})["pages"], "1");
    EXPECT_EQ(Sorted(out_.List()), (std::vector<std::string>{"all.tif", "page.png"}));
}

// Names up to the file system's 255 bytes are written whole, whatever the temporary.
TEST_F(Commit, LongOutputNamesAreWrittenWhole) {
    const std::string page = MakeBmp(src_, "page.bmp", "card", 40, 30);
    for (bool named : {false, true}) {
        tamix::UseNamedTemporaries(named);
        for (size_t length : {248u, 250u, 252u, 255u}) {
            const std::string name = std::string(length - 4, named ? 'n' : 'u') + ".png";
            ASSERT_EQ(name.size(), length);
            EXPECT_EQ(ExportOne(page, out_.File(name), ExportSpec{TAMIX_FORMAT_PNG}), TAMIX_OK) << length;
            EXPECT_EQ(Readback({"info", out_.File(name)})["format"], "PNG") << length;
        }
        const std::string tooLong = std::string(252, 'x') + ".png";
        EXPECT_EQ(ExportOne(page, out_.File(tooLong), ExportSpec{TAMIX_FORMAT_PNG}), TAMIX_E_WRITE);
    }
    EXPECT_EQ(out_.List().size(), 8u);
    EXPECT_TRUE(Temporaries(out_).empty());
}

}  // namespace
