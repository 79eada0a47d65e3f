#pragma once

#include <string_view>

#include "platform/platform.h"
#include "platform/sim/sim_accessibility.h"
#include "platform/sim/sim_element.h"
#include "platform/sim/sim_events.h"
#include "platform/sim/sim_key_layout.h"
#include "platform/sim/sim_keyboard.h"
#include "platform/sim/sim_main_loop.h"
#include "platform/sim/sim_system.h"
#include "platform/sim/sim_workspace.h"

namespace dtm::sim {

/// A deterministic simulated platform: one small world that the code under test sees through
/// the platform interfaces and that a test drives through the methods of the services it is
/// made of:
///
/// - `SimMainLoop`: virtual time (`now`, `advance`), timers, posted work, sources;
/// - `SimAccessibility`: applications, elements and their attributes, focus, observers;
/// - `SimEvents`: listen access, taps, key and flag state, key and pointer events, secure
///   input, the pointer, the window list;
/// - `SimKeyboard`: input sources, key layouts, key translation, keyboard type;
/// - `SimWorkspace`: the frontmost application, bundle identifiers, activation notifications;
/// - `SimSystem`: the wall clock and the own process id.
///
/// A new world has both permissions granted, secure input off, keyboard type 40 (ANSI), the
/// built-in input sources (US current), own process id 100, no application, the pointer at
/// (0, 0) with warps succeeding, and an empty window list. `buildDefaultWorld` adds the text
/// editor scene.
///
/// Everything but `post` belongs to one thread (the test's, or the one calling `run()`).
class SimPlatform final : public platform::Platform,
                          public SimMainLoop,
                          public SimSystem,
                          public SimKeyboard,
                          public SimAccessibility,
                          public SimEvents,
                          public SimWorkspace {
  public:
    SimPlatform()
        : SimSystem(static_cast<SimMainLoop&>(*this)),
          SimAccessibility(static_cast<SimMainLoop&>(*this)),
          SimEvents(static_cast<SimMainLoop&>(*this), static_cast<SimKeyboard&>(*this)),
          SimWorkspace(static_cast<SimAccessibility&>(*this)) {}

    SimPlatform(const SimPlatform&) = delete;
    SimPlatform& operator=(const SimPlatform&) = delete;

    platform::Accessibility& accessibility() override { return *this; }
    platform::EventServices& events() override { return *this; }
    platform::KeyboardServices& keyboard() override { return *this; }
    platform::Workspace& workspace() override { return *this; }
    platform::MainLoop& mainLoop() override { return *this; }
    platform::SystemServices& system() override { return *this; }
};

/// The text editor scene of the default world.
struct DefaultScene {
    static constexpr platform::ProcessID editorPid = 4242;
    static constexpr std::string_view editorBundleID = "com.example.TextEditor";

    SimElement application;
    SimElement window;
    /// The focused "AXTextArea": editable, enabled, "AXValue" settable, at (100, 200) sized
    /// 400 x 300, selection (5, 0), "AXBoundsForRange" (150, 210, 0, 18).
    SimElement textArea;
};

/// Adds the text editor scene to a new world: application 4242 "com.example.TextEditor",
/// frontmost and focused, with its window (in the window list too) and its focused text area.
DefaultScene buildDefaultWorld(SimPlatform& sim);

/// Adjusts a world by scene words, comma-separated (blanks around words are ignored, unknown
/// words too):
///
/// - `warp-fails`: pointer warps return a non-zero status and the pointer stays;
/// - `pointer-unreadable`: the pointer location cannot be read;
/// - `no-accessibility`: the process is not trusted for accessibility;
/// - `no-input-monitoring`: listen access is not granted;
/// - `secure-input`: secure keyboard entry is on;
/// - `iso-keyboard`: keyboard type 41 (ISO);
/// - `german`: the German layout is the current source and keyboard layout;
/// - `romaji`: the Romaji input method is current, with US as the current keyboard layout;
/// - `no-input-source`: no current input source and no current keyboard layout.
void applyScene(SimPlatform& sim, std::string_view words);

/// The environment variable that the simulated build of the program reads for scene words.
/// It exists only in the simulated world; the real backends know nothing of it.
inline constexpr const char* sceneVariable = "DORVAN_SIM_SCENE";

}  // namespace dtm::sim
