#pragma once

#include <string>
#include <string_view>

namespace dtm::linux_backend {

/// One stable identifier for applications that come under several names. The same browser is
/// known by its desktop-file id ("chromium", "google-chrome-beta", a sandboxed package's
/// reverse-DNS id) or by its windows' class ("Chromium", "Google-chrome"), depending on how it
/// was installed and started; Chromium-family browsers are named by their reverse-DNS
/// application ids, "org.chromium.Chromium" and "com.google.Chrome", so that the rules for
/// browsers recognise each by one name. Every other identifier comes back unchanged.
std::string canonicalApplicationID(std::string_view identifier);

}  // namespace dtm::linux_backend
