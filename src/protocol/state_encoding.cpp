/*
 * Writes the state message by hand into a caller's string, in the bytes the JSON library would
 * produce from a sorted object. encodeState emits the keys in a fixed order, and the small append
 * helpers write the values in the library's spelling. A change to key order, escapes or number
 * format here breaks that match.
 */
#include "protocol/state_encoding.h"

#include <array>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace dtm {
namespace {

void appendBool(std::string& out, bool value) {
    out.append(value ? "true" : "false");
}

/// A finite double in the shortest form that reads back as the same value, exactly as the JSON
/// library writes it.
void appendInteger(std::string& out, std::int64_t value) {
    std::array<char, 24> digits;
    // An int64 needs at most 20 characters, sign included, so the conversion cannot run out of
    // room and its error code is not read.
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), static_cast<std::size_t>(result.ptr - digits.data()));
}

// Requires a finite value. 12.0 takes the short path and gives "12.0"; 0.5 goes to the library.
// Negative zero goes there too, since the integer cast would lose its sign.
void appendNumber(std::string& out, double value) {
    // Whole numbers of up to fifteen digits are written as the library writes them ("12.0")
    // without its search for the shortest digits: coordinates are nearly always whole.
    if (std::fabs(value) < 1e15 && value == std::trunc(value) &&
        !(value == 0 && std::signbit(value))) {
        appendInteger(out, static_cast<std::int64_t>(value));
        out.append(".0");
        return;
    }
    std::array<char, 64> digits;
    const char* end =
        nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), value);
    // The library's to_chars writes no terminating null, so the length comes from the returned end
    // pointer.
    out.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

/// A string with the escapes JSON requires, in the library's spelling; other bytes pass through.
void appendString(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : text) {
        // Unsigned, because where char is signed, the bytes of multi-byte UTF-8 would be negative
        // and pass the "< 0x20" test below.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\f':
                out.append("\\f");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            default:
                if (byte < 0x20) {
                    out.append("\\u00");
                    out.push_back(hex[byte >> 4]);
                    out.push_back(hex[byte & 0xF]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

void appendKey(std::string& out, std::string_view key) {
    // A size of 1 means just the opening brace is there, so the first key gets no comma. This
    // works for keys of the outermost object, in a string that started empty. The key is not
    // escaped.
    if (out.size() > 1) out.push_back(',');
    out.push_back('"');
    out.append(key);
    out.append("\":");
}

void appendRect(std::string& out, const RectObject& rect) {
    out.append("{\"height\":");
    appendNumber(out, rect.height);
    out.append(",\"width\":");
    appendNumber(out, rect.width);
    out.append(",\"x\":");
    appendNumber(out, rect.x);
    out.append(",\"y\":");
    appendNumber(out, rect.y);
    out.push_back('}');
}

}  // namespace

void encodeState(const StateContent& content, std::string& out) {
    const bool hasAnchor = content.anchor != nullptr;
    // Each flag includes the one before: a field without an anchor is left out, and so are
    // suggestions without a field.
    const bool hasField = hasAnchor && content.field != nullptr;
    const bool hasSuggestions = hasField && content.suggestions != nullptr;

    // Keys in ascending order of their characters.
    out.clear();
    out.push_back('{');
    appendKey(out, "accessibility");
    appendBool(out, content.accessibility);
    if (hasAnchor) {
        appendKey(out, "anchor");
        appendRect(out, *content.anchor);
        appendKey(out, "anchorKind");
        appendString(out, content.anchorKind);
    }
    if (hasField) {
        appendKey(out, "field");
        appendRect(out, *content.field);
    }
    if (hasAnchor) {
        appendKey(out, "focusID");
        appendInteger(out, content.focusID);
    }
    appendKey(out, "globallyPaused");
    appendBool(out, content.globallyPaused);
    appendKey(out, "inputMonitoring");
    appendBool(out, content.inputMonitoring);
    appendKey(out, "layout");
    // Copied verbatim, so it must already be one complete JSON value, compact and with sorted
    // keys.
    out.append(content.layoutBytes);
    appendKey(out, "monitoring");
    appendBool(out, content.monitoring);
    appendKey(out, "pressed");
    out.push_back('[');
    for (std::size_t i = 0; i < content.pressed.size(); ++i) {
        if (i > 0) out.push_back(',');
        appendString(out, content.pressed[i]);
    }
    out.push_back(']');
    appendKey(out, "secure");
    appendBool(out, content.secure);
    if (hasSuggestions) {
        appendKey(out, "suggestions");
        appendRect(out, *content.suggestions);
    }
    appendKey(out, "type");
    out.append("\"state\"");
    appendKey(out, "visible");
    appendBool(out, content.visible);
    out.push_back('}');
}

}  // namespace dtm
