// The entry points: a handle table behind a lock, one lock per handle, and the pipeline
// source -> geometry -> colour reduction -> writer -> file put in place.
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "internal.h"
#include "pdf_document.h"

namespace tamix {
namespace {

// Longest accepted text option, and the bound that a rendered page's folder, name and
// four-character extension must stay within.
constexpr size_t kMaxPathLength = 4095;

// State of one export handle, guarded by its own lock. It holds the BMP paths that passed
// ProbeBmp, whose pixels are read only by the save.
struct ExportJob {
    std::mutex lock;
    Options opts;
    std::vector<std::string> images;
};

struct RenderJob {
    std::mutex lock;
    Options opts;
    std::unique_ptr<PdfDocument> doc;
    // The multi-page TIFF of the pages saved without a name, open from the first of them
    // until the document is closed.
    std::unique_ptr<OutputFile> tiffFile;
    std::unique_ptr<TiffWriter> tiff;
    // Sticky: once set, later NULL-name pages return it, and the close discards the file instead
    // of committing it.
    int tiffError = TAMIX_OK;
    int tiffErrno = 0; // the system's error of a TAMIX_E_WRITE in tiffError
};

// Exactly one pointer is set by the entry points, and which one it is decides the set the handle
// belongs to. Shared ownership keeps a job alive for a call that found it, even after the handle
// is taken out.
struct Entry {
    std::shared_ptr<ExportJob> exportJob;
    std::shared_ptr<RenderJob> renderJob;
};

class HandleTable {
public:
    // Returns a positive handle or TAMIX_E_HANDLES. After next_ wraps, live handles are skipped,
    // and with at most TAMIX_MAX_HANDLES entries a free value is always found.
    int Insert(Entry e) {
        std::lock_guard<std::mutex> guard(lock_);
        if (entries_.size() >= TAMIX_MAX_HANDLES) return TAMIX_E_HANDLES;
        while (entries_.count(next_)) Advance();
        const int h = next_;
        Advance();
        entries_.emplace(h, std::move(e));
        return h;
    }
    // Copies the entry under the table lock, or returns an empty one for an unknown handle.
    // Callers then lock the job itself, so the table lock is never held during work.
    Entry Find(int h) {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = entries_.find(h);
        return it == entries_.end() ? Entry{} : it->second;
    }
    // Removes the handle when it belongs to the given set.
    Entry Take(int h, bool exportSet) {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = entries_.find(h);
        // A handle of the other set stays in place and is reported as absent.
        if (it == entries_.end() || (exportSet ? !it->second.exportJob : !it->second.renderJob)) return Entry{};
        Entry e = std::move(it->second);
        entries_.erase(it);
        return e;
    }

private:
    // Wraps to 1, never to 0 or a negative value, so handles never overlap TAMIX_OK or the error
    // codes.
    void Advance() { next_ = next_ == INT_MAX ? 1 : next_ + 1; }

