#pragma once

#include <X11/Xlib.h>
#include <glib.h>

#include <set>

namespace dtm::linux_backend {

class XDisplay;

/// Whether another client holds an active grab of the keyboard: a password prompt, a privilege
/// agent or a screen locker that took the keyboard, or an open menu. While one does, every key
/// goes to that client and none to the focused field, so nothing may be shown.
///
/// X tells no client of another's grab directly, but an active grab moves the keyboard focus to
/// the grab window "as if" the focus changed, with focus events of mode Grab on the windows the
/// focus leaves and of mode Ungrab when it comes back. Those focus-out events reach the top-level
/// window that holds the focus, so focus events are selected (through XInput 2, which keeps them
/// apart from every core event selection of this process) on every top-level window: those that
/// exist when first asked, and each new one as the root announces it (no polling).
/// Passive grabs (a window manager's key bindings, held only while their key is down) do not count;
/// nothing is grabbed by this process.
class KeyboardGrabWatch {
  public:
    explicit KeyboardGrabWatch(XDisplay& display);
    ~KeyboardGrabWatch();
    KeyboardGrabWatch(const KeyboardGrabWatch&) = delete;
    KeyboardGrabWatch& operator=(const KeyboardGrabWatch&) = delete;

    /// Whether another client's active keyboard grab is in force, as far as the focus events
    /// seen so far tell; false without a display.
    bool grabbed();

  private:
    void scan(Display* display);
    void watch(Display* display, Window window);
    void noticeFocusEvent(int mode);

    XDisplay& display_;
    int listener_ = 0;
    bool grabbed_ = false;
    bool scanned_ = false;
    std::set<Window> watched_;
};

}  // namespace dtm::linux_backend
