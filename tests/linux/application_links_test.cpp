#include "platform/linux/application_links.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_bus.h"

namespace dtm::linux_backend {
namespace {

using namespace std::chrono_literals;
using testing::accepted;
using testing::FakeBus;
using testing::marshalled;

/// An application's own socket, listened on by this process, answering every call with its
/// member's name.
std::unique_ptr<FakeBus> application() {
    return std::make_unique<FakeBus>(accepted, [](const wire::Message& call) {
        return marshalled(DBUS_MESSAGE_TYPE_METHOD_RETURN, call.serial, call.member.c_str());
    });
}

std::string addressOf(const FakeBus& socket) {
    return "unix:abstract=" + socket.address().name;
}

TEST(ApplicationLinks, AnApplicationIsLinkedOnlyThroughItsOwnListener) {
    // The fakes outlive the links: each serves until its client leaves.
    const auto linked = application();
    const auto elsewhere = std::make_unique<FakeBus>("");
    ApplicationLinks links;
    EXPECT_FALSE(links.shouldAsk("org.a11y.atspi.Registry"));
    ASSERT_TRUE(links.shouldAsk(":1.5"));

    links.offer(":1.5", addressOf(*linked), int(getpid()));
    EXPECT_FALSE(links.shouldAsk(":1.5"));
    BusConnection* connection = links.linkTo(":1.5");
    ASSERT_TRUE(connection);
    const auto serial = connection->send({":1.5", "/", "org.example.I", "Ping", {}, {}});
    const auto reply = connection->replyTo(serial, BusConnection::Clock::now() + 2s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(wire::stringIn(*reply), "Ping");

    // No address, an address of another process's listener, nothing listening: not asked again.
    links.offer(":1.6", "", int(getpid()));
    links.offer(":1.7", addressOf(*elsewhere), int(getppid()));
    links.offer(":1.8", "unix:abstract=dtm-links-test-nobody-listens", int(getpid()));
    for (const char* bus : {":1.6", ":1.7", ":1.8"}) {
        EXPECT_FALSE(links.linkTo(bus)) << bus;
        EXPECT_FALSE(links.shouldAsk(bus)) << bus;
    }

    // A link that broke is dropped, and its application is asked through the bus from then on.
    links.drop(":1.5");
    EXPECT_FALSE(links.linkTo(":1.5"));
    EXPECT_FALSE(links.shouldAsk(":1.5"));
    links.clear();
    EXPECT_TRUE(links.shouldAsk(":1.5"));
}

TEST(ApplicationLinks, OnlyTheApplicationsUsedLastKeepTheirLink) {
    std::vector<std::unique_ptr<FakeBus>> sockets;
    ApplicationLinks links;
    for (int index = 0; index < 9; ++index) {
        sockets.push_back(application());
        links.offer(":1." + std::to_string(index), addressOf(*sockets.back()), int(getpid()));
        // The first application is used after each later one is linked: it stays.
        EXPECT_TRUE(links.linkTo(":1.0")) << index;
    }
    EXPECT_FALSE(links.linkTo(":1.1"));
    for (int index = 2; index < 9; ++index)
        EXPECT_TRUE(links.linkTo(":1." + std::to_string(index))) << index;
}

}  // namespace
}  // namespace dtm::linux_backend
