// The decoding of accessibility-bus replies. The first byte picks the direction:
//
// - a D-Bus message as it arrives on the wire (any bytes) is framed and decoded, and its body is
//   turned into a tuple value the way every reply is (laid out by the decoder in GLib's normal
//   form, which GLib must confirm), then read the way the backend's readers read replies: only
//   after the reply's type was checked. A decoded tuple sent back through the encoder gives the
//   same body (the wire has one layout for each value) and decodes to the same value.
// - a GVariant of any type and serialised bytes (untrusted, so GLib checks them) is encoded as
//   a body, which is either refused or decodes to the same value.
#include <glib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/linux/atspi_protocol.h"
#include "platform/linux/dbus_wire.h"
#include "platform/linux/dbus_wire_values.h"
#include "platform/linux/gvariant_ptr.h"

namespace {

using dtm::linux_backend::VariantPtr;
namespace wire = dtm::linux_backend::wire;

/// GLib's constructors warn (and return null) when given what they refuse: the decoder checks
/// everything before handing it over, so a warning ends the run.
void failOnWarnings(const gchar* domain, GLogLevelFlags level, const gchar* text, gpointer) {
    if (!(level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))) return;
    std::fprintf(stderr, "%s warned: %s\n", domain ? domain : "GLib", text);
    std::abort();
}

/// Whether two values are the same. `g_variant_equal` compares serialised bytes, and GLib's
/// "normal form" of some untrusted data is not normal (a tuple of empty arrays left without its
/// framing offset), so values equal in content can differ in bytes: their text forms decide.
bool sameValue(GVariant* a, GVariant* b) {
    if (g_variant_equal(a, b)) return true;
    if (!g_variant_type_equal(g_variant_get_type(a), g_variant_get_type(b))) return false;
    gchar* aText = g_variant_print(a, TRUE);
    gchar* bText = g_variant_print(b, TRUE);
    const bool same = std::strcmp(aText, bText) == 0;
    g_free(aText);
    g_free(bText);
    return same;
}

/// The encoder refuses values whose containers nest deeper than this; deeper types are left out,
/// since GLib (2.74) aborts on some untrusted values that nest near its own limit of 128.
constexpr std::size_t deepestNesting = 64;

/// A bound on how deep the containers of a valid type string nest: its arrays and maybes, and
/// its deepest brackets.
std::size_t nestingBound(const std::string& type) {
    std::size_t prefixes = 0, open = 0, deepest = 0;
    for (const char code : type) {
        if (code == 'a' || code == 'm') ++prefixes;
        if (code == '(' || code == '{') deepest = std::max(deepest, ++open);
        if (code == ')' || code == '}') --open;
    }
    return prefixes + deepest;
}

/// Whether GLib, checking a value's bytes as it checks untrusted ones, finds them in its normal
/// form: the decoder lays values out itself and hands them over as trusted.
bool inNormalForm(GVariant* value) {
    GBytes* bytes = g_variant_get_data_as_bytes(value);
    const VariantPtr untrusted = dtm::linux_backend::adopted(
        g_variant_new_from_bytes(g_variant_get_type(value), bytes, FALSE));
    g_bytes_unref(bytes);
    return g_variant_is_normal_form(untrusted.get());
}

