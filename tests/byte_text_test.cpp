/*
 * Checks that ReadableUtf8 keeps valid UTF-8, including NUL bytes, unchanged. Each byte of an
 * invalid sequence becomes its own U+FFFD. DisplayText is checked to give a wxString of the same
 * length with that character in place of the bad byte.
 */
#include <gtest/gtest.h>

#include "platform/byte_text.h"

namespace {

struct Case {
    const char* what;
    std::string bytes;
    std::string readable;
};

// Replacement is per byte. The two cut bytes of a three-byte form give two U+FFFD, the surrogate
// gives three, and F4 90 80 80 gives four.
const Case kCases[] = {
    {"ascii", "plain/name.ps", "plain/name.ps"},
    {"valid two, three and four byte forms", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
     "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
    {"latin-1 byte", "caf\xE9.ps", "caf\xEF\xBF\xBD.ps"},
    {"sequence cut at the end", "ab\xE2\x82", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"lone continuation then valid", "\x80" "a", "\xEF\xBF\xBD" "a"},
    {"nul kept", std::string("a\0b", 3), std::string("a\0b", 3)},
};

TEST(ByteText, InvalidBytesBecomeReplacementCharactersAndValidTextIsKept) {
    for (const Case& c : kCases) {
        EXPECT_EQ(ReadableUtf8(c.bytes), c.readable) << c.what;
    }
}

TEST(ByteText, DisplayTextNeverComesBackEmptyForANonEmptyName) {
    wxString shown = DisplayText("caf\xE9.ps");
    // "caf\xE9.ps" is seven bytes, and the lone 0xE9 becomes one character, so the length stays 7
    // with U+FFFD at index 3.
    EXPECT_EQ(shown.length(), 7u);
    EXPECT_EQ(shown[3], wxUniChar(0xFFFD));
}

}  // namespace
