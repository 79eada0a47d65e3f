#pragma once

// Names on the session's message bus that this backend speaks to, whichever way it speaks.
namespace dtm::linux_backend {

/// The message bus itself: its name (also the name of its interface) and its object path.
inline constexpr const char* messageBusName = "org.freedesktop.DBus";
inline constexpr const char* messageBusPath = "/org/freedesktop/DBus";

/// The standard interface by which an object's properties are read.
inline constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";

/// The session's bus launcher, which names the accessibility bus ("GetAddress") and holds the
/// switch for accessibility (the property `switchProperty` of `launcherStatusInterface`).
inline constexpr const char* launcherName = "org.a11y.Bus";
inline constexpr const char* launcherPath = "/org/a11y/bus";
inline constexpr const char* launcherStatusInterface = "org.a11y.Status";
inline constexpr const char* switchProperty = "IsEnabled";

}  // namespace dtm::linux_backend
