#include "platform/macos/cf_string.h"

#include <vector>

#include "platform/unicode.h"

namespace dtm::macos {

CFRef<CFStringRef> makeCFString(std::string_view text) {
    const std::string valid = platform::validUtf8(text);
    return CFRef<CFStringRef>::adopt(
        CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(valid.data()),
                                static_cast<CFIndex>(valid.size()), kCFStringEncodingUTF8, false));
}

std::u16string utf16FromCFString(CFStringRef string) {
    const CFIndex length = CFStringGetLength(string);
    if (length <= 0) return {};
    std::vector<UniChar> units(static_cast<std::size_t>(length));
    CFStringGetCharacters(string, CFRangeMake(0, length), units.data());
    std::u16string text;
    text.reserve(units.size());
    for (const UniChar unit : units)
        text.push_back(static_cast<char16_t>(unit));
    return text;
}

std::string utf8FromCFString(CFStringRef string) {
    return platform::utf8FromUtf16(utf16FromCFString(string));
}

std::optional<std::string> stringFromCFValue(CFTypeRef value) {
    if (!hasCFType(value, CFStringGetTypeID())) return std::nullopt;
    return utf8FromCFString(cfAs<CFStringRef>(value));
}

}  // namespace dtm::macos
