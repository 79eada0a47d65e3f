#pragma once

#include <optional>
#include <string>
#include <string_view>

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

/// The local socket of a bus address whose first entry names one ("unix:path=..." or
/// "unix:abstract=...", escapes undone); absent for any other address, which only the message
/// bus library knows how to reach.
std::optional<LocalSocketAddress> localSocketOf(std::string_view address);

}  // namespace dtm::linux_backend
