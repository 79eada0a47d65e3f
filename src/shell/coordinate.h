#pragma once

#include <optional>
#include <string_view>

namespace dtm {

/// A coordinate argument read as C `strtod` reads it in the "C" locale, whatever the process's
/// locale: signs, exponents, hexadecimal floating point, infinities and NaN parse. The text must
/// be non-empty, must not start with white space and must be consumed to its end.
std::optional<double> parseCoordinate(std::string_view text);

/// Whether a parsed coordinate is a usable pointer position: finite, with an absolute value
/// strictly below ten million points.
bool isCoordinateInRange(double value);

}  // namespace dtm
