// The message bus's wire format as read from a bus, and bus addresses as named by the
// environment: any bytes are framed, decoded and read without reading past what arrived.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "platform/linux/dbus_address.h"
#include "platform/linux/dbus_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dtm::linux_backend;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const wire::Framing framing = wire::frame(bytes);
    if (framing.state == wire::Framing::State::complete) {
        FUZZ_CHECK(framing.length <= bytes.size());
        if (const auto message = wire::decode(bytes.substr(0, framing.length))) {
            FUZZ_CHECK(message->body.size() <= framing.length);
            static_cast<void>(wire::stringIn(*message));
            static_cast<void>(wire::booleanIn(*message));
        }
    }
    for (const auto& socket : localSocketsOf(bytes))
        FUZZ_CHECK(!socket.name.empty());
    return 0;
}
