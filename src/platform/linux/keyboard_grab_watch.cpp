#include "platform/linux/keyboard_grab_watch.h"

#include <X11/extensions/XInput2.h>

#include "platform/linux/x_display.h"

namespace dtm::linux_backend {

KeyboardGrabWatch::KeyboardGrabWatch(XDisplay& display) : display_(display) {
    XDisplay::Listener listener;
    listener.connected = [this](Display*) {
        grabbed_ = false;
        watched_.clear();
        scanned_ = false;
        // Top-level windows made from now on are announced; those that exist are listed once.
        display_.selectRootEvents(SubstructureNotifyMask);
    };
    listener.event = [this](XEvent& event) {
        const Window root = DefaultRootWindow(event.xany.display);
        if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
            watch(event.xany.display, event.xcreatewindow.window);
        } else if (event.type == ReparentNotify) {
            // A window manager moves each new window into a frame of its own, which is then the
            // top-level window; the root announces no more of the window, not even its end.
            if (event.xreparent.parent == root) {
                watch(event.xany.display, event.xreparent.window);
            } else {
                watched_.erase(event.xreparent.window);
            }
        } else if (event.type == DestroyNotify) {
            watched_.erase(event.xdestroywindow.window);
        }
        if (event.type != GenericEvent || event.xcookie.extension != display_.xinputOpcode() ||
            !event.xcookie.data)
            return;
        if (event.xcookie.evtype != XI_FocusIn && event.xcookie.evtype != XI_FocusOut) return;
        noticeFocusEvent(static_cast<const XIFocusOutEvent*>(event.xcookie.data)->mode);
    };
    listener.lost = [this] {
        grabbed_ = false;
        watched_.clear();
    };
    listener_ = display_.addListener(std::move(listener));
}

KeyboardGrabWatch::~KeyboardGrabWatch() {
    display_.removeListener(listener_);
}

bool KeyboardGrabWatch::grabbed() {
    if (!display_.isConnected()) return false;
    Display* display = display_.display();
    if (!display || !display_.hasXInput2()) return false;
    if (!scanned_) {
        scanned_ = true;
        const auto reply = display_.awaitReplies();
        scan(display);
    }
    return grabbed_;
}

void KeyboardGrabWatch::scan(Display* display) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i)
        watch(display, children[i]);
    if (children) XFree(children);
    XFlush(display);
}

void KeyboardGrabWatch::watch(Display* display, Window window) {
    if (!watched_.insert(window).second) return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_FocusIn);
    XISetMask(bits, XI_FocusOut);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof(bits)), bits};
    // One-way: a window that is already gone costs an error that the display swallows.
    XISelectEvents(display, window, &mask, 1);
}

void KeyboardGrabWatch::noticeFocusEvent(int mode) {
    switch (mode) {
        case XINotifyGrab:
        case XINotifyWhileGrabbed:
            grabbed_ = true;
            break;
        case XINotifyNormal:
        case XINotifyUngrab:
            grabbed_ = false;
            break;
        default:  // passive grabs come and go with a key binding's key
            break;
    }
}

}  // namespace dtm::linux_backend
