/*
 * Follows the path from the focused application to its focused element and on to the anchor that
 * the monitor publishes. Tests shape a simulated accessibility tree, then let the monitor look at
 * it by start(), refresh(), a key event or a focus notification. These differ: a notification
 * reaches the monitor only from the process it observes, and a key event resolves the focus
 * without moving the observer. Results are read from monitor->focus and from the last published
 * state.
 */
#include <gtest/gtest.h>

#include "monitor/monitor_fixture.h"

namespace dtm::testing {
namespace {

using FocusResolution = MonitorTest;
using sim::DefaultScene;

constexpr std::uint16_t keyA = 0, keyS = 1;
// The application that has the focus when a test does not switch to another; its text area is
// scene.textArea.
constexpr platform::ProcessID editor = DefaultScene::editorPid;

/// Switches to another application; the focus is found by the next refresh.
sim::SimElement startApplication(sim::SimPlatform& sim, platform::ProcessID pid,
                                 std::optional<std::string> bundleID) {
    // Callers go on with sim.focus() and then sim.activateApplication(), so the application
    // already has a focused element when it becomes the active one.
    return sim.addApplication(pid, std::move(bundleID));
}

// The focus number goes up when the element changes, not when it is merely read again. Three
// refreshes on one element therefore leave it at 1 and must not interrupt typing.
TEST_F(FocusResolution, SameElementKeepsFocusIDAndTypingAcrossCycles) {
    start();
    sim.keyDown(keyA);
    for (int i = 0; i < 3; ++i)
        refresh();
    EXPECT_EQ(monitor->focus.focusID, 1);
    EXPECT_TRUE(monitor->capture.activity.isTyping);
    EXPECT_EQ(lastState()["pressed"], Message::array({"a"}));
    // Reads go to another process that may be slow to answer, so the limit has to be set on the
    // element and on its application alike.
    EXPECT_EQ(scene.textArea.messagingTimeout(), 0.12f);
    EXPECT_EQ(scene.application.messagingTimeout(), 0.12f);
}

TEST_F(FocusResolution, AnotherElementOfTheSameApplicationIsACountedChange) {
    start();
    sim.keyDown(keyA);
    auto other = makeField(editor, "AXTextField", {{10, 10}, {200, 20}});
    sim.focus(editor, other);  // the observer refreshes at once

    EXPECT_EQ(monitor->focus.focusID, 2);
    EXPECT_FALSE(monitor->capture.activity.isTyping);
    EXPECT_TRUE(monitor->capture.pressed.empty());
    // Typing starts afresh in the new element. A is still physically down at this point, yet only
    // S may appear.
    sim.keyDown(keyS);
    const Message state = lastState();
    EXPECT_EQ(state["focusID"], 2);
    EXPECT_EQ(state["anchorKind"], "field") << "no caret: the field is the anchor";
    EXPECT_EQ(state["anchor"], rectJson(10, 10, 200, 20));
    EXPECT_EQ(state["pressed"], Message::array({"s"})) << "keys of the old focus were dropped";
}

TEST_F(FocusResolution, PasswordFieldIsCountedButNeverAnchored) {
    start();
    auto password = makeField(editor, "AXTextField", {{10, 10}, {200, 20}});
    // The role stays that of a plain text field, so the subrole alone has to keep the element from
    // being anchored.
    password.set("AXSubrole", std::string("AXSecureTextField"));
    sim.focus(editor, password);
    sim.keyDown(keyA);

    EXPECT_EQ(monitor->focus.focusID, 2);
    EXPECT_FALSE(monitor->focus.anchor);
    const Message state = lastState();
    EXPECT_EQ(state["visible"], false);
    EXPECT_FALSE(state.contains("anchor"));
    EXPECT_EQ(state["pressed"], Message::array());

    // Numbers belong to changes and not to elements: the text area was 1, the password field 2,
    // and coming back to the text area gives 3.
    sim.focus(editor, scene.textArea);
    sim.keyDown(keyS);
    EXPECT_EQ(lastState()["focusID"], 3);
}

TEST_F(FocusResolution, EditableDecision) {
    struct Case {
        const char* name;
        std::string role;
        std::optional<platform::AttributeValue> editable;
        std::optional<platform::AttributeValue> enabled;
        std::optional<platform::AttributeValue> protectedContent;
        bool settable;
        bool expected;
    };
    // Read together, the rows give the order of the decision. A boolean false for editable,
    // enabled false or protected true each rule the element out. Otherwise a text role, editable
    // true or a settable value is enough. A value that is not a boolean is treated as if the
    // attribute were absent, so the string "no" for enabled does not disqualify a text area.
    const Case cases[] = {
        {"text field", "AXTextField", std::nullopt, true, std::nullopt, false, true},
        {"combo box", "AXComboBox", std::nullopt, std::nullopt, std::nullopt, false, true},
        {"text field not editable", "AXTextField", false, true, std::nullopt, true, false},
        {"odd role with settable value", "AXGroup", std::nullopt, true, std::nullopt, true, true},
        {"odd role flagged editable", "AXWebArea", true, true, std::nullopt, false, true},
        {"odd role, nothing says editable", "AXButton", std::nullopt, true, std::nullopt, false,
         false},
        {"settable but disabled", "AXGroup", std::nullopt, false, std::nullopt, true, false},
        {"settable but protected", "AXGroup", std::nullopt, true, true, true, false},
        {"settable, flag not editable", "AXGroup", false, true, std::nullopt, true, false},
        {"enabled of another kind does not count against", "AXTextArea", std::nullopt,
         std::string("no"), std::nullopt, false, true},
        {"editable of another kind counts as absent", "AXButton", std::string("yes"), true,
         std::nullopt, false, false},
    };
    start();
    for (const auto& c : cases) {
        auto element = makeField(editor, c.role, {{10, 10}, {200, 20}});
        // Makes sure that a row without an enabled value really tests the missing attribute.
        element.remove("AXEnabled");
        if (c.editable) element.set("AXEditable", *c.editable);
        if (c.enabled) element.set("AXEnabled", *c.enabled);
        if (c.protectedContent) element.set("AXProtectedContent", *c.protectedContent);
        if (c.settable) element.setSettable("AXValue", true);
        // Each row uses a new element, so this is a focus change that the observer handles at
        // once, with no refresh() needed.
        sim.focus(editor, element);
        // All rows share one valid rectangle, so a missing anchor can only come from the decision
        // itself.
        EXPECT_EQ(monitor->focus.anchor.has_value(), c.expected) << c.name;
        EXPECT_EQ(monitor->capture.activity.editableFocus, c.expected) << c.name;
    }
}

TEST_F(FocusResolution, CaretGeometryAndItsFallbacks) {
    start();
    // Outside typing, a refresh does not read the caret of an element that has a field, and the
    // fallbacks below would go untested.
    startTyping();
    scene.textArea.setParameterized("AXBoundsForRange", platform::Rect{{150, 210}, {2, 0}});
    refresh();
    EXPECT_EQ(monitor->focus.anchorKind, "field") << "a caret of height 0 falls back to the field";
    EXPECT_EQ(monitor->focus.anchor, (RectObject{100, 200, 400, 300}));

    scene.textArea.setParameterized("AXBoundsForRange", platform::Size{2, 18});
    refresh();
    EXPECT_EQ(monitor->focus.anchorKind, "field") << "bounds of another kind";

    // The bounds are usable again, a width of 0 being normal for a caret, which leaves the
    // selection as the only thing wrong.
    scene.textArea.setParameterized("AXBoundsForRange", platform::Rect{{150, 210}, {0, 18}});
    scene.textArea.set("AXSelectedTextRange", platform::Point{5, 0});
    refresh();
    EXPECT_EQ(monitor->focus.anchorKind, "field") << "a selection of another kind";

    // A selection of three characters from offset 7 must be asked for as {7, 0}. The bounds of {7,
    // 3} would cover the selected text instead of the caret.
    scene.textArea.set("AXSelectedTextRange", platform::Range{7, 3});
    refresh();
    EXPECT_EQ(monitor->focus.anchorKind, "caret");
    const auto& request = sim.parameterizedRequests().back();
    EXPECT_EQ(request.attribute, "AXBoundsForRange");
    EXPECT_EQ(request.parameter, platform::AttributeValue(platform::Range{7, 0}))
        << "the caret is the empty range at the selection's start";

    // Position without size gives no rectangle, so the field is gone and the caret has to serve as
    // the anchor alone.
    scene.textArea.remove("AXSize");
    refresh();
    EXPECT_EQ(monitor->focus.anchorKind, "caret");
    EXPECT_FALSE(monitor->focus.field);
    sim.keyDown(keyA);
    EXPECT_FALSE(lastState().contains("field"));
    EXPECT_TRUE(lastState().contains("anchor"));

    scene.textArea.failParameterized("AXBoundsForRange");
    refresh();
    EXPECT_FALSE(monitor->focus.anchor) << "neither caret nor field";
    // The kind says "field" even though there is no anchor, so code must test the anchor itself
    // before it relies on the kind.
    EXPECT_EQ(monitor->focus.anchorKind, "field");
    EXPECT_FALSE(monitor->capture.activity.editableFocus);
}

// Reading the caret is an extra request to the other application, so the monitor makes it only
// when the answer is needed. The test measures this by the growth of the simulator's request log,
// comparing it before and after each step.
TEST_F(FocusResolution, TheCaretIsReadOnlyWhenItsPlaceMayBeShown) {
    // The scene's text area: field (100, 200, 400, 300), caret (150, 210, 0, 18).
    start();
    auto caretReads = [this] { return sim.parameterizedRequests().size(); };
    const auto idle = caretReads();
    refresh();
    EXPECT_EQ(caretReads(), idle) << "no typing, a field: the heartbeat reads no caret";
    EXPECT_EQ(monitor->focus.anchor, (RectObject{100, 200, 400, 300}));
    EXPECT_TRUE(monitor->capture.activity.editableFocus);

    sim.keyDown(keyA);
    // Growth is what counts here, not an exact number, so the check holds if one key event reads
    // the caret more than once.
    EXPECT_GT(caretReads(), idle) << "a key reads the caret before its state is published";
    EXPECT_EQ(lastState()["anchorKind"], "caret");
    EXPECT_EQ(lastState()["anchor"]["y"], 210);
    sim.keyUp(keyA);
    // Taken after the key is up: releasing the key does not end typing, so the next refresh still
    // reads the caret.
    const auto typing = caretReads();
    refresh();
    EXPECT_GT(caretReads(), typing) << "while typing, every heartbeat reads it";
    EXPECT_EQ(lastState()["anchorKind"], "caret");

    sim.pointerMove({5, 5});  // typing ends
    // With typing over, the missing field is the one remaining reason to read the caret.
    scene.textArea.remove("AXSize");
    const auto noField = caretReads();
    refresh();
    EXPECT_GT(caretReads(), noField) << "without a field only the caret makes an anchor";
    EXPECT_EQ(monitor->focus.anchorKind, "caret");
    EXPECT_TRUE(monitor->capture.activity.editableFocus);
}

TEST_F(FocusResolution, ImplausibleCaretsAndEmptyFieldsAnchorAtTheField) {
    start();
    startTyping();
    // The scene's text area: field (100, 200, 400, 300), caret (150, 210, 0, 18) at offset 5.
    scene.textArea.setParameterized("AXBoundsForRange", platform::Rect{{0, 1000}, {0, 18}});
    // The field ends at y 500, so a caret at (0, 1000) is both left of it and far below.
    refresh();
    EXPECT_EQ(monitor->focus.anchorKind, "field") << "a caret outside its field";
    EXPECT_EQ(monitor->focus.anchor, (RectObject{100, 200, 400, 300}));

    scene.textArea.setParameterized("AXBoundsForRange", platform::Rect{{100, 200}, {1, 300}});
    // Selection and visible range both start at 0 with length 0, which is how an empty field shows
    // itself.
    scene.textArea.set("AXSelectedTextRange", platform::Range{0, 0});
    scene.textArea.set("AXVisibleCharacterRange", platform::Range{0, 0});
    refresh();
    EXPECT_EQ(monitor->focus.anchorKind, "field") << "an empty field, with a caret as tall as it";

    // This caret would pass the plausibility test, so the field can only win because it is empty.
    scene.textArea.setParameterized("AXBoundsForRange", platform::Rect{{101, 202}, {0, 18}});
    refresh();
    EXPECT_EQ(monitor->focus.anchorKind, "field") << "an empty field, with a line-high caret";

    scene.textArea.set("AXVisibleCharacterRange", platform::Range{0, 12});
    refresh();
    EXPECT_EQ(monitor->focus.anchorKind, "caret") << "text after the caret at the start";
    // The reported width of 0 comes out as 1, so the anchor is never a rectangle without area.
    EXPECT_EQ(monitor->focus.anchor, (RectObject{101, 202, 1, 18}));
}

// An address bar is recognized by its place in the tree: a text field whose parent's parent is a
// toolbar. While its state is visible, the window list is searched for the suggestion popup
// belonging to it.
TEST_F(FocusResolution, BrowserAddressBarReportsItsSuggestionPopup) {
    constexpr platform::ProcessID chrome = 500;
    startApplication(sim, chrome, "com.google.Chrome");
    auto toolbar = sim.makeElement(chrome);
    toolbar.set("AXRole", std::string("AXToolbar"));
    auto group = sim.makeElement(chrome);
    group.set("AXRole", std::string("AXGroup")).set("AXParent", toolbar);
    auto address = makeField(chrome, "AXTextField", {{200, 100}, {400, 30}});
    address.set("AXParent", group);
    sim.focus(chrome, address);
    sim.activateApplication(chrome);
    // The first window surrounds the address field with a margin of 10 on the left, right and top
    // and reaches down to y 400. The second is the large browser window, which must not be taken
    // for the popup.
    sim.setWindowList(std::vector<platform::WindowInfo>{
        {std::int64_t{chrome}, std::int64_t{0}, platform::Rect{{190, 90}, {420, 310}}},
        {std::int64_t{chrome}, std::int64_t{0}, platform::Rect{{0, 0}, {1200, 800}}}});

    start();
    EXPECT_TRUE(monitor->focus.trackingChromeAddress);
    EXPECT_EQ(sim.windowListRequests(), 0u) << "not visible: no popup search";

    sim.keyDown(keyA);
    EXPECT_EQ(lastState()["suggestions"], rectJson(190, 90, 420, 310));
    EXPECT_EQ(sim.windowListRequests(), 1u);

    // The decision is made once per focus change: the toolbar can go without effect.
    group.remove("AXParent");
    // The key event resolves the focus again but finds the same element, so the parents are not
    // walked a second time.
    sim.keyDown(keyS);
    EXPECT_TRUE(monitor->focus.trackingChromeAddress);

    // A text area of the same browser gets no address-bar test.
    auto area = makeField(chrome, "AXTextArea", {{200, 100}, {400, 30}});
    area.set("AXParent", group);
    // The path to the toolbar is whole again, which leaves the role of the text area as the reason
    // for the negative result.
    group.set("AXParent", toolbar);
    sim.focus(chrome, area);
    sim.keyDown(keyA);
    EXPECT_FALSE(monitor->focus.trackingChromeAddress);
    EXPECT_FALSE(lastState().contains("suggestions"));
}

// The parent never gets a role, so the outcome hangs on the grandparent's role alone. It has to be
// the string AXToolbar; a missing role or a value of another type counts as no toolbar.
TEST_F(FocusResolution, AddressBarNeedsAToolbarGrandparent) {
    constexpr platform::ProcessID chrome = 501;
    startApplication(sim, chrome, "com.google.chrome.for.testing");
    auto grandparent = sim.makeElement(chrome);
    auto parent = sim.makeElement(chrome);
    parent.set("AXParent", grandparent);
    auto address = makeField(chrome, "AXTextField", {{200, 100}, {400, 30}});
    address.set("AXParent", parent);
    sim.focus(chrome, address);
    sim.activateApplication(chrome);
    start();

    struct Case {
        const char* name;
        std::optional<platform::AttributeValue> grandparentRole;
        bool expected;
    };
    const Case cases[] = {
        {"toolbar", std::string("AXToolbar"), true},
        {"group", std::string("AXGroup"), false},
        {"role of another kind", true, false},
        {"no role", std::nullopt, false},
    };
    for (const auto& [name, role, expected] : cases) {
        if (role) {
            grandparent.set("AXRole", *role);
        } else {
            grandparent.remove("AXRole");
        }
        // Focusing the address field twice in a row would be no change and would keep the previous
        // row's decision, hence the detour over its parent.
        sim.focus(chrome, parent);
        sim.focus(chrome, address);  // a new focus change re-decides
        EXPECT_EQ(monitor->focus.trackingChromeAddress, expected) << name;
    }
}

TEST_F(FocusResolution, AddressBarTestRunsForChromiumFamilyBrowsersOnly) {
    const std::pair<const char*, bool> browsers[] = {{"com.google.Chrome", true},
                                                     {"com.google.chrome.for.testing", true},
                                                     {"org.chromium.Chromium", true},
                                                     {"org.mozilla.firefox", false}};
    start();
    platform::ProcessID pid = 700;
    // Every browser gets the same tree under its own process ID, so the bundle identifier is the
    // only difference that can change the result.
    for (const auto& [bundleID, tracked] : browsers) {
        startApplication(sim, ++pid, bundleID);
        auto toolbar = sim.makeElement(pid);
        toolbar.set("AXRole", std::string("AXToolbar"));
        auto group = sim.makeElement(pid);
        group.set("AXParent", toolbar);
        auto address = makeField(pid, "AXTextField", {{200, 100}, {400, 30}});
        address.set("AXParent", group);
        sim.focus(pid, address);
        sim.activateApplication(pid);
        // The observer is still on the editor, so a notification from the new process would not
        // arrive; the key event is what finds the new focus.
        sim.keyDown(keyA);
        EXPECT_EQ(monitor->focus.trackingChromeAddress, tracked) << bundleID;
    }
}

// For Spotlight the anchor is the focused window's rectangle instead of the search field's. The
// field is still reported as itself, so the two differ here.
TEST_F(FocusResolution, SpotlightAnchorsAtItsPanel) {
    constexpr platform::ProcessID spotlight = 600;
    auto app = startApplication(sim, spotlight, "com.apple.Spotlight");
    auto panel = sim.makeElement(spotlight);
    panel.set("AXPosition", platform::Point{300, 120}).set("AXSize", platform::Size{680, 56});
    app.set("AXFocusedWindow", panel);
    auto search = makeField(spotlight, "AXTextField", {{340, 130}, {600, 36}});
    sim.focus(spotlight, search);
    sim.activateApplication(spotlight);
    start();

    EXPECT_EQ(monitor->focus.anchorKind, "panel");
    EXPECT_EQ(monitor->focus.anchor, (RectObject{300, 120, 680, 56}));
    EXPECT_EQ(monitor->focus.field, (RectObject{340, 130, 600, 36}));

    // The search field stays valid, so losing the panel's size changes the kind of the anchor but
    // does not remove it.
    panel.remove("AXSize");
    refresh();
    EXPECT_EQ(monitor->focus.anchorKind, "field") << "a panel without a rectangle falls back";
}

// The focused and the observed process are separate values and may differ for a while. Only after
// the refresh do they agree, with the old observer gone and exactly one on the new process.
TEST_F(FocusResolution, ObserverFollowsTheFocusedApplication) {
    start();
    EXPECT_EQ(sim.activeObserverCount(editor), 1u);

    constexpr platform::ProcessID other = 700;
    startApplication(sim, other, "com.example.Other");
    sim.focus(other, makeField(other, "AXTextField", {{0, 0}, {100, 20}}));
    sim.activateApplication(other);
    sim.keyDown(keyA);  // a key event resolves the focus but attaches no observer
    EXPECT_EQ(monitor->focus.focusedPID, other);
    EXPECT_EQ(monitor->focus.observedPID, editor);

    refresh();
    EXPECT_EQ(sim.activeObserverCount(editor), 0u);
    EXPECT_EQ(sim.activeObserverCount(other), 1u);
    EXPECT_EQ(monitor->focus.observedPID, other);
}

// The process is recorded as observed even when no observer could be made. That record stops a new
// attempt on every refresh, and it is overwritten once another application has been focused.
TEST_F(FocusResolution, FailedObserverIsNotRetriedForTheSameProcess) {
    constexpr platform::ProcessID stubborn = 800;
    startApplication(sim, stubborn, "com.example.Stubborn");
    sim.focus(stubborn, makeField(stubborn, "AXTextField", {{0, 0}, {100, 20}}));
    sim.failObserverCreation(stubborn);
    sim.activateApplication(stubborn);
    start();
    refresh();
    refresh();
    const auto attempts = [&] {
        const auto& all = sim.observerCreations();
        return std::count(all.begin(), all.end(), stubborn);
    };
    EXPECT_EQ(attempts(), 1);
    EXPECT_EQ(monitor->focus.observedPID, stubborn);
    EXPECT_FALSE(monitor->focus.focusObserver);

    // The refresh in between is needed: without it the monitor would never see the editor and
    // would still hold the record of the failed process.
    sim.activateApplication(editor);
    refresh();
    sim.activateApplication(stubborn);
    refresh();
    EXPECT_EQ(attempts(), 2) << "after focus went elsewhere and back, it is tried again";

    // Now the observer can be created but its registration fails. This counts as a failure too: no
    // active observer remains, and the second refresh makes no fourth attempt.
    sim.failObserverCreation(stubborn, false);
    sim.failNotificationRegistration(stubborn);
    sim.activateApplication(editor);
    refresh();
    sim.activateApplication(stubborn);
    refresh();
    refresh();
    EXPECT_EQ(attempts(), 3);
    EXPECT_EQ(sim.activeObserverCount(stubborn), 0u);
}

// The notification names the element that already has the focus. It still costs a refresh, but
// since the resulting state is the same as before, no line is published.
TEST_F(FocusResolution, FocusNotificationRunsExactlyOneRefresh) {
    start();
    const std::size_t lines = lineCount();
    const int roleReads = scene.textArea.requestCount("AXRole");
    sim.postNotification(editor, sim::focusedElementChanged, scene.textArea);
    EXPECT_EQ(scene.textArea.requestCount("AXRole"), roleReads + 1);
    EXPECT_EQ(lineCount(), lines) << "an unchanged, unforced state within the second";
}

TEST_F(FocusResolution, ExcludedAndOwnProcessCountAsNoApplication) {
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "own process" : "excluded process");
        if (own) {
            // The running monitor is stopped before another takes its place, and the process ID is
            // changed before the new one is created.
            monitor->stop();
            sim.setCurrentProcessID(editor);
            create();
        } else {
            create(editor);
        }
        start();
        sim.keyDown(keyA);
        EXPECT_EQ(monitor->focus.focusedPID, 0);
        EXPECT_EQ(monitor->focus.observedPID, 0);
        EXPECT_EQ(sim.activeObserverCount(editor), 0u);
        EXPECT_FALSE(monitor->focus.anchor);
        EXPECT_EQ(lastState()["visible"], false);
        // Released so that the second round begins with no key down.
        sim.keyUp(keyA);
    }
}

