/*
 * Checks that `encodeState`, which is given the layout as ready-encoded bytes, produces exactly
 * the bytes the general message encoder produces for the same content. Each case is encoded
 * directly, then its layout bytes are parsed back into a message and used to build the reference
 * string. The cases vary which optional parts are present and include extreme numbers and
 * characters that need escaping.
 */
#include "protocol/state_encoding.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/message.h"

namespace dtm {
namespace {

/// The same content built as a message and encoded by the channel's encoder.
std::string referenceEncoding(const StateContent& content, const Message& layout) {
    Message message = {{"type", "state"},
                       {"accessibility", content.accessibility},
                       {"inputMonitoring", content.inputMonitoring},
                       {"monitoring", content.monitoring},
                       {"secure", content.secure},
                       {"visible", content.visible},
                       {"globallyPaused", content.globallyPaused},
                       {"layout", layout},
                       {"pressed", Message::array()}};
    for (const auto identifier : content.pressed)
        message["pressed"].push_back(identifier);
    // These keys depend on each other: without an anchor none of the five is written, and
    // suggestions also need a field. `encodeState` has to follow the same nesting or the strings
    // differ.
    if (content.anchor) {
        message["anchor"] = rectMessage(*content.anchor);
        message["anchorKind"] = content.anchorKind;
        message["focusID"] = content.focusID;
        if (content.field) {
            message["field"] = rectMessage(*content.field);
            if (content.suggestions) message["suggestions"] = rectMessage(*content.suggestions);
        }
    }
    return encodeMessage(message).value();
}

TEST(StateEncoding, SplicedBytesEqualTheSortedKeysEncoder) {
    const Message layout = {{"id", "com.example.layout"},
                            {"name", "Ünïcödé \"quoted\""},
                            {"layoutID", "x"},
                            {"available", true},
                            {"labels", {{"a", "a"}, {"enter", "\u21b5"}, {"space", ""}}}};
    const std::string layoutBytes = encodeMessage(layout).value();
    const std::vector<std::string_view> pressed = {"a", "control", "shiftLeft"};

    // The cases store pointers to these rectangles, so they must live until the comparison loop is
    // done.
    const RectObject plain{100, 200, 1, 18};
    // Values whose text is easy to get wrong: a negative zero, a sum that needs 17 digits
    // (0.30000000000000004), and magnitudes far above and below one.
    const RectObject awkward{-0.0, 1e21, 0.1 + 0.2, 1e-7};
    // Starts with the lowest finite double and the smallest positive one.
    const RectObject huge{-1.7976931348623157e308, 4.9e-324, 123456789.125, 3};
    // Around where whole numbers stop being written with a trailing ".0".
    const RectObject whole{999999999999999.0, 1e15, -12, 0};

    struct Case {
        const char* name;
        StateContent content;
    };
    std::vector<Case> cases;
    cases.push_back({"bare", StateContent{}});
    {
        StateContent c;
        c.accessibility = c.inputMonitoring = c.monitoring = c.visible = true;
        c.layoutBytes = layoutBytes;
        c.pressed = pressed;
        c.anchor = &plain;
        c.anchorKind = "caret";
        c.focusID = 7;
        // The case takes a copy, so the changes below build the next case on top of this one
        // without altering it.
        cases.push_back({"anchor without field", c});
        c.field = &awkward;
        c.suggestions = &huge;
        c.focusID = std::numeric_limits<std::int64_t>::max();
        cases.push_back({"every key", c});
        c.anchor = &huge;
        // A quote, a line feed and a control character, which JSON strings may hold only in
        // escaped form.
        c.anchorKind = "we\"ird\n\x01";
        c.focusID = std::numeric_limits<std::int64_t>::min();
        c.secure = c.globallyPaused = true;
        cases.push_back({"escapes and extremes", c});
    }
    {
        StateContent c;
        c.field = &plain;  // a field without an anchor is not written
        c.suggestions = &plain;
        c.layoutBytes = layoutBytes;
        cases.push_back({"field without anchor", c});
    }
    {
        StateContent c;
        c.anchor = &whole;
        c.field = &awkward;
        c.suggestions = &whole;
        cases.push_back({"whole numbers", c});
    }

    // One buffer serves all cases, and some are shorter than the one before. Anything left over
    // from an earlier state would show up as a mismatch.
    std::string out;
    for (const auto& [name, content] : cases) {
        encodeState(content, out);
        // The bare case sets no layout, so this also needs the default layout bytes to be
        // parseable.
        const Message parsedLayout = Message::parse(content.layoutBytes);
        EXPECT_EQ(out, referenceEncoding(content, parsedLayout)) << name;
    }
}

}  // namespace
}  // namespace dtm
