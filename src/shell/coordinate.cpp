/*
 * Reads a whole text as a double without depending on the process's locale, and checks the range
 * as a separate step, because parsing alone lets NaN and infinities through.
 */
#include "shell/coordinate.h"

#include <locale.h>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>
#if __has_include(<xlocale.h>)
#include <xlocale.h>
#endif

namespace dtm {
namespace {

/// The "C" locale, created once and kept for the life of the process.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isLeadingWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::optional<double> parseCoordinate(std::string_view text) {
    // strtod would skip leading white space silently, so it is refused beforehand.
    if (text.empty() || isLeadingWhiteSpace(text.front())) return std::nullopt;
    const std::string terminated(text);  // strtod needs a terminated string
    // An embedded null byte would hide the rest of the text from strtod.
    if (terminated.size() != std::char_traits<char>::length(terminated.c_str()))
        return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(terminated.c_str(), &end, cLocale());
    // For "12px" the end pointer stops at the "p", so the text is refused.
    if (end != terminated.c_str() + terminated.size()) return std::nullopt;
    return value;
}

bool isCoordinateInRange(double value) {
    return std::isfinite(value) && std::fabs(value) < 10000000.0;
}

}  // namespace dtm
