#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accessibility.h"
#include "platform/sim/sim_element.h"
#include "platform/sim/sim_main_loop.h"

namespace dtm::sim {

/// Accessibility notification names the world posts itself.
inline constexpr std::string_view focusedElementChanged = "AXFocusedUIElementChanged";

/// A messaging timeout that was set.
struct MessagingTimeoutRecord {
    platform::Element element;
    float seconds = 0;
};

/// An attribute write that was requested.
struct AttributeWriteRecord {
    platform::ProcessID pid = 0;
    std::string attribute;
    platform::AttributeValue value;
    bool succeeded = false;
};

/// A parameterised read that was requested.
struct ParameterizedRequestRecord {
    platform::ProcessID pid = 0;
    std::string attribute;
    platform::AttributeValue parameter;
};

/// An observer of the simulated world.
class SimObserverBody final : public platform::ObserverBody {
  public:
    struct Registration {
        std::uint64_t nodeId = 0;
        std::string notification;
        void* context = nullptr;
    };

    SimObserverBody(platform::ProcessID pid, platform::ObserverCallback callback)
        : pid_(pid), callback_(callback), source_(std::make_shared<SimSourceBody>()) {}

    platform::ProcessID pid() const { return pid_; }
    platform::ObserverCallback callback() const { return callback_; }
    const platform::RunLoopSource& source() const { return source_; }
    std::vector<Registration>& registrations() { return registrations_; }

  private:
    platform::ProcessID pid_;
    platform::ObserverCallback callback_;
    platform::RunLoopSource source_;
    std::vector<Registration> registrations_;
};

/// The accessibility service of the simulated world: applications with their element trees,
/// the system-wide element, focus, and observers.
///
/// The system-wide element answers "AXFocusedApplication" with the focused application's
/// element (`setFocusedApplication`); an application element answers "AXFocusedUIElement" with
/// its focused element (`focus`). Every element read returns a new handle of the node, so only
/// the platform's element equality can tell two reads apart.
class SimAccessibility : public platform::Accessibility {
  public:
    explicit SimAccessibility(SimMainLoop& loop);

    // platform::Accessibility
    bool isProcessTrusted() override;
    platform::Element createSystemWide() override;
    platform::Element createApplication(platform::ProcessID pid) override;
    void setMessagingTimeout(const platform::Element& element, float seconds) override;
    std::optional<platform::AttributeValue> copyAttributeValue(const platform::Element& element,
                                                               std::string_view attribute) override;
    std::optional<platform::AttributeValue> copyParameterizedAttributeValue(
        const platform::Element& element, std::string_view attribute,
        const platform::AttributeValue& parameter) override;
    bool isAttributeSettable(const platform::Element& element, std::string_view attribute) override;
    bool setAttributeValue(const platform::Element& element, std::string_view attribute,
                           const platform::AttributeValue& value) override;
    std::optional<platform::ProcessID> getPid(const platform::Element& element) override;
    platform::Observer createObserver(platform::ProcessID pid,
                                      platform::ObserverCallback callback) override;
    bool addNotification(const platform::Observer& observer, const platform::Element& element,
                         std::string_view notification, void* context) override;
    platform::RunLoopSource observerRunLoopSource(const platform::Observer& observer) override;

    // Permission.
    void setProcessTrusted(bool trusted) { trusted_ = trusted; }

    // Applications and elements.
    /// Starts an application (an existing one with this pid quits first) and returns its
    /// application element.
    SimElement addApplication(platform::ProcessID pid, std::optional<std::string> bundleID);
    /// The application quits: its elements stop answering, it is no longer frontmost or
    /// focused, and its observers receive nothing more.
    void removeApplication(platform::ProcessID pid);
    bool hasApplication(platform::ProcessID pid) const;
    /// The application element of a running application.
    std::optional<SimElement> application(platform::ProcessID pid) const;
    std::optional<std::string> applicationBundleID(platform::ProcessID pid) const;
    /// The system-wide element.
    SimElement systemWide() const { return systemWide_; }
    /// A new element of the process `pid`, with no attributes yet. It answers while that
    /// application runs (it may be added later) and never again once it has quit.
    SimElement makeElement(platform::ProcessID pid);

