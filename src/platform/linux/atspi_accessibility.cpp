/*
 * Answers attribute queries with requests on the accessibility bus, remembering facts per object
 * and the focused object per application to save round trips. A query enters through
 * copyAttributeValue, which branches on the element's kind: the system-wide element leads to the
 * frontmost application, an application to its focus or window, an object to objectAttribute. Bus
 * events make the same remembered facts stale or move the focus, and a bus reset empties them.
 * Focus changes reach observers through callbacks posted to the main loop, so these run later and
 * must check that everything they need still exists.
 */
#include "platform/linux/atspi_accessibility.h"

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <cmath>

#include "platform/linux/atspi_protocol.h"
#include "platform/linux/glib_main_loop.h"

namespace dtm::linux_backend {
namespace {

constexpr const char* focusNotification = "AXFocusedUIElementChanged";
/// How long an application searched without a focused object is not searched again.
constexpr gint64 searchLifetimeMicros = 500'000;
/// How long after input that may move the focus the focus is searched rather than confirmed
/// from the object that had it: well above the time a loaded browser takes to move it.
constexpr gint64 focusSettleMicros = 1'000'000;

}  // namespace

// The state behind one observer. `observers_` refers to it weakly, so an observer that its owner
// let go of drops out by itself, and a callback is delivered only while `source` is attached to a
// loop.
class AtspiAccessibility::FocusObserver final : public platform::ObserverBody {
  public:
    FocusObserver(platform::ProcessID pid, platform::ObserverCallback callback)
        : pid(pid), callback(callback), source(std::make_shared<LoopSource>()) {}

