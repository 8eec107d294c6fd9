// A write the system cuts short (a full disk, a file size limit) is a write failure with the
// system's error in every format, never a fault of the encoder or the image: callers keep
// the source and tell the disk. A real fault of an encoder stays one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "../support/ordinary_user.h"
#include "internal.h"
#include "tamix.h"
#include "tamix_test_util.h"

using namespace tamix_test;

namespace {

// A disk of the test's own: a small tmpfs any user may write, mounted on a folder of the
// test's (only root may mount one).
class SmallDisk {
public:
    // Without mount, a plain folder any user may write.
    SmallDisk(const std::string& folder, bool mountIt) : path_(folder) {
        std::filesystem::create_directories(path_);
        chmod(path_.c_str(), 0777);
        mounted_ = mountIt && geteuid() == 0 &&
                   ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0777") == 0;
    }
    ~SmallDisk() {
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    size_t Entries() const {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(path_)) {
            (void)e;
            ++n;
        }
        return n;
    }

private:
    std::string path_;
    bool mounted_ = false;
};

// How the system cuts the writes short: the disk is full, or the process may write no
// larger file (RLIMIT_FSIZE, which any user can set on itself).
enum class Shortage { FullDisk, FileSizeLimit };

struct Row {
    const char* name;
    int format;
    int bits;
    int compression;  // -1: the default
    bool multipage;
    bool renderSet;  // through TamixSavePage / TamixCloseDocument
};

// "rc errno" of one save as the ordinary user.
std::string SaveAsUser(const std::function<int()>& save, Shortage shortage) {
    return AsOrdinaryUser([&] {
        if (shortage == Shortage::FileSizeLimit) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{256 << 10, 256 << 10};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
        }
        errno = 0;
        const int rc = save();
        const int error = errno;
        return std::to_string(rc) + " " + std::to_string(error);
    });
}

int ExportRow(const Row& row, const std::string& page1, const std::string& page2, const std::string& out) {
    if (!row.multipage) {
        ExportSpec spec{row.format, row.bits};
        spec.compression = row.compression;
        spec.quality = 100;
        return ExportOne(page1, out, spec);
    }
    const int h = TamixCreate();
    if (h <= 0) return h;
    TamixSetOption(h, TXO_MULTIPAGE, nullptr, 1, nullptr);
    TamixSetOption(h, TXO_OUTPUT_NAME, out.c_str(), 0, nullptr);
    TamixSetOption(h, TXO_COMPRESSION, nullptr, row.compression, nullptr);
    int rc = TamixAddImage(h, page1.c_str());
    if (rc == TAMIX_OK) rc = TamixAddImage(h, page2.c_str());
    if (rc == TAMIX_OK) rc = TamixSave(h);
    const int error = errno;
    TamixRelease(h);
    errno = error;
    return rc;
}

// The render set writes into a folder: a named page, or the pages of a multi-page TIFF
// completed by the close.
int RenderRow(const Row& row, const std::string& pdf, const std::string& folder) {
    const int h = TamixOpenDocument(pdf.c_str(), 0, 0);
    if (h <= 0) return h;
    TamixSetDocOption(h, TXO_OUTPUT_PATH, folder.c_str(), 0, nullptr);
    TamixSetDocOption(h, TXO_XDPI, nullptr, 300, nullptr);
    TamixSetDocOption(h, TXO_YDPI, nullptr, 300, nullptr);
    TamixSetDocOption(h, TXO_FORMAT, nullptr, row.format, nullptr);
    if (row.compression >= 0) TamixSetDocOption(h, TXO_COMPRESSION, nullptr, row.compression, nullptr);
    int rc = TAMIX_OK;
    if (row.multipage) {
        TamixSetDocOption(h, TXO_MULTIPAGE, nullptr, 1, nullptr);
        TamixSetDocOption(h, TXO_OUTPUT_NAME, "pages", 0, nullptr);
        for (int page = 1; rc == TAMIX_OK && page <= 2; ++page) rc = TamixSavePage(h, page, nullptr);
    } else {
        rc = TamixSavePage(h, 1, "page");
    }
    int error = errno;
    const int closed = TamixCloseDocument(h);
    if (rc == TAMIX_OK) {
        rc = closed;
        error = errno;
    }
    errno = error;
    return rc;
}

