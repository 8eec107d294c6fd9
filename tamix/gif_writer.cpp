// GIF through giflib (which reports errors by result, never by ending the process).
#include <gif_lib.h>

#include <cstring>

#include "internal.h"

namespace tamix {
namespace {

int WriteToFile(GifFileType* gif, const GifByteType* data, int len) {
    return static_cast<EncoderSink*>(gif->UserData)->Put(data, static_cast<size_t>(len)) ? len : 0;
}

}  // namespace

int WriteGif(const Raster& r, FILE* fp) {
    if (r.bits == 24 || r.palette.empty()) return TAMIX_E_ENCODE;
    if (r.width > 65535 || r.height > 65535) return TAMIX_E_TOO_LARGE;
    // The colour table holds a power of two entries.
    int tableBits = 1;
    while ((1u << tableBits) < r.palette.size()) ++tableBits;
    std::vector<GifColorType> colors(1u << tableBits, GifColorType{0, 0, 0});
    for (size_t i = 0; i < r.palette.size(); ++i)
        colors[i] = GifColorType{r.palette[i].r, r.palette[i].g, r.palette[i].b};

    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
    if (!map) return TAMIX_E_NO_MEMORY;
    int error = 0;
    EncoderSink sink(fp);
    GifFileType* gif = EGifOpen(&sink, WriteToFile, &error);
    if (!gif) {
        GifFreeMapObject(map);
        return TAMIX_E_ENCODE;
    }
    bool ok = EGifPutScreenDesc(gif, r.width, r.height, tableBits, 0, map) != GIF_ERROR &&
              EGifPutImageDesc(gif, 0, 0, r.width, r.height, false, nullptr) != GIF_ERROR;
    std::vector<GifPixelType> line(r.width);
    for (int y = 0; ok && y < r.height; ++y) {
        std::memcpy(line.data(), r.Row(y), r.width);
        ok = EGifPutLine(gif, line.data(), r.width) != GIF_ERROR;
    }
    // Closing also frees the handle after a failure.
    ok = EGifCloseFile(gif, &error) != GIF_ERROR && ok;
    GifFreeMapObject(map);
    return sink.Result(ok ? TAMIX_OK : TAMIX_E_ENCODE);
}

}  // namespace tamix
