#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dtm::platform {

/// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD; nothing is dropped.
std::string utf8FromUtf16(std::u16string_view text);

/// The same text as valid UTF-8: every byte sequence that is not well-formed UTF-8 becomes
/// U+FFFD. Well-formed input comes back unchanged.
std::string validUtf8(std::string_view text);

/// Appends the UTF-8 form of a Unicode scalar value (a surrogate or a value past U+10FFFF is
/// written as U+FFFD).
void appendUtf8(std::string& out, char32_t scalar);

/// Whether a scalar is a control or format character (general category Cc or Cf).
bool isControlOrFormat(char32_t scalar);

/// Calls `visit` with each code point of UTF-16 text: surrogate pairs combined, a lone
/// surrogate passed on as its own unit value. Stops early, returning true, when `visit` does.
template <class Visit>
bool anyScalar(std::u16string_view text, Visit&& visit) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t scalar = text[i];
        if (scalar >= 0xD800 && scalar <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            scalar = 0x10000 + ((scalar - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (visit(scalar)) return true;
    }
    return false;
}

}  // namespace dtm::platform
