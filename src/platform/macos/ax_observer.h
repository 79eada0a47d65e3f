#pragma once

#include <ApplicationServices/ApplicationServices.h>

#include <memory>
#include <vector>

#include "platform/accessibility.h"
#include "platform/macos/cf_ref.h"

namespace dtm::macos {

/// One registered notification: what the observer callback needs to reach the core.
struct ObserverRegistration {
    platform::ObserverCallback callback = nullptr;
    void* context = nullptr;
};

/// An accessibility observer behind the seam's `Observer` handle. It owns the registrations
/// whose addresses the platform hands back to the callback, so when it goes its run-loop source
/// is invalidated first: no callback can reach a registration that no longer exists.
class AXObserverHandle final : public platform::ObserverBody {
  public:
    AXObserverHandle(CFRef<AXObserverRef> observer, platform::ObserverCallback callback)
        : callback_(callback), observer_(std::move(observer)) {}
    ~AXObserverHandle() override;

    /// Registers `notification` on `element`; true on success.
    bool addNotification(AXUIElementRef element, CFStringRef notification, void* context);
    /// The observer's run-loop source; empty when it has none.
    platform::RunLoopSource runLoopSource() const;

  private:
    platform::ObserverCallback callback_;
    std::vector<std::unique_ptr<ObserverRegistration>> registrations_;
    CFRef<AXObserverRef> observer_;
};

/// An observer for the process with `pid`; empty when the platform cannot create one.
platform::Observer createAXObserver(platform::ProcessID pid, platform::ObserverCallback callback);

}  // namespace dtm::macos
