#include "platform/linux/atspi_bus.h"

#include <utility>

#include "platform/linux/accessibility_probe.h"
#include "platform/linux/dbus_address.h"
#include "platform/linux/dbus_library.h"
#include "platform/linux/dbus_variant.h"

namespace dtm::linux_backend {
namespace {

constexpr gint64 reconnectIntervalMicros = 1'000'000;
/// How long the switch for accessibility is trusted before the launcher's announcements are
/// looked at again (a lost bus is noticed at once, from the connection), and how long before it
/// is asked for again even though nothing was announced.
constexpr gint64 enabledLifetimeMicros = 5'000'000;
constexpr gint64 enabledAskedLifetimeMicros = 60'000'000;
constexpr int setupTimeoutMs = 500;

struct BusSource {
    GSource base;
    AccessibilityBus* owner;
};

/// Greets the bus ("Hello") and takes the unique name it gives. Authentication and the answer
/// are waited for together, at most `setupTimeoutMs`: a bus that accepts the connection and then
/// never answers costs one short wait, not libdbus's default of 25 s.
bool registerOn(DBusConnection* connection) {
    const MessagePtr hello =
        buildMethodCall(messageBusName, messageBusPath, messageBusName, "Hello", nullptr);
    if (!hello) return false;
    DBusError error;
    dbus().error_init(&error);
    const MessagePtr reply(dbus().connection_send_with_reply_and_block(connection, hello.get(),
                                                                       setupTimeoutMs, &error));
    dbus().error_free(&error);
    if (!reply) return false;
    DBusMessageIter iterator;
    const char* name = nullptr;
    if (dbus().message_iter_init(reply.get(), &iterator) &&
        dbus().message_iter_get_arg_type(&iterator) == DBUS_TYPE_STRING) {
        dbus().message_iter_get_basic(&iterator, &name);
    }
    return name && dbus().bus_set_unique_name(connection, name);
}

/// Opens a private connection to a message bus; null on any failure. The process never ends
/// because the connection does.
DBusConnection* openBus(const char* address) {
    if (const auto socket = localSocketOf(address);
        socket && !localBusAnswers(*socket, setupTimeoutMs)) {
        return nullptr;
    }
    DBusError error;
    dbus().error_init(&error);
    DBusConnection* connection = dbus().connection_open_private(address, &error);
    if (connection && !registerOn(connection)) {
        dbus().connection_close(connection);
        dbus().connection_unref(connection);
        connection = nullptr;
    }
    dbus().error_free(&error);
    if (connection) dbus().connection_set_exit_on_disconnect(connection, FALSE);
    return connection;
}

void closeBus(DBusConnection*& connection) {
    if (!connection) return;
    dbus().connection_close(connection);
    dbus().connection_unref(connection);
    connection = nullptr;
}

/// A new connection to the session bus; null when there is none.
DBusConnection* openSessionBus() {
    const std::string address = sessionBusAddress();
    return address.empty() ? nullptr : openBus(address.c_str());
}

/// The accessibility bus named by a "GetAddress" reply, opened; null when the reply names none or
/// the bus cannot be reached.
DBusConnection* openBusNamedIn(GVariant* reply) {
    if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(s)"))) return nullptr;
    const gchar* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    if (!address || !*address) return nullptr;
    return openBus(address);
}

/// The switch for accessibility in the reply to reading it; false for anything else.
bool switchIn(GVariant* reply) {
    if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(v)"))) return false;
    GVariant* unwrapped = nullptr;
    g_variant_get(reply, "(v)", &unwrapped);
    const VariantPtr value(unwrapped);
    return value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) &&
           g_variant_get_boolean(value.get()) != FALSE;
}

/// Asks the session bus for the launcher's announcements: a change of its properties (the switch
/// among them), and the launcher's name changing hands (it ended, or a new one started). Sent
/// without waiting for the answer.
void watchSwitch(DBusConnection* session) {
    const std::string changes = std::string("type='signal',sender='") + launcherName + "',path='" +
                                launcherPath + "',interface='" + propertiesInterface +
                                "',member='PropertiesChanged'";
    const std::string owners = std::string("type='signal',sender='") + messageBusName +
                               "',interface='" + messageBusName +
                               "',member='NameOwnerChanged',arg0='" + launcherName + "'";
    dbus().bus_add_match(session, changes.c_str(), nullptr);
    dbus().bus_add_match(session, owners.c_str(), nullptr);
}

/// Whether the launcher announced anything since the last look, reading only what has arrived
/// (nothing is waited for). Everything queued on the session connection is consumed: nothing
/// else is delivered to this process there.
bool switchAnnounced(DBusConnection* session) {
    dbus().connection_read_write(session, 0);
    bool announced = false;
    while (DBusMessage* message = dbus().connection_pop_message(session)) {
        if (dbus().message_get_type(message) == DBUS_MESSAGE_TYPE_SIGNAL) {
            const char* member = dbus().message_get_member(message);
            announced = announced || g_strcmp0(member, "PropertiesChanged") == 0 ||
                        g_strcmp0(member, "NameOwnerChanged") == 0;
        }
        dbus().message_unref(message);
    }
    return announced;
}

/// The accessibility event a signal carries; none for any other signal.
std::optional<ObjectEvent> eventIn(DBusMessage* message) {
    const char* interface = dbus().message_get_interface(message);
    const char* member = dbus().message_get_member(message);
    const char* sender = dbus().message_get_sender(message);
    const char* path = dbus().message_get_path(message);
    if (!interface || !member || !sender || !path ||
        g_str_has_prefix(interface, "org.a11y.atspi.Event.") == FALSE) {
        return std::nullopt;
    }
    DBusMessageIter iterator;
    const char* detail = nullptr;
    dbus_int32_t first = 0;
    if (!dbus().message_iter_init(message, &iterator) ||
        dbus().message_iter_get_arg_type(&iterator) != DBUS_TYPE_STRING) {
        return std::nullopt;
    }
    dbus().message_iter_get_basic(&iterator, &detail);
    if (!dbus().message_iter_next(&iterator) ||
        dbus().message_iter_get_arg_type(&iterator) != DBUS_TYPE_INT32) {
        return std::nullopt;
    }
    dbus().message_iter_get_basic(&iterator, &first);
    return ObjectEvent{ObjectRef{sender, path}, member, detail ? detail : "", first};
}

}  // namespace

