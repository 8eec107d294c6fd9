// Internal pieces of the companion library: the image types that travel between the
// reader, the resampler, the colour reduction and the writers.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tamix.h"

namespace tamix {

struct Rgb {
    uint8_t r, g, b;
};

// A 24-bit image, rows top-down, RGB triplets without padding.
struct Image {
    int width = 0;
    int height = 0;
    int xdpi = 150;
    int ydpi = 150;
    std::vector<uint8_t> rgb;

    uint8_t* Row(int y) { return rgb.data() + static_cast<size_t>(y) * width * 3; }
    const uint8_t* Row(int y) const { return rgb.data() + static_cast<size_t>(y) * width * 3; }
};

// An image at its output depth. bits 24: data holds RGB triplets; bits 8, 4, 1: data holds
// one palette index per pixel (not yet packed) and palette the colours.
struct Raster {
    int width = 0;
    int height = 0;
    int bits = 24;
    bool gray = false;  // the palette is a gray ramp (for 1 bit: black, white)
    int xdpi = 150;
    int ydpi = 150;
    std::vector<uint8_t> data;
    std::vector<Rgb> palette;

    size_t Stride() const { return bits == 24 ? static_cast<size_t>(width) * 3 : width; }
    const uint8_t* Row(int y) const { return data.data() + y * Stride(); }
};

// Everything the options say about one output.
struct Options {
    std::string outputPath;
    std::string outputName;
    int format = 0;
    int bits = 24;
    int xdpi = 0;  // 0: the source's
    int ydpi = 0;
    int quality = 75;
    int compression = TAMIX_COMP_PACKBITS;
    bool multipage = false;
    bool grayscale = false;
    bool replace = true;
    int widthPt = 0;
    int heightPt = 0;
};

// Sets one option; a TAMIX_ result.
int ApplyOption(Options& opts, int code, const char* text, int value);

// --- source ---------------------------------------------------------------------------
// Reads the header only: checks the file, its size and the limits.
int ProbeBmp(const std::string& path);
int ReadBmp(const std::string& path, Image& out);

// --- geometry and colour --------------------------------------------------------------
// Resamples/fits the image to what the options ask for (in place).
int PrepareGeometry(Image& img, const Options& opts);
// Output size of the custom-size rule; exposed for the tests of its rounding.
int CustomPixels(int points, int dpi);
int ScaledPixels(int pixels, int toDpi, int fromDpi);
// Resamples src to w x h (area average down, bilinear up).
void Resample(const Image& src, Image& dst, int w, int h);
// Reduces to the depth a format writes for the asked mode.
int ReduceForFormat(Image&& img, const Options& opts, int format, Raster& out);

// --- output files ---------------------------------------------------------------------
// The system's error behind a TAMIX_E_WRITE is kept from the moment of the failure (the
// clean-up after it changes errno) and handed to the caller in errno by the entry points.
// WriteFailure records error (the first one of a call counts) and returns TAMIX_E_WRITE;
// NotedWrite does so with errno for a TAMIX_E_WRITE result and passes any other through.
int WriteFailure(int error);
int NotedWrite(int rc);
void ForgetWriteFailure();
int LastWriteFailure();  // EIO when none was recorded

// The stream an encoder library writes through. The system's error of the first write that
// came short is kept, so that when the library then gives up, a full disk or a failing
// device is told as a write failure and not taken for a fault of the encoder or the image.
class EncoderSink {
public:
    explicit EncoderSink(FILE* fp) : fp_(fp) {}
    // false after a short write (its error is kept).
    bool Put(const void* data, size_t size);
    bool Flush();
    // TAMIX_E_WRITE with the kept error when a write failed (EIO for a stream found in error
    // without one), otherwise the result the writer has: TAMIX_OK, or TAMIX_E_ENCODE when
    // the encoder gave up on its own.
    int Result(int otherwise) const;

private:
    FILE* fp_;
    int error_ = 0;
};

// A file written where no name shows it (see output_file.cpp) and given its final name on
// Commit: in place of an existing file of that name only when replace was asked for.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    int Create(const std::string& finalPath, bool replace);
    FILE* Stream() { return fp_; }
    int Fd() const { return fd_; }
    // Flushes, puts the file in place and closes it: TAMIX_E_EXISTS when the name is taken
    // and replacing was not asked for (the file is then dropped). With replace an existing
    // file keeps its mode, ACL, owner, group and links; one the user may not write gives
    // TAMIX_E_WRITE with errno EACCES or EPERM.
    int Commit();
    void Abort();

private:
    int NameUnnamed();
    int PlaceNew();
    int PlaceOver();
    int RenameOver();
    int ReplaceFile(int folderFd, const std::string& name, int old);

    std::string final_;
    std::string temp_;  // empty while the file has no name
    bool replace_ = false;
    bool aside_ = false;   // made outside the output's folder, which refused it
    int folderError_ = 0;  // why the folder refused
    FILE* fp_ = nullptr;
    int fd_ = -1;
};
// Test hook: writes under the recognisable temporary names, as on a file system without
// unnamed files.
void UseNamedTemporaries(bool named);

// --- writers (each returns a TAMIX_ result) -------------------------------------------
int WriteBmp(const Raster& r, FILE* fp);
int WritePcx(const Raster& r, FILE* fp);
int WriteEmf(const Raster& r, FILE* fp);
int WriteWmf(const Raster& r, FILE* fp);
int WritePng(const Raster& r, FILE* fp);
int WriteJpeg(const Raster& r, int quality, FILE* fp);
int WriteGif(const Raster& r, FILE* fp);

// Writes TIFF pages one at a time into an open file.
class TiffWriter {
public:
    TiffWriter() = default;
    ~TiffWriter();
    TiffWriter(const TiffWriter&) = delete;
    TiffWriter& operator=(const TiffWriter&) = delete;

    int Open(OutputFile& file);
    int AddPage(const Raster& r, int compression, int quality, bool multipage);
    int Close();
    int Pages() const { return pages_; }

    struct Channel;  // the file libtiff writes through, and the error of its first failed write

private:
    int WriteResult(int otherwise) const;

    void* tif_ = nullptr;
    Channel* channel_ = nullptr;
    int pages_ = 0;
};
// The compression a depth can carry (the rule of the header).
int EffectiveTiffCompression(const Raster& r, int compression);

// --- helpers shared by the writers ----------------------------------------------------
// Packs one row of palette indices MSB first at 1, 4 or 8 bits per pixel.
void PackRow(const uint8_t* idx, int width, int bits, uint8_t* out);
// A device-independent bitmap (BITMAPINFOHEADER, palette, bottom-up rows) as used by
// BMP, EMF and WMF.
size_t DibHeaderSize(const Raster& r);
size_t DibBitsSize(const Raster& r);
void BuildDibHeader(const Raster& r, std::vector<uint8_t>& out);
bool WriteDibBits(const Raster& r, FILE* fp);

// Runs fn(begin, end) over [0, count) split across the cores.
void ParallelFor(int count, int minPerTask, const std::function<void(int, int)>& fn);

void PutLe16(std::vector<uint8_t>& v, uint32_t x);
void PutLe32(std::vector<uint8_t>& v, uint32_t x);

const char* FormatExtension(int format);

}  // namespace tamix
