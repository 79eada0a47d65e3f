/*
 * Answers which windows are on screen, which process is active and what class a process's windows
 * have, by querying the X server. Each query prefers the properties a live window manager keeps on
 * the root window, and falls back to the raw window tree or the input focus when there is none.
 * The active process is cached, and the check and active windows are watched for structure events.
 * Those events must reach noticeEvent, which compares them with the watched windows and
 * invalidates or calls the geometry listener.
 */
#include "platform/linux/ewmh.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>

#include "platform/linux/x_display.h"

namespace dtm::linux_backend {
namespace {

// Layers for windows that are not popups; popups take Ewmh::popupLayer instead.
constexpr std::int64_t dockLayer = 20;
constexpr std::int64_t normalLayer = 0;

// XQueryTree lists children bottom to top, hence the reversal. A failed query gives an empty list,
// the same as a root without children.
std::vector<Window> rootChildrenTopFirst(Display* display) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> windows;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        windows.assign(children, children + count);
    }
    if (children) XFree(children);
    std::reverse(windows.begin(), windows.end());
    return windows;
}

}  // namespace

bool Ewmh::hasLiveWindowManager() {
    Display* display = display_.display();
    if (!display) return false;
    // Confirmed before and nothing said otherwise since: the check window still exists (its
    // destruction is watched) and the root's check property did not change.
    if (liveManagerConfirmed_ && watchedCheckWindow_ != None) return true;
    const auto watch = display_.awaitReplies();
    const Atom check = display_.atom("_NET_SUPPORTING_WM_CHECK");
    const auto fromRoot = readCardinals(display, DefaultRootWindow(display), check, XA_WINDOW);
    if (!fromRoot || fromRoot->empty() || fromRoot->front() == None) return false;
    const Window child = fromRoot->front();
    // A root property can outlive the window manager that set it. The named window must therefore
    // exist and carry the same property pointing at itself before the manager counts as live.
    const auto fromChild = readCardinals(display, child, check, XA_WINDOW);
    const bool live = fromChild && !fromChild->empty() && fromChild->front() == child;
    if (live && child != watchedCheckWindow_) {
        // Its destruction tells that the window manager ended.
        XSelectInput(display, child, StructureNotifyMask);
        watchedCheckWindow_ = child;
    }
    liveManagerConfirmed_ = live;
    return live;
}

void Ewmh::noticeEvent(const XEvent& event) {
    if (event.type == DestroyNotify && event.xdestroywindow.window == watchedCheckWindow_) {
        watchedCheckWindow_ = None;
        invalidate();
        return;
    }
    if (event.type == DestroyNotify && event.xdestroywindow.window == watchedActiveWindow_) {
        watchedActiveWindow_ = None;
        invalidate();
        return;
    }
    // The event and window fields are equal only when the notice was selected on the window
    // itself, not on its parent. A move leaves the same process active, so the listener is told
    // and nothing is invalidated.
    if (event.type == ConfigureNotify && event.xconfigure.window == watchedActiveWindow_ &&
        event.xconfigure.event == event.xconfigure.window) {
        if (geometryListener_) geometryListener_();
        return;
    }
    if (isActiveWindowNotice(event)) invalidate();
}

bool Ewmh::isActiveWindowNotice(const XEvent& event) {
    if (event.type != PropertyNotify) return false;
    if (event.xproperty.window != DefaultRootWindow(event.xproperty.display)) return false;
    const Atom atom = event.xproperty.atom;
    return atom == display_.atom("_NET_ACTIVE_WINDOW") ||
           atom == display_.atom("_NET_SUPPORTING_WM_CHECK");
}

std::optional<platform::ProcessID> Ewmh::windowProcess(Window window) {
    Display* display = display_.display();
    if (!display) return std::nullopt;
    const auto watch = display_.awaitReplies();
    const auto pid = readCardinals(display, window, display_.atom("_NET_WM_PID"), XA_CARDINAL);
    // A process number of 0 is treated like a missing property.
    if (!pid || pid->empty() || pid->front() == 0) return std::nullopt;
    return static_cast<platform::ProcessID>(pid->front());
}

std::vector<Window> Ewmh::managedWindowsTopFirst(Display* display) {
    if (hasLiveWindowManager()) {
        auto stacking = readCardinals(display, DefaultRootWindow(display),
                                      display_.atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
        // A list that was read is used even when empty; only an unreadable property leads to the
        // root's children below. The property runs bottom to top, so it is copied backwards.
        if (stacking) {
            std::vector<Window> windows(stacking->rbegin(), stacking->rend());
            return windows;
        }
    }
    std::vector<Window> windows;
    for (Window window : rootChildrenTopFirst(display)) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes) && !attributes.override_redirect) {
            windows.push_back(window);
        }
    }
    return windows;
}

