#include <algorithm>
#include <iterator>

#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/glib_main_loop.h"

// The late caret. Some applications tell accessibility clients about a key only after the key has
// passed through another process: a browser's page process handles it and sends the browser its
// new text milliseconds later. A caret read right after the key then finds the caret where it
// was before, and the state published for the key shows it there. So a caret read after input
// that finds the caret unmoved is read again shortly after, and the monitor is asked to refresh;
// the refresh that runs ten times a second while the user types would correct it a tenth of a
// second later. An application that answers after handling the key (the common toolkits do)
// moves its caret before the first read, and is read again only for keys that move no caret.
namespace dtm::linux_backend {
namespace {

/// When the caret is read again after a read that found it unmoved: the first time soon after
/// the key, the second time later for a busy application. Then the regular refresh takes over.
constexpr double recheckDelaysSeconds[] = {0.015, 0.04};

}  // namespace

void AtspiAccessibility::storeRange(const ObjectRef& object, std::optional<platform::Range> range,
                                    gint64 readAt) {
    ObjectFacts& facts = facts_[object];
    const bool firstSinceInput =
        lastInputAt_ > 0 && facts.rangeAt <= lastInputAt_ && readAt > lastInputAt_;
    const bool unmoved = range && facts.range && *range == *facts.range;
    facts.range = range;
    facts.rangeAt = readAt;
    if (firstSinceInput && unmoved) scheduleCaretRecheck(object);
}

void AtspiAccessibility::scheduleCaretRecheck(const ObjectRef& object) {
    // Each input gets its own rechecks.
    if (caretRecheck_.forInput != lastInputAt_) {
        caretRecheck_.forInput = lastInputAt_;
        caretRecheck_.unmovedReads = 0;
    }
    if (caretRecheck_.timer != 0 || caretRecheck_.unmovedReads >= std::size(recheckDelaysSeconds))
        return;
    const double delay = recheckDelaysSeconds[caretRecheck_.unmovedReads++];
    caretRecheck_.object = object;
    caretRecheck_.timer = loop_.scheduleOneShot(delay, [this, alive = alive_] {
        if (!*alive) return;
        caretRecheck_.timer = 0;
        recheckCaret();
    });
}

void AtspiAccessibility::recheckCaret() {
    const auto found = facts_.find(caretRecheck_.object);
    if (found == facts_.end()) return;
    // Everything read since the input counts as read before it: the next refresh reads the
    // caret, its bounds and the field's extents again, and compares the caret once more.
    ObjectFacts& facts = found->second;
    for (gint64* readAt :
         {&facts.rangeAt, &facts.boundsAt, &facts.characterCountAt, &facts.extentsAt}) {
        *readAt = std::min(*readAt, lastInputAt_);
    }
    if (facts.character) facts.character->readAt = std::min(facts.character->readAt, lastInputAt_);
    if (const auto pid = bus_.processOf(caretRecheck_.object.bus)) notifyFocusChange(*pid);
}

void AtspiAccessibility::cancelCaretRecheck() {
    if (caretRecheck_.timer != 0) loop_.cancelOneShot(caretRecheck_.timer);
    caretRecheck_ = {};
}

}  // namespace dtm::linux_backend
