/*
 * Lookups over fixed tables indexed by image type, colour-mode position and TIFF compression, each
 * guarded by a range check, plus the colour-mode match by text.
 */
#include "batch/types.h"


namespace {

const char* const kTypeNames[IMGTYPE_COUNT] = {"BMP", "EMF", "WMF", "JPEG", "PNG", "GIF", "TIFF", "PCX"};
const char* const kExtensions[IMGTYPE_COUNT] = {".bmp", ".emf", ".wmf", ".jpg", ".png", ".gif", ".tif", ".pcx"};
// In the order of COLOR_MODE_TEXTS: index 2, "256 Grayscale (8bits)", gives 8 bits, grayscale.
const ColorMode kColorModes[6] = {{24, false}, {8, false}, {8, true}, {4, false}, {4, true}, {1, false}};
const char* const kCompressionNames[TIFFCOMP_COUNT] = {"None", "LZW", "Packbits", "RLE", "CCITT G3", "CCITT G4", "JPEG"};

// ASCII only: the program may run under any locale.
bool EqualsAsciiNoCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    // Equal only when both texts end together: "bmp" matches "BMP" but "BM" does not.
    return i == a.size() && b[i] == '\0';
}

} // namespace

bool IsValidImageType(int type)
{
    return type >= 0 && type < IMGTYPE_COUNT;
}

const char* ImageTypeName(int type)
{
    return IsValidImageType(type) ? kTypeNames[type] : "";
}

const char* ImageTypeExtension(int type)
{
    return IsValidImageType(type) ? kExtensions[type] : "";
}

int ImageTypeFormatCode(int type)
{
    // TIFF, 6, gives format code 7.
    return IsValidImageType(type) ? type + 1 : 0;
}

ColorMode ColorModeOf(const std::string& text)
{
    for (int i = 0; i < 6; ++i)
        if (EqualsAsciiNoCase(text, COLOR_MODE_TEXTS[i]))
            return kColorModes[i];
    return {24, false};
}

const char* TiffCompressionName(int compression)
{
    return compression >= 0 && compression < TIFFCOMP_COUNT ? kCompressionNames[compression] : "";
}
