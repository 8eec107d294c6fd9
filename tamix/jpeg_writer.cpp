// JPEG through libjpeg-turbo; its fatal errors jump back here instead of ending the process.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <memory>

#include "internal.h"

namespace tamix {
namespace {

// `pub` must be the first member, so that the library's error pointer can be cast back to the
// whole struct in OnJpegError.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// Jumps back to the setjmp in WriteJpeg instead of letting the library's default handler end the
// process.
void OnJpegError(j_common_ptr cinfo) { longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }
void OnJpegMessage(j_common_ptr) {}

// The compressed data goes through the sink in blocks of this buffer. It lives outside the
// frame that the error jumps back to, so what the sink kept is still known there.
struct Destination {
    explicit Destination(FILE* fp) : sink(fp) {}
    jpeg_destination_mgr pub{};
    EncoderSink sink;
    // A 64 KiB buffer; together with the sink it sits on the heap via make_unique in WriteJpeg.
    JOCTET buffer[64 << 10];
};

void StartDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = sizeof d->buffer;
}

// Called when the buffer is full. The whole buffer is written, and a short write raises a library
// error, which jumps back to WriteJpeg with the error kept in the sink.
boolean EmptyDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    if (!d->sink.Put(d->buffer, sizeof d->buffer)) ERREXIT(cinfo, JERR_FILE_WRITE);
    StartDestination(cinfo);
    return TRUE;
}

// Writes only the filled part of the buffer at the end of compression.
void TermDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    if (!d->sink.Put(d->buffer, sizeof d->buffer - d->pub.free_in_buffer)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

}  // namespace

int WriteJpeg(const Raster& r, int quality, FILE* fp) {
    // 65500 is libjpeg's largest side.
    if (r.width > 65500 || r.height > 65500) return TAMIX_E_TOO_LARGE;
    const bool rgb = r.bits == 24;
    // Only 24-bit colour and the 8-bit gray ramp are accepted.
    if (!rgb && !(r.bits == 8 && r.gray)) return TAMIX_E_ENCODE;

    jpeg_compress_struct cinfo{};
    ErrorManager err;
    const auto dest = std::make_unique<Destination>(fp);
    dest->pub.init_destination = StartDestination;
    dest->pub.empty_output_buffer = EmptyDestination;
    dest->pub.term_destination = TermDestination;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnJpegError;
    err.pub.output_message = OnJpegMessage;
    // On a jump the compressor is destroyed, and the sink turns a kept write error into
    // TAMIX_E_WRITE; any other failure becomes TAMIX_E_ENCODE.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return dest->sink.Result(TAMIX_E_ENCODE);
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest->pub;
    cinfo.image_width = static_cast<JDIMENSION>(r.width);
    cinfo.image_height = static_cast<JDIMENSION>(r.height);
    cinfo.input_components = rgb ? 3 : 1;
    cinfo.in_color_space = rgb ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = 1;  // dots per inch
    cinfo.X_density = static_cast<UINT16>(r.xdpi);
    cinfo.Y_density = static_cast<UINT16>(r.ydpi);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The row is only read; the cast is needed because the library takes non-const rows.
        JSAMPROW row = const_cast<JSAMPROW>(r.Row(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return dest->sink.Result(TAMIX_OK);
}

}  // namespace tamix
