#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "monitor/monitor_fixture.h"

namespace dtm::testing {
namespace {

/// Over long random runs of keys, modifiers, pointer activity, focus moves, application switches,
/// permission changes and time, no line ever shows a pressed key or an anchor while the focused
/// element is a password field or secure input is on.
///
/// Focus moves reach the monitor the way the platform announces them: the focus observer within
/// the observed application and an activation notification on a switch. Where no observer is
/// attached yet, the step lets time pass instead, so that the refresh timer attaches it.
class PrivacyProperty : public MonitorTest {
  protected:
    struct Application {
        platform::ProcessID pid;
        std::vector<sim::SimElement> elements;
        std::vector<bool> secret;
    };

    void buildWorld() {
        const auto password = [&](platform::ProcessID pid, platform::Rect frame) {
            auto field = makeField(pid, "AXTextField", frame);
            field.set("AXSubrole", std::string("AXSecureTextField"));
            field.set("AXSelectedTextRange", platform::Range{0, 0});
            field.setParameterized("AXBoundsForRange", platform::Rect{frame.origin, {1, 16}});
            return field;
        };
        const auto button = makeField(sim::DefaultScene::editorPid, "AXButton", {{5, 5}, {60, 20}});
        applications.push_back(
            {sim::DefaultScene::editorPid,
             {scene.textArea, password(sim::DefaultScene::editorPid, {{100, 520}, {200, 22}}),
              button},
             {false, true, false}});

        constexpr platform::ProcessID browser = 700;
        sim.addApplication(browser, std::string("com.google.Chrome"));
        auto search = makeField(browser, "AXTextField", {{300, 80}, {500, 28}});
        search.setSettable("AXValue", true);
        applications.push_back(
            {browser, {search, password(browser, {{300, 300}, {240, 24}})}, {false, true}});
        sim.focus(browser, search);

        monitorActivations = sim.addActivationObserver([weak = std::weak_ptr(monitor)] {
            if (const auto strong = weak.lock()) strong->refresh(nullptr, std::nullopt, false);
        });
    }

    const Application* focusedApplication() const {
        for (const auto& app : applications)
            if (sim.focusedApplication() == app.pid) return &app;
        return nullptr;
    }

    bool secretOnScreen() {
        if (sim.isSecureEventInputEnabled()) return true;
        const Application* app = focusedApplication();
        if (!app) return false;
        const auto focused = sim.focusedElement(app->pid);
        for (std::size_t i = 0; i < app->elements.size(); ++i)
            if (focused && *focused == app->elements[i] && app->secret[i]) return true;
        return false;
    }

    /// Moves the focus within the focused application when the move will be announced;
    /// otherwise lets the refresh timer attach the observer first. When applications announce
    /// their focus late, the move is the application's answer to a Tab or a click, and the keys
    /// of the following steps may reach the new focus before its announcement.
    void moveFocus(std::mt19937& random) {
        const Application* app = focusedApplication();
        if (!app) return;
        if (sim.activeObserverCount(app->pid) == 0) {
            sim.advance(1.0);
            return;
        }
        if (announcementsLate) {
            if (random() % 2) {
                sim.keyDown(48);
                sim.keyUp(48);
            } else {
                sim.click(sim::MouseButton::left);
            }
            sink.clear();  // what the input itself published belongs to the focus it left
        }
        sim.focus(app->pid, app->elements[random() % app->elements.size()]);
    }

    void randomStep(std::mt19937& random) {
        static constexpr std::uint16_t keys[] = {0,  1,  2,  11, 12, 18, 31,
                                                 36, 48, 49, 51, 53, 76, 123};
        static constexpr std::uint16_t modifiers[] = {56, 60, 59, 55, 58, 57, 63};
        const auto pick = [&](auto& list) {
            return list[std::uniform_int_distribution<std::size_t>(0, std::size(list) - 1)(random)];
        };
        switch (std::uniform_int_distribution<int>(0, 20)(random)) {
            case 0:
            case 1:
            case 2:
            case 3:
            case 4:
                sim.keyDown(pick(keys));
                break;
            case 5:
            case 6:
            case 7:
                sim.keyUp(pick(keys));
                break;
            case 8:
                sim.modifierDown(pick(modifiers));
                break;
            case 9:
                for (const auto modifier : modifiers)
                    if (sim.keyState(modifier)) sim.modifierUp(modifier);
                break;
            case 10:
                sim.pointerMove({double(random() % 800), double(random() % 600)});
                break;
            case 11:
            case 12:
                moveFocus(random);
                break;
            case 13:
                sim.activateApplication(pick(applications).pid);
                break;
            case 14:
                sim.setSecureInput(random() % 4 == 0);
                break;
            case 15:
                sim.setProcessTrusted(random() % 8 != 0);
                break;
            case 16:
                sim.setListenEventAccess(random() % 8 != 0);
                break;
            case 17:
                sim.disableTaps(sim::TapDisabledReason::timeout);
                break;
            case 18:  // the host's "resume"
                monitor->capture.activity.setGlobalPause(false);
                monitor->publishState(false);
                break;
            default:
                sim.advance(std::uniform_real_distribution<double>(0, 1.5)(random));
                break;
        }
    }

    /// Runs the random steps and checks every line against the true focus; at least
    /// `minimumVisible` visible lines show that typing was seen at all.
    void checkProperty(std::uint32_t seed, std::size_t minimumVisible);

    std::vector<Application> applications;
    platform::ActivationObservation monitorActivations;
    bool announcementsLate = false;
};

TEST_F(PrivacyProperty, NothingIsShownWhileASecretIsBeingTyped) {
    checkProperty(20240611, 400);
}

TEST_F(PrivacyProperty, NothingIsShownWhenFocusMovesAreAnnouncedLate) {
    // Applications announce a focus they moved 15 ms late: keys of the next steps reach the new
    // focus while the accessibility answers still name the old one.
    announcementsLate = true;
    sim.setFocusAnnouncementDelay(0.015);
    checkProperty(20261216, 200);
}

void PrivacyProperty::checkProperty(std::uint32_t seed, std::size_t minimumVisible) {
    create();
    buildWorld();
    start();

    std::mt19937 random(seed);
    std::size_t checked = 0, checkedWhileSecret = 0, visible = 0;
    for (int step = 0; step < 20000; ++step) {
        sink.clear();
        randomStep(random);
        const bool secret = secretOnScreen();
        for (const auto& line : sink.lines()) {
            ASSERT_TRUE(isCanonicalStateLine(line)) << "seed " << seed << " step " << step;
            const Message state = Message::parse(line);
            ++checked;
            if (state["visible"] == true) ++visible;
            if (!secret) continue;
            ++checkedWhileSecret;
            ASSERT_FALSE(state.contains("anchor"))
                << "seed " << seed << " step " << step << ": " << line;
            ASSERT_EQ(state["pressed"], Message::array())
                << "seed " << seed << " step " << step << ": " << line;
        }
    }
    // The run must have exercised both sides of the property.
    EXPECT_GT(visible, minimumVisible);
    EXPECT_GT(checkedWhileSecret, 500u);
    EXPECT_GT(checked, 3000u);
    sim.removeActivationObserver(monitorActivations);
}

}  // namespace
}  // namespace dtm::testing
