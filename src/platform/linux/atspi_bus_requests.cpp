#include "platform/linux/atspi_bus.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/linux/dbus_library.h"
#include "platform/linux/dbus_variant.h"

// The requests that the accessibility bus carries: batches sent before any reply is awaited,
// the skipping of applications that let one time out, and the bus's own lookups of processes.
namespace dtm::linux_backend {
namespace {

constexpr gint64 unresponsiveMicros = 1'000'000;
constexpr int lookupTimeoutMs = 500;
constexpr const char* registryBus = "org.a11y.atspi.Registry";

/// A sign-of-life request to an application that is being skipped.
struct RecoveryWatch {
    std::weak_ptr<AccessibilityBus*> owner;
    std::string bus;
    gint64 skippedUntil;
};

void freeRecoveryWatch(void* watch) {
    std::unique_ptr<RecoveryWatch> owned(static_cast<RecoveryWatch*>(watch));
}

struct PendingCallRelease {
    void operator()(DBusPendingCall* call) const { dbus().pending_call_unref(call); }
};
using PendingCallPtr = std::unique_ptr<DBusPendingCall, PendingCallRelease>;

}  // namespace

std::vector<VariantPtr> AccessibilityBus::callAll(DBusConnection* connection,
                                                  std::vector<Request> requests, int timeoutMs) {
    std::vector<PendingCallPtr> pending;
    for (auto& request : requests) {
        VariantPtr arguments = adopted(request.parameters);
        DBusPendingCall* call = nullptr;
        const MessagePtr message =
            connection ? buildMethodCall(request.destination.c_str(), request.path.c_str(),
                                         request.interface, request.method, arguments.get())
                       : nullptr;
        if (message &&
            !dbus().connection_send_with_reply(connection, message.get(), &call, timeoutMs)) {
            call = nullptr;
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
        }
        if (reply) dbus().message_unref(reply);
    }
    return replies;
}

std::vector<VariantPtr> AccessibilityBus::exchange(std::vector<Request> requests, int timeoutMs,
                                                   bool* timedOut) {
    const gint64 deadline = g_get_monotonic_time() + gint64{std::max(timeoutMs, 1)} * 1000;
    // Sent without libdbus's pending calls, which build a timeout error for every request in
    // advance (most of what a request costs this process); the filter files each reply under
    // its request's serial instead.
    std::vector<dbus_uint32_t> serials;
    serials.reserve(requests.size());
    for (auto& request : requests) {
        VariantPtr arguments = adopted(request.parameters);
        dbus_uint32_t serial = 0;
        const MessagePtr message =
            bus_ ? templates_.newCall(request.destination.c_str(), request.path.c_str(),
                                      request.interface, request.method, arguments.get())
                 : nullptr;
        if (message && dbus().connection_send(bus_, message.get(), &serial) && serial != 0) {
            awaited_.emplace(serial, nullptr);
        } else {
            serial = 0;
        }
        serials.push_back(serial);
    }
    auto answered = [this, &serials] {
        return std::all_of(serials.begin(), serials.end(), [this](dbus_uint32_t serial) {
            return serial == 0 || awaited_.at(serial) != nullptr;
        });
    };
    bool late = false;
    if (DBusConnection* connection = bus_; connection && !answered()) {
        dbus().connection_ref(connection);
        while (true) {
            while (!answered() &&
                   dbus().connection_dispatch(connection) == DBUS_DISPATCH_DATA_REMAINS) {
            }
            if (answered()) break;
            const gint64 left = deadline - g_get_monotonic_time();
            if (left <= 0) {
                late = true;
                break;
            }
            // Sends what is queued and reads what has come, without dispatching; false once the
            // connection is lost.
            if (!dbus().connection_read_write(connection, int((left + 999) / 1000))) break;
        }
        dbus().connection_unref(connection);
    }

    std::vector<VariantPtr> replies;
    replies.reserve(serials.size());
    for (const dbus_uint32_t serial : serials) {
        MessagePtr reply;
        if (auto node = awaited_.extract(serial)) reply = std::move(node.mapped());
        if (reply && dbus().message_get_type(reply.get()) == DBUS_MESSAGE_TYPE_METHOD_RETURN) {
            replies.emplace_back(argumentsOf(reply.get()));
            continue;
        }
        replies.emplace_back(nullptr);
        const char* error = reply ? dbus().message_get_error_name(reply.get()) : nullptr;
        if (timedOut &&
            ((serial != 0 && !reply && late) || g_strcmp0(error, DBUS_ERROR_NO_REPLY) == 0)) {
            *timedOut = true;
        }
    }
    return replies;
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
        VariantPtr dropped = adopted(parameters);
        return nullptr;
    }
    bool timedOut = false;
    std::vector<Request> request;
    request.push_back(Request{object.bus, object.path, interface, method, parameters});
    auto replies = exchange(std::move(request), timeoutMs, &timedOut);
    if (timedOut) skipAfterTimeout(object);
    VariantPtr reply = std::move(replies.front());
    if (reply && replyType && !g_variant_is_of_type(reply.get(), replyType)) return nullptr;
    return reply;
}

std::vector<VariantPtr> AccessibilityBus::callBatch(const ObjectRef& object,
                                                    std::vector<MethodCall> calls, int timeoutMs) {
    if (!admits(object)) {
        for (const auto& call : calls)
            VariantPtr dropped = adopted(call.parameters);
        return std::vector<VariantPtr>(calls.size());
    }
    std::vector<Request> requests;
    requests.reserve(calls.size());
    for (const auto& call : calls) {
        requests.push_back(
            Request{object.bus, object.path, call.interface, call.method, call.parameters});
    }
    bool timedOut = false;
    auto replies = exchange(std::move(requests), timeoutMs, &timedOut);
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
        call(object, propertiesInterface, "Get", g_variant_new("(ss)", interface, name),
             G_VARIANT_TYPE("(v)"), timeoutMs);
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
             lookupTimeoutMs);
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
                            "GetChildren", nullptr, G_VARIANT_TYPE("(a(so))"), lookupTimeoutMs);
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
    const auto replies = exchange(std::move(requests), lookupTimeoutMs);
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
