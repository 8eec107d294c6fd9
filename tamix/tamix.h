/* tamix: the companion image library of Quorvane.
 *
 * This header is the whole contract of libtamix.so: every entry point, every option code
 * with its meaning, the depth and compression rules, the limits and every error code.
 *
 * Two operation sets:
 *   export set  - TamixCreate, TamixAddImage, TamixSetOption, TamixSave, TamixRelease:
 *                 BMP page files in, one image file (or one multi-page TIFF) out.
 *   render set  - TamixOpenDocument, TamixGetPageCount, TamixSetDocOption,
 *                 TamixDocReserved, TamixSavePage, TamixCloseDocument:
 *                 a PDF in, one image per page (or one multi-page TIFF) out.
 *
 * Handles are ints above 0. Every other entry point returns TAMIX_OK (0) on success and
 * one of the negative TAMIX_E_ codes below on failure. Every entry point is thread-safe
 * (a handle table behind a lock, one lock per handle) and none ever ends the process:
 * errors of the encoder libraries are caught and returned as codes.
 *
 * Texts are 8-bit paths as the file system takes them.
 *
 * ---------------------------------------------------------------------------------------
 * Options (TamixSetOption / TamixSetDocOption: handle, code, text, value, reserved).
 * A value option ignores the text, a text option ignores the value; the fifth argument
 * is reserved and ignored. A refused value returns TAMIX_E_ARGUMENT and leaves the
 * option as it was. Options may be set in any order before the save.
 *
 *  1 TXO_OUTPUT_PATH  text   export: the full path of the file to write.
 *                            render: the output folder ('/' is added when missing).
 *  2 TXO_OUTPUT_NAME  text   multi-page TIFF: export its full path; render its base
 *                            name (the file is output folder + name + ".tif").
 *  5 TXO_FORMAT       value  1 BMP, 2 EMF, 3 WMF, 4 JPEG, 5 PNG, 6 GIF, 7 TIFF, 8 PCX.
 *                            Any other value is refused. No default: a save without a
 *                            format returns TAMIX_E_NO_OUTPUT (multi-page is always TIFF).
 *  6 TXO_BITS         value  24, 8, 4 or 1 (default 24); other values are refused.
 *  7 TXO_XDPI         value  output resolution, 1 ... TAMIX_MAX_DPI. Default: the source's.
 *  8 TXO_YDPI         value  as TXO_XDPI.
 *  9 TXO_QUALITY      value  0 ... 100 (default 75): JPEG and JPEG-in-TIFF quality
 *                            (0 is taken as 1, the lowest the encoder has).
 * 10 TXO_COMPRESSION  value  TIFF compression 0 ... 6 (default 2, PackBits):
 *                            0 none, 1 LZW, 2 PackBits, 3 RLE (CCITT modified Huffman),
 *                            4 CCITT G3, 5 CCITT G4, 6 JPEG. Accepted for every format;
 *                            only TIFF uses it (the others use their own standard
 *                            compression: PNG deflate, GIF LZW, PCX RLE, JPEG; BMP, EMF
 *                            and WMF are uncompressed).
 * 11 TXO_MULTIPAGE    value  1: one TIFF of all images (export) / of every page saved
 *                            with a NULL name (render); 0: off (default).
 * 12 TXO_GRAYSCALE    value  1: the 8 and 4-bit modes use gray levels instead of a colour
 *                            palette; 0: off (default).
 * 13 TXO_WIDTH        value  custom output width in points (1/72 inch), 0 ... 14400
 *                            (0: no custom size).
 * 14 TXO_HEIGHT       value  custom output height in points. Takes effect only when both
 *                            are above 0.
 * 15 TXO_REPLACE      value  1 (default): the output replaces a file that holds its name
 *                            when it is put in place; 0: it never does (see Files). A
 *                            render set's multi-page TIFF takes the value in force at its
 *                            first page.
 *
 * ---------------------------------------------------------------------------------------
 * Source images (TamixAddImage): Windows BMP files, uncompressed (BI_RGB, or BI_BITFIELDS
 * for 32 bits) with 1, 4, 8, 24 or 32 bits per pixel, bottom-up or top-down, with a
 * 40/52/56/108/124-byte info header. The resolution comes from the header's pixels per
 * metre, rounded to whole dots per inch; 150 dpi when the header has none. TamixAddImage
 * checks the header and the file length at once; the pixels are read by the save, one
 * image at a time, so a multi-page TIFF of many pages needs the memory of one page.
 *
 * Geometry:
 *  - Without a custom size the output is round(width x XDPI / source XDPI) by
 *    round(height x YDPI / source YDPI) pixels (at least 1), halves rounded up.
 *  - With TXO_WIDTH and TXO_HEIGHT the output is (W x XDPI + 36) / 72 by
 *    (H x YDPI + 36) / 72 pixels (whole-number division: halves round up; at least 1).
 *    The page is scaled to fit it with its physical aspect ratio kept, rounded to whole
 *    pixels the same way, and centred on white (the left/top margin is the smaller half).
 *  - Shrinking averages the covered source area; enlarging interpolates bilinearly.
 *  - The resolution is recorded in BMP, PNG, JPEG, TIFF and PCX, and sets the physical
 *    size of EMF and WMF. GIF has no place for it.
 *
 * Colour modes (TXO_BITS, TXO_GRAYSCALE):
 *    24         RGB.
 *    8          256-colour palette from a quantizer (dithered); with grayscale 256 grays.
 *    4          16-colour palette from a quantizer (dithered); with grayscale 16 grays
 *               (error-diffused, levels 0, 17, ... 255).
 *    1          black and white (error-diffused at mid gray); TXO_GRAYSCALE is ignored.
 *  Written natively by BMP, PNG, TIFF, PCX, EMF and WMF. The nearest depth otherwise:
 *    JPEG  colour modes (24, 8, 4) -> 24-bit RGB, full colour, no palette reduction;
 *          grayscale modes -> 8-bit gray (256 levels); 1 -> 8-bit gray holding only black
 *          and white.
 *    GIF   24 -> 8-bit palette (256 colours, quantized); 8, 4, 1 as asked.
 *
 * TIFF compression against depth:
 *    None, LZW, PackBits  every depth (LZW with the horizontal predictor for 24-bit RGB
 *                         and 8-bit gray).
 *    RLE, G3, G4          1 bit only (written min-is-white, as fax readers expect);
 *                         any other depth is written with LZW instead.
 *    JPEG                 24-bit RGB and 8-bit gray only; other depths use LZW instead.
 *
 * Multi-page TIFF: the pages follow the order of TamixAddImage (export) or of the
 * TamixSavePage calls with a NULL name (render); each page is a full-resolution image of
 * its own (subfile type "page", page number n of unknown total). A page that cannot be
 * read or written fails the whole file: no file is left.
 *
 * Files: every output is written where no name shows it, in its own folder, and given
 * its final name only when complete, so the final name never holds a partial file:
 *  - On Linux the output is an unnamed file (O_TMPFILE) until it is linked into place: a
 *    process that dies while writing leaves nothing behind under any name.
 *  - Where the file system has no unnamed files, it is written under a temporary name
 *    ".tamix-<pid>-<8 hex digits>.tmp" in the same folder, locked (flock) while written.
 *    Every later output into that folder removes such files of the same user whose
 *    process is gone and whose lock nobody holds. (When it replaces a file, the unnamed
 *    file takes such a name for the moment of the rename.)
 *  - Temporary names do not grow with the output's name: any output name the file system
 *    takes can be written.
 *  - With TXO_REPLACE 0 the commit never replaces a file: when a file took the name after
 *    the caller chose it, nothing is written and the save returns TAMIX_E_EXISTS (the
 *    caller chooses another name and saves again).
 *  - With TXO_REPLACE 1 an existing file of the name gets the new image as a writer into
 *    that file would: it keeps its mode, ACL and other extended attributes, owner, group
 *    and other hard links. A file of the caller's own with one name is replaced in one
 *    step (a new file with its attributes, renamed over it); any other (another owner,
 *    several names, attributes that cannot be copied, a folder the caller may not write)
 *    gets the complete new image copied into it. A replacement that fails (no room, a
 *    failing device) leaves the existing file as it was, byte for byte, on every file
 *    system: the copy makes sure of its room first (reserved where the file system can,
 *    otherwise the part beyond the old end is written first), and the old bytes are kept
 *    aside in the temporary folder ($TMPDIR or /tmp; the output's folder when that has no
 *    room) while they are overwritten and put back when the copy fails (a file the
 *    caller may write but not read relies on the room alone). Only a process
 *    killed during that copy can leave the file partly written. A file the caller may not
 *    write, or another user's file in a sticky shared folder, is left as it is:
 *    TAMIX_E_WRITE with errno EACCES or EPERM. A link, FIFO or socket at the name is
 *    replaced itself, never followed.
 *  - After TAMIX_E_WRITE from TamixSave, TamixSavePage or TamixCloseDocument, errno holds
 *    the system's error (EIO when there was none). Every format reports a write the
 *    system cut short (ENOSPC, EDQUOT, EFBIG, EIO) this way, also when it happens inside
 *    an encoder library; TAMIX_E_ENCODE is only a fault of the encoder itself.
 *  - On failure nothing of the output is left.
 * EMF: header, one EMR_STRETCHDIBITS holding the page as a device-independent bitmap,
 * EOF; frame and reference device set from the resolution. WMF: placeable (Aldus)
 * header with units per inch = XDPI, META_SETMAPMODE/SETWINDOWORG/SETWINDOWEXT,
 * one META_STRETCHDIB, EOF; at most 32767 pixels on a side.
 *
 * Render set: the PDF is rasterised directly at XDPI x YDPI (150 x 150 when not set),
 * anti-aliased except for 1-bit output, then written as above to output folder + base
 * name + the format's extension (".bmp", ".emf", ".wmf", ".jpg", ".png", ".gif", ".tif",
 * ".pcx"). The multi-page TIFF of the NULL-name pages is completed by
 * TamixCloseDocument.
 */
