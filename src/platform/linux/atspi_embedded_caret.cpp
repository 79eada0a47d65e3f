#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/atspi_protocol.h"

// Following a caret into embedded objects. Rich text (a browser's editable region with several
// paragraphs, a list, a table) is a tree: each child stands in its parent's text as one
// object-replacement character, and the parent's caret offset points at that character while
// the real caret is inside the child. The child's own caret offset and character extents are
// right; the parent's extents for the replacement character are the child's box.
namespace dtm::linux_backend {
namespace {

/// The character that stands for an embedded object in its parent's text.
constexpr gint32 objectReplacementCharacter = 0xFFFC;
/// Rich text is rarely nested deeply; a bound keeps a cyclic tree from holding the main loop.
constexpr int embeddingDepthLimit = 16;

}  // namespace

std::optional<ObjectRef> AtspiAccessibility::embeddedObjectAt(const ObjectRef& object,
                                                              gint32 offset, int timeoutMs) {
    const auto* description = describe(object, timeoutMs);
    if (!description || !description->hasInterface(hypertextInterface)) return std::nullopt;
    // The link index answers -1 for every offset without an embedded object: for plain text
    // this is the only extra request.
    VariantPtr index = bus_.call(object, hypertextInterface, "GetLinkIndex",
                                 g_variant_new("(i)", offset), G_VARIANT_TYPE("(i)"), timeoutMs);
    if (!index) return std::nullopt;
    gint32 link = -1;
    g_variant_get(index.get(), "(i)", &link);
    if (link < 0) return std::nullopt;
    // A link may also be ordinary text (a hyperlink in a label); only an object-replacement
    // character is a child of its own.
    VariantPtr character =
        bus_.call(object, textInterface, "GetCharacterAtOffset", g_variant_new("(i)", offset),
                  G_VARIANT_TYPE("(i)"), timeoutMs);
    if (!character) return std::nullopt;
    gint32 codePoint = 0;
    g_variant_get(character.get(), "(i)", &codePoint);
    if (codePoint != objectReplacementCharacter) return std::nullopt;
    VariantPtr hyperlink =
        bus_.call(object, hypertextInterface, "GetLink", g_variant_new("(i)", link),
                  G_VARIANT_TYPE("((so))"), timeoutMs);
    const auto linkObject = referenceIn(hyperlink.get());
    if (!linkObject) return std::nullopt;
    VariantPtr target = bus_.call(*linkObject, hyperlinkInterface, "GetObject",
                                  g_variant_new("(i)", 0), G_VARIANT_TYPE("((so))"), timeoutMs);
    return referenceIn(target.get());
}

AtspiAccessibility::CaretPlace AtspiAccessibility::innermostCaret(const ObjectRef& object,
                                                                  gint32 offset, int timeoutMs) {
    CaretPlace place{object, offset};
    for (int depth = 0; depth < embeddingDepthLimit; ++depth) {
        const auto child = embeddedObjectAt(place.object, place.offset, timeoutMs);
        if (!child) break;
        const auto* description = describe(*child, timeoutMs);
        if (!description || !description->hasInterface(textInterface)) break;
        VariantPtr caret = bus_.property(*child, textInterface, "CaretOffset", timeoutMs);
        if (!caret || !g_variant_is_of_type(caret.get(), G_VARIANT_TYPE_INT32)) break;
        // A child without the caret (-1) keeps it at the replacement character, whose
        // extents are the child's box.
        const gint32 childOffset = g_variant_get_int32(caret.get());
        if (childOffset < 0) break;
        place = CaretPlace{*child, childOffset};
    }
    return place;
}

std::optional<platform::Rect> AtspiAccessibility::readCaretBounds(AtspiElement& element,
                                                                  platform::Range caret) {
    if (caret.location < 0 || caret.location > G_MAXINT32) {
        return readBoundsForRange(element, caret);
    }
    const CaretPlace place = innermostCaret(element.ref, gint32(caret.location), element.timeoutMs);
    if (place.object == element.ref) return readBoundsForRange(element, caret);
    AtspiElement inner;
    inner.kind = AtspiElement::Kind::object;
    inner.pid = element.pid;
    inner.ref = place.object;
    inner.timeoutMs = element.timeoutMs;
    return readBoundsForRange(inner, platform::Range{place.offset, 0});
}

}  // namespace dtm::linux_backend
