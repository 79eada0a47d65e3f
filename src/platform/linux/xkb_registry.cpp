#include "platform/linux/xkb_registry.h"

#include <malloc.h>
#include <xkbcommon/xkbregistry.h>

namespace dtm::linux_backend {
namespace {

void quietLog(rxkb_context*, rxkb_log_level, const char*, va_list) {}

}  // namespace

XkbRegistry::XkbRegistry() = default;
XkbRegistry::~XkbRegistry() = default;

void XkbRegistry::load() {
    loaded_ = true;
    rxkb_context* context = rxkb_context_new(RXKB_CONTEXT_NO_DEFAULT_INCLUDES);
    if (!context) return;
    rxkb_context_set_log_fn(context, quietLog);
    if (rxkb_context_include_path_append_default(context) && rxkb_context_parse(context, "evdev")) {
        for (rxkb_layout* layout = rxkb_layout_first(context); layout;
             layout = rxkb_layout_next(layout)) {
            const char* name = rxkb_layout_get_name(layout);
            const char* variant = rxkb_layout_get_variant(layout);
            const char* text = rxkb_layout_get_description(layout);
            if (!name) continue;
            const SourceName source{name, variant ? variant : ""};
            descriptions_.emplace(formatSourceID(source), text ? text : "");
        }
    }
    rxkb_context_unref(context);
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
