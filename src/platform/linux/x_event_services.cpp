/*
 * Passes raw X input on to event taps and answers questions about keys, pointer and windows. Raw
 * events enter through the callback given to `raw_` and reach `deliver`, which tells the press
 * listener first and then calls each tap that is valid, enabled, attached to a loop and interested
 * in the type. A new tap starts disabled, so it hears nothing until `tapEnable` has been called
 * and its source attached. The list of taps holds weak pointers only: a tap lives as long as
 * something outside the list holds it.
 */
#include "platform/linux/x_event_services.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/input_effects.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/live_keyboard.h"
#include "platform/linux/x_display.h"
#include "platform/linux/x_keycodes.h"

namespace dtm::linux_backend {
namespace {

/// The status of a pointer move that could not be made (no display).
constexpr int moveFailed = 1000;

}  // namespace

class XEventServices::Tap final : public platform::EventTapBody {
  public:
    Tap(std::uint64_t mask, platform::TapCallback callback, void* context)
        : mask(mask),
          callback(callback),
          context(context),
          source(std::make_shared<LoopSource>()) {}

    const std::uint64_t mask;
    const platform::TapCallback callback;
    void* const context;
    const std::shared_ptr<LoopSource> source;
    bool enabled = false;
    bool valid = true;
};

// `raw_` is the last member declared, so the tap list and the listener that `deliver` uses exist
// before it is built and outlive it on destruction.
XEventServices::XEventServices(XDisplay& display, LiveKeyboard& keyboard)
    : display_(display),
      keyboard_(keyboard),
      ewmh_(display),
      grabs_(display),
      raw_(display, keyboard, [this](const platform::Event& event) { deliver(event); }) {}

bool XEventServices::preflightListenEventAccess() {
    return display_.hasXInput2();
}

platform::EventTap XEventServices::tapCreate(std::uint64_t eventMask,
                                             platform::TapCallback callback, void* context) {
    if (!callback || !display_.hasXInput2()) return {};
    auto tap = std::make_shared<Tap>(eventMask, callback, context);
    // Expired entries are removed only here; until the next tap is made, `deliver` skips them
    // because their `lock` yields null.
    std::erase_if(taps_, [](const std::weak_ptr<Tap>& entry) { return entry.expired(); });
    taps_.push_back(tap);
    return platform::EventTap(tap);
}

platform::RunLoopSource XEventServices::tapRunLoopSource(const platform::EventTap& tap) {
    const auto* own = tap.as<Tap>();
    if (!own) return {};
    return platform::RunLoopSource(own->source);
}

void XEventServices::tapEnable(const platform::EventTap& tap, bool enable) {
    // Invalidation is final: once `valid` is false, a later enable has no effect.
    if (auto* own = tap.as<Tap>(); own && own->valid) own->enabled = enable;
}

void XEventServices::tapInvalidate(const platform::EventTap& tap) {
    if (auto* own = tap.as<Tap>()) {
        own->valid = false;
        own->enabled = false;
    }
}

void XEventServices::deliver(const platform::Event& event) {
    namespace type = platform::event_type;
    if (pressListener_ && event.type != type::keyUp && event.type != type::mouseMoved) {
        const std::int64_t code =
            event.integerValueField(platform::EventField::keyboardEventKeycode);
        // The range is checked before narrowing: 65585 would otherwise turn into 49, the code of
        // the space key.
        if (event.type == type::keyDown && code >= 0 && code <= 0xFFFF) {
            const auto key = static_cast<std::uint16_t>(code);
            pressListener_(platform::keyMayMoveFocus(key, event.flags),
                           platform::keyMayChangeSelection(key, event.flags));
        } else if (event.type == type::keyDown) {
            pressListener_(false, false);
        } else if (event.type != type::flagsChanged) {
            // A button going down, dragging or coming up: any of them may select text.
            pressListener_(platform::pointerMayMoveFocus(event.type), true);
        }
        // A modifier alone moves no caret and no focus: what was read before it still stands.
    }
    // Strong references keep each tap alive through its own callback, and the copy lets a callback
    // create taps without upsetting this loop. A tap created that way does not get the current
    // event.
    std::vector<std::shared_ptr<Tap>> receivers;
    for (const auto& entry : taps_) {
        if (auto tap = entry.lock()) receivers.push_back(std::move(tap));
    }
    for (const auto& tap : receivers) {
        // A callback may disable or end another tap; check each right before its delivery.
        if (!tap->valid || !tap->enabled || !tap->source->isAttached()) continue;
        // Bit n of the mask stands for event type n, so type 10 needs 0x400. Types from 64 up are
        // refused first, since shifting a 64-bit value that far is undefined.
        if (event.type >= 64 || (tap->mask & (std::uint64_t{1} << event.type)) == 0) continue;
        tap->callback(event.type, event, tap->context);
    }
}

std::uint64_t XEventServices::flagsState() {
    display_.isConnected();
    return keyboard_.tracker().flags();
}

bool XEventServices::keyState(std::uint16_t keyCode) {
    // The layout decides what codes 10 and 50 mean: 10 is X key 49 on an ISO keyboard and 94 on
    // others. A code without an X key reads as not pressed.
    const bool iso = keyboard_.keyboardType() == keyboard_type::iso;
    const auto xKey = xKeycodeForVirtual(keyCode, iso);
    return xKey && keyboard_.tracker().isDown(*xKey);
}

bool XEventServices::isSecureEventInputEnabled() {
    return grabs_.grabbed();
}

int XEventServices::warpMouseCursorPosition(platform::Point point) {
    // A bare connection: moving the pointer needs no keymap, extension or event selection.
    Display* display = display_.connection();
    // NaN would pass through `clamp` unchanged and has no defined result in `lround`.
    if (!display || !std::isfinite(point.x) || !std::isfinite(point.y)) return moveFailed;
    const auto watch = display_.awaitReplies();
    // The protocol carries 16-bit coordinates; the server clamps them to the screen.
    const auto x = static_cast<int>(std::lround(std::clamp(point.x, -32768.0, 32767.0)));
    const auto y = static_cast<int>(std::lround(std::clamp(point.y, -32768.0, 32767.0)));
    // With no source window the move is unconditional, and with the root as destination x and y
    // are absolute.
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    // `XWarpPointer` only queues its request and reports no status. The round trip sends it and
    // waits for the server, so the connection check below can tell whether it was lost on the way.
    XSync(display, False);
    return display_.isConnected() ? 0 : moveFailed;
}

std::optional<platform::Point> XEventServices::pointerLocation() {
    Display* display = display_.connection();
    if (!display) return std::nullopt;
    // The watch needs a name: a temporary would end its deadline before the query begins.
    const auto watch = display_.awaitReplies();
    Window root = None, child = None;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    // False means that the pointer is on another screen than this root.
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX,
                       &windowY, &mask)) {
        return std::nullopt;
    }
    return platform::Point{double(rootX), double(rootY)};
}

std::optional<std::vector<platform::WindowInfo>> XEventServices::copyWindowList() {
    auto list = ewmh_.windowList();
    if (!list || !inWindowPopups_) return list;
    const auto active = ewmh_.activeProcess();
    if (!active) return list;
    auto popups = inWindowPopups_(*active);
    if (popups.empty()) return list;
    // Painted over the active window, which is the front-most managed one; override-redirect
    // windows lie above all managed windows.
    const auto managed = std::find_if(list->begin(), list->end(), [](const auto& window) {
        // A window without a layer, or whose layer is not an integer, counts as managed.
        const auto* layer = window.layer ? std::get_if<std::int64_t>(&*window.layer) : nullptr;
        return !layer || *layer != Ewmh::popupLayer;
    });
    // With an override-redirect window A before a managed window B, a pop-up P gives A, P, B. When
    // nothing is managed, the pop-ups go to the end.
    list->insert(managed, std::make_move_iterator(popups.begin()),
                 std::make_move_iterator(popups.end()));
    return list;
}

}  // namespace dtm::linux_backend
