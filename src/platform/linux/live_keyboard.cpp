/*
 * Keeps a local copy of the server's keymap, its layout IDs and the physical keyboard type, and
 * feeds server state to the tracker. Connecting selects the notifications, loads the keymap and
 * reads the current modifiers. After that, state notifications go straight to the tracker, while
 * keymap and rules changes start a short delay that ends in `reload()`. The getters load the
 * keymap on demand if there is none yet. A lost connection clears the keymap and IDs, so the next
 * successful load starts afresh.
 */
#include "platform/linux/live_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <sstream>

#include "platform/linux/glib_main_loop.h"
#include "platform/linux/x_display.h"
#include "platform/linux/x_keycodes.h"

namespace dtm::linux_backend {
namespace {

/// Quiet time after the last layout notification before the keymap is read again.
constexpr double reloadDelaySeconds = 0.05;

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ','))
        items.push_back(item);
    // `getline` reports no empty item after a final comma, so it is added here: "dvorak," gives
    // "dvorak" and "", which keeps variants lined up with their layouts.
    if (!text.empty() && text.back() == ',') items.emplace_back();
    return items;
}

// Reads the keymap the server is using, over the display's own connection (xkbcommon speaks
// XCB), so that the reply deadline of the connection covers it.
KeymapPtr fetchServerKeymap(xkb_context* context, Display* display) {
    if (!context || !display) return nullptr;
    xcb_connection_t* connection = XGetXCBConnection(display);
    if (!connection || xcb_connection_has_error(connection)) return nullptr;
    // The extension has to be set up on this connection before the other xkbcommon X11 calls can
    // use it.
    if (!xkb_x11_setup_xkb_extension(
            connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
        return nullptr;
    }
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (device < 0) return nullptr;
    return adoptKeymap(
        xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

// Empty fields are kept because callers pick fields by position: "a\0\0b\0" gives "a", "" and "b".
// A last field without a terminator is kept as well.
std::vector<std::string> nulSeparated(const std::string& property) {
    std::vector<std::string> fields;
    std::string current;
    for (char c : property) {
        if (c == '\0') {
            fields.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) fields.push_back(current);
    return fields;
}

// Compiles the keymap named by the server's rules, model, layouts, variants and options.
KeymapPtr compileServerNames(xkb_context* context, const std::string& property) {
    const auto fields = nulSeparated(property);
    if (!context || fields.size() < 3 || fields[2].empty()) return nullptr;
    // A missing or empty field becomes null, for which xkbcommon uses its default. The pointers
    // refer into `fields`, which outlives the compile call.
    auto field = [&](std::size_t index) -> const char* {
        return index < fields.size() && !fields[index].empty() ? fields[index].c_str() : nullptr;
    };
    const xkb_rule_names names{field(0), field(1), field(2), field(3), field(4)};
    return adoptKeymap(xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

}  // namespace

std::vector<std::string> layoutIDsFromRulesNames(const std::string& property) {
    const auto fields = nulSeparated(property);
    if (fields.size() < 3) return {};
    const auto layouts = splitList(fields[2]);
    const auto variants = fields.size() > 3 ? splitList(fields[3]) : std::vector<std::string>{};
    std::vector<std::string> ids;
    // Layouts and variants pair by index: "us,ru" with ",phonetic" gives us without a variant and
    // ru with phonetic. Layouts beyond the end of the variant list get an empty variant.
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        const std::string variant = i < variants.size() ? variants[i] : "";
        ids.push_back(formatSourceID(SourceName{layouts[i], variant}));
    }
    return ids;
}

LiveKeyboard::LiveKeyboard(XDisplay& display, GlibMainLoop& loop)
    : display_(display), loop_(loop), context_(makeXkbContext()) {
    XDisplay::Listener listener;
    listener.connected = [this](Display*) { onConnected(); };
    listener.event = [this](XEvent& event) { onEvent(&event); };
    listener.lost = [this] {
        keymap_.reset();
        layoutIDs_.clear();
        tracker_.clearKeys();
    };
    listener_ = display_.addListener(std::move(listener));
}

LiveKeyboard::~LiveKeyboard() {
    // The pending one-shot captures `this`, so it must not outlive the object.
    if (reloadTimer_) loop_.cancelOneShot(reloadTimer_);
    display_.removeListener(listener_);
}

void LiveKeyboard::onConnected() {
    Display* display = display_.display();
    if (!display) return;
    const auto watch = display_.awaitReplies();
    if (display_.xkbEventBase() >= 0) {
        // Notifications are selected before the keymap is read, so a change made during the read
        // still leads to a reload instead of being missed.
        const unsigned long mask = XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbStateNotifyMask;
        XkbSelectEvents(display, XkbUseCoreKbd, mask, mask);
    }
    display_.selectRootEvents(PropertyChangeMask);
    reload();
    XkbStateRec state{};
    // The state is read after `reload()`, so it lands in the tracker state built from the new
    // keymap and replaces the older values that seeded it.
    if (XkbGetState(display, XkbUseCoreKbd, &state) == Success) {
        tracker_.serverState(state.base_mods, state.latched_mods, state.locked_mods,
                             state.base_group, state.latched_group, state.locked_group);
    }
}

void LiveKeyboard::onEvent(void* raw) {
    auto& event = *static_cast<XEvent*>(raw);
    if (event.type == PropertyNotify) {
        if (event.xproperty.window == DefaultRootWindow(event.xproperty.display) &&
            event.xproperty.atom == display_.atom("_XKB_RULES_NAMES")) {
            scheduleReload();
        }
        return;
    }
    // All XKB events share one event type, the extension's event base; the kind is in `xkb_type`.
    if (display_.xkbEventBase() < 0 || event.type != display_.xkbEventBase()) return;
    const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
    switch (xkb.any.xkb_type) {
        case XkbStateNotify:
            tracker_.serverState(xkb.state.base_mods, xkb.state.latched_mods, xkb.state.locked_mods,
                                 xkb.state.base_group, xkb.state.latched_group,
                                 xkb.state.locked_group);
            break;
        case XkbNewKeyboardNotify:
        case XkbMapNotify:
            scheduleReload();
            break;
        default:
            break;
    }
}

void LiveKeyboard::scheduleReload() {
    // Each notification restarts the delay, so a burst at 0, 20 and 40 ms causes one reload at
    // about 90 ms.
    if (reloadTimer_) loop_.cancelOneShot(reloadTimer_);
    reloadTimer_ = loop_.scheduleOneShot(reloadDelaySeconds, [this] {
        // Zero means no reload is pending, since GLib never gives a source that id.
        reloadTimer_ = 0;
        reload();
    });
}

void LiveKeyboard::reload() {
    Display* display = display_.display();
    if (!display) return;
    const auto watch = display_.awaitReplies();
    const auto rules =
        readBytes(display, DefaultRootWindow(display), display_.atom("_XKB_RULES_NAMES"));
    std::vector<std::string> ids =
        rules ? layoutIDsFromRulesNames(*rules) : std::vector<std::string>{};
    // The keymap the server uses is read from it: a few replies cost a fraction of compiling the
    // names it publishes from the layout files, and they include changes made after those names
    // were set (a remapped key). The names are compiled only when the server cannot answer.
    KeymapPtr keymap = fetchServerKeymap(context_.get(), display);
    if (!keymap && rules) keymap = compileServerNames(context_.get(), *rules);
    // On failure the previous keymap, IDs and generation all stay in place together.
    if (!keymap) return;
    const xkb_layout_index_t count = xkb_keymap_num_layouts(keymap.get());
    // The IDs are made to match the keymap's layout count, so a layout index is valid in both:
    // surplus names are dropped, and layouts without a name get an empty ID.
    ids.resize(count);
    keymap_ = keymap;
    layoutIDs_ = std::move(ids);
    ++generation_;
    tracker_.setKeymap(keymap_);

    // The physical keyboard: JIS when the keymap has the JIS-only keys' model or layout, ISO
    // when the key beside left Shift produces symbols (a 105-key keyboard), ANSI otherwise.
    KeyTranslator first(keymap_, 0);
    // This is a prefix test on the first ID only; a "jp" layout in second place does not make the
    // keyboard JIS.
    const bool japanese = !layoutIDs_.empty() && layoutIDs_.front().rfind("jp", 0) == 0;
    if (japanese) {
        keyboardType_ = keyboard_type::jis;
    } else if (first.producesSymbol(x_keycode::lessGreater)) {
        keyboardType_ = keyboard_type::iso;
    } else {
        keyboardType_ = keyboard_type::ansi;
    }
}

KeymapPtr LiveKeyboard::keymap() {
    if (!display_.display()) return nullptr;
    // A failed load leaves `keymap_` empty, so the next call tries again.
    if (!keymap_) reload();
    return keymap_;
}

const std::vector<std::string>& LiveKeyboard::layoutIDs() {
    // Called for its effect of loading the keymap; the returned list changes with later reloads
    // and is emptied when the connection is lost.
    keymap();
    return layoutIDs_;
}

xkb_layout_index_t LiveKeyboard::currentLayout() {
    if (!keymap()) return 0;
    const xkb_layout_index_t layout = tracker_.effectiveLayout();
    // An index outside the current keymap falls back to the first layout, so callers can use the
    // result directly as an index whenever a keymap is loaded.
    return layout < xkb_keymap_num_layouts(keymap_.get()) ? layout : 0;
}

std::uint8_t LiveKeyboard::keyboardType() {
    keymap();
    return keyboardType_;
}

}  // namespace dtm::linux_backend
