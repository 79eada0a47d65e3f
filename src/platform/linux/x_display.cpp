#include "platform/linux/x_display.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>
#include <fcntl.h>
#include <unistd.h>

#include <iterator>

namespace dtm::linux_backend {
namespace {

constexpr gint64 reconnectIntervalMicros = 1'000'000;

/// The atoms this backend reads properties by. They are interned together when the first of them
/// is asked for: one round trip to the server instead of one for each.
constexpr const char* knownAtoms[] = {
    "_NET_ACTIVE_WINDOW",  "_NET_CLIENT_LIST_STACKING", "_NET_SUPPORTING_WM_CHECK", "_NET_WM_PID",
    "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK",  "_XKB_RULES_NAMES",
};

struct DisplaySource {
    GSource base;
    XDisplay* owner;
};

// Xlib reports protocol errors through one process-wide handler; the default prints and exits.
// Requests that fail report it in their own return values, which is all the callers use.
int ignoreProtocolError(Display*, XErrorEvent*) {
    return 0;
}

// Xlib calls this first on a lost connection; the per-display exit handler below then marks the
// connection lost instead of ending the process.
int ignoreConnectionError(Display*) {
    return 0;
}

void markLost(Display*, void* flag) {
    *static_cast<bool*>(flag) = true;
}

}  // namespace

XDisplay::XDisplay(GMainContext* context) : context_(g_main_context_ref(context)) {
    // Connections are opened on a helper thread while the main thread may use Xlib.
    XInitThreads();
    XSetErrorHandler(ignoreProtocolError);
    XSetIOErrorHandler(ignoreConnectionError);
}

XDisplay::~XDisplay() {
    listeners_.clear();
    close();
    g_main_context_unref(context_);
}

Display* XDisplay::connection() {
    dropIfLost();
    if (display_) return display_;
    const gint64 now = g_get_monotonic_time();
    if (attempted_ && now - lastAttempt_ < reconnectIntervalMicros) return nullptr;
    attempted_ = true;
    lastAttempt_ = now;
    if (!connect()) return nullptr;
    return display_;
}

Display* XDisplay::display() {
    if (!connection()) return nullptr;
    if (!prepared_) {
        const auto watch = awaitReplies();
        prepare();
    }
    dropIfLost();
    return display_;
}

bool XDisplay::isConnected() {
    dropIfLost();
    return display_ != nullptr;
}

bool XDisplay::hasXInput2() {
    return display() != nullptr && xinput2_;
}

bool XDisplay::connect() {
    Display* display = opener_.open(connectDeadline);
    if (!display) return false;
    lost_ = false;
    prepared_ = false;
    XSetIOErrorExitHandler(display, markLost, &lost_);
    display_ = display;
    atoms_.clear();
    watchedSocket_ = ::fcntl(ConnectionNumber(display), F_DUPFD_CLOEXEC, 3);
    watchdog_.setSocket(watchedSocket_);
    const auto watch = awaitReplies();

    static GSourceFuncs functions = {&XDisplay::sourcePrepare,
                                     &XDisplay::sourceCheck,
                                     &XDisplay::sourceDispatch,
                                     nullptr,
                                     nullptr,
                                     nullptr};
    source_ = g_source_new(&functions, sizeof(DisplaySource));
    reinterpret_cast<DisplaySource*>(source_)->owner = this;
    g_source_set_priority(source_, G_PRIORITY_DEFAULT);
    // A source that may not recurse is blocked around each dispatch, and blocking an fd source
    // takes its fd out of the poll set and wakes the loop (an eventfd write each way). Dispatch
    // never runs a nested loop, and a nested dispatch of this source is guarded anyway.
    g_source_set_can_recurse(source_, TRUE);
    fdTag_ = g_source_add_unix_fd(source_, ConnectionNumber(display),
                                  static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
    g_source_attach(source_, context_);
    if (lost_) {
        close();
        return false;
    }
    return true;
}

void XDisplay::prepare() {
    prepared_ = true;
    Display* display = display_;
    int event = 0, error = 0;
    xinput2_ = false;
    if (XQueryExtension(display, "XInputExtension", &xinputOpcode_, &event, &error)) {
        int major = 2, minor = 0;
        xinput2_ = XIQueryVersion(display, &major, &minor) == Success && major >= 2;
    }
    int xkbOpcode = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    xkbEventBase_ = -1;
    if (!XkbQueryExtension(display, &xkbOpcode, &xkbEventBase_, &xkbError, &xkbMajor, &xkbMinor)) {
        xkbEventBase_ = -1;
    }
    for (auto& [id, listener] : std::map<int, Listener>(listeners_)) {
        if (display_ && !lost_ && listener.connected) listener.connected(display_);
    }
}

void XDisplay::close() {
    if (source_) {
        g_source_destroy(source_);
        g_source_unref(source_);
        source_ = nullptr;
        fdTag_ = nullptr;
    }
    if (display_) {
        {
            // Closing waits for the server to take what is still queued.
            const auto watch = awaitReplies();
            XCloseDisplay(display_);
        }
        display_ = nullptr;
    }
    prepared_ = false;
    watchdog_.setSocket(-1);
    if (watchedSocket_ >= 0) ::close(watchedSocket_);
    watchedSocket_ = -1;
    atoms_.clear();
    xinput2_ = false;
    rootEventMask_ = 0;
}

void XDisplay::selectRootEvents(long mask) {
    if (!display_ || (rootEventMask_ & mask) == mask) return;
    rootEventMask_ |= mask;
    XSelectInput(display_, DefaultRootWindow(display_), rootEventMask_);
}

void XDisplay::dropIfLost() {
    if (!display_ || !lost_ || dispatching_) return;
    close();
    lastAttempt_ = g_get_monotonic_time();
    for (auto& [id, listener] : std::map<int, Listener>(listeners_)) {
        if (listener.lost) listener.lost();
    }
}

Atom XDisplay::atom(const char* name) {
    Display* display = this->display();
    if (!display) return None;
    auto found = atoms_.find(name);
    if (found != atoms_.end()) return found->second;
    const auto watch = awaitReplies();
    if (atoms_.empty()) {
        constexpr int atomCount = int(std::size(knownAtoms));
        Atom values[atomCount] = {};
        // Xlib's signature takes the names as writable; it only reads them.
        XInternAtoms(display, const_cast<char**>(knownAtoms), atomCount, False, values);
        for (int index = 0; index < atomCount; ++index) {
            if (values[index] != None) atoms_.emplace(knownAtoms[index], values[index]);
        }
        found = atoms_.find(name);
        if (found != atoms_.end()) return found->second;
    }
    const Atom value = XInternAtom(display, name, False);
    if (value != None) atoms_.emplace(name, value);
    return value;
}

int XDisplay::addListener(Listener listener) {
    const int id = nextListener_++;
    auto connected = listener.connected;
    listeners_.emplace(id, std::move(listener));
    if (display_ && prepared_ && !lost_ && connected) connected(display_);
    return id;
}

void XDisplay::removeListener(int id) {
    listeners_.erase(id);
}

void XDisplay::dispatchPending() {
    if (!display_ || dispatching_) return;
    dispatching_ = true;
    // Listeners may ask the server for more while handling an event.
    const auto watch = awaitReplies();
    // One read of what the socket holds, then the queue: more data wakes the source again, so
    // no read is spent on finding the socket empty.
    XEventsQueued(display_, QueuedAfterReading);
    while (!lost_ && XEventsQueued(display_, QueuedAlready) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        // An extension's event carries its data in a cookie that can be fetched only once:
        // every listener sees the fetched data (`xcookie.data`, null when it could not be had).
        const bool cookie = event.type == GenericEvent && XGetEventData(display_, &event.xcookie);
        for (auto& [id, listener] : std::map<int, Listener>(listeners_)) {
            if (lost_) break;
            if (listener.event) listener.event(event);
        }
        if (cookie) XFreeEventData(display_, &event.xcookie);
    }
    dispatching_ = false;
    dropIfLost();
}

gboolean XDisplay::sourcePrepare(GSource* source, gint* timeout) {
    *timeout = -1;
    XDisplay* self = reinterpret_cast<DisplaySource*>(source)->owner;
    self->settleLastReply();
    // Replies to requests may have pulled events into Xlib's queue without the socket becoming
    // readable again: those count as ready.
    return self->display_ && (self->lost_ || XQLength(self->display_) > 0);
}

void XDisplay::settleLastReply() {
    // Xlib keeps the last request that had a reply on its list of requests still outstanding
    // until a later request is known to be handled, and until then every read of events tries
    // the socket once more for that request's answer: a system call per event, for good. A
    // request without reply after it lets the next event settle the list.
    if (!display_ || lost_ || dispatching_) return;
    const unsigned long last = XNextRequest(display_) - 1;
    if (last == settledRequest_ || last != XLastKnownRequestProcessed(display_)) return;
    XNoOp(display_);
    XFlush(display_);
    settledRequest_ = XNextRequest(display_) - 1;
}

gboolean XDisplay::sourceCheck(GSource* source) {
    XDisplay* self = reinterpret_cast<DisplaySource*>(source)->owner;
    if (!self->display_) return FALSE;
    if (self->lost_ || XQLength(self->display_) > 0) return TRUE;
    return self->fdTag_ && g_source_query_unix_fd(source, self->fdTag_) != 0;
}

gboolean XDisplay::sourceDispatch(GSource* source, GSourceFunc, gpointer) {
    XDisplay* self = reinterpret_cast<DisplaySource*>(source)->owner;
    // A hang-up with nothing left to read means the server went away; reading notices it.
    self->dispatchPending();
    return G_SOURCE_CONTINUE;
}

std::optional<std::vector<unsigned long>> readCardinals(Display* display, Window window,
                                                        Atom property, Atom type) {
    if (!display || window == None || property == None) return std::nullopt;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, 1 << 16, False, type,
                                          &actualType, &actualFormat, &count, &remaining, &data);
    if (status != Success || actualFormat != 32 ||
        (type != AnyPropertyType && actualType != type)) {
        if (data) XFree(data);
        return std::nullopt;
    }
    std::vector<unsigned long> items(count);
    // Format 32 properties come back as an array of longs, whatever the width of long.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i)
        items[i] = values[i];
    if (data) XFree(data);
    return items;
}

std::optional<std::string> readBytes(Display* display, Window window, Atom property) {
    if (!display || window == None || property == None) return std::nullopt;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(display, window, property, 0, 1 << 16, False, AnyPropertyType,
                           &actualType, &actualFormat, &count, &remaining, &data);
    if (status != Success || actualType == None || actualFormat != 8) {
        if (data) XFree(data);
        return std::nullopt;
    }
    std::string bytes(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return bytes;
}

}  // namespace dtm::linux_backend
