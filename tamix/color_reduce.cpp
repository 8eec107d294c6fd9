// Colour reduction: the depth each format writes for the asked colour mode.
#include <libimagequant.h>

#include <algorithm>
#include <memory>

#include "internal.h"

namespace tamix {
namespace {

// The weights 77 + 150 + 29 add up to 256, so the shift by 8 divides by 256 and the added 128
// rounds to nearest. White (255, 255, 255) gives (65280 + 128) >> 8 = 255, so the result always
// fits a byte.
inline uint8_t Luma(const uint8_t* p) {
    return static_cast<uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8);
}

// Returns `levels` evenly spaced grays with step 255 / (levels - 1). For 16 levels the step is 17
// and the ramp ends exactly on 255; for 256 levels the step is 1, so index equals gray value.
// `levels` must be at least 2.
std::vector<Rgb> GrayRamp(int levels) {
    std::vector<Rgb> pal(levels);
    const int step = 255 / (levels - 1);
    for (int i = 0; i < levels; ++i) {
        const auto v = static_cast<uint8_t>(i * step);
        pal[i] = Rgb{v, v, v};
    }
    return pal;
}

// Gray levels error-diffused (Floyd-Steinberg) onto `levels` evenly spaced levels.
void DitherGray(const Image& img, int levels, Raster& out) {
    const int w = img.width;
    const int step = 255 / (levels - 1);
    // Error sums for this row and the next, padded by one slot on each side. Pixel x lives at
    // index x + 1, so its left neighbour (index x) and right neighbour (index x + 2) never fall
    // outside the vector.
    std::vector<int> cur(w + 2, 0), next(w + 2, 0);
    for (int y = 0; y < img.height; ++y) {
        const uint8_t* in = img.Row(y);
        uint8_t* dst = out.data.data() + static_cast<size_t>(y) * w;
        std::fill(next.begin(), next.end(), 0);
        for (int x = 0; x < w; ++x) {
            // Errors are stored sixteen times too large, because the weights 7, 3, 5 and 1 sum to
            // 16; they are divided only here, where they are used.
            const int want = std::clamp(Luma(in + x * 3) + cur[x + 1] / 16, 0, 255);
            // Picks the nearest level index. With 16 levels (step 17) and want 100: (100 + 8) / 17
            // = 6, which is gray 102, leaving an error of -2. The index, not the gray value, is
            // stored; the palette maps it back.
            const int level = (want + step / 2) / step;
            dst[x] = static_cast<uint8_t>(level);
            const int err = want - level * step;
            cur[x + 2] += err * 7;
            next[x] += err * 3;
            next[x + 1] += err * 5;
            next[x + 2] += err;
        }
        // The next row's collected errors become the current ones, and the old vector is reused
        // after being zeroed at the top of the loop.
        cur.swap(next);
    }
}

// One deleter for all three libimagequant handles: overload resolution picks the matching destroy
// call, so each unique_ptr frees its handle on every return path.
struct LiqDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    void operator()(liq_image* p) const { liq_image_destroy(p); }
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

// Row callback for libimagequant. It widens packed RGB to RGBA with full opacity; `user` is the
// Image handed to liq_image_create_custom.
void FeedRow(liq_color rowOut[], int row, int width, void* user) {
    const uint8_t* in = static_cast<const Image*>(user)->Row(row);
    for (int x = 0; x < width; ++x, in += 3) rowOut[x] = liq_color{in[0], in[1], in[2], 255};
}

// Rendered pages often hold only a few colours: those are kept exactly, without a
// quantizer and without dithering. False when there are more than `colors`.
bool ExactPalette(const Image& img, int colors, Raster& out) {
    // Keys hold only 24 bits, so this value can never equal a real colour.
    constexpr uint32_t kEmpty = 0xFFFFFFFF;
    constexpr size_t kSlots = 1024;  // a power of two, well above 256 entries
    std::vector<uint32_t> keys(kSlots, kEmpty);
    std::vector<uint8_t> slotIndex(kSlots, 0);
    std::vector<Rgb> palette;
    // Caches the last colour seen, so a run of equal pixels skips the hash lookup. It starts at
    // kEmpty so that the first pixel is always looked up.
    uint32_t lastKey = kEmpty;
    uint8_t lastIndex = 0;
    const size_t n = static_cast<size_t>(img.width) * img.height;
    const uint8_t* p = img.rgb.data();
    for (size_t i = 0; i < n; ++i, p += 3) {
        const uint32_t key = (p[0] << 16) | (p[1] << 8) | p[2];
        if (key != lastKey) {
            // Multiplicative hash masked to 10 bits, with linear probing below. At most `colors`
            // keys are ever inserted, because the check before an insert returns first. That keeps
            // the 1024-slot table far from full, so probing always ends.
            size_t slot = (key * 2654435761u) & (kSlots - 1);
            while (keys[slot] != kEmpty && keys[slot] != key) slot = (slot + 1) & (kSlots - 1);
            if (keys[slot] == kEmpty) {
                // On this early return `out.data` is partly written; the quantizer path then
                // rewrites every pixel.
                if (static_cast<int>(palette.size()) == colors) return false;
                keys[slot] = key;
                slotIndex[slot] = static_cast<uint8_t>(palette.size());
                palette.push_back(Rgb{p[0], p[1], p[2]});
            }
            lastKey = key;
            lastIndex = slotIndex[slot];
        }
        out.data[i] = lastIndex;
    }
    // The palette has only as many entries as there are distinct colours. A black-and-white page
    // asked at 8 bits gets 2 entries.
    out.palette = std::move(palette);
    return true;
}

int Quantize(const Image& img, int colors, Raster& out) {
    if (ExactPalette(img, colors, out)) return TAMIX_OK;
    std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
    if (!attr) return TAMIX_E_NO_MEMORY;
    liq_set_max_colors(attr.get(), colors);
    // Opaque RGB rows are pulled on demand through FeedRow. The const_cast is only there because
    // the callback's user pointer is non-const.
    liq_set_speed(attr.get(), 6);
    std::unique_ptr<liq_image, LiqDeleter> image(liq_image_create_custom(
        attr.get(), FeedRow, const_cast<Image*>(&img), img.width, img.height, 0));
    if (!image) return TAMIX_E_ENCODE;
    liq_result* raw = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK || !raw) return TAMIX_E_ENCODE;
    std::unique_ptr<liq_result, LiqDeleter> result(raw);
    // Unlike the exact path, the quantized result is fully dithered.
    liq_set_dithering_level(result.get(), 1.0f);
    if (liq_write_remapped_image(result.get(), image.get(), out.data.data(), out.data.size()) != LIQ_OK)
        return TAMIX_E_ENCODE;
    // The palette is read after the remap and copied without alpha, since every input pixel was
    // opaque.
    const liq_palette* pal = liq_get_palette(result.get());
    out.palette.clear();
    for (unsigned i = 0; i < pal->count; ++i)
        out.palette.push_back(Rgb{pal->entries[i].r, pal->entries[i].g, pal->entries[i].b});
    return TAMIX_OK;
}

}  // namespace

