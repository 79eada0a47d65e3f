#include <atspi/atspi-constants.h>

#include <algorithm>
#include <limits>

#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/atspi_protocol.h"

// Reading what an object is and where it is: role, interfaces and states, screen extents, the
// selected range and the bounds of a range, the active window and its focused descendant. Role
// and interfaces never change; everything else is reused only briefly (see `freshMicros`), but
// for the extents of a text field nobody types into (see `idleExtentsMicros`).
namespace dtm::linux_backend {
namespace {

/// How long an object's states, screen extents and caret are reused. Long enough to serve one
/// refresh of the monitor, which reads an object several times within a few milliseconds, and
/// the keys of fast typing; short enough that nothing published while typing is older than one
/// refresh (0.1 s). Change events are not relied on: browsers do not send them for every change
/// of layout, and a missing one would leave a stale place on screen.
constexpr gint64 freshMicros = 50'000;
/// How long a field's extents are reused while nobody types and no key was pressed since they
/// were read: only whether the field has extents counts then, and the next key reads them again.
constexpr gint64 idleExtentsMicros = 10'000'000;
/// Past this many remembered objects the memory starts afresh.
constexpr std::size_t factsLimit = 1024;
/// Bounds of the fallback search through the tree when the application has no collection.
constexpr int searchDepth = 16;
constexpr int searchNodes = 400;
/// How many focused objects the search asks for (a toolkit may mark more than one).
constexpr int focusCandidates = 4;
/// How many more objects the walk looks at for editable text after a focused object without it.
constexpr int searchPastFocused = 64;

/// The coordinates a toolkit answers character extents in correctly.
guint32 characterCoordinates(const ToolkitQuirks& quirks) {
    return quirks.windowRelative ? guint32{ATSPI_COORD_TYPE_WINDOW}
                                 : guint32{ATSPI_COORD_TYPE_SCREEN};
}

/// The states of a "GetState" reply, "(au)": two 32-bit words, the first the low one.
StateSet statesFromReply(GVariant* reply) {
    const VariantPtr words(g_variant_get_child_value(reply, 0));
    gsize count = 0;
    const auto* word = static_cast<const guint32*>(
        g_variant_get_fixed_array(words.get(), &count, sizeof(guint32)));
    StateSet states = 0;
    for (gsize index = 0; index < std::min<gsize>(count, 2); ++index)
        states |= StateSet{word[index]} << (32 * index);
    return states;
}

/// The caret of a "CaretOffset" property value, as an empty range; absent for no caret.
std::optional<platform::Range> caretFromValue(GVariant* value) {
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) return std::nullopt;
    const gint32 offset = g_variant_get_int32(value);
    if (offset < 0) return std::nullopt;
    return platform::Range{offset, 0};
}

/// The number of a "GetNSelections" reply, "(i)".
gint32 countFromReply(GVariant* reply) {
    gint32 count = 0;
    g_variant_get(reply, "(i)", &count);
    return count;
}

}  // namespace

void AtspiAccessibility::forgetExtents() {
    for (auto& [object, facts] : facts_) {
        facts.forgetGeometry();
    }
}

bool AtspiAccessibility::statesAreDue(const ObjectFacts& facts, gint64 now) const {
    // States are reused briefly, never across input that may move the focus: the focus is
    // confirmed from them.
    return !facts.states || now - facts.statesAt >= freshMicros ||
           facts.statesAt <= focusMayHaveMovedAt_;
}

bool AtspiAccessibility::extentsAreCurrent(const ObjectFacts& facts, gint64 now) const {
    // Never reused across a key: nothing announces a field that moves or changes size within
    // its window to this process. Reused only briefly unless the object is a text field whose
    // caret is not being asked for (nobody types into it), so that whatever is shown is followed.
    if (facts.extentsAt <= lastInputAt_) return false;
    const bool idleField = facts.range && !facts.rangeAskedSinceAhead;
    return now - facts.extentsAt < (idleField ? idleExtentsMicros : freshMicros);
}

bool AtspiAccessibility::caretReadIsCurrent(gint64 readAt) const {
    // A key or button press since the read may have moved the caret.
    return readAt > lastInputAt_ && g_get_monotonic_time() - readAt < freshMicros;
}

