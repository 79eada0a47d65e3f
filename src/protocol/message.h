#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace dtm {

/// A message: a JSON object. nlohmann's default object type is an ordered map, so keys come out
/// in ascending code-point order at every level and equal content gives equal bytes.
using Message = nlohmann::json;

/// Compact JSON with sorted keys; absent when the message cannot be encoded (a non-finite
/// number, text that is not valid UTF-8).
std::optional<std::string> encodeMessage(const Message& message);

}  // namespace dtm
