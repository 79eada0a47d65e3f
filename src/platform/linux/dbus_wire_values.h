#pragma once

#include <glib.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/gvariant_ptr.h"

// Message bodies in the message bus's wire format, as GVariant values. Bodies read from a bus are
// outside input: every length and offset is checked against the bytes that arrived, and every
// string, object path and signature is validated before GLib sees it.
namespace dtm::linux_backend::wire {

/// A message body: its signature and its bytes, laid out from an 8-aligned start.
struct Body {
    std::string signature;
    std::string bytes;
};

/// The children of a tuple (null: no arguments) as a little-endian body; absent when a value has
/// a type the wire cannot carry (maybe types, or a signature longer than 255).
std::optional<Body> bodyOf(GVariant* tuple);

/// A body read off the wire as one tuple of its arguments (a new, non-floating reference; the
/// empty tuple for an empty signature); null when the bytes do not hold exactly the values the
/// signature names, or hold a type that is not converted (file descriptors, 'h').
VariantPtr argumentsOf(std::string_view signature, std::string_view bytes, bool bigEndian);

}  // namespace dtm::linux_backend::wire