const ObjectFacts* AtspiAccessibility::describe(const ObjectRef& object, int timeoutMs) {
    if (facts_.size() > factsLimit) facts_.clear();
    const gint64 now = g_get_monotonic_time();
    const ObjectFacts& known = facts_[object];
    if (known.described && !statesAreDue(known, now)) return &known;
    // An object met for the first time is asked for its role, interfaces and states at once: one
    // round trip instead of three, for every object a focus change or a search comes across.
    const bool firstMeeting = !known.described;
    std::vector<AccessibilityBus::MethodCall> calls;
    if (firstMeeting) {
        calls.push_back({accessibleInterface, "GetRole", nullptr, G_VARIANT_TYPE("(u)")});
        calls.push_back({accessibleInterface, "GetInterfaces", nullptr, G_VARIANT_TYPE("(as)")});
    }
    calls.push_back({accessibleInterface, "GetState", nullptr, G_VARIANT_TYPE("(au)")});
    const auto replies = bus_.callBatch(object, std::move(calls), timeoutMs);
    // Looked up after the requests, which may have changed what is remembered.
    ObjectFacts& facts = facts_[object];
    if (firstMeeting) {
        if (!replies[0] || !replies[1]) return nullptr;
        g_variant_get(replies[0].get(), "(u)", &facts.role);
        GVariantIter* names = nullptr;
        g_variant_get(replies[1].get(), "(as)", &names);
        const gchar* name = nullptr;
        facts.interfaces.clear();
        while (g_variant_iter_loop(names, "&s", &name))
            facts.interfaces.emplace_back(name);
        g_variant_iter_free(names);
        facts.described = true;
    }
    facts.states.reset();
    if (!replies.back()) return nullptr;
    facts.states = statesFromReply(replies.back().get());
    facts.statesAt = now;
    return &facts;
}

void AtspiAccessibility::readTypingFactsAhead(const AtspiElement& element) {
    const auto known = facts_.find(element.ref);
    if (known == facts_.end()) return;
    const ObjectFacts& facts = known->second;
    const gint64 now = g_get_monotonic_time();
    // Only for an editable text field, whose screen extents and caret the monitor reads right
    // after confirming its focus, and only what would be read again anyway.
    if (!facts.described || !facts.states || !hasState(*facts.states, ATSPI_STATE_EDITABLE) ||
        isSecureRole(facts.role) || !facts.hasInterface(textInterface) ||
        !facts.hasInterface(componentInterface)) {
        return;
    }
    const bool statesDue = statesAreDue(facts, now);
    const bool extentsDue = !extentsAreCurrent(facts, now);
    // The caret is read ahead only where it will be asked for: after input, and while the user
    // types (it was asked for since the last reading ahead). While nobody types, the focus is
    // resolved without it.
    const bool caretWanted =
        !facts.range || facts.rangeAt <= lastInputAt_ || facts.rangeAskedSinceAhead;
    const bool caretDue = caretWanted && (!facts.range || !caretReadIsCurrent(facts.rangeAt));
    known->second.rangeAskedSinceAhead = false;
    if (!statesDue && !extentsDue && !caretDue) return;
    const bool selectionMayExist =
        facts.selectionMayExist || facts.rangeAt <= selectionMayHaveChangedAt_;
    // The character after the caret is guessed from the last caret read: one further on after
    // input (a typed character), the same one without. A right guess saves the round trip that
    // reading its extents after the caret would take. Where the object reports nothing past its
    // last character and the caret was last at the end, the character before the caret is
    // guessed instead: it stands in there.
    std::optional<CharacterExtents> guess;
    if (caretDue && facts.range && facts.range->length == 0 && facts.range->location < G_MAXINT32) {
        const bool lastAtEnd = facts.nothingPastLastCharacter && facts.characterCount &&
                               facts.range->location == *facts.characterCount;
        auto offset = gint32(facts.range->location + (facts.rangeAt <= lastInputAt_ ? 1 : 0));
        if (lastAtEnd && offset > 0) --offset;
        const auto coordinates = characterCoordinates(quirksOf(element.ref.bus, element.timeoutMs));
        guess = CharacterExtents{offset, coordinates, {}, now};
    }
    // A caret at the start is read with the number of characters, which tells whether the field
    // is empty; so is every caret of an object that reports nothing past its last character,
    // which tells whether the caret is at the end.
    const bool countDue = guess && (guess->offset == 0 || facts.nothingPastLastCharacter) &&
                          (!facts.characterCount || !caretReadIsCurrent(facts.characterCountAt));

    std::vector<AccessibilityBus::MethodCall> calls;
    // Where each reply stands in the batch; past its end when it is not asked for.
    constexpr std::size_t notAsked = std::numeric_limits<std::size_t>::max();
    auto ask = [&calls](AccessibilityBus::MethodCall call) {
        calls.push_back(std::move(call));
        return calls.size() - 1;
    };
    const auto states =
        statesDue ? ask({accessibleInterface, "GetState", nullptr, G_VARIANT_TYPE("(au)")})
                  : notAsked;
    const auto extents =
        extentsDue
            ? ask({componentInterface, "GetExtents", coordinatesArguments(ATSPI_COORD_TYPE_SCREEN),
                   G_VARIANT_TYPE("((iiii))")})
            : notAsked;
    auto textProperty = [](const char* name) {
        return AccessibilityBus::MethodCall{
            propertiesInterface, "Get", AccessibilityBus::propertyArguments(textInterface, name),
            G_VARIANT_TYPE("(v)")};
    };
    const auto caret = caretDue ? ask(textProperty("CaretOffset")) : notAsked;
    const auto count = countDue ? ask(textProperty("CharacterCount")) : notAsked;
    const auto selections =
        caretDue && selectionMayExist
            ? ask({textInterface, "GetNSelections", nullptr, G_VARIANT_TYPE("(i)")})
            : notAsked;
    const auto character =
        guess
            ? ask({textInterface, "GetCharacterExtents",
                   characterArguments(guess->offset, guess->coordinates), G_VARIANT_TYPE("(iiii)")})
            : notAsked;
    const auto replies = bus_.callBatch(element.ref, std::move(calls), element.timeoutMs);
    auto reply = [&replies](std::size_t index) {
        return index < replies.size() ? replies[index].get() : nullptr;
    };

    // Whatever is missing is read the ordinary way when it is asked for.
    if (extents != notAsked) storeExtents(element, reply(extents), now);
    ObjectFacts& stored = facts_[element.ref];
    if (reply(states)) {
        stored.states = statesFromReply(reply(states));
        stored.statesAt = now;
    }
    if (const auto rect = guess ? rectIn(reply(character)) : std::nullopt) {
        guess->rect = *rect;
        stored.character = guess;
    }
    if (reply(count)) storeCharacterCount(stored, reply(count), now);
    if (!reply(caret) || (selections != notAsked && !reply(selections))) return;
    // A selection is read the ordinary way, as it takes another request.
    if (reply(selections) && countFromReply(reply(selections)) > 0) return;
    if (reply(selections)) stored.selectionMayExist = false;
    GVariant* value = nullptr;
    g_variant_get(reply(caret), "(v)", &value);
    const VariantPtr offset(value);
    storeRange(element.ref, caretFromValue(offset.get()), now);
}

