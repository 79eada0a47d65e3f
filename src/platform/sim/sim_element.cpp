/*
 * Shapes and inspects the nodes of the simulated accessibility tree. The setters write into the
 * shared SimNode, so copies of a SimElement refer to the changed node too, and they return *this
 * for chaining. Handles carry a SimElementBody, which refers to the node weakly and is compared by
 * node id. The readers look at the node directly and leave its request counts alone.
 */
#include "platform/sim/sim_element.h"

#include <utility>

namespace dtm::sim {

// Compares the ids copied when the bodies were built, so it still works once the nodes are gone. A
// body of another class fails the cast and is unequal.
bool SimElementBody::isEqual(const platform::ElementBody& other) const {
    const auto* sim = dynamic_cast<const SimElementBody*>(&other);
    return sim != nullptr && sim->nodeId_ == nodeId_;
}

platform::Element SimElement::handle() const {
    return platform::Element(std::make_shared<SimElementBody>(node_));
}

SimElement& SimElement::set(std::string_view attribute, platform::AttributeValue value) {
    // One map holds both values and errors, so a later set replaces an earlier fail for the same
    // name, and the reverse.
    node_->attributes.insert_or_assign(std::string(attribute), std::move(value));
    return *this;
}

// Stores a handle, which holds its node weakly. Parent and child can therefore name each other
// without an ownership cycle that would keep both alive.
SimElement& SimElement::set(std::string_view attribute, const SimElement& element) {
    return set(attribute, platform::AttributeValue(element.handle()));
}

SimElement& SimElement::fail(std::string_view attribute) {
    node_->attributes.insert_or_assign(std::string(attribute), AttributeError{});
    return *this;
}

SimElement& SimElement::remove(std::string_view attribute) {
    // The map's transparent comparator lets find take the string_view without building a string;
    // erasing through the iterator avoids needing a key of the map's type.
    if (auto it = node_->attributes.find(attribute); it != node_->attributes.end()) {
        node_->attributes.erase(it);
    }
    return *this;
}

SimElement& SimElement::setSettable(std::string_view attribute, bool settable) {
    node_->settable.insert_or_assign(std::string(attribute), settable);
    return *this;
}

SimElement& SimElement::failSettable(std::string_view attribute) {
    // A stored nullopt is not the same as a missing entry: the first makes the query fail, the
    // second means "not settable".
    node_->settable.insert_or_assign(std::string(attribute), std::nullopt);
    return *this;
}

SimElement& SimElement::setParameterized(std::string_view attribute,
                                         platform::AttributeValue value) {
    node_->parameterized.insert_or_assign(std::string(attribute), std::move(value));
    return *this;
}

SimElement& SimElement::setParameterized(std::string_view attribute, ParameterizedFunction answer) {
    // Shares its map with the fixed answers, so the last call for a name decides whether it is
    // fixed, computed or an error.
    node_->parameterized.insert_or_assign(std::string(attribute), std::move(answer));
    return *this;
}

SimElement& SimElement::failParameterized(std::string_view attribute) {
    node_->parameterized.insert_or_assign(std::string(attribute), AttributeError{});
    return *this;
}

SimElement& SimElement::setReportedPid(std::optional<platform::ProcessID> pid) {
    node_->reportedPid = pid;
    return *this;
}

SimElement& SimElement::setUnresponsive(bool unresponsive) {
    node_->unresponsive = unresponsive;
    return *this;
}

std::optional<platform::AttributeValue> SimElement::value(std::string_view attribute) const {
    auto it = node_->attributes.find(attribute);
    if (it == node_->attributes.end()) return std::nullopt;
    // An attribute set to fail holds an AttributeError, so it ends up as nullopt just like a
    // missing one; the caller can't tell them apart here.
    if (const auto* value = std::get_if<platform::AttributeValue>(&it->second)) return *value;
    return std::nullopt;
}

int SimElement::requestCount(std::string_view attribute) const {
    auto it = node_->requests.find(attribute);
    return it == node_->requests.end() ? 0 : it->second;
}

bool SimElement::refersTo(const platform::Element& element) const {
    const auto* body = element.as<SimElementBody>();
    return body != nullptr && body->nodeId() == node_->id;
}

}  // namespace dtm::sim
