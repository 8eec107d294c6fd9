// Output geometry: resolution change, the custom-size fit, and the resampler behind both.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

#include "internal.h"

namespace tamix {
namespace {

// Weights carry 14 fraction bits, so one is 16384. A sum of weights times 255 (about 4.2 million)
// fits an int32 accumulator.
constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;

// The source pixels that make one output pixel, with fixed-point weights summing to one.
struct Contributions {
    // For output pixel i: the first source index, the number of source pixels, and where their
    // weights start in `weights`.
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset;
    std::vector<int32_t> weights;
};

Contributions MakeContributions(int srcLen, int dstLen) {
    Contributions c;
    c.first.resize(dstLen);
    c.count.resize(dstLen);
    c.offset.resize(dstLen);
    const double scale = static_cast<double>(dstLen) / srcLen;
    std::vector<double> w;
    for (int i = 0; i < dstLen; ++i) {
        w.clear();
        int first;
        if (scale < 1.0) {
            // Shrinking: the average of the source area the output pixel covers.
            const double a = i / scale, b = (i + 1) / scale;
            first = static_cast<int>(std::floor(a));
            // The last index is clamped to the source. Shrinking 3 to 2 (scale 2/3), pixel 0
            // covers [0, 1.5), so j is 0 and 1 with coverage 1 and 0.5.
            const int last = std::min(srcLen - 1, static_cast<int>(std::ceil(b)) - 1);
            for (int j = first; j <= last; ++j)
                w.push_back(std::max(0.0, std::min<double>(b, j + 1) - std::max<double>(a, j)));
        } else {
            // Enlarging: bilinear between the two nearest source centres.
            const double centre = (i + 0.5) / scale - 0.5;
            int j0 = static_cast<int>(std::floor(centre));
            double f = centre - j0;
            // A centre before the first or at or after the last source centre takes that edge
            // pixel alone. This also keeps j0 + 1 from reading past the end.
            if (j0 < 0) { j0 = 0; f = 0; }
            if (j0 >= srcLen - 1) { j0 = srcLen - 1; f = 0; }
            first = j0;
            w.push_back(1.0 - f);
            if (f > 0) w.push_back(f);
        }
        double sum = 0;
        for (double x : w) sum += x;
        c.first[i] = first;
        c.count[i] = static_cast<int>(w.size());
        c.offset[i] = static_cast<int>(c.weights.size());
        int total = 0, largest = 0;
        for (size_t k = 0; k < w.size(); ++k) {
            // The coverages are normalised and rounded. For the 1 and 0.5 example that gives 10923
            // and 5461.
            const int q = static_cast<int>(std::lround(w[k] / sum * kWeightOne));
            c.weights.push_back(q);
            total += q;
            if (q > c.weights[c.offset[i] + largest]) largest = static_cast<int>(k);
        }
        // Rounding can leave the total a unit off. The difference goes to the largest weight, so
        // the weights sum to exactly 16384 and a flat colour passes through unchanged.
        c.weights[c.offset[i] + largest] += kWeightOne - total;
    }
    return c;
}

inline uint8_t Clamp8(int32_t acc) {
    acc = (acc + kWeightOne / 2) >> kWeightBits;
    return static_cast<uint8_t>(std::clamp(acc, 0, 255));
}

// Halves round upward: 2.5 gives 3 and -2.5 gives -2.
long RoundHalfUp(double x) { return static_cast<long>(std::floor(x + 0.5)); }

}  // namespace

void ParallelFor(int count, int minPerTask, const std::function<void(int, int)>& fn) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // The number of tasks is count / minPerTask, kept between 1 and the core count. For 1000 rows,
    // 64 per task and 8 cores that is 15, clamped to 8, with 125 rows each.
    const int tasks = std::clamp(count / std::max(1, minPerTask), 1, cores);
    if (tasks <= 1) {
        fn(0, count);
        return;
    }
    // An exception must not leave a worker thread (that would end the process): it is
    // carried back to the caller as an allocation failure.
    std::atomic<bool> failed{false};
    auto guarded = [&](int b, int e) {
        try {
            fn(b, e);
        } catch (...) {
            failed = true;
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(tasks - 1);
    const int per = (count + tasks - 1) / tasks;
    // Chunk 0 is kept for the calling thread, so worker threads start at chunk 1.
    int started = 1;
    try {
        for (; started < tasks; ++started) {
            const int b = started * per, e = std::min(count, b + per);
            // Rounding `per` up can leave trailing chunks empty; those get no thread.
            if (b < e) threads.emplace_back(guarded, b, e);
        }
    } catch (const std::system_error&) {
        // No more threads to be had: the rest runs here.
    }
    // If thread creation stopped at chunk k, everything from k to the end runs here in one call.
    // When every thread started, started * per is at least count and this is skipped.
    if (started * per < count) guarded(started * per, count);
    guarded(0, std::min(count, per));
    // All workers are joined before `failed` is read and before anything they capture goes out of
    // scope.
    for (auto& t : threads) t.join();
    if (failed) throw std::bad_alloc();
}

int ScaledPixels(int pixels, int toDpi, int fromDpi) {
    // Computes pixels * toDpi / fromDpi, rounded half up, in 64 bits. One pixel going from 150 to
    // 75 dpi (0.5) gives 1. The result is at least 1.
    const int64_t v = (static_cast<int64_t>(pixels) * toDpi * 2 + fromDpi) / (2 * static_cast<int64_t>(fromDpi));
    return static_cast<int>(std::clamp<int64_t>(v, 1, INT32_MAX));
}

int CustomPixels(int points, int dpi) {
    // Points are 1/72 inch, and the 36 rounds half up. 612 pt at 150 dpi gives (91800 + 36) / 72 =
    // 1275.
    const int64_t v = (static_cast<int64_t>(points) * dpi + 36) / 72;
    return static_cast<int>(std::clamp<int64_t>(v, 1, INT32_MAX));
}

void Resample(const Image& src, Image& dst, int w, int h) {
    dst.width = w;
    dst.height = h;
    dst.rgb.assign(static_cast<size_t>(w) * h * 3, 0);

    // Horizontal pass into an intermediate image of the source's height.
    Image tmp;
    const Image* horiz = &src;
    // With an unchanged width the horizontal pass is skipped and the vertical pass reads the
    // source directly.
    if (w != src.width) {
        const Contributions cx = MakeContributions(src.width, w);
        tmp.width = w;
        tmp.height = src.height;
        tmp.rgb.resize(static_cast<size_t>(w) * src.height * 3);
        ParallelFor(src.height, 32, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uint8_t* in = src.Row(y);
                uint8_t* out = tmp.Row(y);
                for (int x = 0; x < w; ++x) {
                    int32_t r = 0, g = 0, b = 0;
                    const int32_t* wt = &cx.weights[cx.offset[x]];
                    const uint8_t* p = in + cx.first[x] * 3;
                    for (int k = 0; k < cx.count[x]; ++k, p += 3) {
                        r += wt[k] * p[0];
                        g += wt[k] * p[1];
                        b += wt[k] * p[2];
                    }
                    out[x * 3] = Clamp8(r);
                    out[x * 3 + 1] = Clamp8(g);
                    out[x * 3 + 2] = Clamp8(b);
                }
            }
        });
        horiz = &tmp;
    }
    // Here `horiz` already has width w (either the temporary or the source), so a same-height
    // result is a plain copy.
    if (h == horiz->height) {
        std::memcpy(dst.rgb.data(), horiz->rgb.data(), dst.rgb.size());
        return;
    }
    const Contributions cy = MakeContributions(horiz->height, h);
    const size_t rowLen = static_cast<size_t>(w) * 3;
    // Each task has its own int32 row accumulator. The output rows are independent, and tasks take
    // at least 16 of them.
    ParallelFor(h, 16, [&](int y0, int y1) {
        std::vector<int32_t> acc(rowLen);
        for (int y = y0; y < y1; ++y) {
            std::fill(acc.begin(), acc.end(), 0);
            for (int k = 0; k < cy.count[y]; ++k) {
                const int32_t wt = cy.weights[cy.offset[y] + k];
                const uint8_t* in = horiz->Row(cy.first[y] + k);
                for (size_t i = 0; i < rowLen; ++i) acc[i] += wt * in[i];
            }
            uint8_t* out = dst.Row(y);
            for (size_t i = 0; i < rowLen; ++i) out[i] = Clamp8(acc[i]);
        }
    });
}

