// Reads the Windows BMP page files that Ghostscript writes (and the other uncompressed
// variants). Every length is checked against the file before anything is allocated.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "internal.h"

namespace tamix {
namespace {

// Used when the file gives no resolution, or one that rounds outside 1 to TAMIX_MAX_DPI.
constexpr int kDefaultDpi = 150;
// BMP compression codes: plain pixels, and pixels read through three colour masks.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

// Closes the file on every return path of ProbeBmp and ReadBmp.
struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// p[3] is widened before the shift, so a top byte of 0x80 or more is not shifted into the sign bit
// of an int.
uint32_t Le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One colour channel described by a bit mask.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    // The shift is the number of zero bits below the mask, and max is the mask moved down to bit
    // 0; for 0x03E0 that gives shift 5 and max 31. A zero mask leaves max at 0, and Get then
    // returns 0.
    explicit Channel(uint32_t m = 0) : mask(m) {
        if (!mask) return;
        while (!((mask >> shift) & 1)) ++shift;
        max = mask >> shift;
    }
    uint8_t Get(uint32_t px) const {
        if (!max) return 0;
        // Scales the field to 0..255 with rounding: 31 gives 255, and 16 gives (16*255+15)/31 =
        // 132.
        return static_cast<uint8_t>((((px & mask) >> shift) * 255 + max / 2) / max);
    }
};

struct BmpHeader {
    uint32_t offBits = 0;
    int width = 0;
    int height = 0;
    // A file stores a negative height for rows written top first. The height kept here is the
    // absolute value, and this flag records the sign.
    bool topDown = false;
    int bits = 0;
    uint32_t compression = 0;
    int xdpi = kDefaultDpi;
    int ydpi = kDefaultDpi;
    std::vector<Rgb> palette;
    Channel red, green, blue;
    // Bytes per file row, padded to a multiple of 4.
    size_t stride = 0;
};

// Converts pixels per metre to dots per inch: 5906 ppm times 0.0254 rounds to 150.
int DpiFromPpm(int32_t ppm) {
    if (ppm <= 0) return kDefaultDpi;
    long dpi = std::lround(ppm * 0.0254);
    if (dpi < 1 || dpi > TAMIX_MAX_DPI) return kDefaultDpi;
    return static_cast<int>(dpi);
}

int ParseHeader(FILE* f, BmpHeader& h) {
    struct stat st;
    // Only a regular file has a size that the length checks below can rely on.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return TAMIX_E_OPEN;
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);

