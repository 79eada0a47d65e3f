#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "protocol/rect_object.h"

namespace dtm {

/// The content of one state message. Pointers stand for keys that may be absent.
struct StateContent {
    bool accessibility = false;
    bool inputMonitoring = false;
    bool monitoring = false;
    bool secure = false;
    bool visible = false;
    bool globallyPaused = false;
    /// The layout object, already encoded.
    std::string_view layoutBytes = "{}";
    /// Key identifiers, already sorted and without duplicates.
    std::span<const std::string_view> pressed;
    const RectObject* anchor = nullptr;
    std::string_view anchorKind;
    std::int64_t focusID = 0;
    const RectObject* field = nullptr;
    const RectObject* suggestions = nullptr;
};

/// Writes the state message into `out` (replacing its content) as compact JSON with sorted
/// keys: byte for byte what the message channel's encoder gives for the same content. The
/// pre-encoded layout is spliced in, so the layout is not serialised again on every
/// publication. "anchorKind" and "focusID" accompany "anchor"; "field" and "suggestions" are
/// written only together with it. The rect objects must hold finite numbers.
void encodeState(const StateContent& content, std::string& out);

}  // namespace dtm