// Losing the element and losing the application are different outcomes. Without an element the
// process and its observer stay; without an application both are reset to 0.
TEST_F(FocusResolution, NoApplicationAndNoFocusedElementOutcomes) {
    start();
    sim.keyDown(keyA);
    sim.clearFocus(editor);
    refresh();
    EXPECT_FALSE(monitor->focus.lastFocus);
    EXPECT_EQ(monitor->focus.focusedPID, editor) << "no focused element keeps the process";
    EXPECT_EQ(monitor->focus.observedPID, editor) << "and the observer";
    EXPECT_FALSE(monitor->capture.activity.isTyping);

    sim.focus(editor, scene.textArea);
    refresh();
    // The loss cleared the last focus, so there is nothing left for the element to be equal to.
    // The loss itself is not counted: the number goes from 1 to 2 on the return.
    EXPECT_EQ(monitor->focus.focusID, 2) << "the same element after a loss counts as a change";

    const std::string kind = monitor->focus.anchorKind;
    // Both sources must be empty here, because the frontmost application would otherwise stand in
    // for the missing focused one.
    sim.setFocusedApplication(std::nullopt);
    sim.setFrontmostApplication(std::nullopt);
    refresh();
    EXPECT_EQ(monitor->focus.focusedPID, 0);
    EXPECT_EQ(monitor->focus.observedPID, 0);
    EXPECT_EQ(monitor->focus.anchorKind, kind) << "kept from the last editable outcome";

    sim.setFrontmostApplication(editor);  // the system-wide element still says nothing
    refresh();
    EXPECT_EQ(monitor->focus.focusedPID, editor) << "the frontmost application stands in";
    // The text area was lost together with the application, so finding it again is once more a
    // change, from 2 to 3.
    EXPECT_EQ(monitor->focus.focusID, 3);
}

