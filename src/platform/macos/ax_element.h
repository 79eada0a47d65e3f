#pragma once

#include <ApplicationServices/ApplicationServices.h>

#include <utility>

#include "platform/accessibility.h"
#include "platform/macos/cf_ref.h"

namespace dtm::macos {

/// An accessibility element behind the seam's `Element` handle.
class AXElementHandle final : public platform::ElementBody {
  public:
    explicit AXElementHandle(CFRef<AXUIElementRef> element) : element_(std::move(element)) {}

    AXUIElementRef get() const noexcept { return element_.get(); }

    /// Content equality as `CFEqual` judges it: two references to one user-interface object.
    bool isEqual(const platform::ElementBody& other) const override;

  private:
    CFRef<AXUIElementRef> element_;
};

/// The handle for an element reference; empty when the reference is null.
platform::Element makeElement(CFRef<AXUIElementRef> element);

/// The element reference behind a handle; null for an empty handle or one of another backend.
AXUIElementRef axElement(const platform::Element& element) noexcept;

}  // namespace dtm::macos
