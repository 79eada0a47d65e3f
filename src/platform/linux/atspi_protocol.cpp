#include "platform/linux/atspi_protocol.h"

namespace dtm::linux_backend {

GVariant* coordinatesArguments(guint32 coordinates) {
    GVariant* values[] = {g_variant_new_uint32(coordinates)};
    return g_variant_new_tuple(values, 1);
}

GVariant* characterArguments(gint32 offset, guint32 coordinates) {
    GVariant* values[] = {g_variant_new_int32(offset), g_variant_new_uint32(coordinates)};
    return g_variant_new_tuple(values, 2);
}

std::vector<ObjectRef> referencesIn(GVariant* reply, const char* format) {
    std::vector<ObjectRef> references;
    if (!reply) return references;
    GVariantIter* iterator = nullptr;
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
    if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("((so))"))) return std::nullopt;
    const gchar* bus = nullptr;
    const gchar* path = nullptr;
    g_variant_get(reply, "((&s&o))", &bus, &path);
    ObjectRef reference{bus, path};
    if (reference.empty() || reference.path == nullObjectPath) return std::nullopt;
    return reference;
}

}  // namespace dtm::linux_backend
