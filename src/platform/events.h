#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "platform/geometry.h"
#include "platform/handle.h"

namespace dtm::platform {

/// Event type codes, the platform's numbers.
namespace event_type {
inline constexpr std::uint32_t leftMouseDown = 1;
inline constexpr std::uint32_t rightMouseDown = 3;
inline constexpr std::uint32_t mouseMoved = 5;
inline constexpr std::uint32_t leftMouseDragged = 6;
inline constexpr std::uint32_t rightMouseDragged = 7;
inline constexpr std::uint32_t keyDown = 10;
inline constexpr std::uint32_t keyUp = 11;
inline constexpr std::uint32_t flagsChanged = 12;
inline constexpr std::uint32_t scrollWheel = 22;
inline constexpr std::uint32_t otherMouseDown = 25;
inline constexpr std::uint32_t otherMouseDragged = 27;
/// The system disabled the tap because its callback took too long.
inline constexpr std::uint32_t tapDisabledByTimeout = 0xFFFFFFFEu;
/// The system disabled the tap because of user input.
inline constexpr std::uint32_t tapDisabledByUserInput = 0xFFFFFFFFu;
}  // namespace event_type

/// Bits of the 64-bit event flag word.
namespace event_flag {
inline constexpr std::uint64_t leftShift = 0x2;
inline constexpr std::uint64_t rightShift = 0x4;
inline constexpr std::uint64_t capsLock = 0x10000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t function = 0x800000;
}  // namespace event_flag

/// Integer fields of an event.
enum class EventField : int {
    keyboardEventKeycode = 9,
    keyboardEventKeyboardType = 10,
};

/// One keyboard or pointer event as the tap delivers it.
struct Event {
    std::uint32_t type = 0;
    /// Field 9: the virtual key code (keyboard events).
    std::int64_t keyCode = 0;
    /// Field 10: the hardware keyboard type (keyboard events).
    std::int64_t keyboardType = 0;
    /// The modifier flag word; for a flags-changed event, the flags after the change.
    std::uint64_t flags = 0;
    /// Nanoseconds since system start-up.
    std::uint64_t timestamp = 0;

    std::int64_t integerValueField(EventField field) const noexcept {
        return field == EventField::keyboardEventKeycode ? keyCode : keyboardType;
    }
};

/// A listen-only event tap.
class EventTapBody : public HandleBody {};
using EventTap = Handle<EventTapBody>;

/// Called on the main loop for every event of the tap's mask and for the two tap-disabled
/// notices; `context` is the value given at creation, passed through without ownership.
using TapCallback = void (*)(std::uint32_t type, const Event& event, void* context);

/// A number entry of a window description: the platform stores integers and reals alike.
using WindowNumber = std::variant<std::int64_t, double>;

/// One on-screen window as the window list describes it. An entry that is missing, or that the
/// platform holds in a form that cannot be read as the stated kind, is absent.
struct WindowInfo {
    std::optional<WindowNumber> ownerPID;
    std::optional<WindowNumber> layer;
    std::optional<Rect> bounds;
};

/// The event services: permission, the event tap, key and flag state, secure input, the pointer
/// and the window list. Every call is made on the main thread.
class EventServices {
  public:
    virtual ~EventServices() = default;

    /// Whether global input events may be watched; never prompts.
    virtual bool preflightListenEventAccess() = 0;
    /// Creates a listen-only tap at the session level, inserted at the head, for the event types
    /// whose bits are set in `eventMask`. Empty on failure.
    virtual EventTap tapCreate(std::uint64_t eventMask, TapCallback callback, void* context) = 0;
    /// The tap's source for the main loop.
    virtual RunLoopSource tapRunLoopSource(const EventTap& tap) = 0;
    /// Turns delivery on or off.
    virtual void tapEnable(const EventTap& tap, bool enable) = 0;
    /// Ends the tap for good.
    virtual void tapInvalidate(const EventTap& tap) = 0;

    /// The modifier flag word of the combined session state.
    virtual std::uint64_t flagsState() = 0;
    /// Whether the key is down in the combined session state.
    virtual bool keyState(std::uint16_t keyCode) = 0;
    /// Whether secure keyboard entry is on anywhere in the system.
    virtual bool isSecureEventInputEnabled() = 0;

    /// Moves the pointer; 0 on success, any other value is an error.
    virtual int warpMouseCursorPosition(Point point) = 0;
    /// The pointer's position; absent when it cannot be read.
    virtual std::optional<Point> pointerLocation() = 0;

    /// The on-screen windows without desktop elements, front-most first; absent when the list
    /// cannot be had.
    virtual std::optional<std::vector<WindowInfo>> copyWindowList() = 0;
};

}  // namespace dtm::platform
