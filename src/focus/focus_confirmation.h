#pragma once

#include <cstdint>
#include <optional>

#include "platform/accessibility.h"

namespace dtm {

/// Whether the focus the monitor believes in is the application's real focus.
///
/// Some input can move the focus: Tab, Return, Escape, a function key, a shortcut, a click. The
/// application handles it and announces its new focus a little later (a browser takes tens of
/// milliseconds), and keys typed in between already reach the new focus while the monitor still
/// believes in the old one. Such a key may be going into a password field, so after input that
/// can move the focus, the focus is unconfirmed: visible states are held back until the
/// application shows a focus other than the one believed when the input came, or until the
/// settle time has passed without one (the input did not move the focus). States that are not
/// visible carry no key and no anchor, so they are never held.
///
/// Pure logic on the times it is given (wall-clock seconds); main thread only.
class FocusConfirmation {
  public:
    /// How long the focus stays unconfirmed when the application announces nothing: well above
    /// the time a loaded browser takes to announce a focus it moved.
    static constexpr double settleSeconds = 0.25;

    /// Input that can move the focus arrived at `now`, while `believed` was the focus the monitor
    /// believed in (empty when none).
    void focusMayMove(double now, const platform::Element& believed);
    /// The focus resolution found `focused`: a focus other than the one believed at the move
    /// confirms it. After two or more moves in a row only the settle time does, as the
    /// application may still be on its way through them.
    void focusResolved(const platform::Element& focused);
    /// Whether visible states may be published at `now`. A clock that went backwards restarts
    /// the settle time from `now` rather than ending it.
    bool confirmed(double now);

  private:
    std::optional<double> unconfirmedSince_;
    /// The focus believed at a single pending move; empty when none was, or after more moves.
    platform::Element believed_;
};

}  // namespace dtm