/// What the readers do with a reply of each type they ask for.
void readLikeTheBackend(GVariant* reply) {
    if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(a(so))"))) {
        const VariantPtr array(g_variant_get_child_value(reply, 0));
        const auto references = dtm::linux_backend::referencesIn(reply, "(a(so))");
        FUZZ_CHECK(references.size() == g_variant_n_children(array.get()));
    }
    if (g_variant_is_of_type(reply, G_VARIANT_TYPE("((iiii))"))) {
        gint32 x = 0, y = 0, width = 0, height = 0;
        g_variant_get(reply, "((iiii))", &x, &y, &width, &height);
    }
    if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(au)"))) {
        gsize count = 0;
        const VariantPtr states(g_variant_get_child_value(reply, 0));
        const auto* words = static_cast<const guint32*>(
            g_variant_get_fixed_array(states.get(), &count, sizeof(guint32)));
        FUZZ_CHECK(count == 0 || words != nullptr);
    }
    if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(as)"))) {
        GVariantIter* names = nullptr;
        g_variant_get(reply, "(as)", &names);
        const gchar* name = nullptr;
        while (g_variant_iter_loop(names, "&s", &name))
            FUZZ_CHECK(name != nullptr);
        g_variant_iter_free(names);
    }
    if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(v)"))) {
        // A property: its content is checked again by whoever asked for it.
        GVariant* content = nullptr;
        g_variant_get(reply, "(v)", &content);
        const VariantPtr value(content);
        if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE("(so)"))) {
            const gchar* bus = nullptr;
            const gchar* path = nullptr;
            g_variant_get(value.get(), "(&s&o)", &bus, &path);
            FUZZ_CHECK(bus && path);
        }
    }
}

/// Sends a decoded tuple back through the encoder: it must go and come back unchanged, and a
/// little-endian body must come back byte for byte.
void checkRoundTrip(GVariant* tuple, const wire::Message& message) {
    const auto body = wire::bodyOf(tuple);
    FUZZ_CHECK(body);
    FUZZ_CHECK(body->signature == message.signature);
    if (!message.bigEndian) FUZZ_CHECK(body->bytes == message.body);
    const VariantPtr back = wire::argumentsOf(body->signature, body->bytes, false);
    FUZZ_CHECK(back && sameValue(back.get(), tuple));
}

void fromWire(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const wire::Framing framing = wire::frame(bytes);
    if (framing.state != wire::Framing::State::complete) return;
    const auto message = wire::decode(bytes.substr(0, framing.length));
    if (!message) return;
    const VariantPtr reply =
        wire::argumentsOf(message->signature, message->body, message->bigEndian);
    if (!reply) return;
    FUZZ_CHECK(g_variant_is_of_type(reply.get(), G_VARIANT_TYPE_TUPLE));
    FUZZ_CHECK(!g_variant_is_floating(reply.get()));
    FUZZ_CHECK(inNormalForm(reply.get()));
    readLikeTheBackend(reply.get());
    checkRoundTrip(reply.get(), *message);
}

void fromVariant(const std::uint8_t* data, std::size_t size) {
    // A type string up to the first NUL byte, the serialised value after it.
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    if (!end) return;
    const std::string type(reinterpret_cast<const char*>(data), end - data);
    if (!g_variant_type_string_is_valid(type.c_str()) || nestingBound(type) > deepestNesting) {
        return;
    }
    GVariantType* variantType = g_variant_type_new(type.c_str());
    if (!g_variant_type_is_tuple(variantType) || !g_variant_type_is_definite(variantType)) {
        g_variant_type_free(variantType);
        return;
    }
    GBytes* bytes = g_bytes_new(end + 1, size - (end + 1 - data));
    const VariantPtr value =
        dtm::linux_backend::adopted(g_variant_new_from_bytes(variantType, bytes, FALSE));
    g_bytes_unref(bytes);
    g_variant_type_free(variantType);
    // A new reference of its own, never floating.
    const VariantPtr normal(g_variant_get_normal_form(value.get()));

    // Some values cannot travel (file descriptors, maybe types): refused, never mangled. What
    // the encoder takes, the decoder must take back.
    const auto body = wire::bodyOf(normal.get());
    if (!body) return;
    const VariantPtr back = wire::argumentsOf(body->signature, body->bytes, false);
    FUZZ_CHECK(back && sameValue(back.get(), normal.get()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool watched = (g_log_set_default_handler(failOnWarnings, nullptr), true);
    (void)watched;
    if (size < 1 || size > 65536) return 0;
    if (data[0] & 1)
        fromWire(data + 1, size - 1);
    else
        fromVariant(data + 1, size - 1);
    return 0;
}
