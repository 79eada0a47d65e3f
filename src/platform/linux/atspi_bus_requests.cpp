/*
 * Sends D-Bus method calls and returns one result per request, in request order, null where
 * nothing usable came. call and callBatch pass admits, then exchange, which enters each serial in
 * awaited_ and pumps the connection until the answers are in, the connection is lost or the shared
 * deadline has passed. A timeout puts the bus name into unresponsiveUntil_ and sends a recovery
 * request whose answer can end the skip early. The process lookups use the same path and keep what
 * they learn in processes_.
 */
#include "platform/linux/atspi_bus.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/linux/dbus_wire_values.h"

// The requests that the accessibility bus carries: batches sent before any reply is awaited,
// the skipping of applications that let one time out, and the bus's own lookups of processes.
namespace dtm::linux_backend {
namespace {

// One second, in the microseconds of g_get_monotonic_time; it bounds both the skip and the wait
// for a recovery answer.
constexpr gint64 unresponsiveMicros = 1'000'000;
constexpr int lookupTimeoutMs = 500;
constexpr const char* registryBus = "org.a11y.atspi.Registry";
/// The error a message bus answers with for a request whose answer did not come in time.
constexpr std::string_view noReplyError = "org.freedesktop.DBus.Error.NoReply";

BusConnection::Clock::time_point deadlineIn(int timeoutMs) {
    return BusConnection::Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 1));
}

/// The arguments of a method's reply; null for an error or arguments that cannot be read.
VariantPtr argumentsOfReply(const std::optional<wire::Message>& reply) {
    if (!reply || reply->type != wire::methodReturn) return nullptr;
    return wire::argumentsOf(reply->signature, reply->body, reply->bigEndian);
}

}  // namespace

std::uint32_t AccessibilityBus::send(BusConnection& connection, Request request, bool replyWanted) {
    // Serial 0, which D-Bus never gives a message, stands for a request that was not sent; the
    // batch functions turn it into a null reply.
    const auto body = request.arguments.takeBody();
    if (!body) return 0;
    return connection.send({request.destination, request.path, request.interface, request.method,
                            body->signature, body->bytes, replyWanted});
}

// Uses the connection it is given and leaves awaited_ and the skipping alone. All replies share
// one deadline, set after the sending: ten requests with 500 ms wait about 500 ms in total, not 5
// s.
std::vector<VariantPtr> AccessibilityBus::callAll(BusConnection* connection,
                                                  std::vector<Request> requests, int timeoutMs) {
    std::vector<std::uint32_t> serials;
    for (auto& request : requests) {
        if (!connection) {
            serials.push_back(0);
            continue;
        }
        serials.push_back(send(*connection, std::move(request)));
    }
    const auto deadline = deadlineIn(timeoutMs);
    std::vector<VariantPtr> replies;
    for (const std::uint32_t serial : serials) {
        replies.push_back(connection && serial != 0
                              ? argumentsOfReply(connection->replyTo(serial, deadline))
                              : nullptr);
    }
    return replies;
}

