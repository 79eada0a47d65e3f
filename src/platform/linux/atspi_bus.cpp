#include "platform/linux/atspi_bus.h"

#include <utility>

#include "platform/linux/dbus_address.h"
#include "platform/linux/dbus_wire_values.h"

namespace dtm::linux_backend {
namespace {

constexpr gint64 reconnectIntervalMicros = 1'000'000;
/// How long the switch for accessibility is trusted before the launcher's announcements are
/// looked at again (a lost bus is noticed at once, from the connection), and how long before it
/// is asked for again even though nothing was announced.
constexpr gint64 enabledLifetimeMicros = 5'000'000;
constexpr gint64 enabledAskedLifetimeMicros = 60'000'000;
/// How long each step of connecting (reaching a bus and being let in, being welcomed, an answer
/// of the launcher) may take: a bus that accepts the connection and then never answers costs one
/// short wait.
constexpr auto setupTimeout = std::chrono::milliseconds(500);
constexpr int setupTimeoutMs = int(setupTimeout.count());

struct BusSource {
    GSource base;
    AccessibilityBus* owner;
};

BusConnection::Clock::time_point setupDeadline() {
    return BusConnection::Clock::now() + setupTimeout;
}

/// A new connection to the session bus; null when there is none.
std::unique_ptr<BusConnection> openSessionBus() {
    const std::string address = sessionBusAddress();
    return address.empty() ? nullptr : BusConnection::open(address, setupDeadline());
}

/// The accessibility bus named by a "GetAddress" reply, joined; null when the reply names none,
/// or the bus cannot be reached or does not welcome this process.
std::unique_ptr<BusConnection> openBusNamedIn(GVariant* reply) {
    if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(s)"))) return nullptr;
    const gchar* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    if (!address || !*address) return nullptr;
    auto bus = BusConnection::open(address, setupDeadline());
    if (!bus || !bus->welcomed(setupDeadline())) return nullptr;
    return bus;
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

/// A request to the message bus itself to deliver the signals a rule matches; it is not answered.
void addMatch(BusConnection& connection, const std::string& rule) {
    const VariantPtr arguments = adopted(g_variant_new("(s)", rule.c_str()));
    const auto body = wire::bodyOf(arguments.get());
    if (!body) return;
    connection.send({messageBusName, messageBusPath, messageBusName, "AddMatch", body->signature,
                     body->bytes, false});
}

/// Asks the session bus for the launcher's announcements: a change of its properties (the switch
/// among them), and the launcher's name changing hands (it ended, or a new one started).
void watchSwitch(BusConnection& session) {
    const std::string changes = std::string("type='signal',sender='") + launcherName + "',path='" +
                                launcherPath + "',interface='" + propertiesInterface +
                                "',member='PropertiesChanged'";
    const std::string owners = std::string("type='signal',sender='") + messageBusName +
                               "',interface='" + messageBusName +
                               "',member='NameOwnerChanged',arg0='" + launcherName + "'";
    addMatch(session, changes);
    addMatch(session, owners);
}

/// Whether the launcher announced anything since the last look, reading only what has arrived
/// (nothing is waited for). Everything read on the session connection is consumed: nothing else
/// is delivered to this process there.
bool switchAnnounced(BusConnection& session) {
    session.pump(0);
    bool announced = false;
    while (const auto message = session.next()) {
        announced = announced ||
                    (message->type == wire::signal && (message->member == "PropertiesChanged" ||
                                                       message->member == "NameOwnerChanged"));
    }
    return announced;
}

/// The accessibility event a signal carries; none for any other signal.
std::optional<ObjectEvent> eventIn(const wire::Message& message) {
    if (message.sender.empty() || message.path.empty() ||
        !message.interface.starts_with("org.a11y.atspi.Event.")) {
        return std::nullopt;
    }
    // Every event starts with its detail and its first number.
    if (!message.signature.starts_with("si")) return std::nullopt;
    const VariantPtr arguments =
        wire::argumentsOf(message.signature, message.body, message.bigEndian);
    if (!arguments) return std::nullopt;
    const VariantPtr detail(g_variant_get_child_value(arguments.get(), 0));
    const VariantPtr first(g_variant_get_child_value(arguments.get(), 1));
    return ObjectEvent{ObjectRef{message.sender, message.path}, message.member,
                       g_variant_get_string(detail.get(), nullptr),
                       g_variant_get_int32(first.get())};
}

}  // namespace

AccessibilityBus::Request AccessibilityBus::switchRequest() {
    return Request{launcherName, launcherPath, propertiesInterface, "Get",
                   g_variant_new("(ss)", launcherStatusInterface, switchProperty)};
}

// No connection is made here: a process that never speaks to the bus never opens a socket.
AccessibilityBus::AccessibilityBus() = default;

AccessibilityBus::~AccessibilityBus() {
    resetHandler_ = nullptr;
    if (ahead_.valid()) ahead_.wait();
    disconnect();
}

BusConnection* AccessibilityBus::sessionBus() {
    if (session_ && !session_->connected()) session_.reset();
    if (session_) return session_.get();
    session_ = openSessionBus();
    switchWatched_ = false;
    return session_.get();
}

AccessibilityBus::Opened AccessibilityBus::open(std::unique_ptr<BusConnection> session,
                                                bool readSwitch) {
    Opened opened;
    opened.startedAt = g_get_monotonic_time();
    if (!session) return opened;
    // Announcements are asked for before the switch is read, so that no change after the read
    // goes unannounced.
    if (readSwitch) watchSwitch(*session);
    opened.switchWatched = readSwitch;
    // The address and the switch are asked for together, and go out with the greeting: one
    // round trip.
    std::vector<Request> requests;
    requests.push_back({launcherName, launcherPath, launcherName, "GetAddress", nullptr});
    if (readSwitch) requests.push_back(switchRequest());
    const auto replies = callAll(session.get(), std::move(requests), setupTimeoutMs);
    opened.session = std::move(session);
    opened.bus = openBusNamedIn(replies[0].get());
    if (opened.bus && readSwitch) opened.enabled = switchIn(replies[1].get());
    return opened;
}

void AccessibilityBus::connectAhead() {
    if (attempted_ || ahead_.valid()) return;
    ahead_ = std::async(std::launch::async, [] { return open(openSessionBus(), true); });
}

void AccessibilityBus::adoptAhead() {
    Opened opened = ahead_.get();
    attempted_ = true;
    lastAttempt_ = opened.startedAt;
    session_ = std::move(opened.session);
    switchWatched_ = opened.switchWatched;
    if (opened.enabled) {
        enabled_ = opened.enabled;
        enabledReadAt_ = opened.startedAt;
        enabledAskedAt_ = opened.startedAt;
    }
    bus_ = std::move(opened.bus);
    if (bus_) attach();
}

bool AccessibilityBus::ensureConnected() {
    if (ahead_.valid()) adoptAhead();
    if (bus_ && bus_->connected()) return true;
    if (bus_) disconnect();
    const gint64 now = g_get_monotonic_time();
    if (attempted_ && now - lastAttempt_ < reconnectIntervalMicros) return false;
    attempted_ = true;
    lastAttempt_ = now;
    sessionBus();
    Opened opened = open(std::move(session_), false);
    session_ = std::move(opened.session);
    bus_ = std::move(opened.bus);
    if (!bus_) return false;
    attach();
    return true;
}

void AccessibilityBus::attach() {
    const int fd = bus_->fd();
    static GSourceFuncs functions = {&AccessibilityBus::sourcePrepare,
                                     &AccessibilityBus::sourceCheck,
                                     &AccessibilityBus::sourceDispatch,
                                     nullptr,
                                     nullptr,
                                     nullptr};
    source_ = g_source_new(&functions, sizeof(BusSource));
    reinterpret_cast<BusSource*>(source_)->owner = this;
    // Not blocked around each dispatch: blocking takes the fd out of the poll set and wakes the
    // loop twice per event. Filing what was read does not re-enter the loop, and delivering
    // events guards itself against re-entry.
    g_source_set_can_recurse(source_, TRUE);
    if (fd >= 0) {
        fdTag_ = g_source_add_unix_fd(source_, fd,
                                      static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
    }
    g_source_attach(source_, nullptr);
    subscribed_ = false;
    if (eventsWanted_) subscribe();
    if (resetHandler_) resetHandler_();
}

void AccessibilityBus::watchEvents() {
    eventsWanted_ = true;
    if (bus_ && !subscribed_ && bus_->connected()) subscribe();
}

void AccessibilityBus::disconnect() {
    if (source_) {
        g_source_destroy(source_);
        g_source_unref(source_);
        source_ = nullptr;
        fdTag_ = nullptr;
    }
    if (!bus_) return;
    bus_.reset();
    awaited_.clear();
    recoveries_.clear();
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
        addMatch(*bus_, rule);
    }
    // Nothing is registered with the registry. A registration of any event kind makes every
    // application of the common toolkit bridge forward each key press and release to the
    // registry in a synchronous call, which costs the whole desktop more than everything this
    // process does per key. The focus, states and caret are read when they are needed instead;
    // events that applications send for other listeners still arrive through these rules and
    // only make answers come earlier.
}

void AccessibilityBus::fileReceived() {
    if (!bus_) return;
    while (auto message = bus_->next()) {
        if (message->type == wire::methodReturn || message->type == wire::errorReply) {
            if (const auto awaited = awaited_.find(message->replySerial);
                awaited != awaited_.end() && !awaited->second) {
                awaited->second = std::move(*message);
            } else if (recoveries_.contains(message->replySerial)) {
                onRecoveryReply(message->replySerial, *message);
            }
            continue;
        }
        if (message->type != wire::signal || !eventHandler_) continue;
        // Handed on by `deliverHeldEvents`: filing happens inside requests too, whose callers
        // must not be entered again.
        if (auto event = eventIn(*message)) heldEvents_.push_back(std::move(*event));
    }
}

gboolean AccessibilityBus::sourcePrepare(GSource* source, gint* timeout) {
    *timeout = -1;
    AccessibilityBus* self = reinterpret_cast<BusSource*>(source)->owner;
    // Messages that a request read from the socket while waiting for its replies wait in the
    // connection, and events it filed wait here.
    return !self->heldEvents_.empty() || (self->bus_ && self->bus_->hasMessages());
}

gboolean AccessibilityBus::sourceCheck(GSource* source) {
    AccessibilityBus* self = reinterpret_cast<BusSource*>(source)->owner;
    // Checked after every look at all sources, whichever of them is then dispatched first.
    self->readableAtLastLook_ =
        self->bus_ && self->fdTag_ && g_source_query_unix_fd(source, self->fdTag_) != 0;
    if (!self->heldEvents_.empty()) return TRUE;
    if (!self->bus_) return FALSE;
    return self->bus_->hasMessages() || self->readableAtLastLook_;
}

void AccessibilityBus::dispatchArrived() {
    if (readableAtLastLook_ || !heldEvents_.empty() || (bus_ && bus_->hasMessages()))
        dispatchPending();
}

void AccessibilityBus::dispatchPending() {
    readableAtLastLook_ = false;
    if (bus_) {
        bus_->pump(0);
        fileReceived();
        // A closed connection's socket is gone; stop watching it until the next request
        // notices and connects again.
        if (!bus_->connected() && source_ && fdTag_) {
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
    BusConnection* session = sessionBus();
    // The launcher announces every change of the switch: while it has announced none, the last
    // answer stands. It is asked again now and then all the same, in case an announcement was
    // lost.
    const bool announced = session && switchWatched_ && switchAnnounced(*session);
    if (enabled_ && session && switchWatched_ && !announced &&
        now - enabledAskedAt_ < enabledAskedLifetimeMicros) {
        enabledReadAt_ = now;
        return *enabled_;
    }
    if (session && !switchWatched_) {
        watchSwitch(*session);
        switchWatched_ = true;
    }
    enabledReadAt_ = now;
    enabledAskedAt_ = now;
    std::vector<Request> request;
    request.push_back(switchRequest());
    enabled_ = switchIn(callAll(session, std::move(request), setupTimeoutMs)[0].get());
    return *enabled_;
}

bool AccessibilityBus::available() {
    if (!ensureConnected()) return false;
    if (!readEnabled()) return false;
    return bus_ && bus_->connected();
}

}  // namespace dtm::linux_backend
