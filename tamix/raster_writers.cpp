// The formats written by our own code: BMP, PCX, and the two metafiles (EMF, WMF), which
// hold the page as one device-independent bitmap record.
#include <cmath>
#include <cstring>

#include "internal.h"

namespace tamix {
namespace {

constexpr uint32_t kSrcCopy = 0x00CC0020;

// Converts dots per inch to the pixels per metre a DIB header stores, rounded to nearest: 96 dpi
// gives 96 / 0.0254 = 3779.5, stored as 3780.
uint32_t PelsPerMetre(int dpi) { return static_cast<uint32_t>(std::lround(dpi / 0.0254)); }

// Bytes per DIB row, padded to a multiple of four: 10 pixels at 1 bit need 2 bytes and take 4, and
// 3 pixels at 24 bits need 9 and take 12.
size_t DibStride(const Raster& r) { return ((static_cast<size_t>(r.width) * r.bits + 31) / 32) * 4; }

bool Put(FILE* fp, const std::vector<uint8_t>& v) { return fwrite(v.data(), 1, v.size(), fp) == v.size(); }

}  // namespace

// Byte count of what BuildDibHeader appends: 40 for the info header plus four per palette entry at
// depths up to 8, so an 8-bit raster with 256 colours gives 40 + 1024 = 1064.
size_t DibHeaderSize(const Raster& r) { return 40 + (r.bits <= 8 ? r.palette.size() * 4 : 0); }

size_t DibBitsSize(const Raster& r) { return DibStride(r) * r.height; }

// Appends the info header and, for palette depths, the colour table as blue, green, red, zero
// quads. The pixels are not included, so callers stream them with WriteDibBits directly after,
// where the sizes and offsets they wrote expect them.
void BuildDibHeader(const Raster& r, std::vector<uint8_t>& out) {
    PutLe32(out, 40);
    PutLe32(out, static_cast<uint32_t>(r.width));
    PutLe32(out, static_cast<uint32_t>(r.height));  // positive: bottom-up rows
    PutLe16(out, 1);
    PutLe16(out, static_cast<uint32_t>(r.bits));
    PutLe32(out, 0);  // BI_RGB
    PutLe32(out, static_cast<uint32_t>(DibBitsSize(r)));
    PutLe32(out, PelsPerMetre(r.xdpi));
    PutLe32(out, PelsPerMetre(r.ydpi));
    // Colours used is the palette's size, and the zero that follows counts every colour as
    // important.
    PutLe32(out, r.bits <= 8 ? static_cast<uint32_t>(r.palette.size()) : 0);
    PutLe32(out, 0);
    if (r.bits <= 8) {
        for (const Rgb& c : r.palette) {
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
            out.push_back(0);
        }
    }
}

bool WriteDibBits(const Raster& r, FILE* fp) {
    // Zero-filled once and reused, so the padding bytes past the pixels of a 24-bit row stay zero
    // in every row.
    std::vector<uint8_t> row(DibStride(r), 0);
    for (int y = r.height - 1; y >= 0; --y) {
        const uint8_t* in = r.Row(y);
        // A 24-bit raster row holds red first, while a DIB pixel holds blue first, so the first
        // and third bytes of each pixel swap places.
        if (r.bits == 24) {
            for (int x = 0; x < r.width; ++x) {
                row[x * 3] = in[x * 3 + 2];
                row[x * 3 + 1] = in[x * 3 + 1];
                row[x * 3 + 2] = in[x * 3];
            }
        } else {
            PackRow(in, r.width, r.bits, row.data());
        }
        if (fwrite(row.data(), 1, row.size(), fp) != row.size()) return false;
    }
    return true;
}

int WriteBmp(const Raster& r, FILE* fp) {
    std::vector<uint8_t> head;
    const size_t headerSize = 14 + DibHeaderSize(r);
    const uint64_t total = headerSize + DibBitsSize(r);
    // The file size field holds 32 bits, so a larger total is refused before anything is written.
    if (total > UINT32_MAX) return TAMIX_E_TOO_LARGE;
    head.push_back('B');
    head.push_back('M');
    PutLe32(head, static_cast<uint32_t>(total));
    PutLe32(head, 0);
    PutLe32(head, static_cast<uint32_t>(headerSize));
    BuildDibHeader(r, head);
    // The bits are written only after the header went out, and either failure hands the errno of
    // that write to WriteFailure.
    return Put(fp, head) && WriteDibBits(r, fp) ? TAMIX_OK : WriteFailure(errno);
}

// --- PCX ------------------------------------------------------------------------------
namespace {

// Appends PCX run-length code for n bytes. A run of 2 to 63 equal bytes becomes a count byte (top
// two bits set, count in the low six) followed by the value. A lone byte with both top bits set
// would read as a count, so it gets a count of 1: 05 05 05 gives C3 05, a lone C5 gives C1 C5, and
// a lone 05 stays 05.
void RlePcx(const uint8_t* in, size_t n, std::vector<uint8_t>& out) {
    size_t i = 0;
    while (i < n) {
        const uint8_t v = in[i];
        size_t run = 1;
        while (i + run < n && run < 63 && in[i + run] == v) ++run;
        if (run > 1 || (v & 0xC0) == 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
        out.push_back(v);
        i += run;
    }
}

}  // namespace

int WritePcx(const Raster& r, FILE* fp) {
    if (r.width > 65536 || r.height > 65536) return TAMIX_E_TOO_LARGE;
    const bool planar4 = r.bits == 4;
    const int planes = r.bits == 24 ? 3 : planar4 ? 4 : 1;
    const int bitsPerPlane = (r.bits == 24 || r.bits == 8) ? 8 : 1;
    // Bytes per plane line, rounded up to whole bytes and then to an even count: 17 pixels at 8
    // bits give 17, then 18, and 10 pixels at 1 bit give 2.
    size_t bytesPerLine = (static_cast<size_t>(r.width) * bitsPerPlane + 7) / 8;
    bytesPerLine += bytesPerLine & 1;  // even, as the format asks
    if (bytesPerLine > 65535) return TAMIX_E_TOO_LARGE;

    std::vector<uint8_t> head(128, 0);
    head[0] = 0x0A;
    head[1] = 5;
    head[2] = 1;
    head[3] = static_cast<uint8_t>(bitsPerPlane);
    auto set16 = [&](int at, uint32_t v) {
        head[at] = static_cast<uint8_t>(v);
        head[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    set16(8, r.width - 1);
    set16(10, r.height - 1);
    set16(12, r.xdpi);
    set16(14, r.ydpi);
    if (r.bits <= 4) {
        for (size_t i = 0; i < r.palette.size() && i < 16; ++i) {
            head[16 + i * 3] = r.palette[i].r;
            head[17 + i * 3] = r.palette[i].g;
            head[18 + i * 3] = r.palette[i].b;
        }
    }
    head[65] = static_cast<uint8_t>(planes);
    set16(66, static_cast<uint32_t>(bytesPerLine));
    set16(68, r.gray ? 2 : 1);
    if (!Put(fp, head)) return WriteFailure(errno);

    // One plane line is built at a time, and packed gathers the encoded planes of a row so each
    // row is a single write. The reserve covers the worst case, where every byte has both top bits
    // set and doubles.
    std::vector<uint8_t> plane(bytesPerLine), packed;
    packed.reserve(bytesPerLine * planes * 2);
    for (int y = 0; y < r.height; ++y) {
        const uint8_t* in = r.Row(y);
        packed.clear();
        for (int p = 0; p < planes; ++p) {
            std::fill(plane.begin(), plane.end(), 0);
            if (r.bits == 24) {
                for (int x = 0; x < r.width; ++x) plane[x] = in[x * 3 + p];
            } else if (planar4) {
                // Bit p of each 4-bit index goes to plane p, most significant bit first: pixel 9
                // lands in byte 1 under mask 0x40.
                for (int x = 0; x < r.width; ++x)
                    if ((in[x] >> p) & 1) plane[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            } else {
                PackRow(in, r.width, r.bits, plane.data());
            }
            RlePcx(plane.data(), plane.size(), packed);
        }
        if (!Put(fp, packed)) return WriteFailure(errno);
    }
    if (r.bits == 8) {
        // Follows the pixels: a 0x0C marker, then 256 RGB triples, with entries past the palette's
        // size left zero.
        std::vector<uint8_t> pal(769, 0);
        pal[0] = 0x0C;
        for (size_t i = 0; i < r.palette.size() && i < 256; ++i) {
            pal[1 + i * 3] = r.palette[i].r;
            pal[2 + i * 3] = r.palette[i].g;
            pal[3 + i * 3] = r.palette[i].b;
        }
        if (!Put(fp, pal)) return WriteFailure(errno);
    }
    return TAMIX_OK;
}

// --- EMF ------------------------------------------------------------------------------
int WriteEmf(const Raster& r, FILE* fp) {
    constexpr uint32_t kHeaderSize = 108, kEofSize = 20, kStretchFixed = 80;
    const uint64_t dibHead = DibHeaderSize(r), dibBits = DibBitsSize(r);
    // For 100 x 50 at 24 bits the stride is 300, so dibBits is 15000, dibHead is 40, recSize is
    // 15120, and the total is 108 + 15120 + 20 = 15248 bytes.
    const uint64_t recSize = kStretchFixed + dibHead + dibBits;
    const uint64_t total = kHeaderSize + recSize + kEofSize;
    if (total > UINT32_MAX) return TAMIX_E_TOO_LARGE;
    const auto w = static_cast<uint32_t>(r.width), h = static_cast<uint32_t>(r.height);
    // Frame in 0.01 mm, inclusive like the bounds.
    const auto frameW = static_cast<uint32_t>(std::lround(r.width * 2540.0 / r.xdpi));
    const auto frameH = static_cast<uint32_t>(std::lround(r.height * 2540.0 / r.ydpi));

    std::vector<uint8_t> v;
    PutLe32(v, 1);  // EMR_HEADER
    PutLe32(v, kHeaderSize);
    PutLe32(v, 0); PutLe32(v, 0); PutLe32(v, w - 1); PutLe32(v, h - 1);  // rclBounds
    PutLe32(v, 0); PutLe32(v, 0);
    PutLe32(v, frameW ? frameW - 1 : 0); PutLe32(v, frameH ? frameH - 1 : 0);  // rclFrame
    PutLe32(v, 0x464D4520);  // " EMF"
    PutLe32(v, 0x00010000);
    PutLe32(v, static_cast<uint32_t>(total));
    PutLe32(v, 3);  // records
    PutLe16(v, 1);  // handles (index 0 is reserved)
    PutLe16(v, 0);
    PutLe32(v, 0); PutLe32(v, 0);  // no description
    PutLe32(v, 0);  // palette entries
    // Reference device: a 100-inch square at the image's resolution, so that pixels per
    // millimetre are exact.
    PutLe32(v, static_cast<uint32_t>(r.xdpi) * 100); PutLe32(v, static_cast<uint32_t>(r.ydpi) * 100);
    PutLe32(v, 2540); PutLe32(v, 2540);
    PutLe32(v, 0); PutLe32(v, 0); PutLe32(v, 0);  // no pixel format, no OpenGL
    PutLe32(v, 2540000); PutLe32(v, 2540000);

    PutLe32(v, 81);  // EMR_STRETCHDIBITS
    PutLe32(v, static_cast<uint32_t>(recSize));
    PutLe32(v, 0); PutLe32(v, 0); PutLe32(v, w - 1); PutLe32(v, h - 1);
    PutLe32(v, 0); PutLe32(v, 0);  // xDest, yDest
    PutLe32(v, 0); PutLe32(v, 0);  // xSrc, ySrc
    PutLe32(v, w); PutLe32(v, h);  // cxSrc, cySrc
    // The offsets count from the start of this record, and the bits sit directly after the info
    // header and colour table.
    PutLe32(v, kStretchFixed);
    PutLe32(v, static_cast<uint32_t>(dibHead));
    PutLe32(v, static_cast<uint32_t>(kStretchFixed + dibHead));
    PutLe32(v, static_cast<uint32_t>(dibBits));
    PutLe32(v, 0);  // DIB_RGB_COLORS
    PutLe32(v, kSrcCopy);
    PutLe32(v, w); PutLe32(v, h);  // cxDest, cyDest
    // The info header goes into v and the bits are streamed straight after it, in the order the
    // record's offsets describe.
    BuildDibHeader(r, v);
    if (!Put(fp, v) || !WriteDibBits(r, fp)) return WriteFailure(errno);

    v.clear();
    PutLe32(v, 14);  // EMR_EOF
    PutLe32(v, kEofSize);
    PutLe32(v, 0);
    PutLe32(v, 16);
    PutLe32(v, kEofSize);
    return Put(fp, v) ? TAMIX_OK : WriteFailure(errno);
}

// --- WMF ------------------------------------------------------------------------------
int WriteWmf(const Raster& r, FILE* fp) {
    constexpr int kMaxWmfSide = 32767;
    // One unit per inch for both axes: the height is given in horizontal dots.
    const long extW = r.width;
    // The height is measured in horizontal dots. For example, 100 rows at 200 x 100 dpi span one
    // inch, which is 200 horizontal dots, so extH is 200.
    const long extH = std::lround(static_cast<double>(r.height) * r.xdpi / r.ydpi);
    if (r.width > kMaxWmfSide || r.height > kMaxWmfSide || extH > kMaxWmfSide || extH < 1)
        return TAMIX_E_TOO_LARGE;
    const uint64_t dibBytes = DibHeaderSize(r) + DibBitsSize(r);
    // The stretch record has 28 fixed bytes (size, function, operation, usage and eight 16-bit
    // values) plus the bitmap, counted in 16-bit words. DIB sizes are always even, so halving
    // loses nothing.
    const uint64_t stretchWords = (28 + dibBytes) / 2;
    // Counts the 9-word header, the setup records of 4, 5 and 5 words, the stretch record and the
    // 3-word end record. The placeable header is not counted.
    const uint64_t totalWords = 9 + 4 + 5 + 5 + stretchWords + 3;
    if (totalWords > UINT32_MAX) return TAMIX_E_TOO_LARGE;

    std::vector<uint8_t> v;
    PutLe32(v, 0x9AC6CDD7);  // placeable header
    PutLe16(v, 0);
    PutLe16(v, 0); PutLe16(v, 0);
    PutLe16(v, static_cast<uint32_t>(extW)); PutLe16(v, static_cast<uint32_t>(extH));
    PutLe16(v, static_cast<uint32_t>(r.xdpi));
    PutLe32(v, 0);
    // Checksum: the XOR of the ten 16-bit words before it, which are exactly the 20 bytes v holds
    // at this point.
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2) sum ^= static_cast<uint16_t>(v[i] | (v[i + 1] << 8));
    PutLe16(v, sum);

    PutLe16(v, 1);  // memory metafile
    PutLe16(v, 9);
    PutLe16(v, 0x0300);
    PutLe32(v, static_cast<uint32_t>(totalWords));
    PutLe16(v, 0);
    PutLe32(v, static_cast<uint32_t>(stretchWords));
    PutLe16(v, 0);

    PutLe32(v, 4); PutLe16(v, 0x0103); PutLe16(v, 8);  // SETMAPMODE MM_ANISOTROPIC
    PutLe32(v, 5); PutLe16(v, 0x020B); PutLe16(v, 0); PutLe16(v, 0);  // SETWINDOWORG
    PutLe32(v, 5); PutLe16(v, 0x020C);  // SETWINDOWEXT y, x
    PutLe16(v, static_cast<uint32_t>(extH)); PutLe16(v, static_cast<uint32_t>(extW));

    // Parameters run in reverse order. The destination extent equals the window extent set above,
    // so the bitmap fills the window.
    PutLe32(v, static_cast<uint32_t>(stretchWords));
    PutLe16(v, 0x0F43);  // STRETCHDIB
    PutLe32(v, kSrcCopy);
    PutLe16(v, 0);  // DIB_RGB_COLORS
    PutLe16(v, static_cast<uint32_t>(r.height)); PutLe16(v, static_cast<uint32_t>(r.width));
    PutLe16(v, 0); PutLe16(v, 0);  // ySrc, xSrc
    PutLe16(v, static_cast<uint32_t>(extH)); PutLe16(v, static_cast<uint32_t>(extW));
    PutLe16(v, 0); PutLe16(v, 0);  // yDst, xDst
    BuildDibHeader(r, v);
    if (!Put(fp, v) || !WriteDibBits(r, fp)) return WriteFailure(errno);

    v.clear();
    PutLe32(v, 3);
    PutLe16(v, 0);  // EOF
    return Put(fp, v) ? TAMIX_OK : WriteFailure(errno);
}

}  // namespace tamix
