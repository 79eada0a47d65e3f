#pragma once

#include <glib.h>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/accessibility.h"
#include "platform/events.h"
#include "platform/linux/atspi_bus.h"
#include "platform/linux/atspi_element.h"
#include "platform/linux/atspi_toolkit.h"

namespace dtm::linux_backend {

class GlibMainLoop;

/// The accessibility service over the accessibility bus, answering in the core's vocabulary:
/// "AXFocusedApplication" (system-wide: the application of the active window),
/// "AXFocusedUIElement" and "AXFocusedWindow" (application), and for objects "AXRole",
/// "AXSubrole", "AXEnabled", "AXEditable", "AXValue", "AXProtectedContent", "AXPosition",
/// "AXSize", "AXSelectedTextRange", "AXVisibleCharacterRange", "AXParent" and the parameterised
/// "AXBoundsForRange".
///
/// The bus has no request for the focused object, so focus is tracked per application from focus
/// events (each change arrives more than once; repeats are dropped), and an application whose
/// focus was not seen yet is searched once: its active window's focused descendant.
class AtspiAccessibility final : public platform::Accessibility {
  public:
    /// `frontmostProcess` names the process of the active window.
    AtspiAccessibility(GlibMainLoop& loop,
                       std::function<std::optional<platform::ProcessID>()> frontmostProcess);
    ~AtspiAccessibility() override;

    bool isProcessTrusted() override;
    /// Starts connecting to the accessibility bus on a helper thread (see `AccessibilityBus`).
    void connectAhead() { bus_.connectAhead(); }
    platform::Element createSystemWide() override;
    platform::Element createApplication(platform::ProcessID pid) override;
    void setMessagingTimeout(const platform::Element& element, float seconds) override;
    std::optional<platform::AttributeValue> copyAttributeValue(const platform::Element& element,
                                                               std::string_view attribute) override;
    std::optional<platform::AttributeValue> copyParameterizedAttributeValue(
        const platform::Element& element, std::string_view attribute,
        const platform::AttributeValue& parameter) override;
    bool isAttributeSettable(const platform::Element& element, std::string_view attribute) override;
    bool setAttributeValue(const platform::Element& element, std::string_view attribute,
                           const platform::AttributeValue& value) override;
    std::optional<platform::ProcessID> getPid(const platform::Element& element) override;
    platform::Observer createObserver(platform::ProcessID pid,
                                      platform::ObserverCallback callback) override;
    bool addNotification(const platform::Observer& observer, const platform::Element& element,
                         std::string_view notification, void* context) override;
    platform::RunLoopSource observerRunLoopSource(const platform::Observer& observer) override;

    /// Forgets every object's screen extents (a window moved).
    void forgetExtents();
    /// The user pressed a key or a button: where a caret is may change, and with the flags the
    /// focus or the text selection too.
    void noteUserInput(bool focusMayMove, bool selectionMayChange) {
        lastInputAt_ = g_get_monotonic_time();
        if (focusMayMove) focusMayHaveMovedAt_ = lastInputAt_;
        if (selectionMayChange) selectionMayHaveChangedAt_ = lastInputAt_;
    }
    /// Where a process's active window begins on the screen, for toolkits that answer in window
    /// coordinates.
    void setWindowOrigin(
        std::function<std::optional<platform::Point>(platform::ProcessID)> origin) {
        windowOrigin_ = std::move(origin);
    }
    /// Pop-ups that the process draws inside its active window rather than in windows of their
    /// own, front-most first, as windows of the window list (see atspi_window_popups.cpp).
    std::vector<platform::WindowInfo> inWindowPopups(platform::ProcessID pid);

    class FocusObserver;

