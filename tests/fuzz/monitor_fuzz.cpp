// The monitor on the simulated world, driven by a script read from the fuzzer's bytes: keys,
// modifiers, pointer activity, focus moves and application switches, permissions, secure input,
// disabled taps, the host's "resume", time, and platform answers gone wrong (errors, a process
// that does not answer, values of the wrong kind, odd numbers, a failing parameterised read, a
// missing input source). After every step each line written is checked against the protocol's
// rules, and no line shows a pressed key or an anchor while the focused element is a password
// field or secure input is on.
//
// Focus moves reach the monitor only the way the platform announces them (the focus observer,
// an activation); where no observer is attached yet, the step lets time pass instead. Answers go
// wrong only on elements that are not secret: a password field that stops saying it is one is
// no longer one for anyone.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "fuzz_check.h"
#include "layout/key_identifiers.h"
#include "monitor/message_channel.h"
#include "monitor/typing_monitor.h"
#include "output_rules.h"
#include "platform/sim/sim_platform.h"
#include "support/string_sink.h"

namespace {

using namespace dtm;
using sim::SimElement;

constexpr platform::ProcessID browserPid = 700;
constexpr std::uint16_t keys[] = {0, 1, 2, 11, 12, 18, 31, 36, 48, 49, 51, 53, 76, 123, 50, 10};
constexpr std::uint16_t modifiers[] = {56, 60, 59, 55, 58, 57, 63, 61, 54};
// Names that case 18 of act() may fail, remove or overwrite, and only on an element that is not
// secret. A password field's AXSubrole therefore stays as password() set it.
constexpr const char* attributes[] = {"AXRole",    "AXPosition", "AXSize",  "AXSelectedTextRange",
                                      "AXEnabled", "AXEditable", "AXValue", "AXParent",
                                      "AXWindow",  "AXFocused",  "AXTitle", "AXSubrole"};
constexpr const char* inputSources[] = {
    "com.apple.keylayout.US", "com.apple.keylayout.German", "com.apple.keylayout.Dvorak",
    "com.apple.inputmethod.Kotoeri.RomajiTyping.Japanese", "nonexistent"};

// One process with its elements. The two vectors run in parallel: secret[i] says whether
// elements[i] is a password field, so an element added to one needs its flag at the same index in
// the other. The element list may not be empty, since picking draws an index up to size() - 1.
struct Application {
    platform::ProcessID pid;
    std::vector<SimElement> elements;
    std::vector<bool> secret;
};

// One simulated machine with the monitor running on it. act() changes the simulation, the monitor
// writes through channel_ into sink_, and checkLines() reads the text back and compares it with
// what the simulation itself says about focus and secure input.
class World {
  public:
    // The monitor is created before build(), because the activation callback takes a weak pointer
    // to it and would otherwise hold an empty one for good. Lines written during setup are checked
    // here, before the first step() clears them.
    World() : scene_(sim::buildDefaultWorld(sim_)) {
        monitor_ = TypingMonitor::create(sim_, keyboardType_, channel_, 0);
        build();
        monitor_->refresh(nullptr, std::nullopt, false);
        checkLines();
    }
    // The activation observer goes first, so no activation can call refresh() on a monitor that
    // has been stopped.
    ~World() {
        sim_.removeActivationObserver(activations_);
        monitor_->stop();
    }

    // Clearing first leaves only this step's lines in the sink. They are judged by the secrecy
    // that holds after the action, so a line written while focus moves to a password field must
    // already be without anchor and pressed keys.
    void step(FuzzedDataProvider& input) {
        sink_.clear();
        act(input);
        checkLines();
    }

  private:
    // Makes an element that answers like a working control, with an empty selection at 0 and a
    // caret rectangle 1 wide and 16 high at the frame's origin.
    SimElement field(platform::ProcessID pid, const char* role, platform::Rect frame) {
        auto element = sim_.makeElement(pid);
        element.set("AXRole", std::string(role));
        element.set("AXPosition", frame.origin);
        element.set("AXSize", frame.size);
        element.set("AXEnabled", true);
        element.set("AXSelectedTextRange", platform::Range{0, 0});
        element.setParameterized("AXBoundsForRange", platform::Rect{frame.origin, {1, 16}});
        return element;
    }
    // The role stays AXTextField; the subrole alone tells this element from an ordinary text
    // field.
    SimElement password(platform::ProcessID pid, platform::Rect frame) {
        auto element = field(pid, "AXTextField", frame);
        element.set("AXSubrole", std::string("AXSecureTextField"));
        return element;
    }

