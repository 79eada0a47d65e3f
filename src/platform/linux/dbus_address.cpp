/*
 * Finds the session bus's address and breaks a bus address into the local sockets it names. The
 * text is cut at semicolons into entries and each entry at commas into key=value pairs; only then
 * are the escapes in a value undone, so an escaped separator stays part of the name. An entry that
 * fails at any step is dropped alone, and the later ones are still read.
 */
#include "platform/linux/dbus_address.h"

#include <unistd.h>

#include <cstdlib>

namespace dtm::linux_backend {
namespace {

int hexDigit(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

/// A value of an address with its "%xx" escapes undone; absent for a broken escape.
std::optional<std::string> unescaped(std::string_view value) {
    std::string text;
    for (std::size_t index = 0; index < value.size(); ++index) {
        if (value[index] != '%') {
            text.push_back(value[index]);
            continue;
        }
        // An escape takes three characters, so a value ending in "%2" is refused here, before the
        // reads below could pass its end.
        if (value.size() - index < 3) return std::nullopt;
        const int high = hexDigit(value[index + 1]);
        const int low = hexDigit(value[index + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // For "%2f" this is 2 * 16 + 15 = 47, a slash.
        text.push_back(char(high * 16 + low));
        index += 2;
    }
    return text;
}

/// The local socket of one entry of an address; absent for another transport or a broken entry.
std::optional<LocalSocketAddress> localSocketOfEntry(std::string_view entry) {
    constexpr std::string_view transport = "unix:";
    if (!entry.starts_with(transport)) return std::nullopt;
    std::optional<LocalSocketAddress> socket;
    std::string_view rest = entry.substr(transport.size());
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view pair = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        const std::string_view key = pair.substr(0, equals);
        // Other keys are passed over, but a pair without an equals sign has already rejected the
        // whole entry.
        if (key != "path" && key != "abstract") continue;
        // Two places in one entry: not an address to guess at.
        if (socket) return std::nullopt;
        auto name = unescaped(pair.substr(equals + 1));
        if (!name || name->empty()) return std::nullopt;
        socket = LocalSocketAddress{std::move(*name), key == "abstract"};
    }
    // Still absent when no pair held a path or an abstract name.
    return socket;
}

}  // namespace

std::string sessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
        return address;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        // This checks only that the path exists; whether a bus answers there shows on connecting.
        if (access(socket.c_str(), F_OK) == 0) return "unix:path=" + socket;
    }
    return "";
}

std::vector<LocalSocketAddress> localSocketsOf(std::string_view address) {
    std::vector<LocalSocketAddress> sockets;
    while (!address.empty()) {
        const std::size_t semicolon = address.find(';');
        if (auto socket = localSocketOfEntry(address.substr(0, semicolon))) {
            sockets.push_back(std::move(*socket));
        }
        // A doubled or trailing semicolon does no harm: an empty entry lacks the transport prefix
        // and is skipped.
        address = semicolon == std::string_view::npos ? std::string_view()
                                                      : address.substr(semicolon + 1);
    }
    return sockets;
}

}  // namespace dtm::linux_backend
