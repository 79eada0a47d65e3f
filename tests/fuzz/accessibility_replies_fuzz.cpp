// The decoding of accessibility-bus replies. The first byte picks the direction:
//
// - a D-Bus message as it arrives on the wire (any bytes; libdbus refuses what is malformed) is
//   turned into a tuple value the way every reply is, then read the way the backend's readers
//   read replies: only after the reply's type was checked. A decoded tuple sent back through the
//   encoder decodes to the same value.
// - a GVariant of any type and serialised bytes (untrusted, so GLib checks them) is encoded as
//   the arguments of a message, which must be refused or decode to the same value.
#include <dbus/dbus.h>
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "platform/linux/atspi_protocol.h"
#include "platform/linux/dbus_variant.h"
#include "platform/linux/quiet_logging.h"

namespace {

using dtm::linux_backend::appendArguments;
using dtm::linux_backend::argumentsOf;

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

DBusMessage* messageWith(GVariant* tuple, bool* appended) {
    DBusMessage* message = dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN);
    FUZZ_CHECK(message);
    dbus_message_set_reply_serial(message, 1);
    *appended = appendArguments(message, tuple);
    return message;
}

/// Sends a decoded tuple back through the encoder: it must go and come back unchanged.
void checkRoundTrip(GVariant* tuple) {
    bool appended = false;
    DBusMessage* message = messageWith(tuple, &appended);
    FUZZ_CHECK(appended);
    GVariant* back = argumentsOf(message);
    FUZZ_CHECK(back && sameValue(back, tuple));
    g_variant_unref(back);
    dbus_message_unref(message);
}

/// What the readers do with a reply of each type they ask for.
void readLikeTheBackend(GVariant* reply) {
    if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(a(so))"))) {
        GVariant* array = g_variant_get_child_value(reply, 0);
        const auto references = dtm::linux_backend::referencesIn(reply, "(a(so))");
        FUZZ_CHECK(references.size() == g_variant_n_children(array));
        g_variant_unref(array);
    }
    if (g_variant_is_of_type(reply, G_VARIANT_TYPE("((iiii))"))) {
        gint32 x = 0, y = 0, width = 0, height = 0;
        g_variant_get(reply, "((iiii))", &x, &y, &width, &height);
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
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        if (g_variant_is_of_type(value, G_VARIANT_TYPE("(so)"))) {
            const gchar* bus = nullptr;
            const gchar* path = nullptr;
            g_variant_get(value, "(&s&o)", &bus, &path);
            FUZZ_CHECK(bus && path);
        }
        g_variant_unref(value);
    }
}

void fromWire(const std::uint8_t* data, std::size_t size) {
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* message =
        dbus_message_demarshal(reinterpret_cast<const char*>(data), static_cast<int>(size), &error);
    dbus_error_free(&error);
    if (!message) return;
    GVariant* reply = argumentsOf(message);
    dbus_message_unref(message);
    if (!reply) return;
    FUZZ_CHECK(g_variant_is_of_type(reply, G_VARIANT_TYPE_TUPLE));
    FUZZ_CHECK(!g_variant_is_floating(reply));
    readLikeTheBackend(reply);
    checkRoundTrip(reply);
    g_variant_unref(reply);
}

void fromVariant(const std::uint8_t* data, std::size_t size) {
    // A type string up to the first NUL byte, the serialised value after it.
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    if (!end) return;
    const std::string type(reinterpret_cast<const char*>(data), end - data);
    if (!g_variant_type_string_is_valid(type.c_str())) return;
    GVariantType* variantType = g_variant_type_new(type.c_str());
    if (!g_variant_type_is_tuple(variantType) || !g_variant_type_is_definite(variantType)) {
        g_variant_type_free(variantType);
        return;
    }
    GBytes* bytes = g_bytes_new(end + 1, size - (end + 1 - data));
    GVariant* value = g_variant_ref_sink(g_variant_new_from_bytes(variantType, bytes, FALSE));
    g_bytes_unref(bytes);
    g_variant_type_free(variantType);
    GVariant* normal = g_variant_ref_sink(g_variant_get_normal_form(value));
    g_variant_unref(value);

    bool appended = false;
    DBusMessage* message = messageWith(normal, &appended);
    if (appended) {
        GVariant* back = argumentsOf(message);
        // Some values cannot travel (file descriptors, maybe-types): refused, never mangled.
        if (back) {
            FUZZ_CHECK(sameValue(back, normal));
            g_variant_unref(back);
        }
    }
    dbus_message_unref(message);
    g_variant_unref(normal);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (dtm::linux_backend::silenceLibraryLogging(), true);
    (void)quiet;
    if (size < 1 || size > 65536) return 0;
    if (data[0] & 1)
        fromWire(data + 1, size - 1);
    else
        fromVariant(data + 1, size - 1);
    return 0;
}
