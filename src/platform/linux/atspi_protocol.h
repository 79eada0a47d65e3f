#pragma once

#include <glib.h>

#include <optional>
#include <vector>

#include "platform/geometry.h"
#include "platform/linux/atspi_bus.h"

namespace dtm::linux_backend {

/// The path by which the protocol names no object at all.
inline constexpr const char* nullObjectPath = "/org/a11y/atspi/null";

/// Interface names of the accessibility protocol.
inline constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
inline constexpr const char* componentInterface = "org.a11y.atspi.Component";
inline constexpr const char* textInterface = "org.a11y.atspi.Text";
inline constexpr const char* editableTextInterface = "org.a11y.atspi.EditableText";
inline constexpr const char* collectionInterface = "org.a11y.atspi.Collection";
inline constexpr const char* hypertextInterface = "org.a11y.atspi.Hypertext";
inline constexpr const char* hyperlinkInterface = "org.a11y.atspi.Hyperlink";

// The arguments of the requests made on every key, laid out straight from typed values: building
// GLib values and laying those out cost thousands of instructions a request.

/// (coordinate type), "u", as an extents request takes it.
wire::Body coordinatesArguments(guint32 coordinates);
/// (character offset, coordinate type), "iu", as a character extents request takes it.
wire::Body characterArguments(gint32 offset, guint32 coordinates);

/// The rectangle of an extents reply, "(iiii)" or "((iiii))" (checked by the request); absent
/// for a null reply. Read straight from the value's data, four integers in the machine's order:
/// a format-string read cost more than everything else done with the reply, on every key.
std::optional<platform::Rect> rectIn(GVariant* reply);
/// The object references of a reply holding one array of (bus name, object path) pairs.
std::vector<ObjectRef> referencesIn(GVariant* reply, const char* format);
/// The object reference of a reply holding one (bus name, object path) pair, "((so))"; absent
/// for a null reply and for the protocol's null object.
std::optional<ObjectRef> referenceIn(GVariant* reply);

}  // namespace dtm::linux_backend
