#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/accessibility.h"

namespace dtm::sim {

/// An attribute that answers its request with an error.
struct AttributeError {
    friend bool operator==(const AttributeError&, const AttributeError&) = default;
};

/// A parameterised attribute computed from the request's parameter; absent means "no value".
using ParameterizedFunction =
    std::function<std::optional<platform::AttributeValue>(const platform::AttributeValue&)>;

/// One user-interface object of the simulated accessibility tree. The world owns every node;
/// element handles and `SimElement` references point at it.
struct SimNode {
    using Answer = std::variant<platform::AttributeValue, AttributeError>;
    using ParameterizedAnswer =
        std::variant<platform::AttributeValue, ParameterizedFunction, AttributeError>;

    std::uint64_t id = 0;
    platform::ProcessID pid = 0;
    /// False once its application has quit: every request fails.
    bool alive = true;
    /// Every request fails, as it does when the application does not answer in time.
    bool unresponsive = false;
    /// What the process-id query answers; absent makes it fail.
    std::optional<platform::ProcessID> reportedPid;
    std::map<std::string, Answer, std::less<>> attributes;
    /// Settable flags; absent flag = the query fails. Attributes not listed are not settable.
    std::map<std::string, std::optional<bool>, std::less<>> settable;
    std::map<std::string, ParameterizedAnswer, std::less<>> parameterized;
    /// Requests per attribute name (reads, parameterised reads, settable queries and writes).
    std::map<std::string, int, std::less<>> requests;
    /// The last messaging timeout set on this node.
    std::optional<float> messagingTimeout;
};

/// The element handle body of the simulated platform: a reference to a node. Several bodies
/// may refer to one node; they are then equal without being the same reference.
class SimElementBody final : public platform::ElementBody {
  public:
    explicit SimElementBody(const std::shared_ptr<SimNode>& node)
        : node_(node), nodeId_(node->id), pid_(node->pid) {}

    bool isEqual(const platform::ElementBody& other) const override;

    /// The node, or null when the world that made it is gone.
    std::shared_ptr<SimNode> node() const { return node_.lock(); }
    std::uint64_t nodeId() const { return nodeId_; }
    platform::ProcessID pid() const { return pid_; }

  private:
    std::weak_ptr<SimNode> node_;
    std::uint64_t nodeId_;
    platform::ProcessID pid_;
};

/// A test's reference to a node of the simulated accessibility tree, to shape what the node
/// answers and to check what was asked of it. Copies refer to the same node.
class SimElement {
  public:
    explicit SimElement(std::shared_ptr<SimNode> node) : node_(std::move(node)) {}

    /// A new element handle for this node: each call gives a distinct reference, equal (by the
    /// platform's element equality) to every other handle of the node.
    platform::Element handle() const;

    std::uint64_t id() const { return node_->id; }
    platform::ProcessID pid() const { return node_->pid; }
    bool alive() const { return node_->alive; }

    /// The attribute answers with this value (any kind: a wrong kind is just another value).
    SimElement& set(std::string_view attribute, platform::AttributeValue value);
    /// The attribute answers with an element handle of `element`.
    SimElement& set(std::string_view attribute, const SimElement& element);
    /// The attribute's request fails with an error.
    SimElement& fail(std::string_view attribute);
    /// The attribute has no value (its request fails as "no value").
    SimElement& remove(std::string_view attribute);

    /// Whether the attribute is settable; `failSettable` makes the query itself fail.
    SimElement& setSettable(std::string_view attribute, bool settable);
    SimElement& failSettable(std::string_view attribute);

    /// A parameterised attribute with a fixed answer, an answer computed from the parameter, or
    /// an error.
    SimElement& setParameterized(std::string_view attribute, platform::AttributeValue value);
    SimElement& setParameterized(std::string_view attribute, ParameterizedFunction answer);
    SimElement& failParameterized(std::string_view attribute);

    /// What the process-id query answers (default: the node's process); absent makes it fail.
    SimElement& setReportedPid(std::optional<platform::ProcessID> pid);
    /// While true, every request to this node fails (an application that does not answer).
    SimElement& setUnresponsive(bool unresponsive);

    /// The value the attribute holds now (also after a successful write); absent when it has
    /// none or answers with an error.
    std::optional<platform::AttributeValue> value(std::string_view attribute) const;
    /// How many requests named this attribute (reads, parameterised reads, settable queries and
    /// writes).
    int requestCount(std::string_view attribute) const;
    /// The last messaging timeout set on this node, if any.
    std::optional<float> messagingTimeout() const { return node_->messagingTimeout; }

    /// Whether `element` is a handle of this node.
    bool refersTo(const platform::Element& element) const;

    const std::shared_ptr<SimNode>& node() const { return node_; }

    friend bool operator==(const SimElement& a, const SimElement& b) { return a.node_ == b.node_; }

  private:
    std::shared_ptr<SimNode> node_;
};

}  // namespace dtm::sim
