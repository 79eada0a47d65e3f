#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/linux/bus_connection.h"

namespace dtm::linux_backend {

/// Direct connections to applications, beside the accessibility bus. An application of the
/// common toolkit bridge also listens on a socket of its own and answers there exactly what it
/// answers through the bus; a request sent there skips the bus's hop both ways, which costs the
/// bus daemon two wake-ups and the caller a third of the round trip on every key.
///
/// An application is asked once for its socket's address; one that names none (or cannot be
/// reached there) is remembered and asked through the bus from then on. Only the few
/// applications used last keep a connection, so that those that went away cost nothing.
class ApplicationLinks {
  public:
    /// The connection to the application on `bus`, if one stands; one known broken is dropped.
    BusConnection* linkTo(const std::string& bus);
    /// Whether the application on `bus` should be asked for its socket's address: it has no
    /// connection, has not refused one, and has a unique name (well-known names are services).
    bool shouldAsk(const std::string& bus) const;
    /// The application's answer: the address it named (empty: none), reached only when its
    /// listener is `process`.
    void offer(const std::string& bus, std::string_view address, int process);
    /// Drops the application's connection, which broke: the application is asked through the
    /// bus from then on, so that one that keeps closing its socket costs nothing more.
    void drop(const std::string& bus);
    void clear();

  private:
    struct Link {
        std::unique_ptr<BusConnection> connection;
        std::uint64_t lastUse = 0;
    };
    std::map<std::string, Link> links_;
    /// Applications that named no socket, one that did not let this process in, or one that
    /// broke.
    std::set<std::string> refused_;
    std::uint64_t uses_ = 0;
};

}  // namespace dtm::linux_backend