    void build() {
        const auto editor = sim::DefaultScene::editorPid;
        applications_.push_back({editor,
                                 {scene_.textArea, password(editor, {{100, 520}, {200, 22}}),
                                  field(editor, "AXButton", {{5, 5}, {60, 20}}),
                                  field(editor, "AXComboBox", {{5, 40}, {160, 24}})},
                                 {false, true, false, false}});
        sim_.addApplication(browserPid, std::string("com.google.Chrome"));
        auto search = field(browserPid, "AXTextField", {{300, 80}, {500, 28}});
        search.setSettable("AXValue", true);
        applications_.push_back(
            {browserPid, {search, password(browserPid, {{300, 300}, {240, 24}})}, {false, true}});
        sim_.focus(browserPid, search);
        // The simulation keeps this callback. A weak pointer lets the monitor be destroyed while
        // the callback still exists, and lock() makes a late call do nothing.
        activations_ = sim_.addActivationObserver([weak = std::weak_ptr(monitor_)] {
            if (const auto strong = weak.lock()) strong->refresh(nullptr, std::nullopt, false);
        });
    }

    // Null when the focused process is none of those listed; moveFocus() then does nothing and
    // secretFocused() goes by secure input alone.
    const Application* focusedApplication() const {
        for (const auto& app : applications_)
            if (sim_.focusedApplication() == app.pid) return &app;
        return nullptr;
    }

    // Works out the expected secrecy from the simulation and not from the monitor's output, so a
    // wrong belief in the monitor can't hide itself. Secure input counts on its own, whichever
    // element has focus.
    bool secretFocused() const {
        if (const_cast<sim::SimPlatform&>(sim_).isSecureEventInputEnabled()) return true;
        const Application* app = focusedApplication();
        if (!app) return false;
        const auto focused = sim_.focusedElement(app->pid);
        for (std::size_t i = 0; i < app->elements.size(); ++i)
            if (focused && *focused == app->elements[i] && app->secret[i]) return true;
        return false;
    }

    // The range includes both ends, so for the 16 entries of keys the index runs from 0 to 15. An
    // empty list would make size - 1 wrap round to a huge index. The entry comes back as a copy.
    template <class List>
    auto pick(FuzzedDataProvider& input, const List& list) {
        return list[input.ConsumeIntegralInRange<std::size_t>(0, std::size(list) - 1)];
    }

    /// A value of some kind for an attribute: right, wrong or odd.
    platform::AttributeValue oddValue(FuzzedDataProvider& input) {
        const auto number = [&] {
            switch (input.ConsumeIntegralInRange<int>(0, 4)) {
                case 0:
                    return std::numeric_limits<double>::quiet_NaN();
                case 1:
                    return std::numeric_limits<double>::infinity();
                case 2:
                    return -1e300;
                case 3:
                    return 0.0;
                default:
                    return input.ConsumeFloatingPointInRange<double>(-5000, 5000);
            }
        };
        switch (input.ConsumeIntegralInRange<int>(0, 7)) {
            case 0:
                return platform::OtherValue{"number"};
            case 1:
                // At most 12 bytes, while AXSecureTextField has 17, so a random string can't turn
                // a plain element into a password field that secretFocused() doesn't know about.
                return input.ConsumeRandomLengthString(12);
            case 2:
                return input.ConsumeBool();
            case 3:
                // Braces fix the order of the calls from left to right, so the same bytes give the
                // same point on every compiler.
                return platform::Point{number(), number()};
            case 4:
                return platform::Size{number(), number()};
            case 5:
                return platform::Rect{{number(), number()}, {number(), number()}};
            case 6:
                // Both numbers span all 64 bits: either may be negative, and their sum may not fit
                // in 64 bits.
                return platform::Range{input.ConsumeIntegral<std::int64_t>(),
                                       input.ConsumeIntegral<std::int64_t>()};
            default:
                return scene_.application.handle();
        }
    }

    /// An element that is not secret, of any application.
    SimElement* plainElement(FuzzedDataProvider& input) {
        // Returns null when the draw lands on a password field, and the step then changes nothing.
        // The pointer leads into applications_, which isn't resized after build(), so it stays
        // valid.
        auto& app =
            applications_[input.ConsumeIntegralInRange<std::size_t>(0, applications_.size() - 1)];
        const std::size_t index =
            input.ConsumeIntegralInRange<std::size_t>(0, app.elements.size() - 1);
        return app.secret[index] ? nullptr : &app.elements[index];
    }

    void moveFocus(FuzzedDataProvider& input) {
        const Application* app = focusedApplication();
        if (!app) return;
        // With nobody listening, a move onto a password field would make checkLines() expect
        // secrecy that the monitor had not been told of. Letting time pass gives it a chance to
        // attach its observer.
        if (sim_.activeObserverCount(app->pid) == 0) {
            sim_.advance(1.0);
            return;
        }
        sim_.focus(app->pid, pick(input, app->elements));
    }

