#pragma once
// The fixed rules behind the batch page's image-option controls: how a stored or typed
// number is read, the resolution range, the colour list of each image type, the TIFF
// compressions each colour mode allows, and the page-size table.
#include <string>
#include <vector>

class wxItemContainerImmutable;

// The leading decimal number of a text as the run time's atoi reads it (blanks, a sign,
// digits; 0 without digits), held at INT_MIN / INT_MAX instead of overflowing.
int ParseLeadingInt(const std::string& text);

// A resolution as the page takes it: below 72 (or no number) 150, above 600 600.
inline constexpr int MIN_DPI = 72;
inline constexpr int MAX_DPI = 600;
inline constexpr int FALLBACK_DPI = 150;
int ClampResolution(int dpi);

// The first entry that begins with text, compared without regard to case, searching from
// the top; -1 when none does. (An empty text begins every entry.)
int FindStringPrefix(const std::vector<std::string>& items, const std::string& text);
int FindStringPrefix(const wxItemContainerImmutable& list, const std::string& text);

// "%d%%" of a quality value.
std::string QualityLabel(int value);

// The colour-mode texts the colour list offers for an image type (-1 and any other
// value outside 0…7 get the full list, as BMP does).
std::vector<std::string> ColorListForType(int type);
// Whether the colour list and its caption show for the type (hidden for EMF and WMF).
bool ColorListShown(int type);

// For a TIFF colour index 0…5: the compressions besides "None" and "LZW" it enables (a
// bit per TiffCompression value) and the one chosen when the colour is applied. An
// index outside 0…5 enables nothing and chooses nothing (-1).
struct TiffColorRule {
    unsigned enabledMask;
    int chosenCompression;
};
TiffColorRule TiffRuleForColor(int colorIndex);
// Whether a compression radio is enabled under the rule ("None" and "LZW" always are).
bool CompressionEnabled(const TiffColorRule& rule, int compression);

// A page size of the size list, in points; the name is compared without regard to case.
struct PageSize {
    const char* name;
    int width;
    int height;
};
// Null for "Custom" and any name the table lacks.
const PageSize* FindPageSize(const std::string& name);
bool IsCustomSizeName(const std::string& name);
