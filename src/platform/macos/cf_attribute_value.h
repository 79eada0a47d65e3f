#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include "platform/accessibility.h"
#include "platform/macos/cf_ref.h"

namespace dtm::macos {

/// The seam's value for a CF value that an attribute request returned (non-null): elements,
/// strings, booleans and value boxes of types 1 to 4 are converted, anything else is
/// `OtherValue` naming its CF type.
platform::AttributeValue attributeValueFromCF(CFTypeRef value);

/// A CF value carrying a seam value, for attribute writes and parameterised reads; empty for
/// `OtherValue`, for an element of another backend and when the platform cannot make the value.
CFRef<CFTypeRef> cfValueFromAttribute(const platform::AttributeValue& value);

}  // namespace dtm::macos
