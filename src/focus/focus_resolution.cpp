#include "focus/focus_resolution.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "focus/caret_plausibility.h"
#include "focus/geometry.h"
#include "focus/messaging_timeout.h"

namespace dtm {
namespace {

/// Applications whose accessibility support stays off until a client asks for it.
constexpr std::array<std::string_view, 4> manualAccessibilityBundleIDs = {
    "com.apple.Safari", "com.google.Chrome", "com.microsoft.VSCode", "org.telegram.desktop"};
/// Roles that are text inputs by nature.
constexpr std::array<std::string_view, 3> textRoles = {"AXTextField", "AXTextArea", "AXComboBox"};
/// Browsers whose address bar has a suggestion popup worth reporting. On Linux, Google Chrome
/// is known by the first name as well, and Chromium by the last.
constexpr std::array<std::string_view, 3> chromeBundleIDs = {
    "com.google.Chrome", "com.google.chrome.for.testing", "org.chromium.Chromium"};
constexpr std::string_view spotlightBundleID = "com.apple.Spotlight";

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

FocusResolution::FocusResolution(platform::Platform& platform,
                                 const platform::Element& systemAccessibility,
                                 platform::ProcessID excludedPID, Owner& owner)
    : platform_(platform),
      systemAccessibility_(systemAccessibility),
      excludedPID_(excludedPID),
      owner_(owner) {}

void FocusResolution::forgetFocus() {
    anchor.reset();
    field.reset();
    lastFocus.reset();
}

void FocusResolution::noteFocusMayMove(double now, const platform::Element& believed) {
    focusConfirmation.focusMayMove(now, believed);
}

void FocusResolution::focusOutcomeNoApplication() {
    removeFocusObserver();
    focusedPID = 0;
    lastFocus.reset();
    owner_.typingInterrupted();
}

void FocusResolution::focusOutcomeNoFocusedElement() {
    lastFocus.reset();
    owner_.typingInterrupted();
}

void FocusResolution::focusOutcomeNotEditable() {
    owner_.typingInterrupted();
}

void FocusResolution::updateFocus(bool observeChanges) {
    auto& accessibility = platform_.accessibility();
    auto& workspace = platform_.workspace();
    anchor.reset();
    field.reset();

    // The focused application: asked of the system-wide element, else the frontmost one.
    auto application =
        attributeAs<platform::Element>(accessibility, systemAccessibility_, "AXFocusedApplication");
    if (!application) {
        const auto frontmost = workspace.frontmostApplicationPID();
        if (!frontmost) return focusOutcomeNoApplication();
        application = accessibility.createApplication(*frontmost);
    }
    const auto pid = *application ? accessibility.getPid(*application) : std::nullopt;
    if (!pid || *pid <= 0 || *pid == excludedPID_ || *pid == platform_.system().currentProcessID())
        return focusOutcomeNoApplication();
    accessibility.setMessagingTimeout(*application, accessibilityMessagingTimeout);

    const std::string bundleID = workspace.bundleIdentifier(*pid).value_or(std::string());

    // Switch on the application's accessibility support, one attempt per process.
    if (!accessibilityEnabledPIDs.contains(*pid) &&
        contains(manualAccessibilityBundleIDs, bundleID)) {
        accessibility.setAttributeValue(*application, "AXManualAccessibility", true);
        accessibilityEnabledPIDs.insert(*pid);
    }

    if (observeChanges) observeFocus(*application, *pid);

    const auto element =
        attributeAs<platform::Element>(accessibility, *application, "AXFocusedUIElement");
    if (!element) return focusOutcomeNoFocusedElement();
    accessibility.setMessagingTimeout(*element, accessibilityMessagingTimeout);

    const bool changed = !(focusedPID == *pid && lastFocus && lastFocus == *element);
    if (changed) {
        owner_.typingInterrupted();
        ++focusID;
        trackingChromeAddress = false;
    }
    focusedPID = *pid;
    lastFocus = *element;
    focusConfirmation.focusResolved(*element);

    // Is it an editable text input? Attributes are read in order, stopping at the first that
    // rules it out.
    const std::string role =
        attributeAs<std::string>(accessibility, *element, "AXRole").value_or(std::string());
    if (attributeAs<std::string>(accessibility, *element, "AXSubrole") == "AXSecureTextField")
        return focusOutcomeNotEditable();
    if (attributeAs<bool>(accessibility, *element, "AXProtectedContent") == true)
        return focusOutcomeNotEditable();
    if (attributeAs<bool>(accessibility, *element, "AXEnabled") == false)
        return focusOutcomeNotEditable();
    const auto editableFlag = attributeAs<bool>(accessibility, *element, "AXEditable");
    if (editableFlag == false) return focusOutcomeNotEditable();
    // A settable value is asked for only when neither the role nor the flag decides.
    const bool editable = contains(textRoles, role) || editableFlag == true ||
                          accessibility.isAttributeSettable(*element, "AXValue");
    if (!editable) return focusOutcomeNotEditable();

    // A browser's address bar: a text field whose grandparent is the toolbar. Decided once per
    // focus change.
    if (changed && role == "AXTextField" && contains(chromeBundleIDs, bundleID)) {
        const auto parent = attributeAs<platform::Element>(accessibility, *element, "AXParent");
        const auto grandparent =
            parent ? attributeAs<platform::Element>(accessibility, *parent, "AXParent")
                   : std::nullopt;
        if (grandparent) {
            trackingChromeAddress =
                attributeAs<std::string>(accessibility, *grandparent, "AXRole") == "AXToolbar";
        }
    }

    field = accessibilityRect(accessibility, *element);

    // Spotlight: its panel is the anchor.
    if (bundleID == spotlightBundleID) {
        const auto window =
            attributeAs<platform::Element>(accessibility, *application, "AXFocusedWindow");
        if (window) {
            if (const auto panel = accessibilityRect(accessibility, *window)) {
                anchor = panel;
                anchorKind = "panel";
                return;
            }
        }
    }

    // The caret: the bounds of an empty range at the selection's start. Read only when its
    // place may be shown, or when without it there is no anchor at all.
    const bool caretWanted = !observeChanges || owner_.typing() || !field;
    if (!caretWanted) {
        anchor = field;
        anchorKind = "field";
        return;
    }
    if (const auto selection =
            attributeAs<platform::Range>(accessibility, *element, "AXSelectedTextRange")) {
        const platform::AttributeValue caretRange = platform::Range{selection->location, 0};
        const auto bounds = valueAs<platform::Rect>(accessibility.copyParameterizedAttributeValue(
            *element, "AXBoundsForRange", caretRange));
        if (const auto caret = bounds ? rectDictionary(*bounds) : std::nullopt) {
            // Only a caret at the start can be in an empty field; the visible range's length
            // tells whether there is any text.
            const auto visible = selection->location == 0
                                     ? attributeAs<platform::Range>(accessibility, *element,
                                                                    "AXVisibleCharacterRange")
                                     : std::nullopt;
            const bool empty = visible && visible->location == 0 && visible->length == 0;
            if (chooseCaretOrField(*caret, field, empty) == CaretOrField::caret) {
                anchor = caret;
                anchorKind = "caret";
                return;
            }
        }
    }

    anchor = field;
    anchorKind = "field";
}

}  // namespace dtm
