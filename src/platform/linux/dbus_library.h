#pragma once

#include <dbus/dbus.h>

namespace dtm::linux_backend {

// The entry points of libdbus that this backend calls, each named without its "dbus_" prefix.
#define DTM_DBUS_ENTRY_POINTS(X)         \
    X(bus_add_match)                     \
    X(bus_set_unique_name)               \
    X(connection_add_filter)             \
    X(connection_close)                  \
    X(connection_dispatch)               \
    X(connection_get_dispatch_status)    \
    X(connection_get_is_connected)       \
    X(connection_get_unix_fd)            \
    X(connection_open_private)           \
    X(connection_pop_message)            \
    X(connection_read_write)             \
    X(connection_ref)                    \
    X(connection_remove_filter)          \
    X(connection_send)                   \
    X(connection_send_with_reply)        \
    X(connection_send_with_reply_and_block) \
    X(connection_set_exit_on_disconnect) \
    X(connection_unref)                  \
    X(error_free)                        \
    X(error_init)                        \
    X(free)                              \
    X(message_copy)                      \
    X(message_get_error_name)            \
    X(message_get_interface)             \
    X(message_get_member)                \
    X(message_get_path)                  \
    X(message_get_reply_serial)          \
    X(message_get_sender)                \
    X(message_get_type)                  \
    X(message_iter_abandon_container)    \
    X(message_iter_append_basic)         \
    X(message_iter_close_container)      \
    X(message_iter_get_arg_type)         \
    X(message_iter_get_basic)            \
    X(message_iter_get_signature)        \
    X(message_iter_init)                 \
    X(message_iter_init_append)          \
    X(message_iter_next)                 \
    X(message_iter_open_container)       \
    X(message_iter_recurse)              \
    X(message_new_method_call)           \
    X(message_ref)                       \
    X(message_set_auto_start)            \
    X(message_unref)                     \
    X(pending_call_block)                \
    X(pending_call_set_notify)           \
    X(pending_call_steal_reply)          \
    X(pending_call_unref)                \
    X(signature_validate)                \
    X(signature_validate_single)         \
    X(threads_init_default)

/// libdbus, opened on first use rather than at process start. The library and what it depends
/// on take longer to load than a pointer move takes in all, and only the accessibility bus needs
/// it. Once loaded, the table never changes; it lives as long as the process.
struct DBusLibrary {
#define DTM_DBUS_ENTRY_POINT(name) decltype(&::dbus_##name) name = nullptr;
    DTM_DBUS_ENTRY_POINTS(DTM_DBUS_ENTRY_POINT)
#undef DTM_DBUS_ENTRY_POINT
    /// Whether the library was found with every entry point.
    bool loaded = false;
};

/// The process's table of libdbus entry points, loaded by the first call (thread-safe). Check
/// `loaded` before making the first connection; every other call follows from a connection.
const DBusLibrary& dbus();

}  // namespace dtm::linux_backend
