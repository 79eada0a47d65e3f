#pragma once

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

}  // namespace dtm::platform
