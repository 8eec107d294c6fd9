/*
 * Copies each valid UTF-8 sequence of the bytes unchanged and puts U+FFFD for each byte that
 * begins none, so the result is always valid UTF-8 for the toolkit to display.
 */
#include "platform/byte_text.h"

#include "platform/utf8.h"

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

}  // namespace

std::string ReadableUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t len = Utf8SequenceLength(bytes, i);
        if (len == 0) {
            out += REPLACEMENT;
            // Only the one byte is skipped, so resynchronising starts at the very next byte.
            ++i;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

wxString DisplayText(std::string_view bytes) {
    return wxString::FromUTF8(ReadableUtf8(bytes));
}
