#pragma once

#include <cstdint>
#include <string>

namespace dtm::linux_backend {

/// A set of accessibility states, one bit per state number of the accessibility protocol.
using StateSet = std::uint64_t;

bool hasState(StateSet states, std::uint32_t state);

/// The role name the core understands for a protocol role: single-line text "AXTextField",
/// multi-line text "AXTextArea", a password field "AXTextField" (with the secure subrole), a combo
/// box "AXComboBox", a toolbar "AXToolbar", windows "AXWindow", an application "AXApplication",
/// and so on; "AXUnknown" for roles without a counterpart.
std::string roleName(std::uint32_t role, StateSet states);

/// Whether the role is a password field (subrole "AXSecureTextField", protected content).
bool isSecureRole(std::uint32_t role);

}  // namespace dtm::linux_backend