// Every format, with outputs of several megabytes (random colours) so that the disk fills
// while the encoder is still at work, not only when the file is completed.
TEST(ShortWrite, EveryFormatReportsAWriteFailureWithTheSystemsError) {
    TempFolder dir;
    chmod(dir.Path().c_str(), 0755);
    const std::string page1 = MakeBmp(dir, "noise1.bmp", "noise", 1000, 1000);
    const std::string page2 = MakeBmp(dir, "noise2.bmp", "noise", 600, 500);
    chmod(page1.c_str(), 0644);
    chmod(page2.c_str(), 0644);
    const std::string pdf = dir.File("two.pdf");
    const std::string gs = "/usr/bin/gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sPAPERSIZE=a4 -sOutputFile='" +
                           pdf + "' -c 'showpage showpage' >/dev/null 2>&1";
    ASSERT_EQ(system(gs.c_str()), 0) << "Ghostscript could not make the PDF";
    chmod(pdf.c_str(), 0644);

    const Row rows[] = {
        {"BMP", TAMIX_FORMAT_BMP, 24, -1, false, false},
        {"EMF", TAMIX_FORMAT_EMF, 24, -1, false, false},
        {"WMF", TAMIX_FORMAT_WMF, 24, -1, false, false},
        {"JPEG", TAMIX_FORMAT_JPEG, 24, -1, false, false},
        {"PNG", TAMIX_FORMAT_PNG, 24, -1, false, false},
        {"GIF", TAMIX_FORMAT_GIF, 8, -1, false, false},
        {"TIFF PackBits", TAMIX_FORMAT_TIFF, 24, TAMIX_COMP_PACKBITS, false, false},
        {"TIFF JPEG", TAMIX_FORMAT_TIFF, 24, TAMIX_COMP_JPEG, false, false},
        {"PCX", TAMIX_FORMAT_PCX, 24, -1, false, false},
        {"multi-page TIFF", TAMIX_FORMAT_TIFF, 24, TAMIX_COMP_LZW, true, false},
        {"rendered BMP page", TAMIX_FORMAT_BMP, 24, -1, false, true},
        {"rendered multi-page TIFF", TAMIX_FORMAT_TIFF, 24, TAMIX_COMP_NONE, true, true},
    };
    int fullDiskRows = 0;
    for (Shortage shortage : {Shortage::FullDisk, Shortage::FileSizeLimit}) {
        const bool full = shortage == Shortage::FullDisk;
        SmallDisk disk(dir.File(full ? "small disk" : "limited"), full);
        if (full && !disk.Mounted()) continue;  // told below
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (full ? " on a full disk" : " past the file size limit"));
            const std::string out = disk.File(std::string("out") + kExtensions[row.format]);
            const std::string result = SaveAsUser(
                [&] { return row.renderSet ? RenderRow(row, pdf, disk.File("")) : ExportRow(row, page1, page2, out); },
                shortage);
            const int expectedErrno = full ? ENOSPC : EFBIG;
            EXPECT_EQ(result, std::to_string(TAMIX_E_WRITE) + " " + std::to_string(expectedErrno))
                << "expected " << strerror(expectedErrno);
            EXPECT_EQ(disk.Entries(), 0u) << "a partial output was left";
            fullDiskRows += full;
        }
    }
    if (fullDiskRows == 0) {
        // The limit's rows above still ran as this user.
        GTEST_SKIP() << "only root can mount the small tmpfs of the full-disk rows";
    }
}

// A fault of an encoder library (an image it refuses) is not taken for a write failure:
// the stream it writes to is sound.
TEST(ShortWrite, AnEncoderFaultStaysAnEncoderFault) {
    auto raster = [](int width, int height, int bits) {
        tamix::Raster r;
        r.width = width;
        r.height = height;
        r.bits = bits;
        r.data.assign(r.Stride() * static_cast<size_t>(height), 0);
        return r;
    };
    struct Case {
        const char* name;
        tamix::Raster raster;
        std::function<int(const tamix::Raster&, FILE*)> write;
    };
    const Case cases[] = {
        // libpng: a palette image without its palette.
        {"PNG", raster(4, 4, 8), [](const tamix::Raster& r, FILE* fp) { return tamix::WritePng(r, fp); }},
        // libjpeg: no pixels.
        {"JPEG", raster(0, 1, 24), [](const tamix::Raster& r, FILE* fp) { return tamix::WriteJpeg(r, 75, fp); }},
        // A GIF holds no image without a palette.
        {"GIF", raster(4, 4, 8), [](const tamix::Raster& r, FILE* fp) { return tamix::WriteGif(r, fp); }},
        // libtiff's JPEG codec: wider than libjpeg takes.
        {"TIFF", raster(65501, 1, 24), [](const tamix::Raster& r, FILE*) {
             TempFolder dir;
             tamix::OutputFile file;
             if (file.Create(dir.File("out.tif"), true) != TAMIX_OK) return -100;
             tamix::TiffWriter tiff;
             int rc = tiff.Open(file);
             if (rc == TAMIX_OK) rc = tiff.AddPage(r, TAMIX_COMP_JPEG, 75, false);
             if (rc == TAMIX_OK) rc = tiff.Close();
             return rc;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FILE* fp = tmpfile();
        ASSERT_NE(fp, nullptr);
        tamix::ForgetWriteFailure();
        EXPECT_EQ(c.write(c.raster, fp), TAMIX_E_ENCODE);
        EXPECT_EQ(ferror(fp), 0);
        fclose(fp);
    }
}

}  // namespace