    std::mutex lock_;
    std::unordered_map<int, Entry> entries_;
    int next_ = 1;
};

// After TAMIX_E_WRITE the caller finds the system's error in errno (tamix.h). It is noted
// where the write failed, before the clean-up that follows, and given back on return.
thread_local int t_writeErrno = 0;

// Records errno only for a write failure and passes rc through, so it can wrap any step. The
// thread_local keeps concurrent calls from mixing their values.
int NoteWrite(int rc) {
    if (rc == TAMIX_E_WRITE) t_writeErrno = errno;
    return rc;
}

HandleTable& Table() {
    static HandleTable table;
    return table;
}

// Only the TIFF branch opens, fills and closes a one-page TiffWriter itself. A format value
// outside the eight gives TAMIX_E_NO_OUTPUT.
int WriteRaster(const Raster& r, const Options& opts, int format, OutputFile& file) {
    FILE* fp = file.Stream();
    switch (format) {
    case TAMIX_FORMAT_BMP: return WriteBmp(r, fp);
    case TAMIX_FORMAT_EMF: return WriteEmf(r, fp);
    case TAMIX_FORMAT_WMF: return WriteWmf(r, fp);
    case TAMIX_FORMAT_JPEG: return WriteJpeg(r, opts.quality, fp);
    case TAMIX_FORMAT_PNG: return WritePng(r, fp);
    case TAMIX_FORMAT_GIF: return WriteGif(r, fp);
    case TAMIX_FORMAT_PCX: return WritePcx(r, fp);
    case TAMIX_FORMAT_TIFF: {
        TiffWriter tiff;
        int rc = tiff.Open(file);
        if (rc == TAMIX_OK) rc = tiff.AddPage(r, opts.compression, opts.quality, false);
        if (rc == TAMIX_OK) rc = tiff.Close();
        return NoteWrite(rc);
    }
    default: return TAMIX_E_NO_OUTPUT;
    }
}

// One image as one file of the options' format.
int SaveImage(Image&& img, const Options& opts, const std::string& path) {
    // A geometry or depth failure returns before any output is created.
    int rc = PrepareGeometry(img, opts);
    if (rc != TAMIX_OK) return rc;
    Raster raster;
    rc = ReduceForFormat(std::move(img), opts, opts.format, raster);
    if (rc != TAMIX_OK) return rc;
    OutputFile file;
    rc = NoteWrite(file.Create(path, opts.replace));
    if (rc == TAMIX_OK) rc = NoteWrite(WriteRaster(raster, opts, opts.format, file));
    // Only the commit puts the file in place. After an earlier failure the OutputFile goes out of
    // scope uncommitted, which removes its temporary file.
    if (rc == TAMIX_OK) rc = NoteWrite(file.Commit());
    return rc;
}

// One more page of a multi-page TIFF.
int AddTiffPage(Image&& img, const Options& opts, TiffWriter& tiff) {
    int rc = PrepareGeometry(img, opts);
    if (rc != TAMIX_OK) return rc;
    Raster raster;
    // The page is reduced for TIFF whatever opts.format holds.
    rc = ReduceForFormat(std::move(img), opts, TAMIX_FORMAT_TIFF, raster);
    if (rc != TAMIX_OK) return rc;
    return tiff.AddPage(raster, opts.compression, opts.quality, true);
}

int SaveExport(ExportJob& job) {
    const Options& opts = job.opts;
    if (job.images.empty()) return TAMIX_E_NO_IMAGE;
    if (opts.multipage) {
        // Only TIFF holds several pages, whatever TXO_FORMAT says.
        if (opts.outputName.empty()) return TAMIX_E_NO_OUTPUT;
        OutputFile file;
        TiffWriter tiff;
        // TXO_OUTPUT_NAME is the full path here, and TXO_OUTPUT_PATH is not used.
        int rc = NoteWrite(file.Create(opts.outputName, opts.replace));
        if (rc == TAMIX_OK) rc = NoteWrite(tiff.Open(file));
        // Each image is read inside the loop and dropped after its page is added, so only one
        // page's pixels are held at a time. The first failure stops the loop and leaves the file
        // uncommitted.
        for (size_t i = 0; rc == TAMIX_OK && i < job.images.size(); ++i) {
            Image img;
            rc = ReadBmp(job.images[i], img);
            if (rc == TAMIX_OK) rc = NoteWrite(AddTiffPage(std::move(img), opts, tiff));
        }
        if (rc == TAMIX_OK) rc = NoteWrite(tiff.Close());
        if (rc == TAMIX_OK) rc = NoteWrite(file.Commit());
        return rc;
    }
    // A null extension marks an unset or unknown format.
    if (opts.outputPath.empty() || !FormatExtension(opts.format)) return TAMIX_E_NO_OUTPUT;
    // One file per handle: the first image added is the one written.
    Image img;
    const int rc = ReadBmp(job.images.front(), img);
    return rc == TAMIX_OK ? SaveImage(std::move(img), opts, opts.outputPath) : rc;
}

int RenderDpi(int dpi) { return dpi > 0 ? dpi : 150; }

int SaveRenderedPage(RenderJob& job, int page, const char* baseName) {
    const Options& opts = job.opts;
    if (page < 1 || page > job.doc->Pages()) return TAMIX_E_PAGE;
    if (!baseName && !opts.multipage) return TAMIX_E_ARGUMENT;
    // The path with a four-character extension such as ".bmp" must stay within kMaxPathLength.
    if (baseName && (!*baseName || opts.outputPath.size() + strlen(baseName) + 4 > kMaxPathLength))
        return TAMIX_E_ARGUMENT;
    if (!baseName && opts.outputName.empty()) return TAMIX_E_NO_OUTPUT;
    if (baseName && !FormatExtension(opts.format)) return TAMIX_E_NO_OUTPUT;

    // A bilevel page is rendered without smoothing: crisp edges instead of dithered ones.
    const bool antialias = opts.bits != 1;
    const int xdpi = RenderDpi(opts.xdpi), ydpi = RenderDpi(opts.ydpi);
    // A custom size beyond the limits is known before the page is rendered.
    int rc = TAMIX_OK;
    // Computed in 64 bits so w * h cannot overflow. For example, 14400 points at 4800 dpi is 200
    // inches, which is 960000 pixels, beyond TAMIX_MAX_SIDE, so the render is skipped.
    if (opts.widthPt > 0 && opts.heightPt > 0) {
        const int64_t w = CustomPixels(opts.widthPt, xdpi), h = CustomPixels(opts.heightPt, ydpi);
        if (w > TAMIX_MAX_SIDE || h > TAMIX_MAX_SIDE || w * h > TAMIX_MAX_PIXELS) rc = TAMIX_E_TOO_LARGE;
    }
    Image img;
    if (rc == TAMIX_OK) rc = job.doc->Render(page, xdpi, ydpi, antialias, img);
    // A named page is written on its own and never touches the multi-page file's state.
    if (baseName) {
        if (rc != TAMIX_OK) return rc;
        return SaveImage(std::move(img), opts, opts.outputPath + baseName + FormatExtension(opts.format));
    }
    // The multi-page file is created at the first NULL-name page, even when that page failed to
    // render, with the options in force then. A failure to create or open it is kept for every
    // later page.
    if (job.tiffError == TAMIX_OK && !job.tiff) {
        job.tiffFile = std::make_unique<OutputFile>();
        job.tiff = std::make_unique<TiffWriter>();
        job.tiffError = NoteWrite(job.tiffFile->Create(opts.outputPath + opts.outputName + ".tif", opts.replace));
        if (job.tiffError == TAMIX_OK) job.tiffError = NoteWrite(job.tiff->Open(*job.tiffFile));
        job.tiffErrno = t_writeErrno;
    }
    // A stored error comes back with the errno it had, so every later page reports the same cause.
    if (job.tiffError != TAMIX_OK) {
        t_writeErrno = job.tiffErrno;
        return job.tiffError;
    }
    if (rc == TAMIX_OK) rc = NoteWrite(AddTiffPage(std::move(img), opts, *job.tiff));
    // A missing page spoils the whole file: nothing is left of it at the close.
    if (rc != TAMIX_OK) {
        job.tiffError = rc;
        job.tiffErrno = t_writeErrno;
    }
    return rc;
}

int FinishRenderTiff(RenderJob& job) {
    if (!job.tiff) return TAMIX_OK;
    int rc = job.tiffError;
    // Restores the errno of a stored error, so Guarded reports it when the code is TAMIX_E_WRITE.
    t_writeErrno = job.tiffErrno;
    if (rc == TAMIX_OK) rc = NoteWrite(job.tiff->Close());
    if (rc == TAMIX_OK) rc = NoteWrite(job.tiffFile->Commit());
    // The writer is released before the file it was opened on. Both are released whatever the
    // result.
    job.tiff.reset();
    job.tiffFile.reset();  // removes the temporary file when it was not committed
    return rc;
}

template <typename Fn>
int Guarded(Fn fn) {
    try {
        t_writeErrno = 0;
        const int rc = fn();
        if (rc == TAMIX_E_WRITE) errno = t_writeErrno;
        return rc;
    } catch (const std::bad_alloc&) {
        return TAMIX_E_NO_MEMORY;
    } catch (...) {
        return TAMIX_E_ENCODE;
    }
}

}  // namespace

// Each helper checks the value before assigning it, so a refused value leaves the option
// unchanged.
int ApplyOption(Options& opts, int code, const char* text, int value) {
    auto textOption = [&](std::string& field) {
        if (!text || !*text || strlen(text) > kMaxPathLength) return TAMIX_E_ARGUMENT;
        field = text;
        return TAMIX_OK;
    };
    auto ranged = [&](int& field, int lo, int hi) {
        if (value < lo || value > hi) return TAMIX_E_ARGUMENT;
        field = value;
        return TAMIX_OK;
    };
    auto flag = [&](bool& field) {
        // Only 0 and 1 are accepted, so 2 is refused rather than read as true.
        if (value != 0 && value != 1) return TAMIX_E_ARGUMENT;
        field = value == 1;
        return TAMIX_OK;
    };
    switch (code) {
    case TXO_OUTPUT_PATH: return textOption(opts.outputPath);
    case TXO_OUTPUT_NAME: return textOption(opts.outputName);
    // The format codes run 1 to 8 without gaps, so a range check covers all of them.
    case TXO_FORMAT: return ranged(opts.format, TAMIX_FORMAT_BMP, TAMIX_FORMAT_PCX);
    case TXO_BITS:
        if (value != 24 && value != 8 && value != 4 && value != 1) return TAMIX_E_ARGUMENT;
        opts.bits = value;
        return TAMIX_OK;
    case TXO_XDPI: return ranged(opts.xdpi, 1, TAMIX_MAX_DPI);
    case TXO_YDPI: return ranged(opts.ydpi, 1, TAMIX_MAX_DPI);
    case TXO_QUALITY: return ranged(opts.quality, 0, 100);
    case TXO_COMPRESSION: return ranged(opts.compression, TAMIX_COMP_NONE, TAMIX_COMP_JPEG);
    case TXO_MULTIPAGE: return flag(opts.multipage);
    case TXO_GRAYSCALE: return flag(opts.grayscale);
    case TXO_WIDTH: return ranged(opts.widthPt, 0, TAMIX_MAX_POINTS);
    case TXO_HEIGHT: return ranged(opts.heightPt, 0, TAMIX_MAX_POINTS);
    case TXO_REPLACE: return flag(opts.replace);
    default: return TAMIX_E_OPTION;
    }
}

}  // namespace tamix