    // Focus.
    /// Makes `element` the focused element of application `pid`. When that really changes the
    /// focus, every observer registered for "AXFocusedUIElementChanged" on the application
    /// (with its source on the loop) is called, synchronously.
    void focus(platform::ProcessID pid, const SimElement& element);
    /// How long applications take to announce a focus they moved: until then their
    /// "AXFocusedUIElement" and their observers still show the old focus, while the element that
    /// really gets the keys (`focusedElement`) is the new one. 0, the default: at once.
    void setFocusAnnouncementDelay(double seconds) { announcementDelay_ = seconds; }
    /// The application has no focused element any more (no notification).
    void clearFocus(platform::ProcessID pid);
    /// The application's focused element, if any: the one its keys go to.
    std::optional<SimElement> focusedElement(platform::ProcessID pid) const;
    /// Which application the system-wide element reports as focused; absent: none. This (and
    /// `activateApplication`, and an application quitting) rewrites the system-wide element's
    /// "AXFocusedApplication"; to make that read fail, call `systemWide().fail(...)` afterwards.
    void setFocusedApplication(std::optional<platform::ProcessID> pid);
    std::optional<platform::ProcessID> focusedApplication() const { return focusedApplication_; }
    /// Calls the observers of application `pid` registered for `notification` on its
    /// application element, with `element` as the notification's element.
    void postNotification(platform::ProcessID pid, std::string_view notification,
                          const SimElement& element);

    // Failure switches.
    void failObserverCreation(platform::ProcessID pid, bool fail = true);
    void failNotificationRegistration(platform::ProcessID pid, bool fail = true);
    /// Whether attribute writes succeed (default true). A failed write changes nothing.
    void setAttributeWritesSucceed(bool succeed) { writesSucceed_ = succeed; }

    // Records.
    const std::vector<MessagingTimeoutRecord>& messagingTimeouts() const { return timeouts_; }
    const std::vector<AttributeWriteRecord>& attributeWrites() const { return writes_; }
    const std::vector<ParameterizedRequestRecord>& parameterizedRequests() const {
        return parameterizedRequests_;
    }
    /// The process id of every observer creation request, failed ones included, in order.
    const std::vector<platform::ProcessID>& observerCreations() const { return creations_; }
    /// How many live observers would receive `notification` of application `pid` now: registered
    /// for it on the application element, with their source on the loop.
    std::size_t activeObserverCount(platform::ProcessID pid,
                                    std::string_view notification = focusedElementChanged) const;

  private:
    struct Application {
        std::optional<std::string> bundleID;
        SimElement element;
        std::optional<SimElement> focused;
    };

    std::shared_ptr<SimNode> newNode(platform::ProcessID pid);
    /// The live node behind a handle, or null (empty, foreign, gone, quit or unresponsive).
    SimNode* answeringNode(const platform::Element& element) const;
    void notifyObservers(platform::ProcessID pid, std::string_view notification,
                         const SimElement& element);
    void refreshSystemWideFocus();
    /// The application's accessibility answers and observers learn of its focus.
    void announceFocus(platform::ProcessID pid, const SimElement& element);

    SimMainLoop& loop_;
    double announcementDelay_ = 0;
    std::uint64_t nextAnnouncement_ = 0;
    /// One-shot timers of announcements still to come.
    std::map<std::uint64_t, platform::Timer> pendingAnnouncements_;
    bool trusted_ = true;
    bool writesSucceed_ = true;
    std::uint64_t nextNodeId_ = 1;
    std::vector<std::shared_ptr<SimNode>> nodes_;
    SimElement systemWide_;
    std::map<platform::ProcessID, Application> applications_;
    /// Node ids of the application elements made for processes that do not run.
    std::map<platform::ProcessID, std::uint64_t> phantomIds_;
    std::optional<platform::ProcessID> focusedApplication_;
    std::vector<std::weak_ptr<SimObserverBody>> observers_;
    std::set<platform::ProcessID> failingObserverCreation_;
    std::set<platform::ProcessID> failingRegistration_;
    std::vector<MessagingTimeoutRecord> timeouts_;
    std::vector<AttributeWriteRecord> writes_;
    std::vector<ParameterizedRequestRecord> parameterizedRequests_;
    std::vector<platform::ProcessID> creations_;
};

}  // namespace dtm::sim
