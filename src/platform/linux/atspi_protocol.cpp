/*
 * Turns typed values into request bodies and replies back into object references and rectangles.
 * The readers keep no state and leave the reply with its caller.
 */
#include "platform/linux/atspi_protocol.h"

#include <cstring>

#include "platform/linux/gvariant_ptr.h"

namespace dtm::linux_backend {

wire::Body coordinatesArguments(guint32 coordinates) {
    return wire::uint32Body(coordinates);
}

wire::Body characterArguments(gint32 offset, guint32 coordinates) {
    return wire::int32Uint32Body(offset, coordinates);
}

std::vector<ObjectRef> referencesIn(GVariant* reply, const char* format) {
    std::vector<ObjectRef> references;
    if (!reply) return references;
    GVariantIter* iterator = nullptr;
    // The format must yield one array iterator, as "(a(so))" does; GLib allocates it here, hence
    // the free after the loop.
    g_variant_get(reply, format, &iterator);
    const gchar* bus = nullptr;
    const gchar* path = nullptr;
    while (g_variant_iter_loop(iterator, "(&s&o)", &bus, &path)) {
        references.push_back(ObjectRef{bus, path});
    }
    g_variant_iter_free(iterator);
    return references;
}

std::optional<ObjectRef> referenceIn(GVariant* reply) {
    // Checked first because g_variant_get requires a value that matches its format.
    if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("((so))"))) return std::nullopt;
    const gchar* bus = nullptr;
    const gchar* path = nullptr;
    g_variant_get(reply, "((&s&o))", &bus, &path);
    ObjectRef reference{bus, path};
    if (reference.empty() || reference.path == nullObjectPath) return std::nullopt;
    return reference;
}

std::optional<platform::Rect> rectIn(GVariant* reply) {
    if (!reply) return std::nullopt;
    VariantPtr inner;
    GVariant* rect = reply;
    // "((iiii))" has one child and is unwrapped; "(iiii)" has four and is read directly. The
    // child's reference stays in inner until the copy is done.
    if (g_variant_n_children(reply) == 1) {
        inner.reset(g_variant_get_child_value(reply, 0));
        rect = inner.get();
    }
    gint32 values[4] = {};
    if (!g_variant_is_of_type(rect, G_VARIANT_TYPE("(iiii)")) ||
        g_variant_get_size(rect) != sizeof values) {
        return std::nullopt;
    }
    // Integers 10, 20, 300, 40 become the pairs {10, 20} and {300, 40}.
    std::memcpy(values, g_variant_get_data(rect), sizeof values);
    return platform::Rect{{double(values[0]), double(values[1])},
                          {double(values[2]), double(values[3])}};
}

}  // namespace dtm::linux_backend