std::vector<VariantPtr> AccessibilityBus::exchange(std::vector<Request> requests, int timeoutMs,
                                                   bool* timedOut) {
    const auto deadline = deadlineIn(timeoutMs);
    std::vector<std::uint32_t> serials;
    serials.reserve(requests.size());
    for (auto& request : requests) {
        if (!bus_) {
            serials.push_back(0);
            continue;
        }
        const std::uint32_t serial = send(*bus_, std::move(request));
        if (serial != 0) awaited_.emplace(serial, std::nullopt);
        serials.push_back(serial);
    }
    auto answered = [this, &serials] {
        // A serial without an entry counts as answered, so a request that failed to send, or an
        // entry removed while pumping, cannot keep the loop waiting.
        return std::all_of(serials.begin(), serials.end(), [this](std::uint32_t serial) {
            const auto found = awaited_.find(serial);
            return serial == 0 || found == awaited_.end() || found->second;
        });
    };
    bool late = false;
    bool lastLook = false;
    while (bus_) {
        fileReceived();
        // A lost connection ends the wait with late still false, so it is not held against the
        // application as a timeout.
        if (answered() || !bus_->connected()) break;
        if (lastLook) {
            late = true;
            break;
        }
        // Once the deadline has passed, what has already come is read one last time.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - BusConnection::Clock::now());
        // The rounding up matters here: 0.3 ms left gives a wait of 1 ms, where rounding down
        // would give 0 and start the last look before the deadline.
        lastLook = left.count() <= 0;
        bus_->pump(lastLook ? 0 : int(left.count()));
    }

    std::vector<VariantPtr> replies;
    replies.reserve(serials.size());
    for (const std::uint32_t serial : serials) {
        std::optional<wire::Message> reply;
        // Taking the entry out also drops requests that were never answered, so awaited_ keeps
        // nothing of this batch. Serial 0 was never entered and yields no reply.
        if (auto node = awaited_.extract(serial)) reply = std::move(node.mapped());
        replies.push_back(argumentsOfReply(reply));
        // The flag is only ever raised, so the caller must start it at false. A NoReply error
        // counts as a timeout even before the deadline; other errors just give a null reply.
        if (timedOut && serial != 0 &&
            ((!reply && late) || (reply && reply->errorName == noReplyError))) {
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

// The end time also identifies this skip: onRecoveryReply compares it, so a late answer belonging
// to an earlier skip cannot lift a newer one.
void AccessibilityBus::skipAfterTimeout(const ObjectRef& object) {
    const gint64 until = g_get_monotonic_time() + unresponsiveMicros;
    unresponsiveUntil_[object.bus] = until;
    watchForRecovery(object, until);
}

VariantPtr AccessibilityBus::call(const ObjectRef& object, const char* interface,
                                  const char* method, RequestArguments arguments,
                                  const GVariantType* replyType, int timeoutMs) {
    if (!admits(object)) return nullptr;
    bool timedOut = false;
    std::vector<Request> request;
    request.push_back(Request{object.bus, object.path, interface, method, std::move(arguments)});
    auto replies = exchange(std::move(request), timeoutMs, &timedOut);
    if (timedOut) skipAfterTimeout(object);
    VariantPtr reply = std::move(replies.front());
    // A reply of another type is dropped, which lets callers unpack it with a fixed format string.
    if (reply && replyType && !g_variant_is_of_type(reply.get(), replyType)) return nullptr;
    return reply;
}

std::vector<VariantPtr> AccessibilityBus::callBatch(const ObjectRef& object,
                                                    std::vector<MethodCall> calls, int timeoutMs) {
    // As many nulls as calls, so callers can index the result without checking its size.
    if (!admits(object)) return std::vector<VariantPtr>(calls.size());
    std::vector<Request> requests;
    requests.reserve(calls.size());
    for (auto& call : calls) {
        requests.push_back(Request{object.bus, object.path, call.interface, call.method,
                                   std::move(call.arguments)});
    }
    bool timedOut = false;
    auto replies = exchange(std::move(requests), timeoutMs, &timedOut);
    for (std::size_t index = 0; index < replies.size(); ++index) {
        // Only the arguments were moved out of calls; the reply types are still there, at the same
        // index as the replies.
        const auto* type = calls[index].replyType;
        if (replies[index] && type && !g_variant_is_of_type(replies[index].get(), type)) {
            replies[index].reset();
        }
    }
    if (timedOut) skipAfterTimeout(object);
    return replies;
}

void AccessibilityBus::watchForRecovery(const ObjectRef& object, gint64 skippedUntil) {
    const gint64 now = g_get_monotonic_time();
    // Watches whose answer never came are dropped here, or recoveries_ would grow with such
    // timeouts.
    std::erase_if(recoveries_, [now](const auto& entry) { return entry.second.givenUpAt <= now; });
    // A cheap request that the application answers where it answers every other one; its
    // answer, however late, shows the application alive again.
    const std::uint32_t serial = send(
        *bus_, Request{object.bus, object.path, "org.a11y.atspi.Accessible", "GetRole", nullptr});
    if (serial == 0) return;
    // Nothing here waits for the answer, so the request is pushed out now instead of with the next
    // exchange.
    bus_->flush();
    recoveries_.emplace(serial, RecoveryWatch{object.bus, skippedUntil, now + unresponsiveMicros});
}

void AccessibilityBus::onRecoveryReply(std::uint32_t serial, const wire::Message& reply) {
    const auto watch = recoveries_.extract(serial);
    // Any answer from the application itself counts, an error too; the bus's errors (the
    // application is gone) do not.
    if (watch.empty() || reply.sender != watch.mapped().bus) return;
    if (auto found = unresponsiveUntil_.find(watch.mapped().bus);
        found != unresponsiveUntil_.end() && found->second == watch.mapped().skippedUntil) {
        unresponsiveUntil_.erase(found);
    }
}

bool AccessibilityBus::skipping(const std::string& bus) const {
    const auto found = unresponsiveUntil_.find(bus);
    return found != unresponsiveUntil_.end() && g_get_monotonic_time() < found->second;
}

wire::Body AccessibilityBus::propertyArguments(const char* interface, const char* name) {
    // Laid out directly: a property is read on every key.
    return wire::stringsBody(interface, name);
}

VariantPtr AccessibilityBus::property(const ObjectRef& object, const char* interface,
                                      const char* name, int timeoutMs) {
    VariantPtr reply = call(object, propertiesInterface, "Get", propertyArguments(interface, name),
                            G_VARIANT_TYPE("(v)"), timeoutMs);
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    // Takes a new reference to the inner value, which the returned pointer then owns. The value's
    // own type is left for the caller to check.
    g_variant_get(reply.get(), "(v)", &value);
    return VariantPtr(value);
}

// Failures and a pid of 0 are not remembered, so they are asked again. The lookup treats the bus
// itself as the object of call, so one timeout makes further uncached lookups fail at once for up
// to a second.
std::optional<platform::ProcessID> AccessibilityBus::processOf(const std::string& bus) {
    if (bus.empty()) return std::nullopt;
    if (auto found = processes_.find(bus); found != processes_.end()) return found->second;
    VariantPtr reply = call(ObjectRef{messageBusName, messageBusPath}, messageBusName,
                            "GetConnectionUnixProcessID", g_variant_new("(s)", bus.c_str()),
                            G_VARIANT_TYPE("(u)"), lookupTimeoutMs);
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
        // Grows in step with requests, so that replies[index] below belongs to unknown[index]. The
        // name is copied because bus points into the reply's data and changes with each turn.
        unknown.emplace_back(bus);
        requests.push_back(Request{messageBusName, messageBusPath, messageBusName,
                                   "GetConnectionUnixProcessID", g_variant_new("(s)", bus)});
    }
    g_variant_iter_free(children);
    // No timeout flag is passed, so a slow lookup here leads to no skipping; names left unanswered
    // stay unknown and are asked again by a later call.
    const auto replies = exchange(std::move(requests), lookupTimeoutMs);
    for (std::size_t index = 0; index < replies.size(); ++index) {
        const auto& answer = replies[index];
        // exchange does not check reply types as call does, so it happens here; g_variant_get
        // needs a matching type.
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