  private:
    void onObjectEvent(const ObjectEvent& event);
    void onFocusEvent(const ObjectRef& object, bool focused);
    void notifyFocusChange(platform::ProcessID pid);
    std::optional<platform::AttributeValue> focusedApplication();
    std::optional<platform::AttributeValue> focusedElement(const AtspiElement& application);
    std::optional<platform::AttributeValue> focusedWindow(const AtspiElement& application);
    std::optional<ObjectRef> activeWindow(const std::string& bus, int timeoutMs);
    std::optional<ObjectRef> searchFocus(const ObjectRef& window, int timeoutMs);
    std::optional<platform::AttributeValue> objectAttribute(AtspiElement& element,
                                                            std::string_view attribute);
    /// The object's facts with role, interfaces and fresh states; null when it cannot be read.
    const ObjectFacts* describe(const ObjectRef& object, int timeoutMs);
    /// Whether the object's states must be read again before they are used.
    bool statesAreDue(const ObjectFacts& facts, gint64 now) const;
    /// Whether the object's remembered screen extents may be used as they are.
    bool extentsAreCurrent(const ObjectFacts& facts, gint64 now) const;
    /// Reads, in one round trip, what the monitor asks of a focused text field one request at a
    /// time right after confirming its focus: whichever of its states, screen extents and caret
    /// must be read again (with the number of characters when the caret is expected at the
    /// start), and the extents of the character after the caret where it can be guessed. Does
    /// nothing for an object that was not an editable text field when last read.
    void readTypingFactsAhead(const AtspiElement& element);
    std::optional<platform::Rect> extentsOf(AtspiElement& element);
    /// Stores the extents of a "GetExtents" reply read at `readAt`, in screen coordinates.
    std::optional<platform::Rect> storeExtents(const AtspiElement& element, GVariant* reply,
                                               gint64 readAt);
    std::optional<platform::Range> selectedRange(AtspiElement& element);
    // The late caret (atspi_caret_recheck.cpp).
    /// Stores a selected range read at `readAt`. The first read after input that finds the caret
    /// where it was schedules a read again a little later.
    void storeRange(const ObjectRef& object, std::optional<platform::Range> range, gint64 readAt);
    void scheduleCaretRecheck(const ObjectRef& object);
    /// Makes what was read of the rechecked object since the input stale and asks the monitor
    /// to refresh, through the observer of the object's application.
    void recheckCaret();
    void cancelCaretRecheck();
    /// The number of characters of a text object; absent when it cannot be read.
    std::optional<gint32> characterCountOf(AtspiElement& element);
    /// Stores the number of characters of a property reply, "(v)", read at `readAt`.
    static void storeCharacterCount(ObjectFacts& facts, GVariant* reply, gint64 readAt);
    std::optional<platform::Range> readSelectedRange(AtspiElement& element, bool selectionMayExist);
    std::optional<platform::Rect> boundsForRange(AtspiElement& element, platform::Range range);
    std::optional<platform::Rect> readBoundsForRange(AtspiElement& element, platform::Range range);
    /// Where a caret is: an object and a character offset in it.
    struct CaretPlace {
        ObjectRef object;
        gint32 offset = 0;
    };
    /// The bounds of a caret (an empty range), read in the innermost object that holds it.
    std::optional<platform::Rect> readCaretBounds(AtspiElement& element, platform::Range caret);
    /// The caret at `offset` of `object`, followed through embedded objects' characters into the
    /// innermost object that holds it.
    CaretPlace innermostCaret(const ObjectRef& object, gint32 offset, int timeoutMs);
    /// The child that the character at `offset` stands for; absent for ordinary text.
    std::optional<ObjectRef> embeddedObjectAt(const ObjectRef& object, gint32 offset,
                                              int timeoutMs);
    bool caretReadIsCurrent(gint64 readAt) const;
    platform::Element elementFor(const ObjectRef& ref);

    // Toolkit differences (atspi_toolkit_fixes.cpp).
    /// The quirks of the application on this bus, read once.
    const ToolkitQuirks& quirksOf(const std::string& bus, int timeoutMs);
    /// Appends the two reads of the toolkit's name and version, which go to the application's
    /// root object: a request made there anyway carries them without a round trip of their own.
    static void addToolkitReads(std::vector<AccessibilityBus::MethodCall>& calls);
    /// Stores the quirks of the application on `bus` from the two replies to `addToolkitReads`.
    const ToolkitQuirks& storeQuirks(const std::string& bus, const VariantPtr* toolkitReplies);
    /// What turns the element's window-relative answers into screen coordinates: the window's
    /// origin for toolkits that answer relative to it, else zero; absent when it is not known.
    std::optional<platform::Point> screenOffsetOf(const AtspiElement& element);
    /// The focused object as the core should see it: a combo box without text of its own stands
    /// for the editable text inside it.
    ObjectRef editableFocus(const ObjectRef& object, int timeoutMs);
    /// The caret of a single-line field of a toolkit that places its characters without the
    /// field's margins: moved by the offset the field's own offset-at-point answer shows, and
    /// centred in the field's height. Absent when the offset cannot be found.
    std::optional<platform::Rect> correctedLineCaret(AtspiElement& element, std::int64_t offset,
                                                     platform::Rect caret);

    GlibMainLoop& loop_;
    std::function<std::optional<platform::ProcessID>()> frontmostProcess_;
    AccessibilityBus bus_;
    /// The focused object of each application (by bus name), as the last search or a focus event
    /// found it.
    std::map<std::string, ObjectRef> focus_;
    /// Applications searched without finding a focused object, and when.
    std::map<std::string, gint64> searchedWithoutFocus_;
    std::optional<platform::ProcessID> lastFocusProcess_;
    std::map<ObjectRef, ObjectFacts> facts_;
    std::map<std::string, ToolkitQuirks> quirks_;
    std::map<ObjectRef, ObjectRef> editableChildren_;
    std::function<std::optional<platform::Point>(platform::ProcessID)> windowOrigin_;
    gint64 lastInputAt_ = 0;
    gint64 focusMayHaveMovedAt_ = 0;
    gint64 selectionMayHaveChangedAt_ = 0;
    std::vector<std::weak_ptr<FocusObserver>> observers_;
    /// The pending read again of a caret found unmoved after input.
    struct CaretRecheck {
        ObjectRef object;
        /// The input (its time) the rechecks are counted for, and how many reads after it found
        /// the caret unmoved.
        gint64 forInput = 0;
        std::size_t unmovedReads = 0;
        guint timer = 0;
    };
    CaretRecheck caretRecheck_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace dtm::linux_backend