// Gives nothing for a window that is gone, not viewable or wholly off its screen, so callers can
// pass windows unfiltered.
std::optional<platform::WindowInfo> Ewmh::describe(Display* display, Window window, bool popup) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
    if (attributes.map_state != IsViewable) return std::nullopt;
    const Screen* screen = attributes.screen;
    int x = 0, y = 0;
    Window child = None;
    // The position in the attributes is relative to the parent, which may be a window manager's
    // frame, so the window's origin is translated to root coordinates.
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
        return std::nullopt;
    }
    // Toolkits keep utility windows mapped outside the screen; they are not on screen.
    if (screen && (x + attributes.width <= 0 || y + attributes.height <= 0 ||
                   x >= WidthOfScreen(screen) || y >= HeightOfScreen(screen))) {
        return std::nullopt;
    }
    platform::WindowInfo info;
    if (const auto pid = windowProcess(window)) info.ownerPID = std::int64_t{*pid};
    std::int64_t layer = popup ? Ewmh::popupLayer : normalLayer;
    if (!popup) {
        const auto types =
            readCardinals(display, window, display_.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM);
        // Only the first listed type counts: a window naming the dock type second stays on the
        // normal layer.
        if (types && !types->empty() &&
            types->front() == display_.atom("_NET_WM_WINDOW_TYPE_DOCK")) {
            layer = dockLayer;
        }
    }
    info.layer = layer;
    info.bounds = platform::Rect{{double(x), double(y)},
                                 {double(attributes.width), double(attributes.height)}};
    return info;
}

// Override-redirect windows come first as popups, then the managed ones, each group topmost first.
// No display gives an absent list, which differs from an empty one.
std::optional<std::vector<platform::WindowInfo>> Ewmh::windowList() {
    Display* display = display_.display();
    if (!display) return std::nullopt;
    const auto watch = display_.awaitReplies();
    std::vector<platform::WindowInfo> list;
    for (Window window : rootChildrenTopFirst(display)) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes) || !attributes.override_redirect) {
            continue;
        }
        if (auto info = describe(display, window, true)) list.push_back(*info);
    }
    for (Window window : managedWindowsTopFirst(display)) {
        if (auto info = describe(display, window, false)) list.push_back(*info);
    }
    return list;
}

std::optional<platform::ProcessID> Ewmh::activeProcess() {
    constexpr gint64 announcedLifetimeMicros = 60'000'000;
    constexpr gint64 unannouncedLifetimeMicros = 5'000'000;
    // The last read decided whether a window manager announces changes. If so the answer holds for
    // 60 seconds, otherwise for 5: read at 10 s without a manager, it is reused at 14 s and read
    // again at 15 s. An absent process is cached too.
    const gint64 lifetime = activeAnnounced_ ? announcedLifetimeMicros : unannouncedLifetimeMicros;
    const gint64 now = g_get_monotonic_time();
    if (activeReadAt_ != 0 && now - activeReadAt_ < lifetime && display_.isConnected()) {
        return active_;
    }
    active_ = readActiveProcess();
    // Zero marks that there is no usable read, so after a lost connection the next call asks
    // again.
    activeReadAt_ = display_.isConnected() ? now : 0;
    return active_;
}

std::optional<platform::ProcessID> Ewmh::readActiveProcess() {
    Display* display = display_.display();
    if (!display) return std::nullopt;
    const auto watch = display_.awaitReplies();
    activeAnnounced_ = hasLiveWindowManager();
    if (activeAnnounced_) {
        const auto active = readCardinals(display, DefaultRootWindow(display),
                                          display_.atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
        if (!active || active->empty() || active->front() == None) return std::nullopt;
        if (active->front() != watchedActiveWindow_) {
            // Its moves (the window manager reports them to the window) make on-screen
            // positions read from the application stale.
            XSelectInput(display, active->front(), StructureNotifyMask);
            // Replacing the remembered window is enough to drop the former one: noticeEvent
            // ignores structure events from windows that do not match.
            watchedActiveWindow_ = active->front();
        }
        return windowProcess(active->front());
    }
    // No window manager: the window with the input focus, or the nearest ancestor that names
    // its process.
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const Window root = DefaultRootWindow(display);
    // The focus often sits on an inner window without a process number, so the walk climbs parent
    // by parent, stopping at the root or after 32 windows.
    for (int depth = 0; focus != None && focus != PointerRoot && focus != root && depth < 32;
         ++depth) {
        if (const auto pid = windowProcess(focus)) return pid;
        Window rootReturn = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, focus, &rootReturn, &parent, &children, &count)) break;
        if (children) XFree(children);
        focus = parent;
    }
    return std::nullopt;
}

std::optional<std::string> Ewmh::windowClassOfProcess(platform::ProcessID pid) {
    Display* display = display_.display();
    if (!display) return std::nullopt;
    const auto watch = display_.awaitReplies();
    for (Window window : managedWindowsTopFirst(display)) {
        // An absent process number compares unequal to any pid, so windows without one are skipped
        // as well.
        if (windowProcess(window) != pid) continue;
        XClassHint hint{};
        if (!XGetClassHint(display, window, &hint)) continue;
        std::optional<std::string> name;
        // The class is copied into the string before Xlib's two buffers are freed. An empty class
        // leaves the name absent, and the search goes on to the process's next window down.
        if (hint.res_class && *hint.res_class) name = hint.res_class;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        if (name) return name;
    }
    return std::nullopt;
}

}  // namespace dtm::linux_backend
