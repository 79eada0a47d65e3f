/*
 * Turns the picture and metrics the painter also works from into a line of JSON under a single
 * "frame" key, so reported key positions follow the same geometry as the drawing.
 */
#include "view/frame_report.h"

#include <nlohmann/json.hpp>

namespace overlay {

std::string frameReport(bool shown, const KeyboardPicture& picture, Point position,
                        const KeyboardMetrics& metrics) {
    nlohmann::json frame = {{"shown", shown}};
    // A hidden overlay reports nothing but shown = false, so a reader must not expect the other
    // fields then.
    if (shown) {
        const auto& geometry = keyboardGeometry(picture.kind);
        const Size size = metrics.size(geometry);
        frame["x"] = position.x;
        frame["y"] = position.y;
        frame["width"] = size.width;
        frame["height"] = size.height;
        frame["kind"] = picture.kind == KeyboardKind::iso ? "iso" : "ansi";
        frame["held"] = picture.held;
        frame["paused"] = picture.paused;
        frame["translucent"] = picture.translucent;
        nlohmann::json keys = nlohmann::json::object();
        for (const auto& key : geometry.keys) {
            // Only the first part is reported, so the ISO enter key appears without its lower
            // part. These coordinates are relative to the window, while x and y above place the
            // window itself.
            const Rect rect = metrics.keyRect(key.parts.front());
            keys[key.id] = {
                {"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}};
        }
        frame["keys"] = std::move(keys);
    }
    return nlohmann::json{{"frame", std::move(frame)}}.dump();
}

}  // namespace overlay