int ReduceForFormat(Image&& img, const Options& opts, int format, Raster& out) {
    int bits = opts.bits;
    // Gray is decided from the asked depth, before the format changes it. A GIF asked at 24 bits
    // with grayscale therefore gets a 256-colour palette, not a gray ramp.
    bool gray = opts.grayscale && (bits == 8 || bits == 4);
    bool jpegGrayFromBlackWhite = false;
    if (format == TAMIX_FORMAT_JPEG) {
        // JPEG carries 24-bit colour or 8-bit gray only.
        if (bits == 1) {
            // JPEG has no 1-bit form, so the page is dithered to black and white as usual and then
            // widened to 8-bit gray below.
            jpegGrayFromBlackWhite = true;
        } else if (gray) {
            bits = 8;
        } else {
            bits = 24;
        }
    } else if (format == TAMIX_FORMAT_GIF && bits == 24) {
        bits = 8;
    }

    out.width = img.width;
    out.height = img.height;
    out.xdpi = img.xdpi;
    out.ydpi = img.ydpi;
    out.bits = bits;
    out.gray = gray || bits == 1;
    try {
        if (bits == 24) {
            // Moves the pixels out, which is why the image is taken by rvalue reference; `img` is
            // left without pixels.
            out.data = std::move(img.rgb);
            out.palette.clear();
            return TAMIX_OK;
        }
        // One index byte per pixel. This allocation, like the others here, may throw bad_alloc,
        // which is caught below.
        out.data.resize(static_cast<size_t>(img.width) * img.height);
        if (bits == 1) {
            DitherGray(img, 2, out);
            out.palette = {Rgb{0, 0, 0}, Rgb{255, 255, 255}};
            if (jpegGrayFromBlackWhite) {
                // Index 1 becomes 255 and index 0 stays 0. With the 256-entry ramp each index then
                // equals its gray value.
                for (auto& v : out.data) v = v ? 255 : 0;
                out.bits = 8;
                out.palette = GrayRamp(256);
            }
            return TAMIX_OK;
        }
        if (gray && bits == 8) {
            // Rows are independent here, so they are split across cores in tasks of at least 64
            // rows. DitherGray stays serial because its error carries from row to row.
            ParallelFor(img.height, 64, [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    const uint8_t* in = img.Row(y);
                    uint8_t* dst = out.data.data() + static_cast<size_t>(y) * img.width;
                    for (int x = 0; x < img.width; ++x) dst[x] = Luma(in + x * 3);
                }
            });
            out.palette = GrayRamp(256);
            return TAMIX_OK;
        }
        if (gray) {
            DitherGray(img, 16, out);
            out.palette = GrayRamp(16);
            return TAMIX_OK;
        }
        // Colour output is quantized to 256 colours at 8 bits and 16 at 4 bits.
        return Quantize(img, bits == 8 ? 256 : 16, out);
    } catch (const std::bad_alloc&) {
        return TAMIX_E_NO_MEMORY;
    }
}

}  // namespace tamix
