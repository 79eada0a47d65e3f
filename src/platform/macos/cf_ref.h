#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include "platform/macos/portable/retained.h"

namespace dtm::macos {

/// Core Foundation reference counting, for every CF-based reference type.
struct CFCounting {
    static void retain(CFTypeRef ref) noexcept { CFRetain(ref); }
    static void release(CFTypeRef ref) noexcept { CFRelease(ref); }
};

/// One owned reference to a CF object: `adopt` the result of a Create or Copy call, `retain` the
/// result of a Get call.
template <class Ref>
using CFRef = Retained<Ref, CFCounting>;

/// A generic CF value viewed as a specific reference type. Callers check the type id first.
template <class Ref>
Ref cfAs(CFTypeRef value) noexcept {
    return static_cast<Ref>(const_cast<void*>(value));
}

/// Whether `value` is present and of the CF type `typeID`.
inline bool hasCFType(CFTypeRef value, CFTypeID typeID) noexcept {
    return value != nullptr && CFGetTypeID(value) == typeID;
}

}  // namespace dtm::macos
