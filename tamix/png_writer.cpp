// PNG through libpng. The deflate stream is made by several cores at once: the image is
// cut into bands of rows, each band is deflated on its own and ended on a byte boundary
// (a sync flush), and the bands are joined into one zlib stream with a combined checksum.
// libpng writes the signature, the header chunks and the IDAT chunks around it.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <thread>

#include "internal.h"

namespace tamix {
namespace {

constexpr int kZlibLevel = 6;              // Ghostscript's file sizes at a fraction of its time
constexpr size_t kMinBandBytes = 256 << 10;  // smaller bands cost more than they save
constexpr size_t kIdatChunk = 1 << 20;

struct Band {
    std::vector<uint8_t> out;
    uLong adler = 1;
    uLong length = 0;
    bool ok = false;
};

// Filtered row: "Up" for full-byte samples (the rows of a page repeat), "None" for packed
// and palette samples.
void FilterRow(const Raster& r, int y, size_t rowBytes, bool up, std::vector<uint8_t>& cur,
               std::vector<uint8_t>& prev, uint8_t* out) {
    if (r.bits == 24) {
        std::memcpy(cur.data(), r.Row(y), rowBytes);
    } else {
        PackRow(r.Row(y), r.width, r.bits, cur.data());
    }
    out[0] = up ? 2 : 0;
    if (up && y > 0) {
        for (size_t i = 0; i < rowBytes; ++i) out[1 + i] = static_cast<uint8_t>(cur[i] - prev[i]);
    } else {
        std::memcpy(out + 1, cur.data(), rowBytes);
    }
    cur.swap(prev);
}

void DeflateBand(const Raster& r, int y0, int y1, bool last, size_t rowBytes, bool up, Band& band) {
    z_stream zs{};
    if (deflateInit2(&zs, kZlibLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    std::vector<uint8_t> cur(rowBytes), prev(rowBytes), line(rowBytes + 1);
    if (up && y0 > 0) {
        // The previous row of the band before, unfiltered, for the first "Up" row.
        std::memcpy(prev.data(), r.Row(y0 - 1), rowBytes);
    }
    const size_t raw = (rowBytes + 1) * static_cast<size_t>(y1 - y0);
    band.out.resize(deflateBound(&zs, raw) + 64);
    zs.next_out = band.out.data();
    zs.avail_out = static_cast<uInt>(band.out.size());
    bool ok = true;
    for (int y = y0; y < y1 && ok; ++y) {
        FilterRow(r, y, rowBytes, up, cur, prev, line.data());
        band.adler = adler32(band.adler, line.data(), static_cast<uInt>(line.size()));
        zs.next_in = line.data();
        zs.avail_in = static_cast<uInt>(line.size());
        const int flush = y + 1 < y1 ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        const int rc = deflate(&zs, flush);
        ok = (rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR) && zs.avail_in == 0;
        if (flush == Z_FINISH) ok = ok && rc == Z_STREAM_END;
    }
    band.length = static_cast<uLong>(raw);
    band.out.resize(band.out.size() - zs.avail_out);
    deflateEnd(&zs);
    band.ok = ok;
}

int CompressImage(const Raster& r, size_t rowBytes, bool up, std::vector<uint8_t>& zdata) {
    const size_t total = (rowBytes + 1) * static_cast<size_t>(r.height);
    const int maxBands = static_cast<int>(std::max<size_t>(1, total / kMinBandBytes));
    std::vector<Band> bands;
    int count = std::min(maxBands, std::max(1, static_cast<int>(std::thread::hardware_concurrency())));
    count = std::min(count, r.height);
    bands.resize(count);
    const int per = (r.height + count - 1) / count;
    ParallelFor(count, 1, [&](int b0, int b1) {
        for (int b = b0; b < b1; ++b) {
            const int y0 = b * per, y1 = std::min(r.height, y0 + per);
            if (y0 < y1) DeflateBand(r, y0, y1, y1 == r.height, rowBytes, up, bands[b]);
            else bands[b].ok = true;
        }
    });
    size_t size = 2 + 4;
    for (const Band& b : bands) {
        if (!b.ok) return TAMIX_E_ENCODE;
        size += b.out.size();
    }
    zdata.clear();
    zdata.reserve(size);
    zdata.push_back(0x78);
    zdata.push_back(0x9C);
    uLong adler = 1;
    for (const Band& b : bands) {
        zdata.insert(zdata.end(), b.out.begin(), b.out.end());
        adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.length));
    }
    for (int s = 24; s >= 0; s -= 8) zdata.push_back(static_cast<uint8_t>(adler >> s));
    return TAMIX_OK;
}

void OnPngError(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }
void OnPngWarning(png_structp, png_const_charp) {}

void PutPngData(png_structp png, png_bytep data, size_t size) {
    if (!static_cast<EncoderSink*>(png_get_io_ptr(png))->Put(data, size)) png_error(png, "write");
}

void FlushPngData(png_structp png) {
    if (!static_cast<EncoderSink*>(png_get_io_ptr(png))->Flush()) png_error(png, "write");
}

// Only plain data lives in this frame, so the jump back from libpng's error leaves
// nothing behind.
int EmitPng(EncoderSink& sink, const Raster& r, int colorType, int depth, const png_color* pal, int palCount,
            const uint8_t* zdata, size_t zsize) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!png) return TAMIX_E_NO_MEMORY;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return TAMIX_E_NO_MEMORY;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return sink.Result(TAMIX_E_ENCODE);
    }
    png_set_write_fn(png, &sink, PutPngData, FlushPngData);
    png_set_IHDR(png, info, r.width, r.height, depth, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palCount > 0) png_set_PLTE(png, info, pal, palCount);
    png_set_pHYs(png, info, static_cast<png_uint_32>(r.xdpi / 0.0254 + 0.5),
                 static_cast<png_uint_32>(r.ydpi / 0.0254 + 0.5), PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (size_t at = 0; at < zsize; at += kIdatChunk)
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), zdata + at, std::min(kIdatChunk, zsize - at));
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    png_destroy_write_struct(&png, &info);
    return sink.Result(TAMIX_OK);
}

}  // namespace

int WritePng(const Raster& r, FILE* fp) {
    int colorType, depth;
    size_t rowBytes;
    std::vector<png_color> pal;
    if (r.bits == 24) {
        colorType = PNG_COLOR_TYPE_RGB;
        depth = 8;
        rowBytes = static_cast<size_t>(r.width) * 3;
    } else {
        depth = r.bits;
        rowBytes = (static_cast<size_t>(r.width) * r.bits + 7) / 8;
        if (r.gray) {
            colorType = PNG_COLOR_TYPE_GRAY;
        } else {
            colorType = PNG_COLOR_TYPE_PALETTE;
            for (const Rgb& c : r.palette) pal.push_back(png_color{c.r, c.g, c.b});
        }
    }
    const bool up = depth == 8 && colorType != PNG_COLOR_TYPE_PALETTE;
    std::vector<uint8_t> zdata;
    try {
        const int rc = CompressImage(r, rowBytes, up, zdata);
        if (rc != TAMIX_OK) return rc;
    } catch (const std::bad_alloc&) {
        return TAMIX_E_NO_MEMORY;
    }
    EncoderSink sink(fp);
    return EmitPng(sink, r, colorType, depth, pal.data(), static_cast<int>(pal.size()), zdata.data(), zdata.size());
}

}  // namespace tamix
