#pragma once

#include <glib.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/linux/bus_connection.h"
#include "platform/linux/bus_names.h"
#include "platform/linux/dbus_wire_values.h"
#include "platform/linux/gvariant_ptr.h"
#include "platform/linux/variant_type_anchors.h"

namespace dtm::linux_backend {

/// One object on the accessibility bus: the bus name of its application and its object path.
struct ObjectRef {
    std::string bus;
    std::string path;
    bool empty() const noexcept { return bus.empty() || path.empty(); }
    friend bool operator==(const ObjectRef&, const ObjectRef&) = default;
    friend auto operator<=>(const ObjectRef&, const ObjectRef&) = default;
};

/// The object path of an application's root object.
inline constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";

/// An event of an application's object: `kind` is the signal ("StateChanged", "BoundsChanged",
/// "TextSelectionChanged", "Focus"), `detail` its detail ("focused", "editable", ...) and
/// `detail1` its first number (1 when a state was set, 0 when it was cleared).
struct ObjectEvent {
    ObjectRef object;
    std::string kind;
    std::string detail;
    int detail1 = 0;
};

/// A request's arguments: none, a tuple of GLib values (a floating or owned reference, taken
/// over), or a body laid out already, which the requests made on every key use to skip building
/// values.
class RequestArguments {
  public:
    RequestArguments() = default;
    RequestArguments(std::nullptr_t) {}
    RequestArguments(GVariant* tuple) : tuple_(adopted(tuple)) {}
    RequestArguments(wire::Body body) : body_(std::move(body)) {}

    /// The body to send, taken out; absent when a value cannot be carried.
    std::optional<wire::Body> takeBody() {
        if (tuple_) return wire::bodyOf(tuple_.get());
        return std::move(body_);
    }

  private:
    VariantPtr tuple_;
    wire::Body body_;
};

/// The connection to the accessibility bus, made on first use over D-Bus directly, so that it can
/// be dropped and made again: a bus that goes away (or accessibility switched off) shows as
/// `available()` turning false, and a new connection is tried on later use, at most about once a
/// second. Requests carry their own timeout; an application that let a request time out is
/// skipped (its requests fail at once) for a second, so one that stopped answering costs at most
/// one timeout per second instead of one per request. The skipping ends early when the
/// application answers a request sent to it at the timeout: one that was only busy for a moment
/// (a browser opening a pop-up under load) is heard again as soon as it can answer.
///
/// Requests block the main thread on the connection's own socket (no extra thread), and events
/// are read by a source on the main context. Only an address the session bus names is used:
/// nothing is started on this process's behalf. No message bus library is loaded: both buses
/// are spoken to through `BusConnection`.
class AccessibilityBus {
  public:
    AccessibilityBus();
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    /// Starts making the connection on a helper thread, without waiting: the first use then
    /// finds it made, or waits only for the rest of it. Does nothing once a connection was tried.
    void connectAhead();
    /// Whether the bus is reachable and accessibility is switched on.
    bool available();
    /// Events are wanted from now on: the connection (this one and every later one) reads the
    /// events that applications send. Nothing is registered with the registry, so applications
    /// send them only for other listeners: events may make answers come earlier, and nothing may
    /// depend on them.
    void watchEvents();

    /// Calls a method; the reply, or null on any failure (including the timeout).
    VariantPtr call(const ObjectRef& object, const char* interface, const char* method,
                    RequestArguments arguments, const GVariantType* replyType, int timeoutMs);
    /// One request of a batch: interface, method, arguments and the type the reply must have.
    struct MethodCall {
        const char* interface;
        const char* method;
        RequestArguments arguments;
        const GVariantType* replyType;
    };
    /// Calls several methods of one object at once: every request is sent before any reply is
    /// awaited, so the batch costs one round trip. The replies in request order, null for each
    /// failure. An application being skipped is not asked, and one that lets a request of the
    /// batch time out is skipped afterwards, as with `call`.
    std::vector<VariantPtr> callBatch(const ObjectRef& object, std::vector<MethodCall> calls,
                                      int timeoutMs);
    /// The arguments of a property read: the interface and the property's name.
    static wire::Body propertyArguments(const char* interface, const char* name);
    /// Reads a property; the unwrapped value, or null.
    VariantPtr property(const ObjectRef& object, const char* interface, const char* name,
                        int timeoutMs);

    /// Whether requests to the application on `bus` fail at once: it let one time out and has
    /// not answered since.
    bool skipping(const std::string& bus) const;

    /// The process of an application's bus name.
    std::optional<platform::ProcessID> processOf(const std::string& bus);
    /// The bus name of the application of a process, if it is on the bus.
    std::optional<std::string> busOfProcess(platform::ProcessID pid);

    /// Reads what the socket holds and hands every waiting event to the handler now.
    void dispatchPending();
    /// The same for what had arrived when the main loop last looked at the socket, without
    /// looking again: for checks made on every key, where a look would cost a system call.
    void dispatchArrived();

    /// Called for every event of the kinds read: focus, state changes, bounds changes and text
    /// selection changes.
    void setEventHandler(std::function<void(const ObjectEvent&)> handler) {
        eventHandler_ = std::move(handler);
    }
    /// Called when the connection was (re)made or dropped: every remembered object is stale.
    void setResetHandler(std::function<void()> handler) { resetHandler_ = std::move(handler); }

