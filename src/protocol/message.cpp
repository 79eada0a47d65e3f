/*
 * Turns a message into compact JSON text, or gives nothing when JSON cannot carry its content: a
 * recursive walk looks for non-finite numbers, then a strict dump throws on invalid UTF-8.
 */
#include "protocol/message.h"

#include <cmath>

namespace dtm {
namespace {

bool allNumbersFinite(const Message& value) {
    switch (value.type()) {
        case Message::value_t::number_float:
            return std::isfinite(value.get_ref<const Message::number_float_t&>());
        case Message::value_t::object:
        case Message::value_t::array:
            for (const auto& element : value) {
                if (!allNumbersFinite(element)) return false;
            }
            return true;
        default:
            return true;
    }
}

}  // namespace

std::optional<std::string> encodeMessage(const Message& message) {
    // Needed before the dump, which would write NaN or infinity as null without an error.
    if (!allNumbersFinite(message)) return std::nullopt;
    try {
        return message.dump(-1, ' ', false, Message::error_handler_t::strict);
    } catch (const Message::exception&) {
        return std::nullopt;
    }
}

}  // namespace dtm
