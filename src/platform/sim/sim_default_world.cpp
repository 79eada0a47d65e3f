/*
 * Builds a small simulated desktop and then varies it by a comma-separated list of words. One half
 * creates an application, its window and a text area, links them through attributes, and focuses
 * and activates them. The other half cuts the list into words, trims them and turns each known one
 * into setter calls on the same SimPlatform.
 */
#include <string>
#include <string_view>

#include "platform/sim/sim_platform.h"

namespace dtm::sim {
namespace {

// Returns a view into the caller's buffer, so nothing is copied and the buffer must outlive the
// result. A word of only spaces and tabs gives an empty view.
std::string_view trimmed(std::string_view word) {
    const auto first = word.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = word.find_last_not_of(" \t");
    return word.substr(first, last - first + 1);
}

// A word that matches no branch, including an empty one from ",,", changes nothing and reports
// nothing. Matching is exact and case-sensitive.
void applySceneWord(SimPlatform& sim, std::string_view word) {
    if (word == "warp-fails") {
        sim.setWarpStatus(1);
    } else if (word == "pointer-unreadable") {
        sim.setPointerReadable(false);
    } else if (word == "no-accessibility") {
        sim.setProcessTrusted(false);
    } else if (word == "no-input-monitoring") {
        sim.setListenEventAccess(false);
    } else if (word == "secure-input") {
        sim.setSecureInput(true);
    } else if (word == "iso-keyboard") {
        sim.setKeyboardType(keyboard_type::iso);
    } else if (word == "german") {
        sim.setCurrentInputSource(catalogue::germanID);
        sim.setCurrentKeyboardLayout(catalogue::germanID);
    } else if (word == "romaji") {
        // Here the input source and the keyboard layout differ: romaji is paired with the US
        // layout, whereas "german" uses one ID for both.
        sim.setCurrentInputSource(catalogue::romajiID);
        sim.setCurrentKeyboardLayout(catalogue::usID);
    } else if (word == "no-input-source") {
        sim.setCurrentInputSource(platform::InputSource{});
        sim.setCurrentKeyboardLayout(platform::InputSource{});
    }
}

}  // namespace

DefaultScene buildDefaultWorld(SimPlatform& sim) {
    constexpr platform::ProcessID pid = DefaultScene::editorPid;
    SimElement application = sim.addApplication(pid, std::string(DefaultScene::editorBundleID));
    application.set("AXTitle", std::string("TextEditor"));

    SimElement window = sim.makeElement(pid);
    window.set("AXRole", std::string("AXWindow"))
        .set("AXParent", application)
        .set("AXPosition", platform::Point{80, 150})
        .set("AXSize", platform::Size{440, 370});

    SimElement textArea = sim.makeElement(pid);
    // The selection starts at 5 with length 0, a caret right after "Hello". The bounds answer is
    // fixed whatever range is asked for: zero width, 18 high, at (150, 210), which lies inside the
    // text area's own frame.
    textArea.set("AXRole", std::string("AXTextArea"))
        .set("AXParent", window)
        .set("AXEditable", true)
        .set("AXEnabled", true)
        .set("AXValue", std::string("Hello world"))
        .set("AXPosition", platform::Point{100, 200})
        .set("AXSize", platform::Size{400, 300})
        .set("AXSelectedTextRange", platform::Range{5, 0})
        .setSettable("AXValue", true)
        .setParameterized("AXBoundsForRange", platform::Rect{{150, 210}, {0, 18}});

    application.set("AXFocusedWindow", window).set("AXMainWindow", window);
    sim.focus(pid, textArea);
    sim.activateApplication(pid);
    // This frame repeats the window's AXPosition and AXSize above; change them together, or the
    // window list and the accessibility tree disagree.
    sim.setWindowList(std::vector<platform::WindowInfo>{{platform::WindowNumber{std::int64_t{pid}},
                                                         platform::WindowNumber{std::int64_t{0}},
                                                         platform::Rect{{80, 150}, {440, 370}}}});
    return {application, window, textArea};
}

void applyScene(SimPlatform& sim, std::string_view words) {
    while (!words.empty()) {
        const auto comma = words.find(',');
        // Without a comma, substr(0, npos) takes the whole rest. For "german, iso-keyboard" the
        // first pass applies "german" and the second trims " iso-keyboard".
        applySceneWord(sim, trimmed(words.substr(0, comma)));
        // Leaving here is what ends the loop after the last word: npos + 1 wraps to 0, so
        // remove_prefix would drop nothing and the same word would repeat forever.
        if (comma == std::string_view::npos) break;
        words.remove_prefix(comma + 1);
    }
}

}  // namespace dtm::sim