int PrepareGeometry(Image& img, const Options& opts) {
    // A dpi of 0 in the options keeps the source's.
    const int xdpi = opts.xdpi > 0 ? opts.xdpi : img.xdpi;
    const int ydpi = opts.ydpi > 0 ? opts.ydpi : img.ydpi;
    const bool custom = opts.widthPt > 0 && opts.heightPt > 0;

    int outW, outH, fitW, fitH;
    if (custom) {
        outW = CustomPixels(opts.widthPt, xdpi);
        outH = CustomPixels(opts.heightPt, ydpi);
        // Scale the page's physical size into the box, aspect ratio kept.
        const double pageW = static_cast<double>(img.width) / img.xdpi;
        const double pageH = static_cast<double>(img.height) / img.ydpi;
        // Uses the smaller of the two scales so the page fits the box. A 1275 x 1650 page at 150
        // dpi in a 612 x 612 pt box gives a 1275 x 1275 canvas, s = 0.7727, and a fit of 985 x
        // 1275.
        const double s = std::min(static_cast<double>(outW) / xdpi / pageW,
                                  static_cast<double>(outH) / ydpi / pageH);
        fitW = static_cast<int>(std::clamp<long>(RoundHalfUp(pageW * s * xdpi), 1, outW));
        fitH = static_cast<int>(std::clamp<long>(RoundHalfUp(pageH * s * ydpi), 1, outH));
    } else {
        outW = fitW = ScaledPixels(img.width, xdpi, img.xdpi);
        outH = fitH = ScaledPixels(img.height, ydpi, img.ydpi);
    }
    // The limits apply to the output size and are checked before any allocation. The fit is never
    // larger than the output.
    if (outW > TAMIX_MAX_SIDE || outH > TAMIX_MAX_SIDE ||
        static_cast<int64_t>(outW) * outH > TAMIX_MAX_PIXELS)
        return TAMIX_E_TOO_LARGE;

    try {
        if (fitW != img.width || fitH != img.height) {
            Image scaled;
            Resample(img, scaled, fitW, fitH);
            // The swap hands the old pixels to `scaled`, which frees them on leaving the block.
            img.rgb.swap(scaled.rgb);
            img.width = fitW;
            img.height = fitH;
        }
        if (outW != fitW || outH != fitH) {
            Image canvas;
            canvas.width = outW;
            canvas.height = outH;
            // The margins are white. Continuing the example above, left = (1275 - 985) / 2 = 145;
            // with an odd margin the extra pixel goes right or below.
            canvas.rgb.assign(static_cast<size_t>(outW) * outH * 3, 255);
            const int left = (outW - fitW) / 2, top = (outH - fitH) / 2;
            for (int y = 0; y < fitH; ++y)
                std::memcpy(canvas.Row(top + y) + left * 3, img.Row(y), static_cast<size_t>(fitW) * 3);
            img.rgb.swap(canvas.rgb);
            img.width = outW;
            img.height = outH;
        }
    } catch (const std::bad_alloc&) {
        return TAMIX_E_NO_MEMORY;
    }
    // The dpi is updated only after the pixels were prepared without error.
    img.xdpi = xdpi;
    img.ydpi = ydpi;
    return TAMIX_OK;
}

}  // namespace tamix
