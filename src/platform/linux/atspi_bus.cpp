#include "platform/linux/atspi_bus.h"

#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/linux/dbus_library.h"
#include "platform/linux/dbus_variant.h"

namespace dtm::linux_backend {
namespace {

constexpr gint64 reconnectIntervalMicros = 1'000'000;
/// How long the switch for accessibility is trusted before it is read again (a lost bus is
/// noticed at once, from the connection).
constexpr gint64 enabledLifetimeMicros = 5'000'000;
constexpr gint64 unresponsiveMicros = 1'000'000;
constexpr int setupTimeoutMs = 500;

constexpr const char* registryBus = "org.a11y.atspi.Registry";

struct BusSource {
    GSource base;
    AccessibilityBus* owner;
};

/// A sign-of-life request to an application that is being skipped.
struct RecoveryWatch {
    std::weak_ptr<AccessibilityBus*> owner;
    std::string bus;
    gint64 skippedUntil;
};

void freeRecoveryWatch(void* watch) {
    std::unique_ptr<RecoveryWatch> owned(static_cast<RecoveryWatch*>(watch));
}

/// Consumes a floating parameter reference.
GVariant* sink(GVariant* parameters) {
    return parameters ? g_variant_ref_sink(parameters) : nullptr;
}

/// Opens a private connection to a message bus; null on any failure. The process never ends
/// because the connection does.
DBusConnection* openBus(const char* address) {
    DBusError error;
    dbus().error_init(&error);
    DBusConnection* connection = dbus().connection_open_private(address, &error);
    if (connection && !dbus().bus_register(connection, &error)) {
        dbus().connection_close(connection);
        dbus().connection_unref(connection);
        connection = nullptr;
    }
    dbus().error_free(&error);
    if (connection) dbus().connection_set_exit_on_disconnect(connection, FALSE);
    return connection;
}

/// A method call without arguments yet; null when it cannot be made.
DBusMessage* newCall(const char* destination, const char* path, const char* interface,
                     const char* method, GVariant* arguments) {
    DBusMessage* message = dbus().message_new_method_call(destination, path, interface, method);
    if (!message) return nullptr;
    // The bus is not asked to start anything on our behalf.
    dbus().message_set_auto_start(message, FALSE);
    if (!appendArguments(message, arguments)) {
        dbus().message_unref(message);
        return nullptr;
    }
    return message;
}

/// Calls a method and waits for the reply: the reply's arguments when they have the expected
/// type, or null; `timedOut` tells whether the call failed by its timeout.
VariantPtr callOn(DBusConnection* connection, const char* destination, const char* path,
                  const char* interface, const char* method, GVariant* parameters,
                  const GVariantType* replyType, int timeoutMs, bool* timedOut = nullptr) {
    VariantPtr arguments(sink(parameters));
    if (!connection) return nullptr;
    DBusMessage* message = newCall(destination, path, interface, method, arguments.get());
    if (!message) return nullptr;
    DBusError error;
    dbus().error_init(&error);
    DBusMessage* reply = dbus().connection_send_with_reply_and_block(
        connection, message, timeoutMs > 0 ? timeoutMs : 1, &error);
    dbus().message_unref(message);
    if (!reply) {
        if (timedOut) *timedOut = dbus().error_has_name(&error, DBUS_ERROR_NO_REPLY);
        dbus().error_free(&error);
        return nullptr;
    }
    dbus().error_free(&error);
    VariantPtr result(argumentsOf(reply));
    dbus().message_unref(reply);
    if (!result || (replyType && !g_variant_is_of_type(result.get(), replyType))) return nullptr;
    return result;
}

struct PendingCallRelease {
    void operator()(DBusPendingCall* call) const { dbus().pending_call_unref(call); }
};
using PendingCallPtr = std::unique_ptr<DBusPendingCall, PendingCallRelease>;

void closeBus(DBusConnection*& connection) {
    if (!connection) return;
    dbus().connection_close(connection);
    dbus().connection_unref(connection);
    connection = nullptr;
}

/// The session bus's address, as the session names it: its environment entry, or the per-user
/// socket. Never one found by starting a bus.
std::string sessionAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
        return address;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        if (g_file_test(socket.c_str(), G_FILE_TEST_EXISTS)) return "unix:path=" + socket;
    }
    return "";
}

/// A new connection to the session bus; null when there is none.
DBusConnection* openSessionBus() {
    const std::string address = sessionAddress();
    return address.empty() ? nullptr : openBus(address.c_str());
}

