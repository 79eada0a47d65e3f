#include "platform/macos/ax_observer.h"

#include <string>

#include "platform/macos/ax_element.h"
#include "platform/macos/cf_string.h"
#include "platform/macos/run_loop_source.h"

namespace dtm::macos {
namespace {

void deliverNotification(AXObserverRef observer, AXUIElementRef element, CFStringRef notification,
                         void* refcon) {
    const auto* registration = static_cast<const ObserverRegistration*>(refcon);
    if (registration == nullptr || registration->callback == nullptr) return;
    // The callback may release the observer (and with it this registration): read what is needed
    // first, and keep the observer alive until the platform's call returns.
    const platform::ObserverCallback callback = registration->callback;
    void* const context = registration->context;
    const auto keepAlive = CFRef<AXObserverRef>::retain(observer);
    const platform::Element subject = makeElement(CFRef<AXUIElementRef>::retain(element));
    const std::string name = notification != nullptr ? utf8FromCFString(notification) : "";
    try {
        callback(subject, name, context);
    } catch (...) {
        // An exception must not unwind through the accessibility service's frames.
    }
}

}  // namespace

AXObserverHandle::~AXObserverHandle() {
    if (CFRunLoopSourceRef source = AXObserverGetRunLoopSource(observer_.get())) {
        CFRunLoopSourceInvalidate(source);
    }
}

bool AXObserverHandle::addNotification(AXUIElementRef element, CFStringRef notification,
                                       void* context) {
    auto registration =
        std::make_unique<ObserverRegistration>(ObserverRegistration{callback_, context});
    if (AXObserverAddNotification(observer_.get(), element, notification, registration.get()) !=
        kAXErrorSuccess) {
        return false;
    }
    registrations_.push_back(std::move(registration));
    return true;
}

platform::RunLoopSource AXObserverHandle::runLoopSource() const {
    return makeRunLoopSource(
        CFRef<CFRunLoopSourceRef>::retain(AXObserverGetRunLoopSource(observer_.get())));
}

platform::Observer createAXObserver(platform::ProcessID pid, platform::ObserverCallback callback) {
    AXObserverRef created = nullptr;
    const AXError status = AXObserverCreate(pid, &deliverNotification, &created);
    auto observer = CFRef<AXObserverRef>::adopt(created);
    if (status != kAXErrorSuccess || !observer) return {};
    return platform::Observer(std::make_shared<AXObserverHandle>(std::move(observer), callback));
}

}  // namespace dtm::macos