  private:
    /// What a connection attempt made: the session bus, the accessibility bus (null when it is
    /// not reachable) and the session's accessibility switch.
    struct Opened {
        std::unique_ptr<BusConnection> session;
        std::unique_ptr<BusConnection> bus;
        std::optional<bool> enabled;
        /// Whether the launcher's announcements were asked for on the session connection.
        bool switchWatched = false;
        gint64 startedAt = 0;
    };
    /// Asks the session (taken over, may be null) for the accessibility bus, and for the switch
    /// when `readSwitch`, and connects to that bus. Touches nothing of this object, so it may
    /// run on any thread.
    static Opened open(std::unique_ptr<BusConnection> session, bool readSwitch);
    /// Takes over the attempt made ahead, once it has finished.
    void adoptAhead();
    /// Reads the bus's events on the main context from now on.
    void attach();
    bool ensureConnected();
    void disconnect();
    bool readEnabled();
    BusConnection* sessionBus();
    void subscribe();
    /// One request of a batch: destination, object path, interface, method and arguments.
    struct Request {
        std::string destination;
        std::string path;
        const char* interface;
        const char* method;
        RequestArguments arguments;
    };
    /// The bus launcher's request for the switch for accessibility.
    static Request switchRequest();
    /// Queues a request on a connection; its serial, 0 when it cannot be sent.
    static std::uint32_t send(BusConnection& connection, Request request, bool replyWanted = true);
    /// Sends every request before waiting for any reply, so a batch costs one round trip; the
    /// replies (null for a failure) in request order. For the session bus, which this process
    /// asks only while connecting and once every few seconds.
    static std::vector<VariantPtr> callAll(BusConnection* connection, std::vector<Request> requests,
                                           int timeoutMs);
    /// `callAll` on the accessibility bus, where requests are made on every key: replies are
    /// filed under their request's serial as messages are read, and events read meanwhile are
    /// held for `deliverHeldEvents`. `timedOut` tells whether any request failed by its timeout.
    std::vector<VariantPtr> exchange(std::vector<Request> requests, int timeoutMs,
                                     bool* timedOut = nullptr);
    /// Files every message read from the accessibility bus: a reply awaited by `exchange` or
    /// by a sign-of-life request, or an event to hold.
    void fileReceived();
    /// Hands the held events to the handler.
    void deliverHeldEvents();
    /// Whether a request to the object may be sent now: the bus is connected and the object's
    /// application is not being skipped.
    bool admits(const ObjectRef& object);
    /// The object's application let a request time out: it is skipped for a while.
    void skipAfterTimeout(const ObjectRef& object);
    /// Sends the application a request whose answer ends its skipping (the one that lasts until
    /// `skippedUntil`, not a later one).
    void watchForRecovery(const ObjectRef& object, gint64 skippedUntil);
    /// A reply to a sign-of-life request came.
    void onRecoveryReply(std::uint32_t serial, const wire::Message& reply);
    static gboolean sourcePrepare(GSource* source, gint* timeout);
    static gboolean sourceCheck(GSource* source);
    static gboolean sourceDispatch(GSource* source, GSourceFunc, gpointer);

    /// The types of the requests and replies made on every key.
    VariantTypeAnchors keyTypes_{"(iiii)", "((iiii))", "(v)",  "(i)", "(u)",
                                 "(au)",   "(as)",     "(ss)", "(iu)"};
    /// The attempt started by `connectAhead()`, until the first use takes it over.
    std::future<Opened> ahead_;
    std::unique_ptr<BusConnection> session_;
    std::unique_ptr<BusConnection> bus_;
    /// Replies awaited by `exchange`, by the serial of their request; empty until one comes.
    std::map<std::uint32_t, std::optional<wire::Message>> awaited_;
    /// A sign-of-life request: the application it asks, the skipping its answer ends, and when
    /// it is given up.
    struct RecoveryWatch {
        std::string bus;
        gint64 skippedUntil;
        gint64 givenUpAt;
    };
    std::map<std::uint32_t, RecoveryWatch> recoveries_;
    /// Events read from the bus and not yet handed to the handler.
    std::deque<ObjectEvent> heldEvents_;
    bool delivering_ = false;
    GSource* source_ = nullptr;
    gpointer fdTag_ = nullptr;
    /// Whether the main loop's last look found the socket readable, and it was not read since.
    bool readableAtLastLook_ = false;
    bool attempted_ = false;
    bool eventsWanted_ = false;
    bool subscribed_ = false;
    gint64 lastAttempt_ = 0;
    std::optional<bool> enabled_;
    gint64 enabledReadAt_ = 0;
    /// When the launcher was last asked for the switch (it may be trusted longer than that).
    gint64 enabledAskedAt_ = 0;
    /// Whether the session connection receives the launcher's announcements.
    bool switchWatched_ = false;
    std::map<std::string, platform::ProcessID> processes_;
    std::map<std::string, gint64> unresponsiveUntil_;
    std::function<void(const ObjectEvent&)> eventHandler_;
    std::function<void()> resetHandler_;
};

}  // namespace dtm::linux_backend
