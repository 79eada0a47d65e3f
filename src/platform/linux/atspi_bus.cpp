#include "platform/linux/atspi_bus.h"

#include <cstdlib>
#include <memory>
#include <utility>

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
constexpr const char* registryPath = "/org/a11y/atspi/registry";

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
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address, &error);
    if (connection && !dbus_bus_register(connection, &error)) {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
        connection = nullptr;
    }
    dbus_error_free(&error);
    if (connection) dbus_connection_set_exit_on_disconnect(connection, FALSE);
    return connection;
}

void closeBus(DBusConnection*& connection) {
    if (!connection) return;
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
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

}  // namespace

AccessibilityBus::AccessibilityBus() {
    dbus_threads_init_default();
}

AccessibilityBus::~AccessibilityBus() {
    self_.reset();
    resetHandler_ = nullptr;
    disconnect();
    closeBus(session_);
}

DBusConnection* AccessibilityBus::sessionBus() {
    if (session_ && !dbus_connection_get_is_connected(session_)) closeBus(session_);
    if (session_) return session_;
    const std::string address = sessionAddress();
    if (address.empty()) return nullptr;
    session_ = openBus(address.c_str());
    return session_;
}

VariantPtr AccessibilityBus::callOn(DBusConnection* connection, const char* destination,
                                    const char* path, const char* interface, const char* method,
                                    GVariant* parameters, const GVariantType* replyType,
                                    int timeoutMs, bool* timedOut) {
    VariantPtr arguments(sink(parameters));
    if (!connection) return nullptr;
    DBusMessage* message = dbus_message_new_method_call(destination, path, interface, method);
    if (!message) return nullptr;
    // The bus is not asked to start anything on our behalf.
    dbus_message_set_auto_start(message, FALSE);
    if (!appendArguments(message, arguments.get())) {
        dbus_message_unref(message);
        return nullptr;
    }
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(
        connection, message, timeoutMs > 0 ? timeoutMs : 1, &error);
    dbus_message_unref(message);
    if (!reply) {
        if (timedOut) *timedOut = dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY);
        dbus_error_free(&error);
        return nullptr;
    }
    dbus_error_free(&error);
    VariantPtr result(argumentsOf(reply));
    dbus_message_unref(reply);
    if (!result || (replyType && !g_variant_is_of_type(result.get(), replyType))) return nullptr;
    return result;
}

