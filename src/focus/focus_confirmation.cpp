#include "focus/focus_confirmation.h"

namespace dtm {

void FocusConfirmation::focusMayMove(double now, const platform::Element& believed) {
    // A second move before the first one was confirmed cannot be told apart from the first
    // one's announcement: only the settle time confirms then.
    believed_ = unconfirmedSince_ ? platform::Element{} : believed;
    unconfirmedSince_ = now;
}

void FocusConfirmation::focusResolved(const platform::Element& focused) {
    if (!unconfirmedSince_ || !believed_ || !focused || focused == believed_) return;
    unconfirmedSince_.reset();
    believed_.reset();
}

bool FocusConfirmation::confirmed(double now) {
    if (!unconfirmedSince_) return true;
    if (now < *unconfirmedSince_) unconfirmedSince_ = now;
    if (now - *unconfirmedSince_ < settleSeconds) return false;
    unconfirmedSince_.reset();
    believed_.reset();
    return true;
}

}  // namespace dtm
