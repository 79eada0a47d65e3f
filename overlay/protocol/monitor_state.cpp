/*
 * Parses a line as JSON and copies the members the overlay needs into a MonitorState. The four
 * flags are required: one that is absent or not a boolean rejects the line. Labels, pressed keys
 * and rectangles are optional and stay empty when they are absent or have the wrong type.
 */
#include "protocol/monitor_state.h"

#include <nlohmann/json.hpp>

namespace overlay {
namespace {

using Json = nlohmann::json;

// All four members must be numbers: a rectangle without a height gives nothing, not one of height
// 0.
std::optional<Rect> readRect(const Json& message, const char* key) {
    const auto found = message.find(key);
    if (found == message.end() || !found->is_object()) return std::nullopt;
    Rect rect;
    for (auto [name, target] :
         {std::pair{"x", &rect.x}, std::pair{"y", &rect.y}, std::pair{"width", &rect.width},
          std::pair{"height", &rect.height}}) {
        const auto value = found->find(name);
        if (value == found->end() || !value->is_number()) return std::nullopt;
        *target = value->get<double>();
    }
    return rect;
}

bool readFlag(const Json& message, const char* key, bool& target) {
    const auto found = message.find(key);
    if (found == message.end() || !found->is_boolean()) return false;
    target = found->get<bool>();
    return true;
}

}  // namespace

std::optional<MonitorState> parseStateLine(std::string_view line) {
    // With exceptions off, broken JSON gives a discarded value. That is not an object, so the test
    // below stops before value(), which throws when called on anything but an object.
    const Json message = Json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!message.is_object() || message.value("type", Json()) != "state") return std::nullopt;

    MonitorState state;
    if (!readFlag(message, "accessibility", state.accessibility) ||
        !readFlag(message, "inputMonitoring", state.inputMonitoring) ||
        !readFlag(message, "visible", state.visible) ||
        !readFlag(message, "globallyPaused", state.globallyPaused)) {
        return std::nullopt;
    }
    if (const auto layout = message.find("layout");
        layout != message.end() && layout->is_object()) {
        if (const auto labels = layout->find("labels");
            labels != layout->end() && labels->is_object()) {
            for (const auto& [key, caption] : labels->items()) {
                // A caption that is not a string is skipped by itself; the other labels still
                // count.
                if (caption.is_string()) state.labels.emplace(key, caption.get<std::string>());
            }
        }
    }
    if (const auto pressed = message.find("pressed");
        pressed != message.end() && pressed->is_array()) {
        for (const auto& key : *pressed) {
            if (key.is_string()) state.pressed.insert(key.get<std::string>());
        }
    }
    state.anchor = readRect(message, "anchor");
    state.field = readRect(message, "field");
    state.suggestions = readRect(message, "suggestions");
    // Visible without somewhere to draw is no visible state a host can act on.
    if (!state.anchor) state.visible = false;
    return state;
}

}  // namespace overlay
