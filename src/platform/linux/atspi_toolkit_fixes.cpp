#include <atspi/atspi-constants.h>

#include <cmath>

#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/atspi_protocol.h"

// Where toolkits answer differently from the protocol's contract, the backend absorbs it here so
// that the core sees screen coordinates and the object that holds the text.
namespace dtm::linux_backend {
namespace {

constexpr const char* applicationInterface = "org.a11y.atspi.Application";
/// How many children of a combo box are looked at for its editable text.
constexpr int comboChildrenLimit = 8;
/// How far, in pixels, a field's margins may move its characters from where the toolkit says.
constexpr int marginSearchReach = 16;

/// The string in a property reply, "(v)"; empty when it holds none.
std::string stringIn(const VariantPtr& reply) {
    if (!reply) return {};
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    const VariantPtr unwrapped(value);
    if (!g_variant_is_of_type(unwrapped.get(), G_VARIANT_TYPE_STRING)) return {};
    return g_variant_get_string(unwrapped.get(), nullptr);
}

}  // namespace

void AtspiAccessibility::addToolkitReads(std::vector<AccessibilityBus::MethodCall>& calls) {
    for (const char* name : {"ToolkitName", "Version"}) {
        calls.push_back({propertiesInterface, "Get",
                         AccessibilityBus::propertyArguments(applicationInterface, name),
                         G_VARIANT_TYPE("(v)")});
    }
}

const ToolkitQuirks& AtspiAccessibility::storeQuirks(const std::string& bus,
                                                     const VariantPtr* toolkitReplies) {
    return quirks_[bus] = quirksFor(stringIn(toolkitReplies[0]), stringIn(toolkitReplies[1]));
}

const ToolkitQuirks& AtspiAccessibility::quirksOf(const std::string& bus, int timeoutMs) {
    if (auto found = quirks_.find(bus); found != quirks_.end()) return found->second;
    std::vector<AccessibilityBus::MethodCall> calls;
    addToolkitReads(calls);
    const auto replies = bus_.callBatch(ObjectRef{bus, rootPath}, std::move(calls), timeoutMs);
    return storeQuirks(bus, replies.data());
}

std::optional<platform::Point> AtspiAccessibility::screenOffsetOf(const AtspiElement& element) {
    if (!quirksOf(element.ref.bus, element.timeoutMs).windowRelative) return platform::Point{};
    if (!windowOrigin_) return std::nullopt;
    return windowOrigin_(element.pid);
}

ObjectRef AtspiAccessibility::editableFocus(const ObjectRef& object, int timeoutMs) {
    const auto* description = describe(object, timeoutMs);
    if (!description || description->role != ATSPI_ROLE_COMBO_BOX ||
        description->hasInterface(textInterface)) {
        return object;
    }
    if (auto known = editableChildren_.find(object); known != editableChildren_.end()) {
        return known->second;
    }
    VariantPtr children = bus_.call(object, accessibleInterface, "GetChildren", nullptr,
                                    G_VARIANT_TYPE("(a(so))"), timeoutMs);
    int looked = 0;
    for (const auto& child : referencesIn(children.get(), "(a(so))")) {
        if (++looked > comboChildrenLimit) break;
        const auto* facts = describe(child, timeoutMs);
        if (facts && facts->hasInterface(textInterface) &&
            hasState(*facts->states, ATSPI_STATE_EDITABLE)) {
            editableChildren_[object] = child;
            return child;
        }
    }
    return object;
}

std::optional<platform::Rect> AtspiAccessibility::correctedLineCaret(AtspiElement& element,
                                                                     std::int64_t offset,
                                                                     platform::Rect caret) {
    const auto field = extentsOf(element);
    if (!field || offset > G_MAXINT32) return std::nullopt;
    // A character next to the caret, as the toolkit places it.
    const gint32 reference = offset > 0 ? gint32(offset - 1) : 0;
    VariantPtr reply = bus_.call(element.ref, textInterface, "GetCharacterExtents",
                                 characterArguments(reference, ATSPI_COORD_TYPE_SCREEN),
                                 G_VARIANT_TYPE("(iiii)"), element.timeoutMs);
    const auto character = rectIn(reply.get());
    if (!character || character->size.width <= 0 || character->size.height <= 0)
        return std::nullopt;
    const auto x = gint32(character->origin.x);
    const auto width = gint32(character->size.width);
    // The offset at a point is answered where the field really draws its text: the boundary
    // after the reference character lies at its middle there. Search it around the middle the
    // toolkit claims.
    const gint32 middleY = gint32(field->origin.y + field->size.height / 2);
    auto offsetAt = [&](gint32 pointX) -> std::optional<gint32> {
        VariantPtr answer =
            bus_.call(element.ref, textInterface, "GetOffsetAtPoint",
                      g_variant_new("(iiu)", pointX, middleY, guint32{ATSPI_COORD_TYPE_SCREEN}),
                      G_VARIANT_TYPE("(i)"), element.timeoutMs);
        if (!answer) return std::nullopt;
        gint32 found = 0;
        g_variant_get(answer.get(), "(i)", &found);
        return found;
    };
    const gint32 claimedMiddle = x + width / 2;
    gint32 low = claimedMiddle - marginSearchReach;   // before the boundary
    gint32 high = claimedMiddle + marginSearchReach;  // past it
    const auto atLow = offsetAt(low);
    const auto atHigh = offsetAt(high);
    if (!atLow || !atHigh || *atLow > reference || *atHigh <= reference) return std::nullopt;
    while (high - low > 1) {
        const gint32 middle = low + (high - low) / 2;
        const auto at = offsetAt(middle);
        if (!at) return std::nullopt;
        (*at > reference ? high : low) = middle;
    }
    const double shift = double(high - claimedMiddle);
    const double top = field->origin.y + std::floor((field->size.height - caret.size.height) / 2);
    return platform::Rect{{caret.origin.x + shift, top}, caret.size};
}

}  // namespace dtm::linux_backend
