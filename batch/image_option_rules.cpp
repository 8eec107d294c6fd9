/*
 * Pure helpers behind the image option controls: reading a leading integer from typed text,
 * bounding a resolution, matching typed text to a list entry by case-insensitive prefix, building
 * the colour-mode list per image type, deciding which TIFF compressions a colour index allows, and
 * looking up named page sizes in points. The only state is the constant tables.
 */
#include "batch/image_option_rules.h"

#include <cctype>
#include <climits>
#include <strings.h>
#include <wx/ctrlsub.h>

#include "batch/types.h"

// Works like atoi but saturates. "  -12abc" gives -12, "99999999999" gives INT_MAX, "-99999999999"
// gives INT_MIN, and "" or "x" gives 0.
int ParseLeadingInt(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping at INT_MAX+1 lets "-2147483648" map exactly to INT_MIN, while a positive value
        // is clamped to INT_MAX on return; the long long never overflows.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1; // saturate; keeps reading digits
    }
    if (negative)
        return static_cast<int>(-value < INT_MIN ? INT_MIN : -value);
    return static_cast<int>(value > INT_MAX ? INT_MAX : value);
}

int ClampResolution(int dpi)
{
    // Too low gives FALLBACK_DPI, not MIN_DPI.
    if (dpi < MIN_DPI)
        return FALLBACK_DPI;
    if (dpi > MAX_DPI)
        return MAX_DPI;
    return dpi;
}

int FindStringPrefix(const std::vector<std::string>& items, const std::string& text)
{
    // Returns the first item whose start matches text, ignoring case byte by byte. Empty text
    // matches any item, so it gives 0, or -1 for an empty list.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].size() >= text.size() && strncasecmp(items[i].c_str(), text.c_str(), text.size()) == 0)
            return static_cast<int>(i);
    return -1;
}

int FindStringPrefix(const wxItemContainerImmutable& list, const std::string& text)
{
    std::vector<std::string> items;
    for (unsigned i = 0; i < list.GetCount(); ++i)
        items.push_back(list.GetString(i).utf8_string());
    return FindStringPrefix(items, text);
}

std::string QualityLabel(int value)
{
    return std::to_string(value) + "%";
}

std::vector<std::string> ColorListForType(int type)
{
    switch (type) {
    case IMGTYPE_JPEG:
        // JPEG offers only the first and third texts and GIF the second to sixth, so in these
        // lists a position is not a COLOR_MODE_TEXTS index. For GIF it is one less.
        return {COLOR_MODE_TEXTS[0], COLOR_MODE_TEXTS[2]};
    case IMGTYPE_GIF:
        return {COLOR_MODE_TEXTS + 1, COLOR_MODE_TEXTS + 6};
    default:
        return {COLOR_MODE_TEXTS, COLOR_MODE_TEXTS + 6};
    }
}

bool ColorListShown(int type)
{
    return type != IMGTYPE_EMF && type != IMGTYPE_WMF;
}

TiffColorRule TiffRuleForColor(int colorIndex)
{
    // Each mask bit is a compression index. A rule's mask lists what its colour index allows
    // besides NONE and LZW, which CompressionEnabled always accepts.
    constexpr unsigned packbits = 1u << TIFFCOMP_PACKBITS;
    constexpr unsigned jpeg = 1u << TIFFCOMP_JPEG;
    constexpr unsigned fax = (1u << TIFFCOMP_RLE) | (1u << TIFFCOMP_CCITTG3) | (1u << TIFFCOMP_CCITTG4);
    static const TiffColorRule rules[6] = {
        {packbits | jpeg, TIFFCOMP_PACKBITS}, // High Color (24bits)
        {packbits, TIFFCOMP_LZW},             // 256 Colorized (8bits)
        {packbits | jpeg, TIFFCOMP_PACKBITS}, // 256 Grayscale (8bits)
        {packbits, TIFFCOMP_LZW},             // 16 Colorized (4bits)
        {packbits, TIFFCOMP_LZW},             // 16 Grayscale (4bits)
        {fax, TIFFCOMP_CCITTG3},              // 2 black/white (1bits)
    };
    // An index outside 0 to 5 gets an empty mask and -1.
    if (colorIndex < 0 || colorIndex > 5)
        return {0, -1};
    return rules[colorIndex];
}

bool CompressionEnabled(const TiffColorRule& rule, int compression)
{
    if (compression == TIFFCOMP_NONE || compression == TIFFCOMP_LZW)
        return true;
    // The range check comes before the shift, so the shift never uses a negative or too large
    // count.
    return compression >= 0 && compression < TIFFCOMP_COUNT && (rule.enabledMask & (1u << compression)) != 0;
}

namespace {
// A4 is 594 points wide here, not 595; A5 is 595 high.
const PageSize kPageSizes[] = {
    {"a0", 2380, 3368}, {"a1", 1684, 2380}, {"a2", 1190, 1684},   {"a3", 842, 1190},
    {"a4", 594, 842},   {"a5", 420, 595},   {"a6", 298, 420},     {"b5", 500, 709},
    {"letter", 612, 792}, {"legal", 612, 1008}, {"ledger", 1224, 792}, {"p11x17", 792, 1224},
};
} // namespace

// Matches the name exactly, ignoring case. The pointer is into the static table, so it lasts for
// the program's life. "custom" is not in the table: IsCustomSizeName tells it apart.
const PageSize* FindPageSize(const std::string& name)
{
    for (const auto& size : kPageSizes)
        if (strcasecmp(size.name, name.c_str()) == 0)
            return &size;
    return nullptr;
}

bool IsCustomSizeName(const std::string& name)
{
    return strcasecmp(name.c_str(), "custom") == 0;
}