TEST_F(FocusResolution, ManualAccessibilityIsSwitchedOnOncePerProcess) {
    // Counts attempts from the simulator's log, which also holds the writes that failed, and
    // checks along the way that each one wrote true.
    const auto writesFor = [&](platform::ProcessID pid) {
        int count = 0;
        for (const auto& write : sim.attributeWrites()) {
            if (write.pid == pid && write.attribute == "AXManualAccessibility") {
                EXPECT_EQ(write.value, platform::AttributeValue(true));
                ++count;
            }
        }
        return count;
    };
    constexpr platform::ProcessID safari = 900, relaunched = 901;
    sim.setAttributeWritesSucceed(false);  // a failed write is not retried either
    startApplication(sim, safari, "com.apple.Safari");
    sim.focus(safari, makeField(safari, "AXTextField", {{0, 0}, {100, 20}}));
    sim.activateApplication(safari);
    start();
    refresh();
    sim.keyDown(keyA);
    // start(), the refresh and the key press each resolve the focus, yet one attempt is made: what
    // is remembered is the attempt, not its success.
    EXPECT_EQ(writesFor(safari), 1);
    EXPECT_EQ(writesFor(editor), 0) << "not in the list";

    // The same bundle identifier under a new process ID gets its own write, because the setting
    // belongs to the running process and is lost with it.
    sim.removeApplication(safari);
    startApplication(sim, relaunched, "com.apple.Safari");
    sim.focus(relaunched, makeField(relaunched, "AXTextField", {{0, 0}, {100, 20}}));
    sim.activateApplication(relaunched);
    refresh();
    refresh();
    EXPECT_EQ(writesFor(relaunched), 1);
}

TEST_F(FocusResolution, NoBundleIdentifierMeansNoSpecialHandling) {
    constexpr platform::ProcessID anonymous = 950;
    auto app = startApplication(sim, anonymous, std::nullopt);
    auto window = sim.makeElement(anonymous);
    // A complete window rectangle is on offer, so the anchor would become a panel if the Spotlight
    // handling were applied here.
    window.set("AXPosition", platform::Point{0, 0}).set("AXSize", platform::Size{50, 50});
    app.set("AXFocusedWindow", window);
    sim.focus(anonymous, makeField(anonymous, "AXTextField", {{5, 5}, {40, 20}}));
    sim.activateApplication(anonymous);
    start();
    EXPECT_EQ(monitor->focus.anchorKind, "field");
    EXPECT_FALSE(monitor->focus.trackingChromeAddress);
    EXPECT_TRUE(sim.attributeWrites().empty());
}

}  // namespace
}  // namespace dtm::testing
