#pragma once
// The plain records and enumerations both conversion pages share: conversion settings,
// image types with their extensions and format codes, colour modes, TIFF compressions
// and the source-file record.
#include <string>

// The image settings of a conversion; cleared to zero before every fill.
struct IMAGEOPTIONS {
    char szSizeName[32];
    char szColorName[64];
    int bCustomSize;
    int nWidth;
    int nHeight;
    int nXDpi;
    int nYDpi;
    int nType;
    int nColorIndex;
    int nJpegQuality;
    int nCompression;
    int nTiffQuality;
    int bMultiPage;
};

enum ImageType {
    IMGTYPE_BMP = 0,
    IMGTYPE_EMF = 1,
    IMGTYPE_WMF = 2,
    IMGTYPE_JPEG = 3,
    IMGTYPE_PNG = 4,
    IMGTYPE_GIF = 5,
    IMGTYPE_TIFF = 6,
    IMGTYPE_PCX = 7,
};
inline constexpr int IMGTYPE_COUNT = 8;
inline constexpr int IMGTYPE_DEFAULT = IMGTYPE_TIFF;

enum TiffCompression {
    TIFFCOMP_NONE = 0,
    TIFFCOMP_LZW = 1,
    TIFFCOMP_PACKBITS = 2,
    TIFFCOMP_RLE = 3,
    TIFFCOMP_CCITTG3 = 4,
    TIFFCOMP_CCITTG4 = 5,
    TIFFCOMP_JPEG = 6,
};
inline constexpr int TIFFCOMP_COUNT = 7;

// One source file of a conversion list.
struct PSFILEINFO {
    char szPath[256];
    char szSize[68];
    int bProcessed;
};

bool IsValidImageType(int type);
// The list text ("BMP" … "PCX"); empty for a type outside 0…7.
const char* ImageTypeName(int type);
// ".bmp" … ".pcx"; empty for a type outside 0…7, which every caller must treat as an error.
const char* ImageTypeExtension(int type);
// The companion library's format code: type + 1, or 0 for a type outside 0…7.
int ImageTypeFormatCode(int type);

// The six colour-mode texts in the order of the full colour list.
inline constexpr const char* COLOR_MODE_TEXTS[6] = {
    "High Color (24bits)",   "256 Colorized (8bits)", "256 Grayscale (8bits)",
    "16 Colorized (4bits)",  "16 Grayscale (4bits)",  "2 black/white (1bits)",
};

struct ColorMode {
    int bits;       // 24, 8, 4 or 1
    bool grayscale;
};
// Matched without regard to (ASCII) case; any other text is 24 bits, not grayscale.
ColorMode ColorModeOf(const std::string& text);

// "None" … "JPEG"; empty outside 0…6.
const char* TiffCompressionName(int compression);
