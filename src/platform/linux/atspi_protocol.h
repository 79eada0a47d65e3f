#pragma once

#include <glib.h>

#include <vector>

#include "platform/linux/atspi_bus.h"

namespace dtm::linux_backend {

/// Interface names of the accessibility protocol.
inline constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
inline constexpr const char* componentInterface = "org.a11y.atspi.Component";
inline constexpr const char* textInterface = "org.a11y.atspi.Text";
inline constexpr const char* editableTextInterface = "org.a11y.atspi.EditableText";
inline constexpr const char* collectionInterface = "org.a11y.atspi.Collection";

/// The object references of a reply holding one array of (bus name, object path) pairs.
std::vector<ObjectRef> referencesIn(GVariant* reply, const char* format);

}  // namespace dtm::linux_backend