#ifndef TAMIX_H
#define TAMIX_H

#ifdef __cplusplus
extern "C" {
#endif

#define TAMIX_API __attribute__((visibility("default")))

/* Option codes. */
#define TXO_OUTPUT_PATH 1
#define TXO_OUTPUT_NAME 2
#define TXO_FORMAT 5
#define TXO_BITS 6
#define TXO_XDPI 7
#define TXO_YDPI 8
#define TXO_QUALITY 9
#define TXO_COMPRESSION 10
#define TXO_MULTIPAGE 11
#define TXO_GRAYSCALE 12
#define TXO_WIDTH 13
#define TXO_HEIGHT 14
#define TXO_REPLACE 15

/* TXO_FORMAT values. */
#define TAMIX_FORMAT_BMP 1
#define TAMIX_FORMAT_EMF 2
#define TAMIX_FORMAT_WMF 3
#define TAMIX_FORMAT_JPEG 4
#define TAMIX_FORMAT_PNG 5
#define TAMIX_FORMAT_GIF 6
#define TAMIX_FORMAT_TIFF 7
#define TAMIX_FORMAT_PCX 8

/* TXO_COMPRESSION values. */
#define TAMIX_COMP_NONE 0
#define TAMIX_COMP_LZW 1
#define TAMIX_COMP_PACKBITS 2
#define TAMIX_COMP_RLE 3
#define TAMIX_COMP_CCITTG3 4
#define TAMIX_COMP_CCITTG4 5
#define TAMIX_COMP_JPEG 6

/* Limits. */
#define TAMIX_MAX_DPI 4800           /* largest TXO_XDPI / TXO_YDPI */
#define TAMIX_MAX_POINTS 14400       /* largest TXO_WIDTH / TXO_HEIGHT (200 inches) */
#define TAMIX_MAX_SIDE 65535         /* largest width or height, in or out, in pixels */
#define TAMIX_MAX_PIXELS 300000000LL /* largest width x height, in or out */
#define TAMIX_MAX_HANDLES 4096       /* live handles of both sets together */

/* Results. */
#define TAMIX_OK 0
#define TAMIX_E_HANDLE -1       /* not a live handle of this set */
#define TAMIX_E_ARGUMENT -2     /* NULL/empty text, value out of range, bad page name */
#define TAMIX_E_OPTION -3       /* unknown option code */
#define TAMIX_E_OPEN -4         /* the input file is missing or cannot be read */
#define TAMIX_E_BAD_IMAGE -5    /* not a BMP this library reads, or truncated */
#define TAMIX_E_TOO_LARGE -6    /* input or output beyond the limits above */
#define TAMIX_E_NO_MEMORY -7    /* out of memory */
#define TAMIX_E_NO_IMAGE -8     /* TamixSave with no image added */
#define TAMIX_E_NO_OUTPUT -9    /* output path, multi-page name or format not set */
#define TAMIX_E_WRITE -10       /* the output cannot be created, written or put in place;
                                   errno then holds the system's error (EROFS, ENOSPC,
                                   EACCES, EINVAL for a name the file system refuses, ...),
                                   EIO when the system reported none */
