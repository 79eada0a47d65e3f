/*
 * Simulates an accessibility service in memory: applications own nodes, elements are handles to
 * them, and requests are answered from the attributes stored on each node. Reads and writes pass
 * through `answeringNode`, which decides whether an element still responds; many requests are also
 * recorded for later inspection. A focus change is stored at once, then announced directly or by a
 * timer on the main loop, which updates the application's attribute before calling observers.
 * Delivery needs a running application, a live observer and that observer's source on the loop.
 */
#include "platform/sim/sim_accessibility.h"

#include <algorithm>
#include <utility>

namespace dtm::sim {
namespace {

/// A value as a read returns it: an element comes back as a new handle of its node, as the
/// platform hands out a new reference for every copy.
platform::AttributeValue freshCopy(const platform::AttributeValue& value) {
    // Only a value that is itself an element gets a new handle; other values, and elements whose
    // node is gone, are returned as plain copies.
    if (const auto* element = std::get_if<platform::Element>(&value)) {
        if (const auto* body = element->as<SimElementBody>()) {
            if (auto node = body->node())
                return platform::Element(std::make_shared<SimElementBody>(node));
        }
    }
    return value;
}

// Keeps one count per attribute name across reads, settable checks and writes: one of each on the
// same attribute makes 3. Callers come here after `answeringNode`, so an element that does not
// answer gains no count.
void countRequest(SimNode& node, std::string_view attribute) {
    auto it = node.requests.find(attribute);
    if (it == node.requests.end()) {
        node.requests.emplace(std::string(attribute), 1);
    } else {
        ++it->second;
    }
}

}  // namespace

// `newNode` already runs in the initialiser list and uses `nextNodeId_` and `nodes_`, so both must
// stay declared before `systemWide_`. The system-wide node therefore takes id 1.
SimAccessibility::SimAccessibility(SimMainLoop& loop) : loop_(loop), systemWide_(newNode(0)) {
    systemWide_.setReportedPid(std::nullopt);
    systemWide_.set("AXRole", std::string("AXSystemWide"));
}

// Ids only grow, so a restarted application gets a new identity even under the same pid. `nodes_`
// keeps nodes of applications that quit too, which is what lets `answeringNode` return a raw
// pointer.
std::shared_ptr<SimNode> SimAccessibility::newNode(platform::ProcessID pid) {
    auto node = std::make_shared<SimNode>();
    node->id = nextNodeId_++;
    node->pid = pid;
    node->reportedPid = pid;
    nodes_.push_back(node);
    return node;
}

// Being alive is not enough: an element made for pid 7 before application 7 is added stays silent,
// then starts to answer once `addApplication(7)` has run.
SimNode* SimAccessibility::answeringNode(const platform::Element& element) const {
    const auto* body = element.as<SimElementBody>();
    if (body == nullptr) return nullptr;
    auto node = body->node();
    if (!node || !node->alive || node->unresponsive) return nullptr;
    // Elements belong to their running application; the system-wide element to no process.
    if (node->id != systemWide_.id() && !hasApplication(node->pid)) return nullptr;
    return node.get();  // the world keeps every node alive
}

bool SimAccessibility::isProcessTrusted() {
    return trusted_;
}

platform::Element SimAccessibility::createSystemWide() {
    return systemWide_.handle();
}

platform::Element SimAccessibility::createApplication(platform::ProcessID pid) {
    if (auto app = application(pid)) return app->handle();
    // No such application: an element that answers nothing, as for a process that is gone.
    // Its node is not kept (handles only know its id and process), so repeated requests for
    // processes that do not run leave nothing behind.
    auto [it, added] = phantomIds_.try_emplace(pid, nextNodeId_);
    // The id is used up only on the first request. With `nextNodeId_` at 9, the first call for a
    // missing process stores 9 and moves on to 10; a second call finds 9 again and leaves 10
    // alone.
    if (added) ++nextNodeId_;
    auto node = std::make_shared<SimNode>();
    node->id = it->second;
    node->pid = pid;
    node->alive = false;
    return platform::Element(std::make_shared<SimElementBody>(node));
}

// Does not ask whether the element answers: a timeout set on an application that quit is still
// recorded. An empty handle leaves no record.
void SimAccessibility::setMessagingTimeout(const platform::Element& element, float seconds) {
    if (!element) return;
    timeouts_.push_back({element, seconds});
    if (const auto* body = element.as<SimElementBody>()) {
        if (auto node = body->node()) node->messagingTimeout = seconds;
    }
}

std::optional<platform::AttributeValue> SimAccessibility::copyAttributeValue(
    const platform::Element& element, std::string_view attribute) {
    SimNode* node = answeringNode(element);
    if (node == nullptr) return std::nullopt;
    // Counted before the lookup, so asking for an attribute the node lacks still shows up.
    countRequest(*node, attribute);
    auto it = node->attributes.find(attribute);
    if (it == node->attributes.end()) return std::nullopt;
    const auto* value = std::get_if<platform::AttributeValue>(&it->second);
    // The entry exists but holds something other than a value, so the read fails just as for a
    // missing attribute.
    if (value == nullptr) return std::nullopt;
    return freshCopy(*value);
}

std::optional<platform::AttributeValue> SimAccessibility::copyParameterizedAttributeValue(
    const platform::Element& element, std::string_view attribute,
    const platform::AttributeValue& parameter) {
    // Recorded before the element is checked, so requests to elements that no longer answer are
    // listed too, while `countRequest` below leaves them out.
    if (const auto* body = element.as<SimElementBody>()) {
        parameterizedRequests_.push_back({body->pid(), std::string(attribute), parameter});
    }
    SimNode* node = answeringNode(element);
    if (node == nullptr) return std::nullopt;
    countRequest(*node, attribute);
    auto it = node->parameterized.find(attribute);
    if (it == node->parameterized.end()) return std::nullopt;
    // A stored value is returned whatever the parameter; a stored function computes its answer
    // from it.
    if (const auto* value = std::get_if<platform::AttributeValue>(&it->second)) {
        return freshCopy(*value);
    }
    if (const auto* function = std::get_if<ParameterizedFunction>(&it->second)) {
        if (*function) return (*function)(parameter);
    }
    return std::nullopt;
}

bool SimAccessibility::isAttributeSettable(const platform::Element& element,
                                           std::string_view attribute) {
    SimNode* node = answeringNode(element);
    if (node == nullptr) return false;
    countRequest(*node, attribute);
    auto it = node->settable.find(attribute);
    // No entry and an entry without an answer both read as not settable, so the caller cannot tell
    // a failed query from a plain no.
    if (it == node->settable.end() || !it->second) return false;
    return *it->second;
}

bool SimAccessibility::setAttributeValue(const platform::Element& element,
                                         std::string_view attribute,
                                         const platform::AttributeValue& value) {
    const auto* body = element.as<SimElementBody>();
    SimNode* node = answeringNode(element);
    const bool succeeded = node != nullptr && writesSucceed_;
    // Refused writes are recorded as well, with `succeeded` false; pid 0 stands for a handle that
    // is not of this world.
    writes_.push_back(
        {body != nullptr ? body->pid() : 0, std::string(attribute), value, succeeded});
    if (node != nullptr) countRequest(*node, attribute);
    // Creates the attribute if it is missing and does not consult `settable`. Writing
    // "AXFocusedUIElement" this way changes what reads return, but neither moves `focusedElement`
    // nor calls observers.
    if (succeeded) node->attributes.insert_or_assign(std::string(attribute), value);
    return succeeded;
}

std::optional<platform::ProcessID> SimAccessibility::getPid(const platform::Element& element) {
    const auto* body = element.as<SimElementBody>();
    if (body == nullptr) return std::nullopt;
    // The process id travels with the reference; it is known even when the process is gone.
    if (auto node = body->node()) return node->reportedPid;
    // The node is gone, as for an element `createApplication` made for a process that does not
    // run; the handle still carries the pid.
    return body->pid();
}

platform::Observer SimAccessibility::createObserver(platform::ProcessID pid,
                                                    platform::ObserverCallback callback) {
    // Recorded before the checks, so failed attempts count too.
    creations_.push_back(pid);
    if (callback == nullptr || failingObserverCreation_.contains(pid)) return {};
    auto observer = std::make_shared<SimObserverBody>(pid, callback);
    // Drops observers that were released, so the list does not grow with every observer ever made.
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    // Held weakly: the caller's handle owns the observer, and releasing it ends delivery.
    observers_.push_back(observer);
    return platform::Observer(observer);
}

bool SimAccessibility::addNotification(const platform::Observer& observer,
                                       const platform::Element& element,
                                       std::string_view notification, void* context) {
    auto* body = observer.as<SimObserverBody>();
    const auto* elementBody = element.as<SimElementBody>();
    if (body == nullptr || elementBody == nullptr) return false;
    if (failingRegistration_.contains(body->pid())) return false;
    SimNode* node = answeringNode(element);
    // An observer can watch elements of its own process only.
    if (node == nullptr || node->pid != body->pid()) return false;
    // Duplicates are kept: registering the same notification twice gives two calls each time.
    // `context` is stored as a bare pointer and must stay valid for as long as callbacks can come.
    body->registrations().push_back({node->id, std::string(notification), context});
    return true;
}

// The caller must add this source to the loop; until then `notifyObservers` passes the observer
// over.
platform::RunLoopSource SimAccessibility::observerRunLoopSource(
    const platform::Observer& observer) {
    if (const auto* body = observer.as<SimObserverBody>()) return body->source();
    return {};
}

SimElement SimAccessibility::addApplication(platform::ProcessID pid,
                                            std::optional<std::string> bundleID) {
    // Quitting first retires the old nodes, so handles from the previous run stay silent beside
    // the new application element.
    if (hasApplication(pid)) removeApplication(pid);
    SimElement element(newNode(pid));
    element.set("AXRole", std::string("AXApplication"));
    applications_.emplace(pid, Application{std::move(bundleID), element, std::nullopt});
    // The focused pid may be set before its application exists; this publishes the element once it
    // does. A restart of the focused application does not get here, because quitting cleared the
    // focus.
    if (focusedApplication_ == pid) refreshSystemWideFocus();
    return element;
}

void SimAccessibility::removeApplication(platform::ProcessID pid) {
    if (applications_.erase(pid) == 0) return;
    // Marked dead for good: without this, old elements would answer again as soon as an
    // application with the same pid was added.
    for (const auto& node : nodes_) {
        if (node->pid == pid) node->alive = false;
    }
    if (focusedApplication_ == pid) setFocusedApplication(std::nullopt);
}

bool SimAccessibility::hasApplication(platform::ProcessID pid) const {
    return applications_.contains(pid);
}

std::optional<SimElement> SimAccessibility::application(platform::ProcessID pid) const {
    auto it = applications_.find(pid);
    if (it == applications_.end()) return std::nullopt;
    return it->second.element;
}

// Absent both when the application is not running and when it was added without a bundle id.
std::optional<std::string> SimAccessibility::applicationBundleID(platform::ProcessID pid) const {
    auto it = applications_.find(pid);
    if (it == applications_.end()) return std::nullopt;
    return it->second.bundleID;
}

SimElement SimAccessibility::makeElement(platform::ProcessID pid) {
    return SimElement(newNode(pid));
}

void SimAccessibility::focus(platform::ProcessID pid, const SimElement& element) {
    auto it = applications_.find(pid);
    if (it == applications_.end()) return;
    Application& app = it->second;
    // Compared with the real focus, not the announced one, so focusing the same element again
    // during the delay does not schedule a second announcement.
    if (app.focused && *app.focused == element) return;
    app.focused = element;
    if (announcementDelay_ <= 0) return announceFocus(pid, element);
    // Each move has its own timer. With a delay of 0.2 s, focusing A at 0 and B at 0.1 announces A
    // at about 0.2 and B at about 0.3, while `focusedElement` gives B from 0.1 on.
    const std::uint64_t id = nextAnnouncement_++;
    pendingAnnouncements_[id] =
        loop_.scheduleRepeatingTimer(announcementDelay_, [this, id, pid, element] {
            // Keep the timer alive while its own action runs.
            const platform::Timer self = pendingAnnouncements_[id];
            // The loop offers repeating timers only; stopping it on its first tick makes it
            // one-shot.
            self->invalidate();
            pendingAnnouncements_.erase(id);
            announceFocus(pid, element);
        });
}

void SimAccessibility::announceFocus(platform::ProcessID pid, const SimElement& element) {
    // Looked up again because the application may have quit during the delay.
    auto it = applications_.find(pid);
    if (it == applications_.end()) return;
    // Set before the observers are called, so a callback that reads the attribute already finds
    // the new element.
    it->second.element.set("AXFocusedUIElement", element);
    notifyObservers(pid, focusedElementChanged, element);
}

// After this, focusing the same element again counts as a change and is announced.
void SimAccessibility::clearFocus(platform::ProcessID pid) {
    auto it = applications_.find(pid);
    if (it == applications_.end()) return;
    it->second.focused.reset();
    it->second.element.remove("AXFocusedUIElement");
}

std::optional<SimElement> SimAccessibility::focusedElement(platform::ProcessID pid) const {
    auto it = applications_.find(pid);
    if (it == applications_.end()) return std::nullopt;
    return it->second.focused;
}

void SimAccessibility::setFocusedApplication(std::optional<platform::ProcessID> pid) {
    focusedApplication_ = pid;
    refreshSystemWideFocus();
}

void SimAccessibility::refreshSystemWideFocus() {
    // A focused pid whose application is not running yields nothing, so the attribute is removed
    // and reading it fails.
    auto app = focusedApplication_ ? application(*focusedApplication_) : std::nullopt;
    if (app) {
        systemWide_.set("AXFocusedApplication", *app);
    } else {
        systemWide_.remove("AXFocusedApplication");
    }
}

// Delivers at once, whatever the announcement delay, and changes no attribute.
void SimAccessibility::postNotification(platform::ProcessID pid, std::string_view notification,
                                        const SimElement& element) {
    notifyObservers(pid, notification, element);
}

void SimAccessibility::notifyObservers(platform::ProcessID pid, std::string_view notification,
                                       const SimElement& element) {
    auto app = application(pid);
    if (!app) return;
    const std::uint64_t appNode = app->id();
    // A callback may release observers or register new ones: work on a snapshot, and check
    // before every call that the observer still delivers.
    std::vector<std::shared_ptr<SimObserverBody>> snapshot;
    for (const auto& weak : observers_) {
        if (auto observer = weak.lock(); observer && observer->pid() == pid) {
            snapshot.push_back(std::move(observer));
        }
    }
    // An owned copy, so the name stays valid even if a callback frees the text behind the view.
    const std::string name(notification);
    for (const auto& observer : snapshot) {
        // Copied because a callback may register more on this same observer, which could move the
        // vector during the loop; such additions wait for the next notification.
        const auto registrations = observer->registrations();
        for (const auto& registration : registrations) {
            // Only registrations on the application element match; one on a child element is
            // accepted by `addNotification` but not called from here.
            if (registration.notification != name || registration.nodeId != appNode) continue;
            if (!loop_.hasSource(observer->source()) || !hasApplication(pid)) continue;
            observer->callback()(element.handle(), name, registration.context);
        }
    }
}

void SimAccessibility::failObserverCreation(platform::ProcessID pid, bool fail) {
    if (fail) {
        failingObserverCreation_.insert(pid);
    } else {
        failingObserverCreation_.erase(pid);
    }
}

// The observer can still be created; only new registrations are refused, and those made earlier
// keep delivering.
void SimAccessibility::failNotificationRegistration(platform::ProcessID pid, bool fail) {
    if (fail) {
        failingRegistration_.insert(pid);
    } else {
        failingRegistration_.erase(pid);
    }
}

std::size_t SimAccessibility::activeObserverCount(platform::ProcessID pid,
                                                  std::string_view notification) const {
    auto app = application(pid);
    if (!app) return 0;
    std::size_t count = 0;
    for (const auto& weak : observers_) {
        auto observer = weak.lock();
        // The same conditions as for delivery in `notifyObservers`; keep the two in step.
        if (!observer || observer->pid() != pid || !loop_.hasSource(observer->source())) continue;
        const auto& registrations = observer->registrations();
        // Counts observers, not registrations: one registered twice adds 1 here, though it would
        // be called twice.
        if (std::any_of(registrations.begin(), registrations.end(), [&](const auto& r) {
                return r.notification == notification && r.nodeId == app->id();
            })) {
            ++count;
        }
    }
    return count;
}

}  // namespace dtm::sim
