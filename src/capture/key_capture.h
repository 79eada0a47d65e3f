#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "activity/typing_activity.h"
#include "capture/key_code_set.h"
#include "focus/focus_resolution.h"
#include "layout/key_identifiers.h"
#include "platform/platform.h"

namespace dtm {

/// Key capture: the listen-only event tap, what arrives through it, the keys held down while
/// typing and the typing activity those events drive.
///
/// The tap gets the bare object as its context, so the composing object must remove the tap
/// before this object goes. Main thread only.
class KeyCapture {
  public:
    /// What key capture needs from the object that composes it.
    class Owner {
      public:
        /// Keeps the owner alive while one tap event is handled, whatever the work that event
        /// triggers releases; empty when the owner is already going away (the event is dropped).
        virtual std::shared_ptr<const void> holdDuringEvent() = 0;
        /// A full refresh for a key event, or for none (`keyEvent` null, `eventType` absent).
        virtual void refreshForEvent(const platform::Event* keyEvent,
                                     std::optional<std::uint32_t> eventType) = 0;
        /// Typing changed without a refresh (pointer activity, a dismissing key): publish.
        virtual void publishTypingChange() = 0;
        /// A key came from a keyboard of another type: the layout is described afresh.
        virtual void keyboardTypeChanged() = 0;

      protected:
        ~Owner() = default;
    };

    /// `focus` learns of input that can move the focus; `keyboardType` follows the keyboard that
    /// keys come from.
    KeyCapture(platform::Platform& platform, KeyboardType& keyboardType, FocusResolution& focus,
               Owner& owner);
    KeyCapture(const KeyCapture&) = delete;
    KeyCapture& operator=(const KeyCapture&) = delete;

    /// Creates and starts the listen-only event tap when there is none and listening is allowed.
    void installTap();
    /// Stops and forgets the tap and clears the key state (chord, activity, pressed keys).
    void removeTap();

    /// The key tracking step of a refresh: `pressed` keeps only keys that are physically down and
    /// only while the user is typing; modifier keys enter it only when they go down during
    /// typing. `flags` are the cycle's modifier flags.
    void trackKeys(const platform::Event* keyEvent, std::optional<std::uint32_t> eventType,
                   std::uint64_t flags);
    /// Resets the activity and empties the pressed keys; the global pause and the chord survive.
    void stopTyping();
    /// Stops typing and forgets the Command-Shift chord as well: nothing held is known any more.
    void cancelTyping();

    /// The event tap's callback; `context` is the key capture, not owned.
    static void tapCallback(std::uint32_t type, const platform::Event& event, void* context);

    // The key capture state, in declaration order.
    platform::EventTap tap;
    platform::RunLoopSource tapSource;
    KeyCodeSet pressed;
    TypingActivity activity;

  private:
    void handleTapEvent(std::uint32_t type, const platform::Event& event);
    /// Input that can move the focus has arrived while `believed` was the focus: it is
    /// unconfirmed now.
    void noteFocusMayMove(const platform::Element& believed);

    platform::Platform& platform_;
    KeyboardType& keyboardType_;
    FocusResolution& focus_;
    Owner& owner_;
};

}  // namespace dtm
