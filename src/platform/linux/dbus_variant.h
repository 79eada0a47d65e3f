#pragma once

#include <dbus/dbus.h>
#include <glib.h>

namespace dtm::linux_backend {

/// Appends the children of a tuple as the arguments of a D-Bus message. False when a value has
/// a type D-Bus cannot carry.
bool appendArguments(DBusMessage* message, GVariant* tuple);

/// The arguments of a D-Bus message as one tuple (a new, non-floating reference); null when an
/// argument has a type that is not converted (file descriptors).
GVariant* argumentsOf(DBusMessage* message);

}  // namespace dtm::linux_backend
