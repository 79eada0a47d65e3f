/*
 * Tests the simulated platform's accessibility and workspace behaviour, on which tests of other
 * code can build. Applications and elements are added to a SimPlatform, changed through
 * SimElement, and then read through the calls that platform clients use. Focus changes reach a
 * callback only when an observer exists, is registered for the notification and has its source on
 * the run loop. Requests, writes and observer creations are recorded even when they fail, so tests
 * can check what was attempted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim_platform.h"

namespace dtm::sim {
namespace {

using platform::AttributeValue;
using platform::Element;

// One callback invocation, kept for later checks. The notification is stored as a string because
// the callback receives only a view, which need not outlive the call.
struct Delivery {
    Element element;
    std::string notification;
    void* context;
};

void recordDelivery(const Element& element, std::string_view notification, void* context) {
    // The log arrives through the context pointer, so the pointer given to addNotification must be
    // a std::vector<Delivery>; the cast cannot check this.
    auto* log = static_cast<std::vector<Delivery>*>(context);
    log->push_back({element, std::string(notification), context});
}

class SimFocusObserverTest : public ::testing::Test {
  protected:
    static constexpr platform::ProcessID pid = 500;

    // Members are initialised in declaration order, whatever the order written here. The simulator
    // must stay declared before the elements taken from it, and app before first and second, so
    // that the process is added before its elements are made.
    SimFocusObserverTest()
        : app(sim.addApplication(pid, "com.example.App")),
          first(sim.makeElement(pid)),
          second(sim.makeElement(pid)) {}

    // Creates an observer, registers it for focus changes of the application and puts its source
    // on the loop. The caller must hold the result, because deliveries end when it is released.
    platform::Observer observe() {
        auto observer = sim.createObserver(pid, recordDelivery);
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(
            sim.addNotification(observer, sim.createApplication(pid), focusedElementChanged, &log));
        sim.addSource(sim.observerRunLoopSource(observer));
        return observer;
    }

    SimPlatform sim;
    SimElement app;
    SimElement first;
    SimElement second;
    std::vector<Delivery> log;
};

TEST_F(SimFocusObserverTest, FiresOnlyOnRealChangesWithTheNewElementAndContext) {
    auto observer = observe();
    sim.focus(pid, first);
    sim.focus(pid, first);  // same element again: nothing
    sim.focus(pid, second);

    // Three focus calls give two deliveries. The size check is fatal because the lines below index
    // into the log.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(first.refersTo(log[0].element));
    EXPECT_TRUE(second.refersTo(log[1].element));
    EXPECT_EQ(log[1].notification, "AXFocusedUIElementChanged");
    EXPECT_EQ(log[1].context, &log);

    // The application element now answers the new focus, as a fresh but equal handle.
    auto focused = sim.copyAttributeValue(app.handle(), "AXFocusedUIElement");
    ASSERT_TRUE(focused);
    const Element* element = std::get_if<Element>(&*focused);
    ASSERT_TRUE(element != nullptr);
    // Operator == compares the underlying node, whereas sameReference tells handles apart. A
    // client that compared references would take this unchanged focus for a new one.
    EXPECT_TRUE(*element == second.handle());
    EXPECT_FALSE(element->sameReference(log[1].element));
}

TEST_F(SimFocusObserverTest, DeliversOnlyWhileTheSourceIsOnTheLoopAndTheObserverLives) {
    auto observer = observe();
    EXPECT_EQ(sim.activeObserverCount(pid), 1u);

    // Only the source is removed; the notification stays registered. Adding the source again is
    // therefore enough to resume, and the change missed in between is not delivered later, which
    // is why the log then holds one entry.
    sim.removeSource(sim.observerRunLoopSource(observer));
    sim.focus(pid, first);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(sim.activeObserverCount(pid), 0u);

    sim.addSource(sim.observerRunLoopSource(observer));
    sim.focus(pid, second);
    EXPECT_EQ(log.size(), 1u);

    observer.reset();  // released without removing its source
    sim.focus(pid, first);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(SimFocusObserverTest, FailureSwitchesAndCreationRecords) {
    sim.failObserverCreation(pid);
    EXPECT_FALSE(sim.createObserver(pid, recordDelivery));
    sim.failObserverCreation(pid, false);
    sim.failNotificationRegistration(pid);
    auto observer = sim.createObserver(pid, recordDelivery);
    ASSERT_TRUE(observer);
    // Creation and registration fail independently: this observer was created normally, yet its
    // registration is refused.
    EXPECT_FALSE(sim.addNotification(observer, app.handle(), focusedElementChanged, &log));
    // Both attempts are listed, the refused one as well as the successful one.
    EXPECT_EQ(sim.observerCreations(), (std::vector<platform::ProcessID>{pid, pid}));

    // An element of another process cannot be observed through this observer.
    sim.failNotificationRegistration(pid, false);
    // The registration switch is turned off first, so the refusal below can only come from the
    // differing process.
    SimElement other = sim.addApplication(pid + 1, std::nullopt);
    EXPECT_FALSE(sim.addNotification(observer, other.handle(), focusedElementChanged, &log));
}

TEST(SimAccessibility, ElementEqualityIsByNodeNotByReference) {
    SimPlatform sim;
    sim.addApplication(7, std::nullopt);
    SimElement a = sim.makeElement(7);
    SimElement b = sim.makeElement(7);
    const Element a1 = a.handle();
    const Element a2 = a.handle();
    EXPECT_FALSE(a1.sameReference(a2));
    EXPECT_TRUE(a1 == a2);
    EXPECT_FALSE(a1 == b.handle());
    // An empty element equals another empty one but not an element that refers to a node.
    EXPECT_FALSE(a1 == Element{});
    EXPECT_TRUE(Element{} == Element{});
    EXPECT_TRUE(sim.createApplication(7) == sim.createApplication(7));
}

TEST(SimAccessibility, AttributesAnswerValuesErrorsAndWrongKindsAndCountRequests) {
    SimPlatform sim;
    sim.addApplication(7, std::nullopt);
    SimElement e = sim.makeElement(7);
    // The setters return the element and can be chained. Values, read failures and settable
    // answers are configured per attribute.
    e.set("AXRole", std::string("AXTextField"))
        .set("AXPosition", platform::Size{1, 2})  // wrong kind on purpose
        .fail("AXSize")
        .setSettable("AXValue", true)
        .failSettable("AXTitle");

    EXPECT_EQ(sim.copyAttributeValue(e.handle(), "AXRole"),
              AttributeValue(std::string("AXTextField")));
    // The simulator hands back the Size as stored without checking that it suits the attribute, so
    // callers can be tested against wrong kinds.
    EXPECT_EQ(sim.copyAttributeValue(e.handle(), "AXPosition"),
              AttributeValue(platform::Size{1, 2}));
    EXPECT_FALSE(sim.copyAttributeValue(e.handle(), "AXSize"));
    EXPECT_FALSE(sim.copyAttributeValue(e.handle(), "AXMissing"));
    EXPECT_TRUE(sim.isAttributeSettable(e.handle(), "AXValue"));
    EXPECT_FALSE(sim.isAttributeSettable(e.handle(), "AXTitle"));
    EXPECT_FALSE(sim.isAttributeSettable(e.handle(), "AXRole"));
    EXPECT_EQ(e.requestCount("AXRole"), 2);  // one read, one settable query

    e.setUnresponsive(true);
    // AXRole still has its value, but an unresponsive element fails the read.
    EXPECT_FALSE(sim.copyAttributeValue(e.handle(), "AXRole"));
    EXPECT_EQ(sim.getPid(e.handle()), 7);  // the id travels with the reference
    e.setReportedPid(std::nullopt);
    EXPECT_FALSE(sim.getPid(e.handle()));
}

TEST(SimAccessibility, ParameterizedAnswersAndRecords) {
    SimPlatform sim;
    sim.addApplication(7, std::nullopt);
    SimElement e = sim.makeElement(7);
    // The answer is computed from the parameter: location 3 gives x = 10 * 3 = 30 with zero width
    // and height 18. Returning an empty optional for any other kind of parameter makes the request
    // fail.
    e.setParameterized("AXBoundsForRange", [](const AttributeValue& parameter) {
        const auto* range = std::get_if<platform::Range>(&parameter);
        if (range == nullptr) return std::optional<AttributeValue>{};
        return std::optional<AttributeValue>(
            platform::Rect{{10.0 * static_cast<double>(range->location), 0}, {0, 18}});
    });
    EXPECT_EQ(
        sim.copyParameterizedAttributeValue(e.handle(), "AXBoundsForRange", platform::Range{3, 0}),
        AttributeValue(platform::Rect{{30, 0}, {0, 18}}));
    EXPECT_FALSE(sim.copyParameterizedAttributeValue(e.handle(), "AXBoundsForRange",
                                                     std::string("not a range")));
    e.failParameterized("AXBoundsForRange");
    EXPECT_FALSE(
        sim.copyParameterizedAttributeValue(e.handle(), "AXBoundsForRange", platform::Range{3, 0}));
    // The successful request, the one with the wrong parameter and the one made to fail are all
    // recorded, in order.
    ASSERT_EQ(sim.parameterizedRequests().size(), 3u);
    EXPECT_EQ(sim.parameterizedRequests()[0].parameter, AttributeValue(platform::Range{3, 0}));
}

TEST(SimAccessibility, WritesAndTimeoutsAreRecordedAndWritesCanFail) {
    SimPlatform sim;
    SimElement app = sim.addApplication(7, "com.google.Chrome");
    sim.setMessagingTimeout(app.handle(), 0.12f);
    EXPECT_EQ(app.messagingTimeout(), 0.12f);
    ASSERT_EQ(sim.messagingTimeouts().size(), 1u);
    // Compared with ==, because each call to handle() yields a new reference to the same node.
    EXPECT_TRUE(sim.messagingTimeouts()[0].element == app.handle());

    EXPECT_TRUE(sim.setAttributeValue(app.handle(), "AXManualAccessibility", true));
    EXPECT_EQ(app.value("AXManualAccessibility"), AttributeValue(true));
    sim.setAttributeWritesSucceed(false);
    EXPECT_FALSE(sim.setAttributeValue(app.handle(), "AXManualAccessibility", false));
    // The refused write leaves the earlier true in place, yet it is recorded below with succeeded
    // set to false.
    EXPECT_EQ(app.value("AXManualAccessibility"), AttributeValue(true));
    ASSERT_EQ(sim.attributeWrites().size(), 2u);
    EXPECT_EQ(sim.attributeWrites()[1].pid, 7);
    EXPECT_FALSE(sim.attributeWrites()[1].succeeded);
}

TEST(SimAccessibility, QuitApplicationStopsAnsweringAndLeavesFocusAndFront) {
    SimPlatform sim;
    SimElement app = sim.addApplication(7, "com.example.A");
    SimElement field = sim.makeElement(7);
    field.set("AXRole", std::string("AXTextField"));
    // Focus within the application and activation of the application are separate steps; the
    // second one makes it frontmost and the system-wide focused application.
    sim.focus(7, field);
    sim.activateApplication(7);
    const Element system = sim.createSystemWide();
    ASSERT_TRUE(sim.copyAttributeValue(system, "AXFocusedApplication"));
    EXPECT_EQ(sim.frontmostApplicationPID(), 7);

    sim.removeApplication(7);
    // The handle is taken after the quit, and the role was never cleared, so the failed read is
    // due to the process being gone.
    EXPECT_FALSE(sim.copyAttributeValue(field.handle(), "AXRole"));
    EXPECT_FALSE(sim.copyAttributeValue(system, "AXFocusedApplication"));
    EXPECT_FALSE(sim.frontmostApplicationPID());
    EXPECT_FALSE(sim.bundleIdentifier(7));

    // The same pid started again is a new application: the old elements stay dead.
    sim.addApplication(7, "com.example.A");
    EXPECT_FALSE(sim.copyAttributeValue(field.handle(), "AXRole"));
    // A process that does not run: its application element answers nothing but its pid.
    EXPECT_FALSE(sim.copyAttributeValue(sim.createApplication(99), "AXRole"));
    EXPECT_EQ(sim.getPid(sim.createApplication(99)), 99);
    EXPECT_TRUE(sim.createApplication(99) == sim.createApplication(99));
}

TEST(SimWorkspace, ActivationMovesFrontAndFocusAndNotifiesOnlyRegisteredHandlersOnChange) {
    SimPlatform sim;
    sim.addApplication(1, "com.example.One");
    sim.addApplication(2, std::nullopt);
    int calls = 0;
    auto observation = sim.addActivationObserver([&] { ++calls; });

    sim.activateApplication(1);
    sim.activateApplication(1);  // already frontmost: no notification
    sim.activateApplication(2);
    // The first activation and the switch to process 2 count; the repeated one does not, which
    // gives 2.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(sim.frontmostApplicationPID(), 2);
    EXPECT_EQ(sim.focusedApplication(), 2);
    EXPECT_EQ(sim.bundleIdentifier(1), "com.example.One");
    EXPECT_FALSE(sim.bundleIdentifier(2));

    // The activation after this is a real change from 2 to 1, so the unchanged count shows that
    // the handler is gone.
    sim.removeActivationObserver(observation);
    sim.activateApplication(1);
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace dtm::sim
