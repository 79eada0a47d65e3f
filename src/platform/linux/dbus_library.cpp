#include "platform/linux/dbus_library.h"

#include <dlfcn.h>

namespace dtm::linux_backend {
namespace {

DBusLibrary load() {
    DBusLibrary library;
    // Kept open for the life of the process: connections and messages outlive any one user.
    void* handle = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return library;
    bool complete = true;
#define DTM_DBUS_ENTRY_POINT(name)                                                         \
    library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, "dbus_" #name)); \
    complete = complete && library.name != nullptr;
    DTM_DBUS_ENTRY_POINTS(DTM_DBUS_ENTRY_POINT)
#undef DTM_DBUS_ENTRY_POINT
    library.loaded = complete && library.threads_init_default();
    return library;
}

}  // namespace

const DBusLibrary& dbus() {
    static const DBusLibrary library = load();
    return library;
}

}  // namespace dtm::linux_backend
