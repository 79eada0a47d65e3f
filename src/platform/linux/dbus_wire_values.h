#pragma once

#include <glib.h>

#include <cstdint>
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

/// Bodies laid out straight from typed values, without GLib's values: for the requests made on
/// every key. One 32-bit unsigned number ("u"); a signed and an unsigned one ("iu"); two strings
/// ("ss", each shorter than 4 GiB).
Body uint32Body(std::uint32_t value);
Body int32Uint32Body(std::int32_t first, std::uint32_t second);
Body stringsBody(std::string_view first, std::string_view second);

/// The children of a tuple (null: no arguments) as a little-endian body; absent when a value has
/// a type the wire cannot carry (maybe types, or a signature longer than 255).
std::optional<Body> bodyOf(GVariant* tuple);

/// A body read off the wire as one tuple of its arguments (a new, non-floating reference; the
/// empty tuple for an empty signature); null when the bytes do not hold exactly the values the
/// signature names, or hold a type that is not converted (file descriptors, 'h').
VariantPtr argumentsOf(std::string_view signature, std::string_view bytes, bool bigEndian);

}  // namespace dtm::linux_backend::wire
