#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/macos/cf_ref.h"

namespace dtm::macos {

/// A CF string with the text of `text` (UTF-8); empty when the platform cannot make one.
CFRef<CFStringRef> makeCFString(std::string_view text);

/// The UTF-16 units of a CF string.
std::u16string utf16FromCFString(CFStringRef string);

/// The text of a CF string as UTF-8 (lone surrogates become U+FFFD).
std::string utf8FromCFString(CFStringRef string);

/// The text of a value that should be a CF string; absent when it is null or of another type.
std::optional<std::string> stringFromCFValue(CFTypeRef value);

}  // namespace dtm::macos