    // Room for the 14-byte file header, the longest accepted info header, and the three masks that
    // may follow a 40-byte header.
    uint8_t head[14 + 124 + 12];
    // Reads the file header and the first field of the info header, which gives that header's
    // length.
    if (fileSize < 14 + 40 || fread(head, 1, 14 + 4, f) != 18) return TAMIX_E_BAD_IMAGE;
    if (head[0] != 'B' || head[1] != 'M') return TAMIX_E_BAD_IMAGE;
    h.offBits = Le32(head + 10);
    const uint32_t infoSize = Le32(head + 14);
    if (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
        return TAMIX_E_BAD_IMAGE;
    if (fread(head + 18, 1, infoSize - 4, f) != infoSize - 4) return TAMIX_E_BAD_IMAGE;
    const uint8_t* info = head + 14;
    const int32_t width = static_cast<int32_t>(Le32(info + 4));
    const int32_t height = static_cast<int32_t>(Le32(info + 8));
    const uint16_t planes = Le16(info + 12);
    h.bits = Le16(info + 14);
    h.compression = Le32(info + 16);
    h.xdpi = DpiFromPpm(static_cast<int32_t>(Le32(info + 24)));
    h.ydpi = DpiFromPpm(static_cast<int32_t>(Le32(info + 28)));
    const uint32_t colorsUsed = Le32(info + 32);

    if (planes != 1 || width <= 0 || height == 0) return TAMIX_E_BAD_IMAGE;
    // Widened before negating, so the smallest 32-bit height does not overflow.
    const int64_t absHeight = height < 0 ? -static_cast<int64_t>(height) : height;
    // The size limits are checked before anything is allocated from width and height.
    if (width > TAMIX_MAX_SIDE || absHeight > TAMIX_MAX_SIDE ||
        static_cast<int64_t>(width) * absHeight > TAMIX_MAX_PIXELS)
        return TAMIX_E_TOO_LARGE;
    h.width = width;
    h.height = static_cast<int>(absHeight);
    h.topDown = height < 0;

    switch (h.bits) {
    case 1: case 4: case 8: case 24:
        if (h.compression != kBiRgb) return TAMIX_E_BAD_IMAGE;
        break;
    case 16: case 32:
        if (h.compression != kBiRgb && h.compression != kBiBitfields) return TAMIX_E_BAD_IMAGE;
        break;
    default:
        return TAMIX_E_BAD_IMAGE;
    }

    // The palette or masks start right after the info header. A 40-byte header with bit fields has
    // its masks after it, which moves the palette offset by 12. Longer headers hold the masks at
    // offset 40 inside them.
    uint64_t tableOffset = 14 + infoSize;
    if (h.compression == kBiBitfields) {
        const uint8_t* masks = info + 40;
        if (infoSize == 40) {
            if (fread(head + 14 + 40, 1, 12, f) != 12) return TAMIX_E_BAD_IMAGE;
            tableOffset += 12;
        }
        h.red = Channel(Le32(masks));
        h.green = Channel(Le32(masks + 4));
        h.blue = Channel(Le32(masks + 8));
    } else if (h.bits == 16) {
        h.red = Channel(0x7C00);
        h.green = Channel(0x03E0);
        h.blue = Channel(0x001F);
    } else if (h.bits == 32) {
        h.red = Channel(0x00FF0000);
        h.green = Channel(0x0000FF00);
        h.blue = Channel(0x000000FF);
    }

    if (h.bits <= 8) {
        const uint32_t maxColors = 1u << h.bits;
        const uint32_t count = colorsUsed ? colorsUsed : maxColors;
        if (count > maxColors) return TAMIX_E_BAD_IMAGE;
        // The palette must end before the pixel data starts.
        if (tableOffset + count * 4ull > h.offBits) return TAMIX_E_BAD_IMAGE;
        std::vector<uint8_t> table(count * 4);
        if (fseek(f, static_cast<long>(tableOffset), SEEK_SET) != 0 ||
            fread(table.data(), 1, table.size(), f) != table.size())
            return TAMIX_E_BAD_IMAGE;
        // Padded with black to all 2^bits entries, so any index the pixel bits can form is in
        // range even when the file lists fewer colours. Each file entry is stored blue, green,
        // red, reserved.
        h.palette.resize(maxColors, Rgb{0, 0, 0});
        for (uint32_t i = 0; i < count; ++i)
            h.palette[i] = Rgb{table[i * 4 + 2], table[i * 4 + 1], table[i * 4]};
    }

    // Rows are padded to 32 bits: 101 pixels at 24 bits take (2424 + 31) / 32 * 4 = 304 bytes.
    h.stride = ((static_cast<size_t>(h.width) * h.bits + 31) / 32) * 4;
    // The pixel data must start after the palette and end within the file.
    if (h.offBits < tableOffset || h.offBits + static_cast<uint64_t>(h.stride) * h.height > fileSize)
        return TAMIX_E_BAD_IMAGE;
    return TAMIX_OK;
}

void ConvertRow(const BmpHeader& h, const uint8_t* src, uint8_t* dst) {
    const int w = h.width;
    switch (h.bits) {
    case 24:
        for (int x = 0; x < w; ++x, src += 3, dst += 3) {
            // 24-bit pixels are stored blue first, and the output is red, green, blue.
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
        break;
    case 16:
    case 32:
        for (int x = 0; x < w; ++x, dst += 3) {
            uint32_t px = h.bits == 16 ? Le16(src + x * 2) : Le32(src + x * 4);
            dst[0] = h.red.Get(px);
            dst[1] = h.green.Get(px);
            dst[2] = h.blue.Get(px);
        }
        break;
    default: {
        const int bits = h.bits;
        const int perByte = 8 / bits;
        const int mask = (1 << bits) - 1;
        for (int x = 0; x < w; ++x, dst += 3) {
            // The leftmost pixel sits in the high bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
            // 0.
            const int shift = 8 - bits * (x % perByte + 1);
            const Rgb& c = h.palette[(src[x / perByte] >> shift) & mask];
            dst[0] = c.r;
            dst[1] = c.g;
            dst[2] = c.b;
        }
    }
    }
}

int Open(const std::string& path, FilePtr& f) {
    if (path.empty()) return TAMIX_E_ARGUMENT;
    f.reset(fopen(path.c_str(), "rb"));
    return f ? TAMIX_OK : TAMIX_E_OPEN;
}

}  // namespace

// Runs only the header checks and reads no pixel data.
int ProbeBmp(const std::string& path) {
    FilePtr f;
    int rc = Open(path, f);
    if (rc != TAMIX_OK) return rc;
    BmpHeader h;
    return ParseHeader(f.get(), h);
}

int ReadBmp(const std::string& path, Image& out) {
    FilePtr f;
    int rc = Open(path, f);
    if (rc != TAMIX_OK) return rc;
    BmpHeader h;
    if ((rc = ParseHeader(f.get(), h)) != TAMIX_OK) return rc;
    try {
        out.width = h.width;
        out.height = h.height;
        out.xdpi = h.xdpi;
        out.ydpi = h.ydpi;
        out.rgb.assign(static_cast<size_t>(h.width) * h.height * 3, 0);
        std::vector<uint8_t> chunk;
        // Reads about 4 MiB of rows at a time (13981 rows of 300 bytes), and at least one row when
        // a single row is larger.
        const int rowsPerRead = std::max<int>(1, static_cast<int>((4u << 20) / h.stride));
        chunk.resize(h.stride * rowsPerRead);
        if (fseek(f.get(), static_cast<long>(h.offBits), SEEK_SET) != 0) return TAMIX_E_BAD_IMAGE;
        for (int fileRow = 0; fileRow < h.height; fileRow += rowsPerRead) {
            const int n = std::min(rowsPerRead, h.height - fileRow);
            if (fread(chunk.data(), h.stride, n, f.get()) != static_cast<size_t>(n))
                return TAMIX_E_BAD_IMAGE;
            for (int i = 0; i < n; ++i) {
                const int r = fileRow + i;
                // A file stored bottom first holds the image's last row first.
                const int y = h.topDown ? r : h.height - 1 - r;
                ConvertRow(h, chunk.data() + i * h.stride, out.Row(y));
            }
        }
    } catch (const std::bad_alloc&) {
        // A failed allocation leaves no pixel buffer behind.
        out.rgb.clear();
        return TAMIX_E_NO_MEMORY;
    }
    return TAMIX_OK;
}

}  // namespace tamix
