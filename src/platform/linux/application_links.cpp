#include "platform/linux/application_links.h"

#include <algorithm>

#include "platform/linux/dbus_address.h"

namespace dtm::linux_backend {
namespace {

/// How many applications keep a connection: the one being typed into and the few used just
/// before it.
constexpr std::size_t mostLinks = 8;

}  // namespace

BusConnection* ApplicationLinks::linkTo(const std::string& bus) {
    const auto found = links_.find(bus);
    if (found == links_.end()) return nullptr;
    // A peer that closed its end shows once a request is sent; the connection is then dropped.
    if (!found->second.connection->connected()) {
        drop(bus);
        return nullptr;
    }
    found->second.lastUse = ++uses_;
    return found->second.connection.get();
}

bool ApplicationLinks::shouldAsk(const std::string& bus) const {
    return bus.starts_with(':') && !links_.contains(bus) && !refused_.contains(bus);
}

void ApplicationLinks::offer(const std::string& bus, std::string_view address, int process) {
    std::unique_ptr<BusConnection> connection;
    for (const auto& socket : localSocketsOf(address)) {
        connection = BusConnection::openPeer(socket, process);
        if (connection) break;
    }
    if (!connection) {
        refused_.insert(bus);
        return;
    }
    if (links_.size() >= mostLinks) {
        links_.erase(std::min_element(
            links_.begin(), links_.end(),
            [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; }));
    }
    links_[bus] = Link{std::move(connection), ++uses_};
}

void ApplicationLinks::drop(const std::string& bus) {
    links_.erase(bus);
    refused_.insert(bus);
}

void ApplicationLinks::clear() {
    links_.clear();
    refused_.clear();
}

}  // namespace dtm::linux_backend
