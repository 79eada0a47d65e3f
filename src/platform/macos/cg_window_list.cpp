#include "platform/macos/cg_window_list.h"

#include <ApplicationServices/ApplicationServices.h>

#include <cstdint>

#include "platform/macos/cf_ref.h"
#include "platform/macos/portable/window_description.h"

namespace dtm::macos {
namespace {

std::optional<platform::WindowNumber> numberEntry(CFDictionaryRef window, CFStringRef key) {
    const CFTypeRef value = CFDictionaryGetValue(window, key);
    if (!hasCFType(value, CFNumberGetTypeID())) return std::nullopt;
    const auto number = cfAs<CFNumberRef>(value);
    SInt64 integer = 0;
    const bool exact = CFNumberGetValue(number, kCFNumberSInt64Type, &integer) != 0;
    // Even an inexact read leaves the closest value.
    Float64 real = 0;
    CFNumberGetValue(number, kCFNumberFloat64Type, &real);
    return windowNumber(static_cast<long>(CFNumberGetType(number)),
                        exact ? std::optional<std::int64_t>(integer) : std::nullopt, real);
}

std::optional<platform::Rect> boundsEntry(CFDictionaryRef window) {
    const CFTypeRef value = CFDictionaryGetValue(window, kCGWindowBounds);
    if (!hasCFType(value, CFDictionaryGetTypeID())) return std::nullopt;
    CGRect bounds{};
    if (!CGRectMakeWithDictionaryRepresentation(cfAs<CFDictionaryRef>(value), &bounds)) {
        return std::nullopt;
    }
    return platform::Rect{{bounds.origin.x, bounds.origin.y},
                          {bounds.size.width, bounds.size.height}};
}

}  // namespace

std::optional<std::vector<platform::WindowInfo>> copyOnScreenWindowList() {
    const auto list = CFRef<CFArrayRef>::adopt(CGWindowListCopyWindowInfo(
        static_cast<CGWindowListOption>(kCGWindowListOptionOnScreenOnly |
                                        kCGWindowListExcludeDesktopElements),
        kCGNullWindowID));
    if (!hasCFType(list.get(), CFArrayGetTypeID())) return std::nullopt;
    const CFIndex count = CFArrayGetCount(list.get());
    return assembleWindowList(
        static_cast<std::size_t>(count),
        [&list](std::size_t index) -> std::optional<platform::WindowInfo> {
            const CFTypeRef entry = CFArrayGetValueAtIndex(list.get(), static_cast<CFIndex>(index));
            if (!hasCFType(entry, CFDictionaryGetTypeID())) return std::nullopt;
            const auto window = cfAs<CFDictionaryRef>(entry);
            return platform::WindowInfo{numberEntry(window, kCGWindowOwnerPID),
                                        numberEntry(window, kCGWindowLayer), boundsEntry(window)};
        });
}

}  // namespace dtm::macos
