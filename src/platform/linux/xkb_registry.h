#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/xkb_layout.h"

struct rxkb_context;

namespace dtm::linux_backend {

/// The XKB registry: every layout and variant the system knows, with its human-readable
/// description. Read once, on first use.
class XkbRegistry {
  public:
    XkbRegistry();
    ~XkbRegistry();
    XkbRegistry(const XkbRegistry&) = delete;
    XkbRegistry& operator=(const XkbRegistry&) = delete;

    /// The description of a known layout ("English (US)", "German (no dead keys)"); absent for a
    /// layout or variant the registry does not list.
    std::optional<std::string> description(const SourceName& name);

  private:
    void load();

    bool loaded_ = false;
    std::map<std::string, std::string> descriptions_;
};

}  // namespace dtm::linux_backend