std::optional<platform::Rect> AtspiAccessibility::extentsOf(AtspiElement& element) {
    if (facts_.size() > factsLimit) facts_.clear();
    ObjectFacts& facts = facts_[element.ref];
    const gint64 now = g_get_monotonic_time();
    if (extentsAreCurrent(facts, now)) return facts.extents;
    VariantPtr reply = bus_.call(element.ref, componentInterface, "GetExtents",
                                 coordinatesArguments(ATSPI_COORD_TYPE_SCREEN),
                                 G_VARIANT_TYPE("((iiii))"), element.timeoutMs);
    return storeExtents(element, reply.get(), now);
}

std::optional<platform::Rect> AtspiAccessibility::storeExtents(const AtspiElement& element,
                                                               GVariant* reply, gint64 readAt) {
    auto extents = rectIn(reply);
    const auto offset = extents ? screenOffsetOf(element) : std::nullopt;
    if (extents && offset) {
        extents->origin.x += offset->x;
        extents->origin.y += offset->y;
    }
    // Looked up after the window's origin was read, which may have changed what is remembered.
    ObjectFacts& stored = facts_[element.ref];
    stored.extents = offset ? extents : std::nullopt;
    stored.extentsAt = readAt;
    return stored.extents;
}

std::optional<platform::Range> AtspiAccessibility::selectedRange(AtspiElement& element) {
    const auto* description = describe(element.ref, element.timeoutMs);
    if (!description || !description->hasInterface(textInterface)) return std::nullopt;
    facts_[element.ref].rangeAskedSinceAhead = true;
    if (description->range && caretReadIsCurrent(description->rangeAt)) return description->range;
    const gint64 readAt = g_get_monotonic_time();
    // An object known to have no selection is asked again after input that may have made one.
    const bool selectionMayExist =
        description->selectionMayExist || description->rangeAt <= selectionMayHaveChangedAt_;
    auto range = readSelectedRange(element, selectionMayExist);
    storeRange(element.ref, range, readAt);
    return range;
}

