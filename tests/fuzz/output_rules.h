#pragma once

#include <string>
#include <string_view>

#include "monitor/message_channel.h"

namespace dtm::fuzzing {

/// Checks one line the program wrote: strict JSON (valid UTF-8, no duplicate keys), one object
/// that a sorted-keys compact encoder writes back byte for byte, no null anywhere, and one of the
/// protocol's messages with its rules (keys and their kinds, rect bounds, what accompanies
/// "anchor", sorted unique pressed keys that are empty unless visible). Returns the parsed line.
Message checkOutputLine(std::string_view line);

/// Splits output into lines, checking that it ends with a line feed.
std::vector<std::string_view> outputLines(std::string_view output);

}  // namespace dtm::fuzzing
