#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dtm::linux_backend {

/// The session bus's address, as the session names it: its environment entry, or the per-user
/// socket. Never one found by starting a bus. Empty when there is none.
std::string sessionBusAddress();

/// A local socket a bus listens on: a path in the file system, or a name in the abstract
/// namespace.
struct LocalSocketAddress {
    std::string name;
    bool abstract = false;
};

/// The local sockets a bus address names ("unix:path=..." or "unix:abstract=...", escapes
/// undone), in the order of its entries, to be tried in that order. Entries of other transports
/// (network sockets, which a session's buses do not use and which could not vouch for the user
/// the way a local socket does) and broken entries are left out.
std::vector<LocalSocketAddress> localSocketsOf(std::string_view address);

}  // namespace dtm::linux_backend
