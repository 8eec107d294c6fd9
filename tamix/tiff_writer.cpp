// TIFF through libtiff: one page or many, each written as soon as it is ready.
#include <tiffio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "internal.h"

namespace tamix {
namespace {

// libtiff reports through process-wide handlers that print to stderr; a library must stay
// quiet and report by result instead.
void QuietHandler(const char*, const char*, va_list) {}

// call_once runs the lambda only for the first caller, and any concurrent first callers wait for
// it, so the handlers are installed once per process however many writers open.
void SilenceLibtiff() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(QuietHandler);
        TIFFSetWarningHandler(QuietHandler);
    });
}

// tif_ is kept untyped; this turns it back into libtiff's handle.
TIFF* AsTiff(void* p) { return static_cast<TIFF*>(p); }

}  // namespace

// libtiff writes through these calls instead of its own, so that the system's error of a
// write that failed (a full disk) is known when libtiff gives up, whatever it did since.
struct TiffWriter::Channel {
    // A duplicate of the output file's descriptor made in Open; libtiff closes it through
    // ChannelClose when the TIFF is closed.
    int fd = -1;
    // The errno of the first failed write; later failures never overwrite it, so WriteResult
    // reports the original cause. Zero means no write has failed.
    int error = 0;
};

namespace {

// libtiff hands back the Channel passed to TIFFClientOpen as its opaque handle.
TiffWriter::Channel* ChannelOf(thandle_t h) { return static_cast<TiffWriter::Channel*>(h); }

// A read interrupted by a signal is retried; any other failure goes back to libtiff as -1.
tmsize_t ChannelRead(thandle_t h, void* data, tmsize_t size) {
    for (;;) {
        const ssize_t n = read(ChannelOf(h)->fd, data, static_cast<size_t>(size));
        if (n >= 0 || errno != EINTR) return n;
    }
}

// Loops because write may accept only part of the buffer: for 1000 bytes with a first write of
// 600, the next call writes the remaining 400.
tmsize_t ChannelWrite(thandle_t h, void* data, tmsize_t size) {
    TiffWriter::Channel* c = ChannelOf(h);
    const char* at = static_cast<const char*>(data);
    tmsize_t left = size;
    while (left > 0) {
        const ssize_t n = write(c->fd, at, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        // A zero return makes no progress, so it counts as a failure rather than looping forever;
        // with no errno to report, EIO is recorded.
        if (n <= 0) {
            if (c->error == 0) c->error = n < 0 && errno != 0 ? errno : EIO;
            return -1;
        }
        at += n;
        left -= n;
    }
    // Returning the full size tells libtiff that every byte was written.
    return size;
}

// lseek's -1 on failure reaches libtiff as the all-ones toff_t.
toff_t ChannelSeek(thandle_t h, toff_t offset, int whence) {
    return static_cast<toff_t>(lseek(ChannelOf(h)->fd, static_cast<off_t>(offset), whence));
}

int ChannelClose(thandle_t h) { return close(ChannelOf(h)->fd); }

// Reports size 0 when fstat fails.
toff_t ChannelSize(thandle_t h) {
    struct stat st;
    return fstat(ChannelOf(h)->fd, &st) == 0 ? static_cast<toff_t>(st.st_size) : 0;
}

// Returning 0 tells libtiff the file cannot be mapped, so it falls back to read and seek.
int ChannelMap(thandle_t, void**, toff_t*) { return 0; }
void ChannelUnmap(thandle_t, void*, toff_t) {}

// Unknown codes map to no compression; callers pass the result of EffectiveTiffCompression, which
// has already mapped unknown codes to PackBits.
uint16_t LibtiffCompression(int c) {
    switch (c) {
    case TAMIX_COMP_LZW: return COMPRESSION_LZW;
    case TAMIX_COMP_PACKBITS: return COMPRESSION_PACKBITS;
    case TAMIX_COMP_RLE: return COMPRESSION_CCITTRLE;
    case TAMIX_COMP_CCITTG3: return COMPRESSION_CCITTFAX3;
    case TAMIX_COMP_CCITTG4: return COMPRESSION_CCITTFAX4;
    case TAMIX_COMP_JPEG: return COMPRESSION_JPEG;
    default: return COMPRESSION_NONE;
    }
}

}  // namespace

// The CCITT schemes accept only 1-bit rasters, and JPEG accepts only 24-bit RGB or 8-bit gray;
// anything else falls back to LZW. An 8-bit palette image asked for as JPEG is therefore written
// as LZW.
int EffectiveTiffCompression(const Raster& r, int compression) {
    switch (compression) {
    case TAMIX_COMP_RLE:
    case TAMIX_COMP_CCITTG3:
    case TAMIX_COMP_CCITTG4:
        return r.bits == 1 ? compression : TAMIX_COMP_LZW;
    case TAMIX_COMP_JPEG:
        return r.bits == 24 || (r.bits == 8 && r.gray) ? compression : TAMIX_COMP_LZW;
    case TAMIX_COMP_NONE:
    case TAMIX_COMP_LZW:
    case TAMIX_COMP_PACKBITS:
        return compression;
    default:
        return TAMIX_COMP_PACKBITS;
    }
}

// TIFFClose calls ChannelClose, which reads the channel's descriptor, so the channel must outlive
// it and is deleted only afterwards.
TiffWriter::~TiffWriter() {
    if (tif_) TIFFClose(AsTiff(tif_));
    delete channel_;
}

// A system error recorded by ChannelWrite overrides the result passed in, so a full disk is
// reported as such rather than as a generic encoding error.
int TiffWriter::WriteResult(int otherwise) const {
    return channel_ && channel_->error != 0 ? WriteFailure(channel_->error) : otherwise;
}

// The Channel is reused across opens but reset first, so an error from an earlier file is not
// reported against this one.
int TiffWriter::Open(OutputFile& file) {
    SilenceLibtiff();
    if (!channel_) channel_ = new Channel;
    *channel_ = Channel{};
    // libtiff closes the descriptor it is given; the output file keeps its own.
    channel_->fd = dup(file.Fd());
    // The duplicate descriptor is what libtiff will own, leaving the output file free to close its
    // own.
    if (channel_->fd < 0) return WriteFailure(errno);
    // The name is only a label for libtiff's own messages, which are silenced.
    TIFF* t = TIFFClientOpen("output.tif", "w", channel_, ChannelRead, ChannelWrite, ChannelSeek, ChannelClose,
                             ChannelSize, ChannelMap, ChannelUnmap);
    if (!t) {
        // errno is saved before close can change it; a write error recorded during the open still
        // takes precedence in WriteResult.
        const int error = errno;
        close(channel_->fd);
        return WriteResult(WriteFailure(error));
    }
    tif_ = t;
    // Restarting the count makes page numbers begin at zero for each file.
    pages_ = 0;
    return TAMIX_OK;
}

// Every tag is set before the first scanline and the directory is written last; TIFFWriteDirectory
// finishes the page and starts the next directory, so pages stream out one at a time.
int TiffWriter::AddPage(const Raster& r, int compression, int quality, bool multipage) {
    TIFF* t = AsTiff(tif_);
    if (!t) return WriteFailure(EBADF);
    const int comp = EffectiveTiffCompression(r, compression);
    const bool bilevel = r.bits == 1;
    const bool jpegRgb = comp == TAMIX_COMP_JPEG && r.bits == 24;
    // For example, a width of 100 gives 300 bytes at 24 bits, (400+7)/8 = 50 bytes at 4 bits and
    // (100+7)/8 = 13 bytes at 1 bit.
    const size_t rowBytes = r.bits == 24 ? static_cast<size_t>(r.width) * 3 : (static_cast<size_t>(r.width) * r.bits + 7) / 8;

    // FILETYPE_PAGE marks each directory as one page of a multi-page document.
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, multipage ? FILETYPE_PAGE : 0);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(r.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(r.height));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, r.bits == 24 ? 3 : 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, r.bits == 24 ? 8 : r.bits);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, LibtiffCompression(comp));
    std::vector<uint16_t> cmap;
    if (r.bits == 24) {
        // JPEG RGB pages are stored as YCbCr; JPEGCOLORMODE_RGB, set below, has libtiff convert
        // the RGB rows it is given.
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, jpegRgb ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB);
    } else if (bilevel) {
        // Fax readers expect 0 = white.
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    } else if (r.gray) {
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    } else {
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        // The colormap must hold 2^bits entries per channel; entries beyond the supplied palette
        // stay black, and 8-bit components scale by 257, so 255 becomes 65535.
        const size_t n = size_t{1} << r.bits;
        cmap.assign(n * 3, 0);
        for (size_t i = 0; i < r.palette.size() && i < n; ++i) {
            cmap[i] = static_cast<uint16_t>(r.palette[i].r * 257);
            cmap[n + i] = static_cast<uint16_t>(r.palette[i].g * 257);
            cmap[2 * n + i] = static_cast<uint16_t>(r.palette[i].b * 257);
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, cmap.data(), cmap.data() + n, cmap.data() + 2 * n);
    }
    // The horizontal predictor stores differences between neighbouring 8-bit samples, which LZW
    // compresses better on continuous-tone images.
    if (comp == TAMIX_COMP_LZW && (r.bits == 24 || (r.bits == 8 && r.gray)))
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (comp == TAMIX_COMP_JPEG) {
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, std::clamp(quality, 1, 100));
        if (jpegRgb) TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    // A zero Group 3 options word selects plain one-dimensional coding.
    if (comp == TAMIX_COMP_CCITTG3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, 0);
    // Strips target about 256 KiB: rows of 3000 bytes give 262144/3000 = 87 rows per strip, and a
    // row wider than 256 KiB still gets one row.
    uint32_t rowsPerStrip = static_cast<uint32_t>(std::max<size_t>(1, (256u << 10) / std::max<size_t>(1, rowBytes)));
    // JPEG strips are rounded down to a multiple of 16 rows with a minimum of 16, so 87 becomes
    // 80.
    if (comp == TAMIX_COMP_JPEG) rowsPerStrip = std::max<uint32_t>(16, rowsPerStrip / 16 * 16);
    // An image shorter than one strip is written as a single strip of its own height.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::min<uint32_t>(rowsPerStrip, static_cast<uint32_t>(r.height)));
    TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(r.xdpi));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(r.ydpi));
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // The total is written as 0 because it is not yet known when each page is written.
    if (multipage) TIFFSetField(t, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(pages_), static_cast<uint16_t>(0));
    TIFFSetField(t, TIFFTAG_SOFTWARE, "Quorvane");

    std::vector<uint8_t> row(rowBytes);
    for (int y = 0; y < r.height; ++y) {
        if (r.bits == 24) {
            std::memcpy(row.data(), r.Row(y), rowBytes);
        } else {
            // The bits are inverted to match MINISWHITE, so a bit that is 0 in the packed row is
            // stored as 1.
            PackRow(r.Row(y), r.width, r.bits, row.data());
            if (bilevel) {
                for (auto& b : row) b = static_cast<uint8_t>(~b);
            }
        }
        // On failure WriteResult prefers a write errno recorded by the channel over the encoding
        // error.
        if (TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) < 0) return WriteResult(TAMIX_E_ENCODE);
    }
    if (!TIFFWriteDirectory(t)) return WriteResult(TAMIX_E_ENCODE);
    ++pages_;
    return TAMIX_OK;
}

// TIFFClose returns nothing, so the flush result decides success; clearing tif_ makes a second
// Close return EBADF and keeps the destructor from closing again.
int TiffWriter::Close() {
    TIFF* t = AsTiff(tif_);
    if (!t) return WriteFailure(EBADF);
    const int ok = TIFFFlush(t);
    TIFFClose(t);
    tif_ = nullptr;
    // The flush's own writes may have recorded an errno, which WriteResult reports first.
    return ok ? WriteResult(TAMIX_OK) : WriteResult(TAMIX_E_ENCODE);
}

}  // namespace tamix
