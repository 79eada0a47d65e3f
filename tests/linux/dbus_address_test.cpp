#include "platform/linux/dbus_address.h"

#include <gtest/gtest.h>

namespace dtm::linux_backend {
namespace {

TEST(DBusAddress, OnlyALocalSocketNamedFirstIsTaken) {
    struct Case {
        const char* address;
        std::optional<LocalSocketAddress> socket;
    };
    const Case cases[] = {
        {"unix:path=/tmp/dbus-abc,guid=0123", LocalSocketAddress{"/tmp/dbus-abc", false}},
        {"unix:guid=0123,abstract=/tmp/dbus-x", LocalSocketAddress{"/tmp/dbus-x", true}},
        {"unix:path=/run/a%20b%2c", LocalSocketAddress{"/run/a b,", false}},
        {"unix:path=/run/bus;tcp:host=localhost,port=1", LocalSocketAddress{"/run/bus", false}},
        // Left to the message bus library: other transports, and entries it may try in turn.
        {"tcp:host=localhost,port=1;unix:path=/run/bus", std::nullopt},
        {"unix:tmpdir=/tmp", std::nullopt},
        {"unixexec:path=/bin/true", std::nullopt},
        // Not addresses at all.
        {"unix:path=/a,abstract=/b", std::nullopt},
        {"unix:path=/a%2", std::nullopt},
        {"unix:path=/a%zz", std::nullopt},
        {"unix:path=", std::nullopt},
        {"unix:path", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [address, socket] : cases) {
        const auto found = localSocketOf(address);
        ASSERT_EQ(found.has_value(), socket.has_value()) << address;
        if (!found) continue;
        EXPECT_EQ(found->name, socket->name) << address;
        EXPECT_EQ(found->abstract, socket->abstract) << address;
    }
}

}  // namespace
}  // namespace dtm::linux_backend