AccessibilityBus::Request AccessibilityBus::switchRequest() {
    return Request{launcherName, launcherPath, propertiesInterface, "Get",
                   g_variant_new("(ss)", launcherStatusInterface, switchProperty)};
}

// libdbus is loaded, and made thread-safe, by the first connection attempt, not here: a process
// that never speaks to the bus never loads it.
AccessibilityBus::AccessibilityBus() = default;

AccessibilityBus::~AccessibilityBus() {
    self_.reset();
    resetHandler_ = nullptr;
    if (ahead_.valid()) {
        Opened opened = ahead_.get();
        closeBus(opened.bus);
        closeBus(opened.session);
    }
    disconnect();
    closeBus(session_);
}

DBusConnection* AccessibilityBus::sessionBus() {
    if (!dbus().loaded) return nullptr;
    if (session_ && !dbus().connection_get_is_connected(session_)) closeBus(session_);
    if (session_) return session_;
    session_ = openSessionBus();
    switchWatched_ = false;
    return session_;
}

AccessibilityBus::Opened AccessibilityBus::open(DBusConnection* session, bool readSwitch) {
    Opened opened;
    opened.startedAt = g_get_monotonic_time();
    opened.session = session;
    if (!session) return opened;
    // Announcements are asked for before the switch is read, so that no change after the read
    // goes unannounced.
    if (readSwitch) watchSwitch(session);
    opened.switchWatched = readSwitch;
    // The address and the switch are asked for together: one round trip.
    std::vector<Request> requests{
        {launcherName, launcherPath, launcherName, "GetAddress", nullptr}};
    if (readSwitch) requests.push_back(switchRequest());
    const auto replies = callAll(session, std::move(requests), setupTimeoutMs);
    opened.bus = openBusNamedIn(replies[0].get());
    if (opened.bus && readSwitch) opened.enabled = switchIn(replies[1].get());
    return opened;
}

void AccessibilityBus::connectAhead() {
    if (attempted_ || ahead_.valid()) return;
    ahead_ = std::async(std::launch::async,
                        [] { return open(dbus().loaded ? openSessionBus() : nullptr, true); });
}