std::optional<gint32> AtspiAccessibility::characterCountOf(AtspiElement& element) {
    const auto* description = describe(element.ref, element.timeoutMs);
    if (!description || !description->hasInterface(textInterface)) return std::nullopt;
    // Reused like the caret: typing changes both.
    if (description->characterCount && caretReadIsCurrent(description->characterCountAt)) {
        return description->characterCount;
    }
    const gint64 readAt = g_get_monotonic_time();
    VariantPtr reply =
        bus_.call(element.ref, propertiesInterface, "Get",
                  AccessibilityBus::propertyArguments(textInterface, "CharacterCount"),
                  G_VARIANT_TYPE("(v)"), element.timeoutMs);
    // Looked up after the read, which may have changed what is remembered.
    ObjectFacts& facts = facts_[element.ref];
    storeCharacterCount(facts, reply.get(), readAt);
    return facts.characterCount;
}

void AtspiAccessibility::storeCharacterCount(ObjectFacts& facts, GVariant* reply, gint64 readAt) {
    facts.characterCount.reset();
    facts.characterCountAt = readAt;
    if (!reply) return;
    GVariant* unwrapped = nullptr;
    g_variant_get(reply, "(v)", &unwrapped);
    const VariantPtr value(unwrapped);
    if (value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_INT32)) {
        facts.characterCount = g_variant_get_int32(value.get());
    }
}

std::optional<platform::Range> AtspiAccessibility::readSelectedRange(AtspiElement& element,
                                                                     bool selectionMayExist) {
    gint32 selections = 0;
    // A selection is asked for only when the object may have one: input that may select came,
    // or it reported a change of its selection, since it last had none.
    if (selectionMayExist) {
        VariantPtr count = bus_.call(element.ref, textInterface, "GetNSelections", nullptr,
                                     G_VARIANT_TYPE("(i)"), element.timeoutMs);
        if (!count) return std::nullopt;
        selections = countFromReply(count.get());
        if (selections == 0) facts_[element.ref].selectionMayExist = false;
    }
    if (selections > 0) {
        VariantPtr selection =
            bus_.call(element.ref, textInterface, "GetSelection", g_variant_new("(i)", 0),
                      G_VARIANT_TYPE("(ii)"), element.timeoutMs);
        if (!selection) return std::nullopt;
        gint32 start = 0, end = 0;
        g_variant_get(selection.get(), "(ii)", &start, &end);
        if (start > end) std::swap(start, end);
        return platform::Range{start, end - start};
    }
    VariantPtr caret = bus_.property(element.ref, textInterface, "CaretOffset", element.timeoutMs);
    return caretFromValue(caret.get());
}

std::optional<platform::Rect> AtspiAccessibility::boundsForRange(AtspiElement& element,
                                                                 platform::Range range) {
    const auto* description = describe(element.ref, element.timeoutMs);
    if (!description || !description->hasInterface(textInterface)) return std::nullopt;
    if (description->bounds && description->bounds->first == range &&
        caretReadIsCurrent(description->boundsAt)) {
        return description->bounds->second;
    }
    const gint64 readAt = g_get_monotonic_time();
    const auto bounds =
        range.length == 0 ? readCaretBounds(element, range) : readBoundsForRange(element, range);
    ObjectFacts& facts = facts_[element.ref];
    if (bounds) {
        facts.bounds = std::make_pair(range, *bounds);
        facts.boundsAt = readAt;
    } else {
        facts.bounds.reset();
    }
    return bounds;
}