/// The session's bus launcher, which names the accessibility bus and holds the switch for
/// accessibility.
constexpr const char* launcherName = "org.a11y.Bus";
constexpr const char* launcherPath = "/org/a11y/bus";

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

GVariant* switchParameters() {
    return g_variant_new("(ss)", "org.a11y.Status", "IsEnabled");
}

}  // namespace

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
    return session_;
}

AccessibilityBus::Opened AccessibilityBus::open(DBusConnection* session, bool readSwitch) {
    Opened opened;
    opened.startedAt = g_get_monotonic_time();
    opened.session = session;
    if (!session) return opened;
    // The address and the switch are asked for together: one round trip.
    std::vector<Request> requests{
        {launcherName, launcherPath, launcherName, "GetAddress", nullptr}};
    if (readSwitch) {
        requests.push_back({launcherName, launcherPath, "org.freedesktop.DBus.Properties", "Get",
                            switchParameters()});
    }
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
    if (opened.enabled) {
        enabled_ = opened.enabled;
        enabledReadAt_ = opened.startedAt;
    }
    bus_ = opened.bus;
    if (bus_) attach();
}

std::vector<VariantPtr> AccessibilityBus::callAll(DBusConnection* connection,
                                                  std::vector<Request> requests, int timeoutMs,
                                                  bool* timedOut) {
    std::vector<PendingCallPtr> pending;
    for (auto& request : requests) {
        VariantPtr arguments(sink(request.parameters));
        DBusPendingCall* call = nullptr;
        if (DBusMessage* message = connection
                                       ? newCall(request.destination.c_str(), request.path.c_str(),
                                                 request.interface, request.method, arguments.get())
                                       : nullptr) {
            if (!dbus().connection_send_with_reply(connection, message, &call, timeoutMs)) {
                call = nullptr;
            }
            dbus().message_unref(message);
        }
        pending.emplace_back(call);
    }
    // Replies come in the order of the requests: waiting for the last one first reads them all
    // in one wait, and the others are then complete.
    for (auto call = pending.rbegin(); call != pending.rend(); ++call) {
        if (*call) dbus().pending_call_block(call->get());
    }
    std::vector<VariantPtr> replies;
    for (auto& call : pending) {
        DBusMessage* reply = call ? dbus().pending_call_steal_reply(call.get()) : nullptr;
        if (reply && dbus().message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN) {
            replies.emplace_back(argumentsOf(reply));
        } else {
            replies.emplace_back(nullptr);
            const char* error = reply ? dbus().message_get_error_name(reply) : nullptr;
            if (timedOut && error && g_strcmp0(error, DBUS_ERROR_NO_REPLY) == 0) *timedOut = true;
        }
        if (reply) dbus().message_unref(reply);
    }
    return replies;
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
    if (dbus().message_get_type(message) != DBUS_MESSAGE_TYPE_SIGNAL || !bus->eventHandler_) {
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    const char* interface = dbus().message_get_interface(message);
    const char* member = dbus().message_get_member(message);
    const char* sender = dbus().message_get_sender(message);
    const char* path = dbus().message_get_path(message);
    if (!interface || !member || !sender || !path ||
        g_str_has_prefix(interface, "org.a11y.atspi.Event.") == FALSE) {
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    DBusMessageIter iterator;
    const char* detail = nullptr;
    dbus_int32_t first = 0;
    if (!dbus().message_iter_init(message, &iterator) ||
        dbus().message_iter_get_arg_type(&iterator) != DBUS_TYPE_STRING) {
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    dbus().message_iter_get_basic(&iterator, &detail);
    if (!dbus().message_iter_next(&iterator) ||
        dbus().message_iter_get_arg_type(&iterator) != DBUS_TYPE_INT32) {
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    dbus().message_iter_get_basic(&iterator, &first);
    bus->eventHandler_(ObjectEvent{ObjectRef{sender, path}, member, detail ? detail : "", first});
    return DBUS_HANDLER_RESULT_HANDLED;
}

gboolean AccessibilityBus::sourcePrepare(GSource* source, gint* timeout) {
    *timeout = -1;
    AccessibilityBus* self = reinterpret_cast<BusSource*>(source)->owner;
    // Messages that a blocking request read from the socket wait in the connection's queue.
    return self->bus_ &&
           dbus().connection_get_dispatch_status(self->bus_) == DBUS_DISPATCH_DATA_REMAINS;
}

gboolean AccessibilityBus::sourceCheck(GSource* source) {
    AccessibilityBus* self = reinterpret_cast<BusSource*>(source)->owner;
    if (!self->bus_) return FALSE;
    if (dbus().connection_get_dispatch_status(self->bus_) == DBUS_DISPATCH_DATA_REMAINS)
        return TRUE;
    return self->fdTag_ && g_source_query_unix_fd(source, self->fdTag_) != 0;
}

void AccessibilityBus::dispatchPending() {
    DBusConnection* connection = bus_;
    if (!connection) return;
    dbus().connection_ref(connection);
    dbus().connection_read_write(connection, 0);
    while (bus_ == connection &&
           dbus().connection_dispatch(connection) == DBUS_DISPATCH_DATA_REMAINS) {
    }
    const bool lost = !dbus().connection_get_is_connected(connection);
    dbus().connection_unref(connection);
    // A closed connection keeps its socket readable; stop watching it until the next request
    // notices and connects again.
    if (lost && bus_ == connection && source_ && fdTag_) {
        g_source_remove_unix_fd(source_, fdTag_);
        fdTag_ = nullptr;
    }
}

gboolean AccessibilityBus::sourceDispatch(GSource* source, GSourceFunc, gpointer) {
    reinterpret_cast<BusSource*>(source)->owner->dispatchPending();
    return G_SOURCE_CONTINUE;
}

bool AccessibilityBus::readEnabled() {
    const gint64 now = g_get_monotonic_time();
    if (enabled_ && now - enabledReadAt_ < enabledLifetimeMicros) return *enabled_;
    enabledReadAt_ = now;
    VariantPtr reply =
        callOn(sessionBus(), launcherName, launcherPath, "org.freedesktop.DBus.Properties", "Get",
               switchParameters(), G_VARIANT_TYPE("(v)"), setupTimeoutMs);
    enabled_ = switchIn(reply.get());
    return *enabled_;
}

bool AccessibilityBus::available() {
    if (!ensureConnected()) return false;
    if (!readEnabled()) return false;
    return bus_ && dbus().connection_get_is_connected(bus_);
}

bool AccessibilityBus::admits(const ObjectRef& object) {
    if (object.empty() || !ensureConnected()) return false;
    if (auto found = unresponsiveUntil_.find(object.bus); found != unresponsiveUntil_.end()) {
        if (g_get_monotonic_time() < found->second) return false;
        unresponsiveUntil_.erase(found);
    }
    return true;
}

void AccessibilityBus::skipAfterTimeout(const ObjectRef& object) {
    const gint64 until = g_get_monotonic_time() + unresponsiveMicros;
    unresponsiveUntil_[object.bus] = until;
    watchForRecovery(object, until);
}

VariantPtr AccessibilityBus::call(const ObjectRef& object, const char* interface,
                                  const char* method, GVariant* parameters,
                                  const GVariantType* replyType, int timeoutMs) {
    if (!admits(object)) {
        VariantPtr dropped(sink(parameters));
        return nullptr;
    }
    bool timedOut = false;
    VariantPtr reply = callOn(bus_, object.bus.c_str(), object.path.c_str(), interface, method,
                              parameters, replyType, timeoutMs, &timedOut);
    if (timedOut) skipAfterTimeout(object);
    return reply;
}

std::vector<VariantPtr> AccessibilityBus::callBatch(const ObjectRef& object,
                                                    std::vector<MethodCall> calls, int timeoutMs) {
    if (!admits(object)) {
        for (const auto& call : calls)
            VariantPtr dropped(sink(call.parameters));
        return std::vector<VariantPtr>(calls.size());
    }
    std::vector<Request> requests;
    requests.reserve(calls.size());
    for (const auto& call : calls) {
        requests.push_back(
            Request{object.bus, object.path, call.interface, call.method, call.parameters});
    }
    bool timedOut = false;
    auto replies = callAll(bus_, std::move(requests), timeoutMs, &timedOut);
    for (std::size_t index = 0; index < replies.size(); ++index) {
        const auto* type = calls[index].replyType;
        if (replies[index] && type && !g_variant_is_of_type(replies[index].get(), type)) {
            replies[index].reset();
        }
    }
    if (timedOut) skipAfterTimeout(object);
    return replies;
}

void AccessibilityBus::watchForRecovery(const ObjectRef& object, gint64 skippedUntil) {
    // A cheap request that the application answers where it answers every other one; its
    // answer, however late, shows the application alive again.
    DBusMessage* message = dbus().message_new_method_call(object.bus.c_str(), object.path.c_str(),
                                                          "org.a11y.atspi.Accessible", "GetRole");
    if (!message) return;
    dbus().message_set_auto_start(message, FALSE);
    DBusPendingCall* pending = nullptr;
    const bool sent =
        dbus().connection_send_with_reply(bus_, message, &pending, int(unresponsiveMicros / 1000));
    dbus().message_unref(message);
    if (!sent || !pending) return;
    auto watch = std::make_unique<RecoveryWatch>(RecoveryWatch{self_, object.bus, skippedUntil});
    if (dbus().pending_call_set_notify(pending, &AccessibilityBus::onRecoveryReply, watch.get(),
                                       &freeRecoveryWatch)) {
        watch.release();  // owned by the pending call now, freed through freeRecoveryWatch
    }
    dbus().pending_call_unref(pending);
}

void AccessibilityBus::onRecoveryReply(DBusPendingCall* pending, void* data) {
    const auto* watch = static_cast<const RecoveryWatch*>(data);
    DBusMessage* reply = dbus().pending_call_steal_reply(pending);
    if (!reply) return;
    // Any answer from the application itself counts, an error too; the library's own timeout
    // and the bus's errors (the application is gone) do not.
    const char* sender = dbus().message_get_sender(reply);
    const bool alive = sender && watch->bus == sender;
    dbus().message_unref(reply);
    const auto owner = watch->owner.lock();
    if (!alive || !owner) return;
    auto& skipped = (*owner)->unresponsiveUntil_;
    if (auto found = skipped.find(watch->bus);
        found != skipped.end() && found->second == watch->skippedUntil) {
        skipped.erase(found);
    }
}

bool AccessibilityBus::skipping(const std::string& bus) const {
    const auto found = unresponsiveUntil_.find(bus);
    return found != unresponsiveUntil_.end() && g_get_monotonic_time() < found->second;
}

VariantPtr AccessibilityBus::property(const ObjectRef& object, const char* interface,
                                      const char* name, int timeoutMs) {
    VariantPtr reply =
        call(object, "org.freedesktop.DBus.Properties", "Get",
             g_variant_new("(ss)", interface, name), G_VARIANT_TYPE("(v)"), timeoutMs);
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    return VariantPtr(value);
}

std::optional<platform::ProcessID> AccessibilityBus::processOf(const std::string& bus) {
    if (bus.empty()) return std::nullopt;
    if (auto found = processes_.find(bus); found != processes_.end()) return found->second;
    VariantPtr reply =
        call(ObjectRef{"org.freedesktop.DBus", "/org/freedesktop/DBus"}, "org.freedesktop.DBus",
             "GetConnectionUnixProcessID", g_variant_new("(s)", bus.c_str()), G_VARIANT_TYPE("(u)"),
             setupTimeoutMs);
    if (!reply) return std::nullopt;
    guint32 pid = 0;
    g_variant_get(reply.get(), "(u)", &pid);
    if (pid == 0) return std::nullopt;
    processes_[bus] = static_cast<platform::ProcessID>(pid);
    return static_cast<platform::ProcessID>(pid);
}

std::optional<std::string> AccessibilityBus::busOfProcess(platform::ProcessID pid) {
    for (const auto& [bus, known] : processes_) {
        if (known == pid) return bus;
    }
    VariantPtr reply = call(ObjectRef{registryBus, rootPath}, "org.a11y.atspi.Accessible",
                            "GetChildren", nullptr, G_VARIANT_TYPE("(a(so))"), setupTimeoutMs);
    if (!reply || !bus_) return std::nullopt;
    // The process of every application not met before, asked of the bus in one batch: with many
    // applications open, one round trip instead of one per application.
    GVariantIter* children = nullptr;
    g_variant_get(reply.get(), "(a(so))", &children);
    const gchar* bus = nullptr;
    const gchar* path = nullptr;
    std::vector<std::string> unknown;
    std::vector<Request> requests;
    while (g_variant_iter_loop(children, "(&s&o)", &bus, &path)) {
        if (!*bus || processes_.contains(bus)) continue;
        unknown.emplace_back(bus);
        requests.push_back(Request{"org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                   g_variant_new("(s)", bus)});
    }
    g_variant_iter_free(children);
    const auto replies = callAll(bus_, std::move(requests), setupTimeoutMs);
    for (std::size_t index = 0; index < replies.size(); ++index) {
        const auto& answer = replies[index];
        if (!answer || !g_variant_is_of_type(answer.get(), G_VARIANT_TYPE("(u)"))) continue;
        guint32 found = 0;
        g_variant_get(answer.get(), "(u)", &found);
        if (found != 0) processes_[unknown[index]] = static_cast<platform::ProcessID>(found);
    }
    for (const auto& [name, known] : processes_) {
        if (known == pid) return name;
    }
    return std::nullopt;
}

}  // namespace dtm::linux_backend
