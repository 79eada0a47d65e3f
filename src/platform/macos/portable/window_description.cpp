#include "platform/macos/portable/window_description.h"

namespace dtm::macos {

bool isRealNumberType(long type) {
    switch (type) {
        case number_type::float32:
        case number_type::float64:
        case number_type::floatType:
        case number_type::doubleType:
        case number_type::cgFloat:
            return true;
        default:
            return false;
    }
}

platform::WindowNumber windowNumber(long type, std::optional<std::int64_t> integer, double real) {
    if (!isRealNumberType(type) && integer) return *integer;
    return real;
}

}  // namespace dtm::macos
