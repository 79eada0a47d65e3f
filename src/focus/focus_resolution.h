#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "focus/focus_confirmation.h"
#include "platform/platform.h"
#include "protocol/rect_object.h"

namespace dtm {

/// The focus as the monitor believes it: the process and the element that have it, whether that
/// element takes text, where its caret (or the field itself) is on screen, and the observer that
/// announces when the focus moves within the application.
///
/// Each resolution asks the accessibility interface afresh; the geometry it finds replaces the
/// previous one. The focus observer gets the bare object as its context, so the composing object
/// must remove the observer before this object goes. Main thread only.
class FocusResolution {
  public:
    /// What the focus resolution needs from the object that composes it.
    class Owner {
      public:
        /// The observer announced another focused element; the owner resolves the focus again.
        virtual void focusChangeAnnounced() = 0;
        /// The focus moved, was lost or does not take text: whatever was being typed ends.
        virtual void typingInterrupted() = 0;
        /// Whether the user is typing, so that the caret's place may be published before the
        /// next resolution.
        virtual bool typing() const = 0;

      protected:
        ~Owner() = default;
    };

    /// `systemAccessibility` is the system-wide element; it belongs to the caller and outlives
    /// this object. The focus of `excludedPID` (0: none) and of this process is never tracked.
    FocusResolution(platform::Platform& platform, const platform::Element& systemAccessibility,
                    platform::ProcessID excludedPID, Owner& owner);
    FocusResolution(const FocusResolution&) = delete;
    FocusResolution& operator=(const FocusResolution&) = delete;

    /// Finds the focused application and element, decides whether the element takes text and
    /// places the anchor on its caret, its field or (Spotlight) its panel. With
    /// `observeChanges` the focus observer is attached to the focused application as well.
    ///
    /// Without a key event (`observeChanges`) and while the user is not typing, the anchor is
    /// published only by its presence, and a field present is anchor enough: the caret is then
    /// not read, and the anchor is the field. A key event resolves the caret again first.
    void updateFocus(bool observeChanges);
    /// Forgets the focused element and its geometry; the focused process and the observer stay.
    void forgetFocus();
    /// Input that can move the focus arrived at `now` (wall-clock seconds) while `believed` was
    /// the focus: it is unconfirmed until the application shows where the focus went.
    void noteFocusMayMove(double now, const platform::Element& believed);

    /// Attaches the focus-change observer to an application, once per process id: a failed
    /// attempt is not repeated for the same process.
    void observeFocus(const platform::Element& application, platform::ProcessID pid);
    /// Removes the focus-change observer; `observedPID` becomes 0.
    void removeFocusObserver();

    /// The focus observer's callback; `context` is the focus resolution, not owned.
    static void focusChanged(const platform::Element& element, std::string_view notification,
                             void* context);

    // The focus state, in declaration order.
    platform::ProcessID focusedPID = 0;
    platform::Element lastFocus;
    /// Holds visible states back after input that can move the focus, until the application
    /// shows where the focus went.
    FocusConfirmation focusConfirmation;
    bool trackingChromeAddress = false;
    std::optional<RectObject> anchor;
    std::optional<RectObject> field;
    std::int64_t focusID = 0;
    std::string anchorKind;
    platform::Observer focusObserver;
    platform::ProcessID observedPID = 0;
    std::set<platform::ProcessID> accessibilityEnabledPIDs;

  private:
    // Outcomes of the resolution that end it early.
    void focusOutcomeNoApplication();
    void focusOutcomeNoFocusedElement();
    void focusOutcomeNotEditable();

    platform::Platform& platform_;
    const platform::Element& systemAccessibility_;
    const platform::ProcessID excludedPID_;
    Owner& owner_;
    /// The run-loop source the focus observer delivers through, kept so that exactly the source
    /// that was added is removed.
    platform::RunLoopSource focusObserverSource_;
};

}  // namespace dtm
