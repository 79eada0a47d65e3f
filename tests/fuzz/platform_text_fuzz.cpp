// The cleaning of text that comes from other applications: UTF-16 (as the accessibility and
// keyboard interfaces hand it over, lone surrogates included) to UTF-8, and arbitrary bytes to
// valid UTF-8. The result is always well-formed UTF-8 that the protocol's encoder accepts;
// valid input comes back unchanged; cleaning twice changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "protocol/message.h"
#include "platform/unicode.h"
#include "utf8_check.h"

using dtm::fuzzing::isWellFormedUtf8;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string cleaned = dtm::platform::validUtf8(bytes);
    FUZZ_CHECK(isWellFormedUtf8(cleaned));
    FUZZ_CHECK(dtm::platform::validUtf8(cleaned) == cleaned);
    if (isWellFormedUtf8(bytes)) FUZZ_CHECK(cleaned == bytes);

    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    const std::string converted = dtm::platform::utf8FromUtf16(units);
    FUZZ_CHECK(isWellFormedUtf8(converted));
    // Nothing is dropped: every unit or pair gives one scalar.
    std::size_t scalars = 0;
    dtm::platform::anyScalar(units, [&](char32_t) {
        ++scalars;
        return false;
    });
    std::size_t written = 0;
    for (const char byte : converted)
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++written;
    FUZZ_CHECK(written == scalars);

    // What comes out may be published.
    FUZZ_CHECK(dtm::encodeMessage(dtm::Message{{"text", converted}}).has_value());
    FUZZ_CHECK(dtm::encodeMessage(dtm::Message{{"text", cleaned}}).has_value());
    return 0;
}
