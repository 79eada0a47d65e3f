// The numbers the monitor defines for the platform, each tied to the SDK's name for it. The seam
// keeps its own copies so that the core and the other backends compile without Apple's headers;
// this table makes a Mac build fail wherever a copy and the SDK disagree. Nothing here runs.

#include <ApplicationServices/ApplicationServices.h>
#include <Carbon/Carbon.h>
#include <IOKit/hidsystem/IOLLEvent.h>

#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/events.h"
#include "platform/keyboard.h"
#include "platform/macos/portable/attribute_value_source.h"
#include "platform/macos/portable/window_description.h"

namespace dtm::macos {
namespace {

/// An enumerator as its underlying integer, any other integer as it is.
template <class Number>
constexpr auto integral(Number number) {
    if constexpr (std::is_enum_v<Number>) {
        return static_cast<std::underlying_type_t<Number>>(number);
    } else {
        return number;
    }
}

/// Whether two numbers are equal as integers, whatever their types and signedness.
template <class Ours, class Theirs>
constexpr bool same(Ours ours, Theirs theirs) {
    return std::cmp_equal(integral(ours), integral(theirs));
}

namespace type = platform::event_type;
namespace flag = platform::event_flag;

// Event types: the keys, the pointer events that end typing, the tap-disabled notices.
static_assert(same(type::keyDown, kCGEventKeyDown));
static_assert(same(type::keyUp, kCGEventKeyUp));
static_assert(same(type::flagsChanged, kCGEventFlagsChanged));
static_assert(same(type::leftMouseDown, kCGEventLeftMouseDown));
static_assert(same(type::rightMouseDown, kCGEventRightMouseDown));
static_assert(same(type::otherMouseDown, kCGEventOtherMouseDown));
static_assert(same(type::mouseMoved, kCGEventMouseMoved));
static_assert(same(type::leftMouseDragged, kCGEventLeftMouseDragged));
static_assert(same(type::rightMouseDragged, kCGEventRightMouseDragged));
static_assert(same(type::otherMouseDragged, kCGEventOtherMouseDragged));
static_assert(same(type::scrollWheel, kCGEventScrollWheel));
static_assert(same(type::tapDisabledByTimeout, kCGEventTapDisabledByTimeout));
static_assert(same(type::tapDisabledByUserInput, kCGEventTapDisabledByUserInput));

// The tap's event mask: the capture code builds it from the types above and asserts this value.
static_assert(
    same(0x0A401CEAu,
         CGEventMaskBit(kCGEventKeyDown) | CGEventMaskBit(kCGEventKeyUp) |
             CGEventMaskBit(kCGEventFlagsChanged) | CGEventMaskBit(kCGEventLeftMouseDown) |
             CGEventMaskBit(kCGEventRightMouseDown) | CGEventMaskBit(kCGEventOtherMouseDown) |
             CGEventMaskBit(kCGEventMouseMoved) | CGEventMaskBit(kCGEventLeftMouseDragged) |
             CGEventMaskBit(kCGEventRightMouseDragged) | CGEventMaskBit(kCGEventOtherMouseDragged) |
             CGEventMaskBit(kCGEventScrollWheel)));

// The flag word: device-independent modifier bits, then the per-side Shift bits.
static_assert(same(flag::capsLock, kCGEventFlagMaskAlphaShift));
static_assert(same(flag::shift, kCGEventFlagMaskShift));
static_assert(same(flag::control, kCGEventFlagMaskControl));
static_assert(same(flag::option, kCGEventFlagMaskAlternate));
static_assert(same(flag::command, kCGEventFlagMaskCommand));
static_assert(same(flag::function, kCGEventFlagMaskSecondaryFn));
static_assert(same(flag::leftShift, NX_DEVICELSHIFTKEYMASK));
static_assert(same(flag::rightShift, NX_DEVICERSHIFTKEYMASK));

// Event fields.
static_assert(same(platform::EventField::keyboardEventKeycode, kCGKeyboardEventKeycode));
static_assert(same(platform::EventField::keyboardEventKeyboardType, kCGKeyboardEventKeyboardType));

// Key translation: the actions, the option bit, and the modifier state the layout description
// passes (Shift 2, Caps Lock 4, Option 8: the event-record modifier bits shifted right by 8).
static_assert(same(platform::KeyAction::down, kUCKeyActionDown));
static_assert(same(platform::KeyAction::up, kUCKeyActionUp));
static_assert(same(platform::KeyAction::autoKey, kUCKeyActionAutoKey));
static_assert(same(platform::KeyAction::display, kUCKeyActionDisplay));
static_assert(same(platform::keyTranslateNoDeadKeysMask, kUCKeyTranslateNoDeadKeysMask));
static_assert(same(2, (shiftKey >> 8) & 0xFF));
static_assert(same(4, (alphaLock >> 8) & 0xFF));
static_assert(same(8, (optionKey >> 8) & 0xFF));

// The physical layout type of an ISO keyboard.
static_assert(same(platform::isoLayoutType, kKeyboardISO));

// Accessibility value boxes.
static_assert(same(box_type::point, kAXValueTypeCGPoint));
static_assert(same(box_type::size, kAXValueTypeCGSize));
static_assert(same(box_type::rect, kAXValueTypeCGRect));
static_assert(same(box_type::range, kAXValueTypeCFRange));

// Storage types of window-list numbers.
static_assert(same(number_type::sInt8, kCFNumberSInt8Type));
static_assert(same(number_type::sInt16, kCFNumberSInt16Type));
static_assert(same(number_type::sInt32, kCFNumberSInt32Type));
static_assert(same(number_type::sInt64, kCFNumberSInt64Type));
static_assert(same(number_type::float32, kCFNumberFloat32Type));
static_assert(same(number_type::float64, kCFNumberFloat64Type));
static_assert(same(number_type::charType, kCFNumberCharType));
static_assert(same(number_type::shortType, kCFNumberShortType));
static_assert(same(number_type::intType, kCFNumberIntType));
static_assert(same(number_type::longType, kCFNumberLongType));
static_assert(same(number_type::longLongType, kCFNumberLongLongType));
static_assert(same(number_type::floatType, kCFNumberFloatType));
static_assert(same(number_type::doubleType, kCFNumberDoubleType));
static_assert(same(number_type::cfIndex, kCFNumberCFIndexType));
static_assert(same(number_type::nsInteger, kCFNumberNSIntegerType));
static_assert(same(number_type::cgFloat, kCFNumberCGFloatType));

}  // namespace
}  // namespace dtm::macos