std::optional<platform::Rect> AtspiAccessibility::readBoundsForRange(AtspiElement& element,
                                                                     platform::Range range) {
    if (range.location < 0 || range.length < 0 || range.location > G_MAXINT32 ||
        range.length > G_MAXINT32 - range.location) {
        return std::nullopt;
    }
    const ToolkitQuirks quirks = quirksOf(element.ref.bus, element.timeoutMs);
    const auto* description = describe(element.ref, element.timeoutMs);
    if (!description) return std::nullopt;
    const bool multiLine = hasState(*description->states, ATSPI_STATE_MULTI_LINE);
    // Every line of such a field reports the first line's y: no answer is better than a wrong one
    // (the field stands in).
    if (quirks.qtTextGeometry && multiLine) return std::nullopt;
    const auto screenOffset = screenOffsetOf(element);
    if (!screenOffset) return std::nullopt;
    const guint32 coordinates = characterCoordinates(quirks);
    auto characterExtents = [&](std::int64_t offset) {
        std::optional<platform::Rect> extents;
        const auto& read = facts_[element.ref].character;
        if (read && read->offset == offset && read->coordinates == coordinates &&
            caretReadIsCurrent(read->readAt)) {
            extents = read->rect;
        } else {
            VariantPtr reply = bus_.call(element.ref, textInterface, "GetCharacterExtents",
                                         characterArguments(gint32(offset), coordinates),
                                         G_VARIANT_TYPE("(iiii)"), element.timeoutMs);
            extents = rectIn(reply.get());
        }
        if (extents) {
            extents->origin.x += screenOffset->x;
            extents->origin.y += screenOffset->y;
        }
        return extents;
    };
    if (range.length == 0) {
        // A caret: the left edge of the character after it, as a line. Past the last character
        // some toolkits report nothing; the right edge of the character before it stands in.
        auto rightEdgeOf = [&](std::int64_t offset) -> std::optional<platform::Rect> {
            auto before = characterExtents(offset);
            if (!before || before->size.height <= 0) return std::nullopt;
            return platform::Rect{{before->origin.x + before->size.width, before->origin.y},
                                  {0, before->size.height}};
        };
        // An object seen to report nothing there, with its caret known to be at the end, is
        // asked for the character before at once.
        const ObjectFacts& known = facts_[element.ref];
        const bool knownAtEnd = known.nothingPastLastCharacter && known.characterCount &&
                                caretReadIsCurrent(known.characterCountAt) &&
                                range.location == *known.characterCount && range.location > 0;
        std::optional<platform::Rect> caret =
            knownAtEnd ? rightEdgeOf(range.location - 1) : std::nullopt;
        if (!caret) {
            auto first = characterExtents(range.location);
            if (!first) return std::nullopt;
            caret = platform::Rect{first->origin, {0, first->size.height}};
            if (first->size.height <= 0 && range.location > 0) {
                if (auto before = rightEdgeOf(range.location - 1)) {
                    caret = before;
                    facts_[element.ref].nothingPastLastCharacter = true;
                }
            }
        }
        if (quirks.qtTextGeometry && caret->size.height > 0) {
            return correctedLineCaret(element, range.location, *caret);
        }
        return caret;
    }
    auto first = characterExtents(range.location);
    if (!first) return std::nullopt;
    auto last = characterExtents(range.location + range.length - 1);
    if (!last) return first;
    const double left = std::min(first->origin.x, last->origin.x);
    const double top = std::min(first->origin.y, last->origin.y);
    const double right =
        std::max(first->origin.x + first->size.width, last->origin.x + last->size.width);
    const double bottom =
        std::max(first->origin.y + first->size.height, last->origin.y + last->size.height);
    return platform::Rect{{left, top}, {right - left, bottom - top}};
}

std::optional<ObjectRef> AtspiAccessibility::activeWindow(const std::string& bus, int timeoutMs) {
    // An application met for the first time is also asked for its toolkit, in the same round
    // trip. Nothing is kept of the toolkit of one that did not answer: it is asked again later.
    std::vector<AccessibilityBus::MethodCall> calls;
    calls.push_back({accessibleInterface, "GetChildren", nullptr, G_VARIANT_TYPE("(a(so))")});
    const bool toolkitKnown = quirks_.contains(bus);
    if (!toolkitKnown) addToolkitReads(calls);
    const auto replies = bus_.callBatch(ObjectRef{bus, rootPath}, std::move(calls), timeoutMs);
    if (!toolkitKnown && replies[0]) storeQuirks(bus, replies.data() + 1);
    const auto windows = referencesIn(replies[0].get(), "(a(so))");
    for (const auto& window : windows) {
        const auto* description = describe(window, timeoutMs);
        if (description && hasState(*description->states, ATSPI_STATE_ACTIVE)) return window;
    }
    // Some toolkits mark their active window only while a client listens for window events
    // (Chromium's do), or not for a moment after the window moved. When X shows one of the
    // process's windows as the active one: the only window shown, or the one that stands where
    // X shows it.
    const auto pid = bus_.processOf(bus);
    const auto origin = pid && windowOrigin_ ? windowOrigin_(*pid) : std::nullopt;
    if (!origin) return std::nullopt;
    std::vector<std::pair<ObjectRef, platform::Rect>> shown;
    for (const auto& window : windows) {
        const auto* description = describe(window, timeoutMs);
        if (!description || !hasState(*description->states, ATSPI_STATE_SHOWING)) continue;
        VariantPtr extents = bus_.call(window, componentInterface, "GetExtents",
                                       coordinatesArguments(ATSPI_COORD_TYPE_SCREEN),
                                       G_VARIANT_TYPE("((iiii))"), timeoutMs);
        const auto rect = rectIn(extents.get());
        if (rect && rect->size.width > 0 && rect->size.height > 0)
            shown.emplace_back(window, *rect);
    }
    if (shown.size() == 1) return shown.front().first;
    for (const auto& [window, rect] : shown) {
        if (rect.origin.x == origin->x && rect.origin.y == origin->y) return window;
    }
    return std::nullopt;
}

