/*
 * Converts UTF-16 to UTF-8, repairs UTF-8 and classifies single scalars, with no state kept
 * between calls. The UTF-16 path decodes with anyScalar and encodes through appendUtf8. The repair
 * path copies well-formed sequences byte for byte and calls appendUtf8 just to write U+FFFD in
 * place of the rest.
 */
#include "platform/unicode.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace dtm::platform {
namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

struct ScalarRange {
    char32_t first;
    char32_t last;
};

// General category Cf (format characters), Unicode 15.
constexpr std::array<ScalarRange, 21> formatCharacters{{
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
}};

}  // namespace

void appendUtf8(std::string& out, char32_t scalar) {
    // Replacing first means the branches below see valid scalars alone; the replacement itself
    // takes the three-byte branch, as EF BF BD.
    if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) scalar = replacementCharacter;
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        // U+20AC gives E2 82 AC: the top 4 bits go in the lead byte, then 6 bits in each
        // continuation byte.
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

std::string utf8FromUtf16(std::u16string_view text) {
    std::string out;
    // One unit needs at most three bytes, and a surrogate pair needs four for its two units, so
    // the string does not have to grow again.
    out.reserve(text.size() * 3);
    // A lone surrogate of either kind is written as U+FFFD by appendUtf8.
    anyScalar(text, [&out](char32_t scalar) {
        appendUtf8(out, scalar);
        return false;
    });
    return out;
}

std::string validUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t scalar = 0;
        char32_t minimum = 0;
        // C0, C1, F5 to FF and stray continuation bytes match no branch, keep length 0 and count
        // as ill-formed.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, scalar = lead & 0x1F, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, scalar = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, scalar = lead & 0x07, minimum = 0x10000;
        }
        std::size_t consumed = 1;
        bool wellFormed = length != 0;
        while (wellFormed && consumed < length) {
            if (i + consumed >= text.size()) {
                wellFormed = false;
                break;
            }
            const auto next = static_cast<std::uint8_t>(text[i + consumed]);
            // The byte that breaks a sequence is not consumed: in E2 82 41, the first two bytes
            // become one U+FFFD and 41 is read again as "A".
            if ((next & 0xC0) != 0x80) {
                wellFormed = false;
                break;
            }
            scalar = (scalar << 6) | (next & 0x3F);
            ++consumed;
        }
        // Catches what the bit patterns let through, such as overlong forms: E0 80 80 decodes to
        // 0, below the minimum 0x800, and its three bytes become one U+FFFD.
        if (wellFormed &&
            (scalar < minimum || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))) {
            wellFormed = false;
        }
        if (wellFormed) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // One replacement per maximal ill-formed prefix: the bytes examined so far.
            appendUtf8(out, replacementCharacter);
            i += std::max<std::size_t>(consumed, 1);
        }
    }
    return out;
}

bool isControlOrFormat(char32_t scalar) {
    // C0 controls, then DEL with the C1 controls; the table holds just the format characters.
    if (scalar <= 0x1F || (scalar >= 0x7F && scalar <= 0x9F)) return true;
    return std::any_of(
        formatCharacters.begin(), formatCharacters.end(),
        [scalar](const ScalarRange& r) { return scalar >= r.first && scalar <= r.last; });
}

}  // namespace dtm::platform