void AccessibilityBus::adoptAhead() {
    Opened opened = ahead_.get();
    attempted_ = true;
    lastAttempt_ = opened.startedAt;
    session_ = opened.session;
    switchWatched_ = opened.switchWatched;
    if (opened.enabled) {
        enabled_ = opened.enabled;
        enabledReadAt_ = opened.startedAt;
        enabledAskedAt_ = opened.startedAt;
    }
    bus_ = opened.bus;
    if (bus_) attach();
}

bool AccessibilityBus::ensureConnected() {
    if (ahead_.valid()) adoptAhead();
    if (!dbus().loaded) return false;
    if (bus_ && dbus().connection_get_is_connected(bus_)) return true;
    if (bus_) disconnect();
    const gint64 now = g_get_monotonic_time();
    if (attempted_ && now - lastAttempt_ < reconnectIntervalMicros) return false;
    attempted_ = true;
    lastAttempt_ = now;
    Opened opened = open(sessionBus(), false);
    session_ = opened.session;
    bus_ = opened.bus;
    if (!bus_) return false;
    attach();
    return true;
}

void AccessibilityBus::attach() {
    int fd = -1;
    dbus().connection_get_unix_fd(bus_, &fd);
    static GSourceFuncs functions = {&AccessibilityBus::sourcePrepare,
                                     &AccessibilityBus::sourceCheck,
                                     &AccessibilityBus::sourceDispatch,
                                     nullptr,
                                     nullptr,
                                     nullptr};
    source_ = g_source_new(&functions, sizeof(BusSource));
    reinterpret_cast<BusSource*>(source_)->owner = this;
    // Not blocked around each dispatch: blocking takes the fd out of the poll set and wakes the
    // loop twice per event. libdbus guards its own dispatch against re-entry.
    g_source_set_can_recurse(source_, TRUE);
    if (fd >= 0) {
        fdTag_ = g_source_add_unix_fd(source_, fd,
                                      static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
    }
    g_source_attach(source_, nullptr);
    dbus().connection_add_filter(bus_, &AccessibilityBus::onMessage, this, nullptr);
    subscribed_ = false;
    if (eventsWanted_) subscribe();
    if (resetHandler_) resetHandler_();
}

void AccessibilityBus::watchEvents() {
    eventsWanted_ = true;
    if (bus_ && !subscribed_ && dbus().connection_get_is_connected(bus_)) subscribe();
}

void AccessibilityBus::disconnect() {
    if (source_) {
        g_source_destroy(source_);
        g_source_unref(source_);
        source_ = nullptr;
        fdTag_ = nullptr;
    }
    if (!bus_) return;
    dbus().connection_remove_filter(bus_, &AccessibilityBus::onMessage, this);
    closeBus(bus_);
    heldEvents_.clear();
    processes_.clear();
    unresponsiveUntil_.clear();
    enabled_.reset();
    if (resetHandler_) resetHandler_();
}

void AccessibilityBus::subscribe() {
    subscribed_ = true;
    constexpr std::pair<const char*, const char*> signals[] = {
        {"org.a11y.atspi.Event.Object", "StateChanged"},
        {"org.a11y.atspi.Event.Object", "BoundsChanged"},
        {"org.a11y.atspi.Event.Object", "TextSelectionChanged"},
        {"org.a11y.atspi.Event.Focus", "Focus"},
    };
    for (const auto& [interface, member] : signals) {
        const std::string rule =
            std::string("type='signal',interface='") + interface + "',member='" + member + "'";
        // Without an error argument the rule is sent without waiting for the answer.
        dbus().bus_add_match(bus_, rule.c_str(), nullptr);
    }
    // Nothing is registered with the registry. A registration of any event kind makes every
    // application of the common toolkit bridge forward each key press and release to the
    // registry in a synchronous call, which costs the whole desktop more than everything this
    // process does per key. The focus, states and caret are read when they are needed instead;
    // events that applications send for other listeners still arrive through these rules and
    // only make answers come earlier.
}

DBusHandlerResult AccessibilityBus::onMessage(DBusConnection*, DBusMessage* message, void* self) {
    auto* bus = static_cast<AccessibilityBus*>(self);
    const int type = dbus().message_get_type(message);
    if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) {
        const auto awaited = bus->awaited_.find(dbus().message_get_reply_serial(message));
        if (awaited == bus->awaited_.end() || awaited->second) {
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        }
        awaited->second = MessagePtr(dbus().message_ref(message));
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    if (type != DBUS_MESSAGE_TYPE_SIGNAL || !bus->eventHandler_) {
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    auto event = eventIn(message);
    if (!event) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    // Handed on once libdbus's dispatch has returned: a handler may make requests, whose wait
    // dispatches too, and libdbus's dispatch must not be entered twice.
    bus->heldEvents_.push_back(std::move(*event));
    return DBUS_HANDLER_RESULT_HANDLED;
}

gboolean AccessibilityBus::sourcePrepare(GSource* source, gint* timeout) {
    *timeout = -1;
    AccessibilityBus* self = reinterpret_cast<BusSource*>(source)->owner;
    // Messages that a blocking request read from the socket wait in the connection's queue,
    // and events it dispatched wait here.
    return !self->heldEvents_.empty() ||
           (self->bus_ &&
            dbus().connection_get_dispatch_status(self->bus_) == DBUS_DISPATCH_DATA_REMAINS);
}

gboolean AccessibilityBus::sourceCheck(GSource* source) {
    AccessibilityBus* self = reinterpret_cast<BusSource*>(source)->owner;
    if (!self->heldEvents_.empty()) return TRUE;
    if (!self->bus_) return FALSE;
    if (dbus().connection_get_dispatch_status(self->bus_) == DBUS_DISPATCH_DATA_REMAINS)
        return TRUE;
    return self->fdTag_ && g_source_query_unix_fd(source, self->fdTag_) != 0;
}

void AccessibilityBus::dispatchPending() {
    DBusConnection* connection = bus_;
    if (connection) {
        dbus().connection_ref(connection);
        dbus().connection_read_write(connection, 0);
        while (bus_ == connection &&
               dbus().connection_dispatch(connection) == DBUS_DISPATCH_DATA_REMAINS) {
        }
        const bool lost = !dbus().connection_get_is_connected(connection);
        dbus().connection_unref(connection);
        // A closed connection keeps its socket readable; stop watching it until the next
        // request notices and connects again.
        if (lost && bus_ == connection && source_ && fdTag_) {
            g_source_remove_unix_fd(source_, fdTag_);
            fdTag_ = nullptr;
        }
    }
    deliverHeldEvents();
}

void AccessibilityBus::deliverHeldEvents() {
    // A handler's requests may hold further events; they are handed on in this same loop, in
    // the order they came.
    if (delivering_) return;
    delivering_ = true;
    while (!heldEvents_.empty()) {
        const ObjectEvent event = std::move(heldEvents_.front());
        heldEvents_.pop_front();
        if (eventHandler_) eventHandler_(event);
    }
    delivering_ = false;
}

gboolean AccessibilityBus::sourceDispatch(GSource* source, GSourceFunc, gpointer) {
    reinterpret_cast<BusSource*>(source)->owner->dispatchPending();
    return G_SOURCE_CONTINUE;
}

bool AccessibilityBus::readEnabled() {
    const gint64 now = g_get_monotonic_time();
    if (enabled_ && now - enabledReadAt_ < enabledLifetimeMicros) return *enabled_;
    DBusConnection* session = sessionBus();
    // The launcher announces every change of the switch: while it has announced none, the last
    // answer stands. It is asked again now and then all the same, in case an announcement was
    // lost.
    const bool announced = session && switchWatched_ && switchAnnounced(session);
    if (enabled_ && session && switchWatched_ && !announced &&
        now - enabledAskedAt_ < enabledAskedLifetimeMicros) {
        enabledReadAt_ = now;
        return *enabled_;
    }
    if (session && !switchWatched_) {
        watchSwitch(session);
        switchWatched_ = true;
    }
    enabledReadAt_ = now;
    enabledAskedAt_ = now;
    std::vector<Request> request{switchRequest()};
    enabled_ = switchIn(callAll(session, std::move(request), setupTimeoutMs)[0].get());
    return *enabled_;
}

bool AccessibilityBus::available() {
    if (!ensureConnected()) return false;
    if (!readEnabled()) return false;
    return bus_ && dbus().connection_get_is_connected(bus_);
}

}  // namespace dtm::linux_backend
