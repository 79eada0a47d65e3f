#pragma once

#include <glib.h>

#include <memory>

namespace dtm::linux_backend {

struct VariantRelease {
    void operator()(GVariant* value) const noexcept { g_variant_unref(value); }
};
/// An owned GVariant reference.
using VariantPtr = std::unique_ptr<GVariant, VariantRelease>;

}  // namespace dtm::linux_backend
