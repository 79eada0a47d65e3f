#pragma once

namespace dtm {

/// How long a request to an application's accessibility element may wait for an answer. Set on
/// every element the monitor addresses repeatedly, so that an application that hangs cannot
/// hold the main thread for long.
inline constexpr float accessibilityMessagingTimeout = 0.12f;

}  // namespace dtm