    const platform::ProcessID pid;
    const platform::ObserverCallback callback;
    const std::shared_ptr<LoopSource> source;
    // Notification name and the caller's context pointer, which is handed back untouched.
    // Registering the same pair twice gives two callbacks for each focus change.
    std::vector<std::pair<std::string, void*>> registrations;
};

AtspiAccessibility::AtspiAccessibility(
    GlibMainLoop& loop, std::function<std::optional<platform::ProcessID>()> frontmostProcess)
    : loop_(loop), frontmostProcess_(std::move(frontmostProcess)) {
    bus_.setEventHandler([this](const ObjectEvent& event) { onObjectEvent(event); });
    // Everything emptied here is keyed by a bus name or by an object on a bus, and such a key may
    // mean nothing, or something else, after a reset. `lastFocusProcess_` is a process id and
    // stays.
    bus_.setResetHandler([this] {
        focus_.clear();
        searchedWithoutFocus_.clear();
        facts_.clear();
        quirks_.clear();
        editableChildren_.clear();
    });
}

// Callbacks already posted to the loop hold their own share of `alive_`, so they can still read
// the flag after this object is gone and then do nothing. The two handlers capture `this` and are
// taken off before the members are destroyed.
AtspiAccessibility::~AtspiAccessibility() {
    cancelCaretRecheck();
    *alive_ = false;
    bus_.setEventHandler(nullptr);
    bus_.setResetHandler(nullptr);
}

bool AtspiAccessibility::isProcessTrusted() {
    return bus_.available();
}

platform::Element AtspiAccessibility::createSystemWide() {
    return AtspiElement::systemWide();
}

platform::Element AtspiAccessibility::createApplication(platform::ProcessID pid) {
    return AtspiElement::application(pid);
}

void AtspiAccessibility::setMessagingTimeout(const platform::Element& element, float seconds) {
    auto* own = element.as<AtspiElement>();
    if (!own || !std::isfinite(seconds) || seconds <= 0) return;
    // The timeout is stored in the element itself, so it does not reach other elements of the same
    // application. 0.25 s becomes 250 ms, and 0.0001 s rounds to 0 and is raised to 1.
    own->timeoutMs = std::max(1, static_cast<int>(std::lround(double(seconds) * 1000.0)));
}

// Events mostly erase remembered facts instead of storing new ones, and the next query reads again
// what was erased. An object without an entry in `facts_` has nothing to erase, but its focus
// events still count.
void AtspiAccessibility::onObjectEvent(const ObjectEvent& event) {
    if (event.kind == "Focus") {
        onFocusEvent(event.object, true);
        return;
    }
    auto found = facts_.find(event.object);
    if (event.kind == "StateChanged") {
        if (found != facts_.end()) found->second.states.reset();
        if (event.detail == "focused") onFocusEvent(event.object, event.detail1 != 0);
    } else if (event.kind == "BoundsChanged") {
        if (found != facts_.end()) {
            found->second.forgetGeometry();
        }
    } else if (event.kind == "TextSelectionChanged") {
        if (found != facts_.end()) {
            // The event may mean that text is now selected, so the hint for the next read is
            // raised as the old range is dropped.
            found->second.selectionMayExist = true;
            found->second.range.reset();
        }
    }
}

// Keeps at most one focused object per bus name. A loss removes the entry only if it names that
// very object: with A focused, "B gained" followed by "A lost" leaves B in place, whichever order
// the application sends them in.
void AtspiAccessibility::onFocusEvent(const ObjectRef& object, bool focused) {
    if (!focused) {
        auto found = focus_.find(object.bus);
        if (found != focus_.end() && found->second == object) focus_.erase(found);
        return;
    }
    auto& current = focus_[object.bus];
    // For a bus name seen for the first time, operator[] has just made an empty entry, which
    // differs from a real object, so the first gain goes through.
    if (current == object) return;
    current = object;
    // The application has a focused object after all, so an earlier search that found none must
    // not hold back the next one.
    searchedWithoutFocus_.erase(object.bus);
    const auto pid = bus_.processOf(object.bus);
    // Without a known process no observer can be matched. The object stays remembered all the
    // same, since `focus_` goes by bus name.
    if (!pid) return;
    lastFocusProcess_ = pid;
    notifyFocusChange(*pid);
}

void AtspiAccessibility::notifyFocusChange(platform::ProcessID pid) {
    std::erase_if(observers_, [](const auto& entry) { return entry.expired(); });
    for (const auto& entry : observers_) {
        auto observer = entry.lock();
        if (!observer || observer->pid != pid) continue;
        for (const auto& [notification, context] : observer->registrations) {
            if (notification != focusNotification) continue;
            std::weak_ptr<FocusObserver> weak = observer;
            // Posted instead of called, because this can run inside a query: focusedElement takes
            // in arrived events before it answers. The lambda leaves out `this` and holds the
            // observer weakly, so a queued callback neither depends on this object nor keeps the
            // observer alive.
            loop_.post([weak, alive = alive_, pid, name = notification, context = context] {
                auto live = weak.lock();
                // Checked at delivery, since between posting and running the service may have been
                // destroyed, the observer released or its source detached.
                if (!*alive || !live || !live->source->isAttached()) return;
                // The element handed over is the application, not the object that gained the
                // focus; the receiver asks for "AXFocusedUIElement" to learn which one it is.
                live->callback(AtspiElement::application(pid), name, context);
            });
        }
    }
}

platform::Element AtspiAccessibility::elementFor(const ObjectRef& ref) {
    if (ref.empty() || ref.path == nullObjectPath) return {};
    const auto pid = bus_.processOf(ref.bus);
    if (!pid) return {};
    // The root object stands for the application itself, so following "AXParent" upwards ends in
    // an application element, as createApplication would make it.
    if (ref.path == rootPath) return AtspiElement::application(*pid);
    return AtspiElement::object(ref, *pid);
}

std::optional<platform::AttributeValue> AtspiAccessibility::focusedApplication() {
    // The process of the last focus event is used only when no frontmost process is named. A named
    // process of 0 is not replaced by it and gives no answer.
    std::optional<platform::ProcessID> pid = frontmostProcess_ ? frontmostProcess_() : std::nullopt;
    if (!pid) pid = lastFocusProcess_;
    if (!pid || *pid <= 0) return std::nullopt;
    return platform::AttributeValue(AtspiElement::application(*pid));
}

std::optional<platform::AttributeValue> AtspiAccessibility::focusedElement(
    const AtspiElement& application) {
    // A focus event may wait unread while a key that followed it is handled: the answer must
    // take every event that had arrived with the key into account.
    bus_.dispatchArrived();
    const auto bus = bus_.busOfProcess(application.pid);
    if (!bus) return std::nullopt;
    // Taken once, before any search. It is also the time stored for a search that finds nothing,
    // so input noted while the search ran counts as later and allows another.
    const gint64 now = g_get_monotonic_time();
    // Applications announce nothing to this process (see AccessibilityBus::subscribe). The
    // object last known to hold the focus is asked whether it still does; where an object may
    // keep its "focused" state after the focus went elsewhere, the window is searched instead
    // for a while after input that may move the focus.
    const bool settled = now - focusMayHaveMovedAt_ >= focusSettleMicros ||
                         !quirksOf(*bus, application.timeoutMs).lingeringFocusedState;
    // Example for an application whose focused state lingers, with input at 10.0 s that may move
    // the focus: a question at 10.4 s skips this branch and searches, one at 11.0 s confirms the
    // remembered object again. Other applications are confirmed at either time.
    if (auto found = focus_.find(*bus); found != focus_.end() && settled) {
        AtspiElement focus;
        focus.pid = application.pid;
        focus.ref = found->second;
        focus.timeoutMs = application.timeoutMs;
        // Has to come before describe: for a known text field it fetches stale states together
        // with the caret and extents, so describe need not spend a round trip on the states alone.
        readTypingFactsAhead(focus);
        const auto* description = describe(found->second, application.timeoutMs);
        if (description && hasState(*description->states, ATSPI_STATE_FOCUSED)) {
            // The caller gets the editable text inside a combo box, while `focus_` keeps the
            // object that reported the focus, because that is the one whose focused state is
            // confirmed next time.
            return platform::AttributeValue(AtspiElement::object(
                editableFocus(found->second, application.timeoutMs), application.pid));
        }
    }
    // Here the remembered object is missing, unreadable, no longer focused or possibly outdated,
    // so it must not be used again unless the search finds it.
    focus_.erase(*bus);
    // A search that found nothing is not repeated for a while, unless input may have given
    // something the focus since.
    if (auto searched = searchedWithoutFocus_.find(*bus);
        searched != searchedWithoutFocus_.end() && searched->second > lastInputAt_ &&
        now - searched->second < searchLifetimeMicros) {
        // Example: after an empty search at 2.0 s, a question at 2.3 s ends here and one at 2.5 s
        // searches again. A key pressed at 2.1 s lets the question at 2.3 s search too.
        return std::nullopt;
    }
    if (const auto window = activeWindow(*bus, application.timeoutMs)) {
        if (const auto object = searchFocus(*window, application.timeoutMs)) {
            focus_[*bus] = *object;
            searchedWithoutFocus_.erase(*bus);
            return platform::AttributeValue(AtspiElement::object(
                editableFocus(*object, application.timeoutMs), application.pid));
        }
    }
    // An application that is not answering was not searched at all.
    if (!bus_.skipping(*bus)) searchedWithoutFocus_[*bus] = now;
    return std::nullopt;
}

std::optional<platform::AttributeValue> AtspiAccessibility::focusedWindow(
    const AtspiElement& application) {
    const auto bus = bus_.busOfProcess(application.pid);
    if (!bus) return std::nullopt;
    const auto window = activeWindow(*bus, application.timeoutMs);
    if (!window) return std::nullopt;
    return platform::AttributeValue(AtspiElement::object(*window, application.pid));
}

std::optional<platform::AttributeValue> AtspiAccessibility::objectAttribute(
    AtspiElement& element, std::string_view attribute) {
    // The attributes down to "AXTitle" need neither role nor states and are answered before
    // describe, which may cost a request of its own. An unknown name goes through describe and
    // then comes back absent.
    if (attribute == "AXPosition" || attribute == "AXSize") {
        const auto extents = extentsOf(element);
        if (!extents) return std::nullopt;
        if (attribute == "AXPosition") return platform::AttributeValue(extents->origin);
        return platform::AttributeValue(extents->size);
    }
    if (attribute == "AXSelectedTextRange") {
        const auto range = selectedRange(element);
        if (!range) return std::nullopt;
        return platform::AttributeValue(*range);
    }
    if (attribute == "AXVisibleCharacterRange") {
        // The bus has no visible range; the whole text stands in (an empty text is an empty
        // range either way).
        const auto count = characterCountOf(element);
        // A count that could not be read gives no answer, so that a failure is not taken for an
        // empty text.
        if (!count) return std::nullopt;
        return platform::AttributeValue(platform::Range{0, std::max<std::int64_t>(0, *count)});
    }
    if (attribute == "AXParent") {
        VariantPtr parent =
            bus_.property(element.ref, accessibleInterface, "Parent", element.timeoutMs);
        // The reply comes from another process, and g_variant_get requires a value that fits its
        // format string, so the type is checked first.
        if (!parent || !g_variant_is_of_type(parent.get(), G_VARIANT_TYPE("(so)"))) {
            return std::nullopt;
        }
        const gchar* bus = nullptr;
        const gchar* path = nullptr;
        // The "&" formats borrow both strings from `parent`, which therefore has to outlive their
        // use below.
        g_variant_get(parent.get(), "(&s&o)", &bus, &path);
        auto result = elementFor(ObjectRef{bus, path});
        if (!result) return std::nullopt;
        return platform::AttributeValue(result);
    }
    if (attribute == "AXTitle") {
        VariantPtr name =
            bus_.property(element.ref, accessibleInterface, "Name", element.timeoutMs);
        if (!name || !g_variant_is_of_type(name.get(), G_VARIANT_TYPE_STRING)) return std::nullopt;
        return platform::AttributeValue(std::string(g_variant_get_string(name.get(), nullptr)));
    }

    const auto* description = describe(element.ref, element.timeoutMs);
    if (!description) return std::nullopt;
    // describe promises fresh states with every result that is not null, which is what allows the
    // dereference.
    const StateSet states = *description->states;
    if (attribute == "AXRole") {
        return platform::AttributeValue(roleName(description->role, states));
    }
    if (attribute == "AXSubrole") {
        // An ordinary field has no subrole, and "AXProtectedContent" is likewise absent for it,
        // not false. Both follow from the role alone.
        if (!isSecureRole(description->role)) return std::nullopt;
        return platform::AttributeValue(std::string("AXSecureTextField"));
    }
    if (attribute == "AXProtectedContent") {
        if (!isSecureRole(description->role)) return std::nullopt;
        return platform::AttributeValue(true);
    }
    if (attribute == "AXEnabled") {
        // Either state is enough, so an object that reports only one of the two still counts as
        // enabled.
        return platform::AttributeValue(hasState(states, ATSPI_STATE_ENABLED) ||
                                        hasState(states, ATSPI_STATE_SENSITIVE));
    }
    if (attribute == "AXEditable") {
        return platform::AttributeValue(hasState(states, ATSPI_STATE_EDITABLE));
    }
    if (attribute == "AXFocused") {
        return platform::AttributeValue(hasState(states, ATSPI_STATE_FOCUSED));
    }
    if (attribute == "AXValue") {
        if (!description->hasInterface(textInterface)) return std::nullopt;
        // An end offset of -1 asks for the text up to its end. The text is requested anew for each
        // query and not kept in `facts_`.
        VariantPtr text =
            bus_.call(element.ref, textInterface, "GetText", g_variant_new("(ii)", 0, -1),
                      G_VARIANT_TYPE("(s)"), element.timeoutMs);
        if (!text) return std::nullopt;
        const gchar* content = nullptr;
        g_variant_get(text.get(), "(&s)", &content);
        return platform::AttributeValue(std::string(content ? content : ""));
    }
    return std::nullopt;
}

std::optional<platform::AttributeValue> AtspiAccessibility::copyAttributeValue(
    const platform::Element& element, std::string_view attribute) {
    auto* own = element.as<AtspiElement>();
    if (!own) return std::nullopt;
    // Events that arrive make some answers come earlier; a process that only asks whether the
    // bus is there never reads them.
    bus_.watchEvents();
    if (!bus_.available()) return std::nullopt;
    switch (own->kind) {
        case AtspiElement::Kind::systemWide:
            if (attribute == "AXFocusedApplication") return focusedApplication();
            if (attribute == "AXFocusedUIElement") {
                const auto application = focusedApplication();
                if (!application) return std::nullopt;
                // focusedApplication returns either nothing or an element, so std::get cannot
                // throw here. The application element is newly made: a timeout set on the
                // system-wide element does not carry over to it.
                const auto& app = std::get<platform::Element>(*application);
                return focusedElement(*app.as<AtspiElement>());
            }
            return std::nullopt;
        case AtspiElement::Kind::application:
            if (attribute == "AXFocusedUIElement") return focusedElement(*own);
            if (attribute == "AXFocusedWindow") return focusedWindow(*own);
            if (attribute == "AXRole")
                return platform::AttributeValue(std::string("AXApplication"));
            return std::nullopt;
        case AtspiElement::Kind::object:
            return objectAttribute(*own, attribute);
    }
    return std::nullopt;
}

std::optional<platform::AttributeValue> AtspiAccessibility::copyParameterizedAttributeValue(
    const platform::Element& element, std::string_view attribute,
    const platform::AttributeValue& parameter) {
    auto* own = element.as<AtspiElement>();
    if (!own || own->kind != AtspiElement::Kind::object || attribute != "AXBoundsForRange") {
        return std::nullopt;
    }
    // A parameter of another type gives no answer instead of an exception.
    const auto* range = std::get_if<platform::Range>(&parameter);
    if (!range || !bus_.available()) return std::nullopt;
    const auto bounds = boundsForRange(*own, *range);
    if (!bounds) return std::nullopt;
    return platform::AttributeValue(*bounds);
}

bool AtspiAccessibility::isAttributeSettable(const platform::Element& element,
                                             std::string_view attribute) {
    auto* own = element.as<AtspiElement>();
    if (!own || own->kind != AtspiElement::Kind::object || attribute != "AXValue") return false;
    if (!bus_.available()) return false;
    const auto* description = describe(own->ref, own->timeoutMs);
    // Both conditions are needed: the state tells whether the text may be changed now, and the
    // interface provides the call that setAttributeValue makes.
    return description && hasState(*description->states, ATSPI_STATE_EDITABLE) &&
           description->hasInterface(editableTextInterface);
}

bool AtspiAccessibility::setAttributeValue(const platform::Element& element,
                                           std::string_view attribute,
                                           const platform::AttributeValue& value) {
    auto* own = element.as<AtspiElement>();
    if (!own) return false;
    // Toolkits on this bus expose their tree without being asked; the request is accepted.
    if (attribute == "AXManualAccessibility") return std::holds_alternative<bool>(value);
    if (attribute != "AXValue" || own->kind != AtspiElement::Kind::object) return false;
    const auto* text = std::get_if<std::string>(&value);
    // Asking isAttributeSettable first also covers the bus being away, and keeps a request from
    // going to an object that cannot take it.
    if (!text || !isAttributeSettable(element, attribute)) return false;
    // SetTextContents replaces the whole text, not just the selection.
    VariantPtr reply =
        bus_.call(own->ref, editableTextInterface, "SetTextContents",
                  g_variant_new("(s)", text->c_str()), G_VARIANT_TYPE("(b)"), own->timeoutMs);
    if (!reply) return false;
    // "b" makes g_variant_get write a gboolean, which is an int; a C++ bool would be too small for
    // it.
    gboolean done = FALSE;
    g_variant_get(reply.get(), "(b)", &done);
    // An application that declines the change and one that sends no reply look the same to the
    // caller: both give false.
    return done != FALSE;
}

std::optional<platform::ProcessID> AtspiAccessibility::getPid(const platform::Element& element) {
    const auto* own = element.as<AtspiElement>();
    // The system-wide element belongs to no single process, so it has no id to give.
    if (!own || own->kind == AtspiElement::Kind::systemWide || own->pid <= 0) return std::nullopt;
    return own->pid;
}

platform::Observer AtspiAccessibility::createObserver(platform::ProcessID pid,
                                                      platform::ObserverCallback callback) {
    if (pid <= 0 || !callback) return {};
    auto observer = std::make_shared<FocusObserver>(pid, callback);
    // Expired entries are removed here as well as on focus changes, so creating observers
    // repeatedly does not make the list grow while no focus event comes.
    std::erase_if(observers_, [](const auto& entry) { return entry.expired(); });
    observers_.push_back(observer);
    return platform::Observer(observer);
}

bool AtspiAccessibility::addNotification(const platform::Observer& observer,
                                         const platform::Element& element,
                                         std::string_view notification, void* context) {
    auto* own = observer.as<FocusObserver>();
    const auto* target = element.as<AtspiElement>();
    if (!own || !target || notification != focusNotification) return false;
    // Focus changes are matched to observers by process, so only the application element of the
    // observer's own process can be registered.
    if (target->kind != AtspiElement::Kind::application || target->pid != own->pid) return false;
    // Focus events (sent for other listeners) arrive only while the bus is connected.
    bus_.watchEvents();
    if (!bus_.available()) return false;
    // Added last, so a false result means that nothing was registered. The context is stored as a
    // bare pointer, and the caller must keep what it points to valid for as long as callbacks can
    // arrive.
    own->registrations.emplace_back(std::string(notification), context);
    return true;
}

platform::RunLoopSource AtspiAccessibility::observerRunLoopSource(
    const platform::Observer& observer) {
    const auto* own = observer.as<FocusObserver>();
    if (!own) return {};
    // The source is shared with the observer: once the caller attaches it to a loop, the check
    // made at delivery lets callbacks through, and before that they are dropped.
    return platform::RunLoopSource(own->source);
}

}  // namespace dtm::linux_backend
