#include "monitor/typing_monitor.h"

namespace dtm {
namespace {

constexpr std::string_view focusChangedNotification = "AXFocusedUIElementChanged";

}  // namespace

void TypingMonitor::observeFocus(const platform::Element& application, platform::ProcessID pid) {
    // One attempt per process: the observer, or the failed attempt, stands until the focus
    // moves to another application or the observer is removed.
    if (observedPID == pid) return;
    removeFocusObserver();
    observedPID = pid;

    auto& accessibility = platform_.accessibility();
    platform::Observer observer = accessibility.createObserver(pid, &TypingMonitor::focusChanged);
    if (!observer) return;
    if (!accessibility.addNotification(observer, application, focusChangedNotification, this))
        return;  // the observer is released here
    focusObserver = std::move(observer);
    focusObserverSource_ = accessibility.observerRunLoopSource(focusObserver);
    if (focusObserverSource_) platform_.mainLoop().addSource(focusObserverSource_);
}

void TypingMonitor::removeFocusObserver() {
    if (focusObserver && focusObserverSource_)
        platform_.mainLoop().removeSource(focusObserverSource_);
    focusObserverSource_.reset();
    focusObserver.reset();
    observedPID = 0;
}

void TypingMonitor::focusChanged(const platform::Element&, std::string_view, void* context) {
    if (!context) return;
    const auto monitor = static_cast<TypingMonitor*>(context)->weak_from_this().lock();
    if (monitor) monitor->refresh(nullptr, std::nullopt, false);
}

}  // namespace dtm
