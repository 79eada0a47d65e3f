/*
 * Holds the monitor's written output to the protocol's rules. outputLines() cuts the text into
 * lines, and checkOutputLine() parses one, compares it with its own re-encoding, walks every value
 * in it and then picks the rules by the keys present. State messages go to checkState(), which in
 * turn uses checkLayout() and checkRect(). Broken rules are reported through FUZZ_CHECK, and no
 * state is kept between calls.
 */
#include "output_rules.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "fuzz_check.h"

namespace dtm::fuzzing {
namespace {

// Finds unknown keys but not missing ones, so callers also test for the keys they need or compare
// the size.
bool hasOnlyKeys(const Message& object, std::initializer_list<const char*> allowed) {
    for (const auto& item : object.items()) {
        const std::string& key = item.key();
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char* k) { return key == k; }))
            return false;
    }
    return true;
}

bool isBoolean(const Message& object, const char* key) {
    return object.contains(key) && object[key].is_boolean();
}

// Four entries and these four names leave no room for a fifth key. Width must reach 1 while height
// need only be above 0: a width of 0.5 fails, a height of 0.5 passes.
void checkRect(const Message& rect) {
    FUZZ_CHECK(rect.is_object() && rect.size() == 4);
    for (const char* key : {"x", "y", "width", "height"})
        FUZZ_CHECK(rect.contains(key) && rect[key].is_number());
    FUZZ_CHECK(rect["width"].get<double>() >= 1);
    FUZZ_CHECK(rect["height"].get<double>() > 0);
}

void checkLayout(const Message& layout) {
    FUZZ_CHECK(layout.is_object());
    // An empty object is accepted as a layout; any other must have all five keys.
    if (layout.empty()) return;
    FUZZ_CHECK(hasOnlyKeys(layout, {"available", "id", "labels", "layoutID", "name"}));
    FUZZ_CHECK(isBoolean(layout, "available"));
    for (const char* key : {"id", "layoutID", "name"})
        FUZZ_CHECK(layout.contains(key) && layout[key].is_string());
    FUZZ_CHECK(layout.contains("labels") && layout["labels"].is_object());
    for (const auto& [key, caption] : layout["labels"].items())
        FUZZ_CHECK(!key.empty() && caption.is_string());
    for (const char* key : {"enter", "tab", "space", "delete", "shiftLeft", "arrowUp"})
        FUZZ_CHECK(layout["labels"].contains(key));
}

void checkState(const Message& state) {
    FUZZ_CHECK(hasOnlyKeys(state, {"accessibility", "anchor", "anchorKind", "field", "focusID",
                                   "globallyPaused", "inputMonitoring", "layout", "monitoring",
                                   "pressed", "secure", "suggestions", "type", "visible"}));
    for (const char* key :
         {"accessibility", "inputMonitoring", "monitoring", "secure", "visible", "globallyPaused"})
        FUZZ_CHECK(isBoolean(state, key));
    FUZZ_CHECK(state.contains("layout"));
    checkLayout(state["layout"]);
    FUZZ_CHECK(state.contains("pressed") && state["pressed"].is_array());
    std::vector<std::string> pressed;
    for (const auto& key : state["pressed"]) {
        FUZZ_CHECK(key.is_string() && !key.get<std::string>().empty());
        pressed.push_back(key.get<std::string>());
    }
    // The order is tested first, because adjacent_find() sees only neighbours: b, a, b fails here,
    // while a, a passes here and fails on the next line.
    FUZZ_CHECK(std::is_sorted(pressed.begin(), pressed.end()));
    FUZZ_CHECK(std::adjacent_find(pressed.begin(), pressed.end()) == pressed.end());

    const bool visible = state["visible"].get<bool>();
    const bool anchored = state.contains("anchor");
    if (!visible) FUZZ_CHECK(pressed.empty());
    // This holds one way only: an anchor may be present while visible is false.
    if (visible) FUZZ_CHECK(anchored && !state["secure"].get<bool>());
    FUZZ_CHECK(anchored == state.contains("anchorKind"));
    FUZZ_CHECK(anchored == state.contains("focusID"));
    if (anchored) {
        checkRect(state["anchor"]);
        const auto& kind = state["anchorKind"];
        FUZZ_CHECK(kind == "caret" || kind == "field" || kind == "panel");
        FUZZ_CHECK(state["focusID"].is_number_integer());
    }
    if (state.contains("field")) {
        FUZZ_CHECK(anchored);
        checkRect(state["field"]);
    }
    if (state.contains("suggestions")) {
        FUZZ_CHECK(state.contains("field"));
        checkRect(state["suggestions"]);
    }
}

// The line itself is depth 0, so values may sit at most 7 levels down; a key caption, inside
// labels inside layout, is at depth 3.
void checkWhole(const Message& value, int depth) {
    FUZZ_CHECK(depth < 8);
    FUZZ_CHECK(!value.is_null());
    if (value.is_number_float()) FUZZ_CHECK(std::isfinite(value.get<double>()));
    if (value.is_structured())
        for (const auto& child : value)
            checkWhole(child, depth + 1);
}

}  // namespace

Message checkOutputLine(std::string_view line) {
    FUZZ_CHECK(line.find('\n') == std::string_view::npos);
    const Message parsed = Message::parse(line, nullptr, false);
    FUZZ_CHECK(!parsed.is_discarded());
    FUZZ_CHECK(parsed.is_object());
    // Parsing keeps one value for a repeated key, so {"a":1,"a":2} comes back shorter and differs;
    // extra spaces and unsorted keys show up the same way.
    FUZZ_CHECK(parsed.dump() == line);
    checkWhole(parsed, 0);

    if (parsed.contains("type")) {
        FUZZ_CHECK(parsed["type"] == "state");
        checkState(parsed);
    } else if (parsed.contains("positioned")) {
        FUZZ_CHECK(parsed.size() == 3 && isBoolean(parsed, "positioned"));
        FUZZ_CHECK(parsed.contains("x") && parsed["x"].is_number());
        FUZZ_CHECK(parsed.contains("y") && parsed["y"].is_number());
    } else if (parsed.contains("error")) {
        FUZZ_CHECK(parsed.size() == 1 && parsed["error"].is_string());
    } else {
        FUZZ_CHECK(hasOnlyKeys(parsed, {"accessibility", "inputMonitoring", "isoKeyboard",
                                        "keyboardType", "layout", "secure"}));
        // Six entries, all from the six allowed names, mean that none is missing.
        FUZZ_CHECK(parsed.size() == 6);
        for (const char* key : {"accessibility", "inputMonitoring", "isoKeyboard", "secure"})
            FUZZ_CHECK(isBoolean(parsed, key));
        FUZZ_CHECK(parsed["keyboardType"].is_number_integer());
        checkLayout(parsed["layout"]);
    }
    return parsed;
}

// The views point into output, whose text must outlive them. An empty line is kept as an empty
// view; two lines a and b give two views, with nothing after the last line feed.
std::vector<std::string_view> outputLines(std::string_view output) {
    std::vector<std::string_view> lines;
    if (output.empty()) return lines;
    FUZZ_CHECK(output.back() == '\n');
    std::size_t start = 0;
    for (std::size_t end = output.find('\n'); end != std::string_view::npos;
         end = output.find('\n', start)) {
        lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace dtm::fuzzing
