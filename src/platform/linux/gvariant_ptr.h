#pragma once

#include <glib.h>

#include <memory>

namespace dtm::linux_backend {

struct VariantRelease {
    void operator()(GVariant* value) const noexcept { g_variant_unref(value); }
};
/// An owned GVariant reference.
using VariantPtr = std::unique_ptr<GVariant, VariantRelease>;

/// Takes over a floating or owned reference (null stays null).
inline VariantPtr adopted(GVariant* value) {
    return VariantPtr(value ? g_variant_ref_sink(value) : nullptr);
}

}  // namespace dtm::linux_backend
