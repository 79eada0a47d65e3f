#include "platform/macos/ax_element.h"

#include <memory>

namespace dtm::macos {

bool AXElementHandle::isEqual(const platform::ElementBody& other) const {
    const auto* element = dynamic_cast<const AXElementHandle*>(&other);
    return element != nullptr && CFEqual(get(), element->get());
}

platform::Element makeElement(CFRef<AXUIElementRef> element) {
    if (!element) return {};
    return platform::Element(std::make_shared<AXElementHandle>(std::move(element)));
}

AXUIElementRef axElement(const platform::Element& element) noexcept {
    const auto* handle = element.as<AXElementHandle>();
    return handle != nullptr ? handle->get() : nullptr;
}

}  // namespace dtm::macos
