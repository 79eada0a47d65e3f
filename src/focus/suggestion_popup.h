#pragma once

#include <optional>

#include "focus/geometry.h"
#include "platform/events.h"

namespace dtm {

/// The window in which a browser shows the suggestion list of its address bar, found in the
/// on-screen window list: among the layer-0 windows of process `pid` that contain the address
/// field, the front-most one that is narrower than the widest of them, whose top lies at most
/// 40 points above the field's top and whose bottom lies more than 10 points below the field's
/// bottom. Absent when the list cannot be had or no window qualifies.
std::optional<RectObject> chromeSuggestions(platform::EventServices& events,
                                            platform::ProcessID pid, const RectObject& field);

}  // namespace dtm
