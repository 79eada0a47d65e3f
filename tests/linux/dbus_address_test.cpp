/*
 * Runs a table of D-Bus address strings through localSocketsOf and compares the sockets it
 * returns, in order, with those expected.
 */
#include "platform/linux/dbus_address.h"

#include <gtest/gtest.h>

namespace dtm::linux_backend {
namespace {

TEST(DBusAddress, LocalSocketsAreTakenInTheOrderNamed) {
    using Sockets = std::vector<LocalSocketAddress>;
    struct Case {
        const char* address;
        Sockets sockets;
    };
    // An escape belongs to the value it stands in: %20 and %2c give "/run/a b,", so an escaped
    // comma does not end the path as a plain one would. A broken escape such as "%2" drops only
    // its own entry, and the entry after the semicolon is still returned.
    const Case cases[] = {
        {"unix:path=/tmp/dbus-abc,guid=0123", {{"/tmp/dbus-abc", false}}},
        {"unix:guid=0123,abstract=/tmp/dbus-x", {{"/tmp/dbus-x", true}}},
        {"unix:path=/run/a%20b%2c", {{"/run/a b,", false}}},
        {"unix:path=/run/bus;tcp:host=localhost,port=1", {{"/run/bus", false}}},
        // Other transports are passed over, and a later local socket is tried.
        {"tcp:host=localhost,port=1;unix:path=/run/bus", {{"/run/bus", false}}},
        {"unix:abstract=/a;unix:path=/b", {{"/a", true}, {"/b", false}}},
        {"unix:path=/a%2;unix:path=/b", {{"/b", false}}},
        {"unix:tmpdir=/tmp", {}},
        {"unixexec:path=/bin/true", {}},
        // Not addresses at all.
        {"unix:path=/a,abstract=/b", {}},
        {"unix:path=/a%2", {}},
        {"unix:path=/a%zz", {}},
        {"unix:path=", {}},
        {"unix:path", {}},
        {";;", {}},
        {"", {}},
    };
    for (const auto& [address, sockets] : cases) {
        const auto found = localSocketsOf(address);
        // The loop below indexes both lists with one counter, so unequal sizes have to end the
        // test here.
        ASSERT_EQ(found.size(), sockets.size()) << address;
        for (std::size_t index = 0; index < found.size(); ++index) {
            EXPECT_EQ(found[index].name, sockets[index].name) << address;
            EXPECT_EQ(found[index].abstract, sockets[index].abstract) << address;
        }
    }
}

}  // namespace
}  // namespace dtm::linux_backend
