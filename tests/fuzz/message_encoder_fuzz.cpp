// The message encoder with arbitrary strings and numbers: keys and values of any bytes, nested
// objects and arrays, non-finite numbers. A message is either dropped (a non-finite number, text
// that is not valid UTF-8) or written as one line of strict, canonical JSON that reads back as
// the same message; the channel writes exactly one frame per written message, never a bare line
// feed.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "monitor/message_channel.h"
#include "support/string_sink.h"
#include "utf8_check.h"

namespace {

dtm::Message makeValue(FuzzedDataProvider& input, int depth);

/// Whether the message can be written: every number finite, every key and string valid UTF-8.
bool encodable(const dtm::Message& value) {
    if (value.is_number_float()) return std::isfinite(value.get<double>());
    if (value.is_string())
        return dtm::fuzzing::isWellFormedUtf8(value.get_ref<const std::string&>());
    if (value.is_object()) {
        for (const auto& item : value.items())
            if (!dtm::fuzzing::isWellFormedUtf8(item.key()) || !encodable(item.value()))
                return false;
    }
    if (value.is_array()) {
        for (const auto& child : value)
            if (!encodable(child)) return false;
    }
    return true;
}

std::string makeText(FuzzedDataProvider& input) {
    return input.ConsumeRandomLengthString(64);
}

dtm::Message makeValue(FuzzedDataProvider& input, int depth) {
    switch (input.ConsumeIntegralInRange<int>(0, depth < 4 ? 7 : 5)) {
        case 0:
            return dtm::Message(input.ConsumeBool());
        case 1:
            return dtm::Message(input.ConsumeIntegral<std::int64_t>());
        case 2: {
            return dtm::Message(input.ConsumeFloatingPoint<double>());
        }
        case 3: {
            // Special values as bit patterns too: NaN, infinities, negative zero, subnormals.
            const auto bits = input.ConsumeIntegral<std::uint64_t>();
            double number = 0;
            static_assert(sizeof number == sizeof bits);
            __builtin_memcpy(&number, &bits, sizeof number);
            return dtm::Message(number);
        }
        case 4:
        case 5:
            return dtm::Message(makeText(input));
        case 6: {
            dtm::Message array = dtm::Message::array();
            const int count = input.ConsumeIntegralInRange<int>(0, 4);
            for (int i = 0; i < count; ++i)
                array.push_back(makeValue(input, depth + 1));
            return array;
        }
        default: {
            dtm::Message object = dtm::Message::object();
            const int count = input.ConsumeIntegralInRange<int>(0, 4);
            for (int i = 0; i < count; ++i) {
                const std::string key = makeText(input);
                object[key] = makeValue(input, depth + 1);
            }
            return object;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    dtm::Message message = dtm::Message::object();
    const int count = input.ConsumeIntegralInRange<int>(0, 6);
    for (int i = 0; i < count; ++i) {
        const std::string key = makeText(input);
        message[key] = makeValue(input, 0);
    }

    const auto encoded = dtm::encodeMessage(message);
    FUZZ_CHECK(encoded.has_value() == encodable(message));

    dtm::testing::StringSink sink;
    dtm::MessageChannel channel(sink);
    channel.send(message);
    if (!encoded) {
        FUZZ_CHECK(sink.text.empty() && sink.frames == 0);
        return 0;
    }
    FUZZ_CHECK(sink.frames == 1 && sink.text == *encoded + "\n");
    FUZZ_CHECK(encoded->find('\n') == std::string::npos);
    for (const char byte : *encoded)
        FUZZ_CHECK(static_cast<unsigned char>(byte) >= 0x20);
    const dtm::Message back = dtm::Message::parse(*encoded, nullptr, false);
    FUZZ_CHECK(!back.is_discarded());
    FUZZ_CHECK(back.dump() == *encoded);
    FUZZ_CHECK(back == message);
    return 0;
}
