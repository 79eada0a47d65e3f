/*
 * Answers description lookups from a map that is filled by a single read of the system's XKB
 * registry. The first lookup runs load, which opens the library, walks its layouts, copies their
 * names and descriptions into the map and closes the library again. After that only the map is
 * used. If the library or its data cannot be read, the map stays empty and lookups find nothing.
 */
#include "platform/linux/xkb_registry.h"

#include <dlfcn.h>
#include <malloc.h>
#include <xkbcommon/xkbregistry.h>

namespace dtm::linux_backend {
namespace {

void quietLog(rxkb_context*, rxkb_log_level, const char*, va_list) {}

/// The registry library, opened when the registry is first read rather than at process start:
/// it brings an XML parser and its dependencies that most runs (pointer moves, monitoring of a
/// keymap that names its layouts) never use, and whose loading would dominate a one-shot run.
class RegistryLibrary {
  public:
    // RTLD_NOW makes a library with unresolved symbols fail here instead of at a later call, and
    // RTLD_LOCAL keeps its symbols out of the lookups of other libraries.
    RegistryLibrary() : handle_(dlopen("libxkbregistry.so.0", RTLD_NOW | RTLD_LOCAL), &close) {
        if (!handle_) return;
        // The chain stops at the first symbol not found, so the object tests true only when all
        // ten functions can be called.
        complete_ = bind(contextNew, "rxkb_context_new") &&
                    bind(setLogFn, "rxkb_context_set_log_fn") &&
                    bind(appendDefault, "rxkb_context_include_path_append_default") &&
                    bind(parse, "rxkb_context_parse") && bind(first, "rxkb_layout_first") &&
                    bind(next, "rxkb_layout_next") && bind(name, "rxkb_layout_get_name") &&
                    bind(variant, "rxkb_layout_get_variant") &&
                    bind(description, "rxkb_layout_get_description") &&
                    bind(contextUnref, "rxkb_context_unref");
    }

    explicit operator bool() const noexcept { return complete_; }

    // decltype takes only the type from the header and does not use the function, so the program
    // needs no link to the library.
    decltype(&rxkb_context_new) contextNew = nullptr;
    decltype(&rxkb_context_set_log_fn) setLogFn = nullptr;
    decltype(&rxkb_context_include_path_append_default) appendDefault = nullptr;
    decltype(&rxkb_context_parse) parse = nullptr;
    decltype(&rxkb_layout_first) first = nullptr;
    decltype(&rxkb_layout_next) next = nullptr;
    decltype(&rxkb_layout_get_name) name = nullptr;
    decltype(&rxkb_layout_get_variant) variant = nullptr;
    decltype(&rxkb_layout_get_description) description = nullptr;
    decltype(&rxkb_context_unref) contextUnref = nullptr;

  private:
    // Gives dlclose, which returns an int, the void signature of the deleter. unique_ptr does not
    // call it for a null handle.
    static void close(void* handle) { dlclose(handle); }

    template <typename Function>
    bool bind(Function& function, const char* symbol) {
        function = reinterpret_cast<Function>(dlsym(handle_.get(), symbol));
        return function != nullptr;
    }

    // Destroying this unloads the library and leaves the function pointers dangling, so whatever
    // they created must be released earlier.
    std::unique_ptr<void, void (*)(void*)> handle_;
    bool complete_ = false;
};

}  // namespace

XkbRegistry::XkbRegistry() = default;
XkbRegistry::~XkbRegistry() = default;

void XkbRegistry::load() {
    // Set before anything can fail, so a failed read is not repeated on each lookup.
    loaded_ = true;
    const RegistryLibrary library;
    if (!library) return;
    rxkb_context* context = library.contextNew(RXKB_CONTEXT_NO_DEFAULT_INCLUDES);
    if (!context) return;
    // Comes before the include paths are added, since that step may already log.
    library.setLogFn(context, quietLog);
    if (library.appendDefault(context) && library.parse(context, "evdev")) {
        for (rxkb_layout* layout = library.first(context); layout; layout = library.next(layout)) {
            const char* name = library.name(layout);
            const char* variant = library.variant(layout);
            const char* text = library.description(layout);
            if (!name) continue;
            const SourceName source{name, variant ? variant : ""};
            // The strings belong to the context, so they are copied. A layout without a
            // description is stored with an empty one and still counts as known; for a repeated
            // identifier the first entry stays.
            descriptions_.emplace(formatSourceID(source), text ? text : "");
        }
    }
    // Must happen while the library is still loaded, which ends when this function returns.
    library.contextUnref(context);
    // Reading the registry's XML leaves a large, fragmented heap behind; give it back.
    malloc_trim(0);
}

std::optional<std::string> XkbRegistry::description(const SourceName& name) {
    if (!loaded_) load();
    auto found = descriptions_.find(formatSourceID(name));
    if (found == descriptions_.end()) return std::nullopt;
    return found->second;
}

}  // namespace dtm::linux_backend