std::optional<ObjectRef> AtspiAccessibility::searchFocus(const ObjectRef& window, int timeoutMs) {
    // The collection interface finds the focused descendant in one request.
    const StateSet focused = StateSet{1} << ATSPI_STATE_FOCUSED;
    GVariantBuilder states;
    g_variant_builder_init(&states, G_VARIANT_TYPE("ai"));
    g_variant_builder_add(&states, "i", gint32(focused & 0xFFFFFFFFu));
    g_variant_builder_add(&states, "i", gint32(focused >> 32));
    GVariant* rule = g_variant_new(
        "(aii@a{ss}i@aii@asib)", &states, gint32{ATSPI_Collection_MATCH_ALL},
        g_variant_new_array(G_VARIANT_TYPE("{ss}"), nullptr, 0), gint32{ATSPI_Collection_MATCH_ALL},
        g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0), gint32{ATSPI_Collection_MATCH_ALL},
        g_variant_new_strv(nullptr, 0), gint32{ATSPI_Collection_MATCH_ALL}, FALSE);
    VariantPtr matches = bus_.call(window, collectionInterface, "GetMatches",
                                   g_variant_new("(@(aiia{ss}iaiiasib)uib)", rule,
                                                 guint32{ATSPI_Collection_SORT_ORDER_CANONICAL},
                                                 gint32{focusCandidates}, TRUE),
                                   G_VARIANT_TYPE("(a(so))"), timeoutMs);
    if (matches) {
        const auto found = referencesIn(matches.get(), "(a(so))");
        if (found.empty()) return std::nullopt;
        // Some toolkits mark a page tab focused along with the field: editable text wins.
        for (const auto& candidate : found) {
            const auto* description = describe(candidate, timeoutMs);
            if (description && (hasState(*description->states, ATSPI_STATE_EDITABLE) ||
                                description->role == ATSPI_ROLE_COMBO_BOX)) {
                return candidate;
            }
        }
        return found.front();
    }
    // Without the collection interface: a bounded walk through the visible tree.
    std::vector<std::pair<ObjectRef, int>> pending{{window, 0}};
    std::optional<ObjectRef> focusedOther;
    int focusedOtherAt = 0;
    for (int visited = 0; !pending.empty() && visited < searchNodes; ++visited) {
        // A focused object that holds no text was found: an editable one is looked for nearby.
        if (focusedOther && visited - focusedOtherAt > searchPastFocused) break;
        auto [object, depth] = pending.back();
        pending.pop_back();
        const auto* description = describe(object, timeoutMs);
        if (!description) continue;
        const StateSet states = *description->states;
        if (hasState(states, ATSPI_STATE_FOCUSED)) {
            if (hasState(states, ATSPI_STATE_EDITABLE) ||
                description->role == ATSPI_ROLE_COMBO_BOX) {
                return object;
            }
            if (!focusedOther) {
                focusedOther = object;
                focusedOtherAt = visited;
            }
        }
        // Objects of toolkits that never set "showing" below the window are searched while
        // they are visible.
        const bool shown = hasState(states, ATSPI_STATE_SHOWING) ||
                           (quirksOf(window.bus, timeoutMs).windowRelative &&
                            hasState(states, ATSPI_STATE_VISIBLE));
        if (depth >= searchDepth || !shown) continue;
        VariantPtr children = bus_.call(object, accessibleInterface, "GetChildren", nullptr,
                                        G_VARIANT_TYPE("(a(so))"), timeoutMs);
        auto list = referencesIn(children.get(), "(a(so))");
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            pending.emplace_back(*it, depth + 1);
    }
    return focusedOther;
}

}  // namespace dtm::linux_backend