bool AccessibilityBus::ensureConnected() {
    if (bus_ && dbus_connection_get_is_connected(bus_)) return true;
    if (bus_) disconnect();
    const gint64 now = g_get_monotonic_time();
    if (attempted_ && now - lastAttempt_ < reconnectIntervalMicros) return false;
    attempted_ = true;
    lastAttempt_ = now;

    VariantPtr reply = callOn(sessionBus(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                              "GetAddress", nullptr, G_VARIANT_TYPE("(s)"), setupTimeoutMs);
    if (!reply) return false;
    const gchar* address = nullptr;
    g_variant_get(reply.get(), "(&s)", &address);
    if (!address || !*address) return false;
    bus_ = openBus(address);
    if (!bus_) return false;

    int fd = -1;
    dbus_connection_get_unix_fd(bus_, &fd);
    static GSourceFuncs functions = {&AccessibilityBus::sourcePrepare,
                                     &AccessibilityBus::sourceCheck,
                                     &AccessibilityBus::sourceDispatch,
                                     nullptr,
                                     nullptr,
                                     nullptr};
    source_ = g_source_new(&functions, sizeof(BusSource));
    reinterpret_cast<BusSource*>(source_)->owner = this;
    if (fd >= 0) {
        fdTag_ = g_source_add_unix_fd(source_, fd,
                                      static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
    }
    g_source_attach(source_, nullptr);
    dbus_connection_add_filter(bus_, &AccessibilityBus::onMessage, this, nullptr);
    subscribe();
    if (resetHandler_) resetHandler_();
    return true;
}

void AccessibilityBus::disconnect() {
    if (source_) {
        g_source_destroy(source_);
        g_source_unref(source_);
        source_ = nullptr;
        fdTag_ = nullptr;
    }
    if (!bus_) return;
    dbus_connection_remove_filter(bus_, &AccessibilityBus::onMessage, this);
    closeBus(bus_);
    processes_.clear();
    unresponsiveUntil_.clear();
    enabled_.reset();
    if (resetHandler_) resetHandler_();
}

void AccessibilityBus::subscribe() {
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
        dbus_bus_add_match(bus_, rule.c_str(), nullptr);
    }
    // Applications send events only for kinds that some listener registered.
    for (const char* event : {"object:state-changed", "object:bounds-changed",
                              "object:text-selection-changed", "focus:"}) {
        VariantPtr done =
            callOn(bus_, registryBus, registryPath, "org.a11y.atspi.Registry", "RegisterEvent",
                   g_variant_new("(s@ass)", event, g_variant_new_strv(nullptr, 0), ""), nullptr,
                   setupTimeoutMs);
        if (!done) {
            // Registries before the properties argument existed take the event name alone.
            callOn(bus_, registryBus, registryPath, "org.a11y.atspi.Registry", "RegisterEvent",
                   g_variant_new("(s)", event), nullptr, setupTimeoutMs);
        }
    }
}

DBusHandlerResult AccessibilityBus::onMessage(DBusConnection*, DBusMessage* message, void* self) {
    auto* bus = static_cast<AccessibilityBus*>(self);
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_SIGNAL || !bus->eventHandler_) {
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    const char* interface = dbus_message_get_interface(message);
    const char* member = dbus_message_get_member(message);
    const char* sender = dbus_message_get_sender(message);
    const char* path = dbus_message_get_path(message);
    if (!interface || !member || !sender || !path ||
        g_str_has_prefix(interface, "org.a11y.atspi.Event.") == FALSE) {
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    DBusMessageIter iterator;
    const char* detail = nullptr;
    dbus_int32_t first = 0;
    if (!dbus_message_iter_init(message, &iterator) ||
        dbus_message_iter_get_arg_type(&iterator) != DBUS_TYPE_STRING) {
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    dbus_message_iter_get_basic(&iterator, &detail);
    if (!dbus_message_iter_next(&iterator) ||
        dbus_message_iter_get_arg_type(&iterator) != DBUS_TYPE_INT32) {
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    dbus_message_iter_get_basic(&iterator, &first);
    bus->eventHandler_(ObjectEvent{ObjectRef{sender, path}, member, detail ? detail : "", first});
    return DBUS_HANDLER_RESULT_HANDLED;
}

gboolean AccessibilityBus::sourcePrepare(GSource* source, gint* timeout) {
    *timeout = -1;
    AccessibilityBus* self = reinterpret_cast<BusSource*>(source)->owner;
    // Messages that a blocking request read from the socket wait in the connection's queue.
    return self->bus_ &&
           dbus_connection_get_dispatch_status(self->bus_) == DBUS_DISPATCH_DATA_REMAINS;
}

gboolean AccessibilityBus::sourceCheck(GSource* source) {
    AccessibilityBus* self = reinterpret_cast<BusSource*>(source)->owner;
    if (!self->bus_) return FALSE;
    if (dbus_connection_get_dispatch_status(self->bus_) == DBUS_DISPATCH_DATA_REMAINS) return TRUE;
    return self->fdTag_ && g_source_query_unix_fd(source, self->fdTag_) != 0;
}

gboolean AccessibilityBus::sourceDispatch(GSource* source, GSourceFunc, gpointer) {
    AccessibilityBus* self = reinterpret_cast<BusSource*>(source)->owner;
    DBusConnection* connection = self->bus_;
    if (!connection) return G_SOURCE_CONTINUE;
    dbus_connection_ref(connection);
    dbus_connection_read_write(connection, 0);
    while (self->bus_ == connection &&
           dbus_connection_dispatch(connection) == DBUS_DISPATCH_DATA_REMAINS) {
    }
    const bool lost = !dbus_connection_get_is_connected(connection);
    dbus_connection_unref(connection);
    // A closed connection keeps its socket readable; stop watching it until the next request
    // notices and connects again.
    if (lost && self->bus_ == connection && self->source_ == source) {
        g_source_remove_unix_fd(source, self->fdTag_);
        self->fdTag_ = nullptr;
    }
    return G_SOURCE_CONTINUE;
}

bool AccessibilityBus::readEnabled() {
    const gint64 now = g_get_monotonic_time();
    if (enabled_ && now - enabledReadAt_ < enabledLifetimeMicros) return *enabled_;
    enabledReadAt_ = now;
    enabled_ = false;
    VariantPtr reply =
        callOn(sessionBus(), "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
               "Get", g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"),
               setupTimeoutMs);
    if (!reply) return false;
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
        enabled_ = g_variant_get_boolean(value) != FALSE;
    }
    if (value) g_variant_unref(value);
    return *enabled_;
}

bool AccessibilityBus::available() {
    if (!ensureConnected()) return false;
    if (!readEnabled()) return false;
    return bus_ && dbus_connection_get_is_connected(bus_);
}

VariantPtr AccessibilityBus::call(const ObjectRef& object, const char* interface,
                                  const char* method, GVariant* parameters,
                                  const GVariantType* replyType, int timeoutMs) {
    if (object.empty() || !ensureConnected()) {
        VariantPtr dropped(sink(parameters));
        return nullptr;
    }
    const gint64 now = g_get_monotonic_time();
    if (auto found = unresponsiveUntil_.find(object.bus); found != unresponsiveUntil_.end()) {
        if (now < found->second) {
            VariantPtr dropped(sink(parameters));
            return nullptr;
        }
        unresponsiveUntil_.erase(found);
    }
    bool timedOut = false;
    VariantPtr reply = callOn(bus_, object.bus.c_str(), object.path.c_str(), interface, method,
                              parameters, replyType, timeoutMs, &timedOut);
    if (timedOut) {
        const gint64 until = g_get_monotonic_time() + unresponsiveMicros;
        unresponsiveUntil_[object.bus] = until;
        watchForRecovery(object, until);
    }
    return reply;
}

void AccessibilityBus::watchForRecovery(const ObjectRef& object, gint64 skippedUntil) {
    // A cheap request that the application answers where it answers every other one; its
    // answer, however late, shows the application alive again.
    DBusMessage* message = dbus_message_new_method_call(object.bus.c_str(), object.path.c_str(),
                                                        "org.a11y.atspi.Accessible", "GetRole");
    if (!message) return;
    dbus_message_set_auto_start(message, FALSE);
    DBusPendingCall* pending = nullptr;
    const bool sent =
        dbus_connection_send_with_reply(bus_, message, &pending, int(unresponsiveMicros / 1000));
    dbus_message_unref(message);
    if (!sent || !pending) return;
    auto watch = std::make_unique<RecoveryWatch>(RecoveryWatch{self_, object.bus, skippedUntil});
    if (dbus_pending_call_set_notify(pending, &AccessibilityBus::onRecoveryReply, watch.get(),
                                     &freeRecoveryWatch)) {
        watch.release();  // owned by the pending call now, freed through freeRecoveryWatch
    }
    dbus_pending_call_unref(pending);
}

void AccessibilityBus::onRecoveryReply(DBusPendingCall* pending, void* data) {
    const auto* watch = static_cast<const RecoveryWatch*>(data);
    DBusMessage* reply = dbus_pending_call_steal_reply(pending);
    if (!reply) return;
    // Any answer from the application itself counts, an error too; the library's own timeout
    // and the bus's errors (the application is gone) do not.
    const char* sender = dbus_message_get_sender(reply);
    const bool alive = sender && watch->bus == sender;
    dbus_message_unref(reply);
    const auto owner = watch->owner.lock();
    if (!alive || !owner) return;
    auto& skipped = (*owner)->unresponsiveUntil_;
    if (auto found = skipped.find(watch->bus);
        found != skipped.end() && found->second == watch->skippedUntil) {
        skipped.erase(found);
    }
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
    if (!reply) return std::nullopt;
    GVariantIter* children = nullptr;
    g_variant_get(reply.get(), "(a(so))", &children);
    const gchar* bus = nullptr;
    const gchar* path = nullptr;
    std::optional<std::string> match;
    while (g_variant_iter_loop(children, "(&s&o)", &bus, &path)) {
        if (!match && processOf(bus) == pid) match = std::string(bus);
    }
    g_variant_iter_free(children);
    return match;
}

}  // namespace dtm::linux_backend
