#pragma once

#include <optional>
#include <string>

namespace overlay {

/// Turns the permissions of successive state messages into one-line notices for the user: one
/// when a permission goes missing (or the set of missing ones changes), one when all are back,
/// nothing while they stay the same (state messages arrive every second).
class PermissionNotice {
  public:
    std::optional<std::string> update(bool accessibility, bool inputMonitoring);

  private:
    bool reported_ = false;
    bool accessibility_ = true;
    bool inputMonitoring_ = true;
};

}  // namespace overlay
