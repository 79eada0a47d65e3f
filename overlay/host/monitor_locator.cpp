/*
 * Looks up the monitor executable through the /proc/self/exe link and then on PATH, giving nothing
 * when both fail.
 */
#include "host/monitor_locator.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "glib_handles.h"

namespace overlay {

namespace {
constexpr const char* monitorName = "DorvanTypingMonitor";
}

std::optional<std::string> locateMonitor() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const auto beside = self.parent_path() / monitorName;
        // A file that is present but not executable for this process is passed over too.
        if (::access(beside.c_str(), X_OK) == 0) return beside.string();
    }
    const GCharPtr onPath(g_find_program_in_path(monitorName));
    if (onPath) return std::string(onPath.get());
    return std::nullopt;
}

}  // namespace overlay
