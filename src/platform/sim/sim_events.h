#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/events.h"
#include "platform/sim/sim_main_loop.h"

namespace dtm::sim {

class SimKeyboard;

/// A simulated event tap.
class SimTapBody final : public platform::EventTapBody {
  public:
    SimTapBody(std::uint64_t mask, platform::TapCallback callback, void* context)
        : mask_(mask),
          callback_(callback),
          context_(context),
          source_(std::make_shared<SimSourceBody>()) {}

    std::uint64_t mask() const { return mask_; }
    platform::TapCallback callback() const { return callback_; }
    void* context() const { return context_; }
    const platform::RunLoopSource& source() const { return source_; }
    bool enabled = true;
    bool invalidated = false;

  private:
    std::uint64_t mask_;
    platform::TapCallback callback_;
    void* context_;
    platform::RunLoopSource source_;
};

/// The most recently created tap that someone still holds, as tests see it.
struct TapState {
    /// Such a tap exists.
    bool exists = false;
    bool enabled = false;
    bool invalidated = false;
    bool sourceOnLoop = false;
    std::uint64_t mask = 0;
};

/// Pointer buttons.
enum class MouseButton { left, right, other };

/// Why the system turned a tap off.
enum class TapDisabledReason { timeout, userInput };

/// The event services of the simulated world: permission, taps, physical key state, secure
/// input, the pointer and the window list.
///
/// Events reach a tap synchronously, at the moment a test injects them, and only while the tap
/// is alive, not invalidated, enabled and its source is on the loop; an event type reaches it
/// only when the type's bit is in its mask (types below 64). The two tap-disabled notices reach
/// it whatever its mask and its enabled state.
///
/// The key methods keep the key state, the flag word and the events consistent. Modifier keys:
/// 56 left shift (0x20000 | 0x2), 60 right shift (0x20000 | 0x4), 59/62 control (0x40000),
/// 58/61 option (0x80000), 54/55 command (0x100000), 63 function (0x800000); 57 caps lock
/// toggles 0x10000 on each press. Events carry the world's keyboard type and the virtual time.
class SimEvents : public platform::EventServices {
  public:
    SimEvents(SimMainLoop& loop, SimKeyboard& keyboard) : loop_(loop), keyboard_(keyboard) {}

    // platform::EventServices
    bool preflightListenEventAccess() override { return listenAccess_; }
    platform::EventTap tapCreate(std::uint64_t eventMask, platform::TapCallback callback,
                                 void* context) override;
    platform::RunLoopSource tapRunLoopSource(const platform::EventTap& tap) override;
    void tapEnable(const platform::EventTap& tap, bool enable) override;
    void tapInvalidate(const platform::EventTap& tap) override;
    std::uint64_t flagsState() override { return flags_; }
    bool keyState(std::uint16_t keyCode) override { return down_.contains(keyCode); }
    bool isSecureEventInputEnabled() override { return secureInput_; }
    int warpMouseCursorPosition(platform::Point point) override;
    std::optional<platform::Point> pointerLocation() override;
    std::optional<std::vector<platform::WindowInfo>> copyWindowList() override;

    // Switches.
    void setListenEventAccess(bool granted) { listenAccess_ = granted; }
    void setTapCreationFails(bool fail) { tapCreationFails_ = fail; }
    void setSecureInput(bool on) { secureInput_ = on; }

    // Keys. Each method updates the state first, then delivers its event.
    /// A key goes down: state, then a key-down event (10). Repeating it is an auto-repeat.
    void keyDown(std::uint16_t code);
    /// A key goes up: state, then a key-up event (11).
    void keyUp(std::uint16_t code);
    /// A modifier key goes down: key state and flag word, then a flags-changed event (12).
    void modifierDown(std::uint16_t code);
    /// A modifier key goes up: key state and flag word, then a flags-changed event (12). Caps
    /// lock sends nothing on release (its state toggles on the press).
    void modifierUp(std::uint16_t code);
    /// Sets the physical state of a key without any event.
    void setKeyState(std::uint16_t code, bool down);
    /// Sets the combined flag word without any event.
    void setFlagsState(std::uint64_t flags) { flags_ = flags; }
    /// A keyboard event of this type and key code with the present flags, keyboard type and
    /// virtual time.
    platform::Event makeKeyEvent(std::uint32_t type, std::uint16_t code) const;
    /// Delivers an event, as it stands, to every tap that takes it.
    void deliver(std::uint32_t type, const platform::Event& event);

    // Pointer events (also move the pointer where they say).
    void pointerMove(platform::Point to);
    /// Button down then up (types 1/2, 3/4, 25/26).
    void click(MouseButton button);
    /// Button down, a drag to `to` (types 6, 7, 27), button up.
    void drag(MouseButton button, platform::Point to);
    void scroll();
    /// The system turns every tap off and sends the notice.
    void disableTaps(TapDisabledReason reason);

    // Taps.
    std::size_t tapsCreated() const { return tapsCreated_; }
    TapState tapState() const;
    /// How many events (notices included) taps have received.
    std::size_t deliveredCount() const { return delivered_; }

    // Pointer.
    platform::Point pointer() const { return pointer_; }
    void setPointer(platform::Point at) { pointer_ = at; }
    /// Status every warp returns; non-zero leaves the pointer where it is.
    void setWarpStatus(int status) { warpStatus_ = status; }
    /// Whether the pointer location can be read (an event can be created).
    void setPointerReadable(bool readable) { pointerReadable_ = readable; }
    const std::vector<platform::Point>& warpRequests() const { return warps_; }

    // Window list.
    void setWindowList(std::optional<std::vector<platform::WindowInfo>> windows) {
        windows_ = std::move(windows);
    }
    std::size_t windowListRequests() const { return windowListRequests_; }

  private:
    std::uint64_t modifierFlags() const;
    void deliverKey(std::uint32_t type, std::uint16_t code);
    void deliverPointer(std::uint32_t type);

    SimMainLoop& loop_;
    SimKeyboard& keyboard_;
    bool listenAccess_ = true;
    bool tapCreationFails_ = false;
    bool secureInput_ = false;
    std::set<std::uint16_t> down_;
    std::uint64_t flags_ = 0;
    bool capsLockOn_ = false;
    std::vector<std::weak_ptr<SimTapBody>> taps_;
    std::size_t tapsCreated_ = 0;
    std::size_t delivered_ = 0;
    platform::Point pointer_;
    int warpStatus_ = 0;
    bool pointerReadable_ = true;
    std::vector<platform::Point> warps_;
    std::optional<std::vector<platform::WindowInfo>> windows_ = std::vector<platform::WindowInfo>{};
    std::size_t windowListRequests_ = 0;
};

}  // namespace dtm::sim
