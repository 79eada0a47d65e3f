#pragma once

#include <optional>

#include "platform/linux/dbus_address.h"

namespace dtm::linux_backend {

/// Whether accessibility is available to this process, found out without the message bus
/// library: the session's bus launcher is asked for the switch and the accessibility bus's
/// address, and the accessibility bus is joined. Loading that library (and what it links) costs
/// a process several milliseconds, which a one-shot report would otherwise spend on this one
/// answer.
///
/// The answer is the one a connection through the library would come to: false when the switch
/// is off, true once the accessibility bus welcomed this process. Absent whenever anything else
/// happened (a bus reached other than through a local socket, an error reply, a bus that did not
/// answer within `timeoutMs`): the library is then asked instead.
std::optional<bool> probeAccessibility(int timeoutMs);

/// Whether the bus on a local socket answers this process's authentication within `timeoutMs`,
/// accepting it or not (libdbus may know other mechanisms to try). libdbus waits for
/// authentication without any timeout, so a socket that accepts connections and never answers
/// would hold it for good: it is handed only buses that answered here first.
bool localBusAnswers(const LocalSocketAddress& address, int timeoutMs);

}  // namespace dtm::linux_backend