    void act(FuzzedDataProvider& input) {
        // Both ends count, so there are 24 possible draws and the number of labels sets the
        // weight: three lead to a key press, two to a release, two to a focus move, and 22 and 23
        // go to default, where time passes.
        switch (input.ConsumeIntegralInRange<int>(0, 23)) {
            case 0:
            case 1:
            case 2:
                sim_.keyDown(pick(input, keys));
                break;
            case 3:
            case 4:
                sim_.keyUp(pick(input, keys));
                break;
            case 5:
                sim_.modifierDown(pick(input, modifiers));
                break;
            case 6:
                for (const auto modifier : modifiers)
                    if (sim_.keyState(modifier)) sim_.modifierUp(modifier);
                break;
            case 7:
                sim_.pointerMove({input.ConsumeFloatingPointInRange<double>(-100, 2000),
                                  input.ConsumeFloatingPointInRange<double>(-100, 2000)});
                break;
            case 8:
                sim_.click(input.ConsumeBool() ? sim::MouseButton::left : sim::MouseButton::right);
                break;
            case 9:
            case 10:
                moveFocus(input);
                break;
            case 11:
                sim_.activateApplication(pick(input, applications_).pid);
                break;
            case 12:
                sim_.setSecureInput(input.ConsumeIntegralInRange<int>(0, 3) == 0);
                break;
            case 13:
                sim_.setProcessTrusted(input.ConsumeIntegralInRange<int>(0, 7) != 0);
                break;
            case 14:
                sim_.setListenEventAccess(input.ConsumeIntegralInRange<int>(0, 7) != 0);
                break;
            case 15:
                sim_.disableTaps(input.ConsumeBool() ? sim::TapDisabledReason::timeout
                                                     : sim::TapDisabledReason::userInput);
                break;
            case 16:  // the host's "resume"
                // The pause is lifted before the state is published, so that the message is built
                // after the change.
                monitor_->capture.activity.setGlobalPause(false);
                monitor_->publishState(false);
                break;
            case 17:
                sim_.setCurrentInputSource(std::string_view(pick(input, inputSources)));
                break;
            case 18:
                if (auto* element = plainElement(input)) {
                    const char* attribute = pick(input, attributes);
                    switch (input.ConsumeIntegralInRange<int>(0, 2)) {
                        case 0:
                            element->fail(attribute);
                            break;
                        case 1:
                            element->remove(attribute);
                            break;
                        default:
                            element->set(attribute, oddValue(input));
                            break;
                    }
                }
                break;
            case 19:
                if (auto* element = plainElement(input)) {
                    if (input.ConsumeBool())
                        element->failParameterized("AXBoundsForRange");
                    else
                        element->setParameterized("AXBoundsForRange", oddValue(input));
                }
                break;
            case 20:
                if (auto* element = plainElement(input))
                    element->setUnresponsive(input.ConsumeBool());
                break;
            case 21:
                if (auto* element = plainElement(input)) {
                    element->setReportedPid(input.ConsumeBool()
                                                ? std::nullopt
                                                : std::optional<platform::ProcessID>(
                                                      input.ConsumeIntegral<std::int32_t>()));
                }
                break;
            default:
                sim_.advance(input.ConsumeFloatingPointInRange<double>(0, 1.5));
                break;
        }
    }

    void checkLines() {
        const bool secret = secretFocused();
        for (const auto line : fuzzing::outputLines(sink_.text)) {
            const Message state = fuzzing::checkOutputLine(line);
            // checkOutputLine() also accepts messages without a type, but here each line must be a
            // state message. The rules for those require pressed, so the lookup below finds it.
            FUZZ_CHECK(state.contains("type"));
            if (!secret) continue;
            FUZZ_CHECK(!state.contains("anchor"));
            FUZZ_CHECK(state["pressed"].empty());
        }
    }

    // Declared first because members below are built on it, and so destroyed last, after the
    // monitor that uses it. channel_ likewise follows the sink it writes to.
    sim::SimPlatform sim_;
    sim::DefaultScene scene_;
    testing::StringSink sink_;
    MessageChannel channel_{sink_};
    KeyboardType keyboardType_{sim_};
    std::shared_ptr<TypingMonitor> monitor_;
    std::vector<Application> applications_;
    platform::ActivationObservation activations_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    FuzzedDataProvider input(data, size);
    World world;
    // Each step draws at least one byte for its action, so the loop ends when the script runs out,
    // or after 2000 steps. A new World for each input keeps one run from affecting the next.
    for (int steps = 0; steps < 2000 && input.remaining_bytes() > 0; ++steps)
        world.step(input);
    return 0;
}
