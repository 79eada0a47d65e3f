/*
 * Builds the three kinds of element as shared bodies wrapped in platform::Element, compares two
 * bodies by what identifies their kind, and looks up interface names among an object's remembered
 * facts.
 */
#include "platform/linux/atspi_element.h"

#include <algorithm>
#include <memory>

namespace dtm::linux_backend {

platform::Element AtspiElement::systemWide() {
    auto element = std::make_shared<AtspiElement>();
    element->kind = Kind::systemWide;
    return platform::Element(element);
}

platform::Element AtspiElement::application(platform::ProcessID pid) {
    auto element = std::make_shared<AtspiElement>();
    element->kind = Kind::application;
    element->pid = pid;
    return platform::Element(element);
}

platform::Element AtspiElement::object(ObjectRef ref, platform::ProcessID pid) {
    auto element = std::make_shared<AtspiElement>();
    element->kind = Kind::object;
    element->pid = pid;
    element->ref = std::move(ref);
    return platform::Element(element);
}

// A body of another class or kind is never equal. An object's pid and the timeouts are left out,
// so two elements for the same object with timeouts of 1000 and 200 ms still match.
bool AtspiElement::isEqual(const platform::ElementBody& other) const {
    const auto* element = dynamic_cast<const AtspiElement*>(&other);
    if (!element || element->kind != kind) return false;
    switch (kind) {
        case Kind::systemWide:
            return true;
        case Kind::application:
            return element->pid == pid;
        case Kind::object:
            return element->ref == ref;
    }
    return false;
}

bool ObjectFacts::hasInterface(std::string_view name) const {
    return std::find(interfaces.begin(), interfaces.end(), name) != interfaces.end();
}

}  // namespace dtm::linux_backend