using namespace tamix;

extern "C" {

int TamixCreate(void) {
    return Guarded([] { return Table().Insert(Entry{std::make_shared<ExportJob>(), nullptr}); });
}

int TamixAddImage(int handle, const char* bmpPath) {
    return Guarded([&] {
        auto job = Table().Find(handle).exportJob;
        if (!job) return TAMIX_E_HANDLE;
        if (!bmpPath || !*bmpPath) return TAMIX_E_ARGUMENT;
        // The header is probed before the job lock is taken, so the file read does not hold up
        // other calls on the handle.
        const int rc = ProbeBmp(bmpPath);
        if (rc != TAMIX_OK) return rc;
        std::lock_guard<std::mutex> guard(job->lock);
        job->images.emplace_back(bmpPath);
        return TAMIX_OK;
    });
}

int TamixSetOption(int handle, int code, const char* text, int value, void*) {
    return Guarded([&] {
        auto job = Table().Find(handle).exportJob;
        if (!job) return TAMIX_E_HANDLE;
        std::lock_guard<std::mutex> guard(job->lock);
        return ApplyOption(job->opts, code, text, value);
    });
}

int TamixSave(int handle) {
    return Guarded([&] {
        auto job = Table().Find(handle).exportJob;
        if (!job) return TAMIX_E_HANDLE;
        std::lock_guard<std::mutex> guard(job->lock);
        // The lock is held through the whole save, so options and images cannot change during it.
        return SaveExport(*job);
    });
}

int TamixRelease(int handle) {
    return Guarded([&] {
        return Table().Take(handle, true).exportJob ? TAMIX_OK : TAMIX_E_HANDLE;
    });
}

int TamixOpenDocument(const char* pdfPath, int, int) {
    return Guarded([&] {
        if (!pdfPath || !*pdfPath) return TAMIX_E_ARGUMENT;
        int rc = TAMIX_OK;
        auto doc = PdfDocument::Open(pdfPath, &rc);
        if (!doc) return rc;
        auto job = std::make_shared<RenderJob>();
        job->doc = std::move(doc);
        // If the table is full, the job and its document are destroyed as TAMIX_E_HANDLES is
        // returned.
        return Table().Insert(Entry{nullptr, std::move(job)});
    });
}

int TamixGetPageCount(int handle) {
    return Guarded([&] {
        auto job = Table().Find(handle).renderJob;
        if (!job) return TAMIX_E_HANDLE;
        std::lock_guard<std::mutex> guard(job->lock);
        // A count is 0 or more and errors are negative, so callers tell them apart by sign.
        return job->doc->Pages();
    });
}

int TamixSetDocOption(int handle, int code, const char* text, int value, void*) {
    return Guarded([&] {
        auto job = Table().Find(handle).renderJob;
        if (!job) return TAMIX_E_HANDLE;
        std::lock_guard<std::mutex> guard(job->lock);
        const int rc = ApplyOption(job->opts, code, text, value);
        // The output path of a document is a folder.
        std::string& folder = job->opts.outputPath;
        // back() is reached only after a successful TXO_OUTPUT_PATH, and empty text is refused, so
        // folder is never empty: "/out" becomes "/out/".
        if (rc == TAMIX_OK && code == TXO_OUTPUT_PATH && folder.back() != '/') folder += '/';
        return rc;
    });
}

int TamixDocReserved(int handle) {
    return Guarded([&] { return Table().Find(handle).renderJob ? TAMIX_E_UNSUPPORTED : TAMIX_E_HANDLE; });
}

int TamixSavePage(int handle, int page, const char* baseName) {
    return Guarded([&] {
        auto job = Table().Find(handle).renderJob;
        if (!job) return TAMIX_E_HANDLE;
        std::lock_guard<std::mutex> guard(job->lock);
        return SaveRenderedPage(*job, page, baseName);
    });
}

int TamixCloseDocument(int handle) {
    return Guarded([&] {
        // The entry is removed first, so no new call finds it. The lock then waits for a call
        // already working on the job before the TIFF is finished.
        Entry e = Table().Take(handle, false);
        if (!e.renderJob) return TAMIX_E_HANDLE;
        std::lock_guard<std::mutex> guard(e.renderJob->lock);
        return FinishRenderTiff(*e.renderJob);
    });
}

}  // extern "C"