#define TAMIX_E_ENCODE -11      /* an encoder library reported an error */
#define TAMIX_E_DOCUMENT -12    /* the PDF cannot be opened or a page not rendered */
#define TAMIX_E_PAGE -13        /* page number outside 1 ... page count */
#define TAMIX_E_UNSUPPORTED -14 /* TamixDocReserved: nothing to do */
#define TAMIX_E_HANDLES -15     /* TAMIX_MAX_HANDLES handles are live */
#define TAMIX_E_EXISTS -16      /* the output's name was taken and TXO_REPLACE is 0 */

/* Export set (ordinals 1-5). */
TAMIX_API int TamixCreate(void);
TAMIX_API int TamixAddImage(int handle, const char* bmpPath);
TAMIX_API int TamixSetOption(int handle, int code, const char* text, int value, void* reserved);
TAMIX_API int TamixSave(int handle);
TAMIX_API int TamixRelease(int handle);

/* Render set (ordinals 1-6). The two int arguments of TamixOpenDocument are reserved
 * (callers pass 0). TamixGetPageCount returns the pages (0 or more) or an error code.
 * TamixDocReserved fills ordinal 4; it does nothing and returns TAMIX_E_UNSUPPORTED.
 * TamixSavePage: page from 1; baseName NULL adds the page to the multi-page TIFF of
 * TXO_OUTPUT_NAME (TXO_MULTIPAGE must be on). */
TAMIX_API int TamixOpenDocument(const char* pdfPath, int reserved1, int reserved2);
TAMIX_API int TamixGetPageCount(int handle);
TAMIX_API int TamixSetDocOption(int handle, int code, const char* text, int value, void* reserved);
TAMIX_API int TamixDocReserved(int handle);
TAMIX_API int TamixSavePage(int handle, int page, const char* baseName);
TAMIX_API int TamixCloseDocument(int handle);

#ifdef __cplusplus
}
#endif

#endif /* TAMIX_H */
