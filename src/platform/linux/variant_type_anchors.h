#pragma once

#include <glib.h>

#include <initializer_list>
#include <vector>

#include "platform/linux/gvariant_ptr.h"

namespace dtm::linux_backend {

/// Keeps GLib's description of each of the given value types alive while it lives. GLib frees
/// the description of a container type (a tuple, an array) with the last value of that type and
/// builds it again, in a table shared by the process and under its lock, for the next one: for
/// the few types of the requests and replies made on every key, that was an eighth of all the
/// work done per key.
class VariantTypeAnchors {
  public:
    explicit VariantTypeAnchors(std::initializer_list<const char*> types) {
        anchors_.reserve(types.size());
        for (const char* type : types) {
            // A value without data: it is never read, and holds its type's description.
            anchors_.push_back(adopted(
                g_variant_new_from_data(G_VARIANT_TYPE(type), nullptr, 0, TRUE, nullptr, nullptr)));
        }
    }

  private:
    std::vector<VariantPtr> anchors_;
};

}  // namespace dtm::linux_backend
