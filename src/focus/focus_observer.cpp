#include "focus/focus_resolution.h"

namespace dtm {
namespace {

constexpr std::string_view focusChangedNotification = "AXFocusedUIElementChanged";

}  // namespace

void FocusResolution::observeFocus(const platform::Element& application, platform::ProcessID pid) {
    // One attempt per process: the observer, or the failed attempt, stands until the focus
    // moves to another application or the observer is removed.
    if (observedPID == pid) return;
    removeFocusObserver();
    observedPID = pid;

    auto& accessibility = platform_.accessibility();
    platform::Observer observer = accessibility.createObserver(pid, &FocusResolution::focusChanged);
    if (!observer) return;
    if (!accessibility.addNotification(observer, application, focusChangedNotification, this))
        return;  // the observer is released here
    focusObserver = std::move(observer);
    focusObserverSource_ = accessibility.observerRunLoopSource(focusObserver);
    if (focusObserverSource_) platform_.mainLoop().addSource(focusObserverSource_);
}

void FocusResolution::removeFocusObserver() {
    if (focusObserver && focusObserverSource_)
        platform_.mainLoop().removeSource(focusObserverSource_);
    focusObserverSource_.reset();
    focusObserver.reset();
    observedPID = 0;
}

void FocusResolution::focusChanged(const platform::Element&, std::string_view, void* context) {
    if (!context) return;
    static_cast<FocusResolution*>(context)->owner_.focusChangeAnnounced();
}

}  // namespace dtm
