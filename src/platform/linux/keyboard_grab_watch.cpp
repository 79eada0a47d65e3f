#include "platform/linux/keyboard_grab_watch.h"

#include <X11/extensions/XInput2.h>

#include "platform/linux/x_display.h"

namespace dtm::linux_backend {
namespace {

constexpr gint64 rescanMicros = 1'000'000;

}  // namespace

KeyboardGrabWatch::KeyboardGrabWatch(XDisplay& display) : display_(display) {
    XDisplay::Listener listener;
    listener.connected = [this](Display*) {
        grabbed_ = false;
        watched_.clear();
        scannedAt_ = 0;
    };
    listener.event = [this](XEvent& event) {
        if (event.type == PropertyNotify &&
            event.xproperty.atom == display_.atom("_NET_ACTIVE_WINDOW"))
            scannedAt_ = 0;  // the focus may be in a window not watched yet
        if (event.type == DestroyNotify) watched_.erase(event.xdestroywindow.window);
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
    const gint64 now = g_get_monotonic_time();
    if (scannedAt_ == 0 || now - scannedAt_ >= rescanMicros) {
        scannedAt_ = now;
        const auto watch = display_.awaitReplies();
        scan(display);
    }
    return grabbed_;
}

void KeyboardGrabWatch::scan(Display* display) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_FocusIn);
    XISetMask(bits, XI_FocusOut);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof(bits)), bits};
    for (unsigned int i = 0; i < count; ++i) {
        if (watched_.insert(children[i]).second) XISelectEvents(display, children[i], &mask, 1);
    }
    if (children) XFree(children);
    XFlush(display);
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
