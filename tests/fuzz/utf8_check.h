/*
 * Decides whether bytes are well-formed UTF-8 by decoding each sequence to its scalar and testing
 * the value; empty text passes.
 */
#pragma once

#include <cstddef>
#include <string_view>

namespace dtm::fuzzing {

/// A strict UTF-8 check written independently of the code under test.
inline bool isWellFormedUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t scalar = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        } else if ((byte & 0xE0) == 0xC0) {
            length = 2;
            scalar = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
            scalar = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
            scalar = byte & 0x07;
        } else {
            return false;
        }
        // Tested before the loop below, which would otherwise read past the end of a cut-off
        // sequence.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            scalar = (scalar << 6) | (next & 0x3F);
        }
        // The smallest scalar for each length, indexed by length: C0 80 decodes to 0, below 0x80,
        // and is refused as overlong.
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (scalar < least[length] || scalar > 0x10FFFF) return false;
        // Surrogates are refused: ED A0 80 decodes to 0xD800.
        if (scalar >= 0xD800 && scalar <= 0xDFFF) return false;
        i += length;
    }
    return true;
}

}  // namespace dtm::fuzzing
