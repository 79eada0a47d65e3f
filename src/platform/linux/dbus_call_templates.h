#pragma once

#include <dbus/dbus.h>
#include <glib.h>

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace dtm::linux_backend {

struct MessageRelease {
    void operator()(DBusMessage* message) const;
};
/// One reference to a libdbus message.
using MessagePtr = std::unique_ptr<DBusMessage, MessageRelease>;

/// A new method call to `destination` that does not ask the bus to start anything, with the
/// children of `arguments` (a tuple, may be null) as its arguments; null when it cannot be made.
MessagePtr buildMethodCall(const char* destination, const char* path, const char* interface,
                           const char* method, GVariant* arguments);

/// Method calls made again and again (the same object, method and arguments on every key and
/// every tick) are built once and copied after that. Building a message re-encodes and checks
/// its header for every argument appended, which costs many times what copying a built one
/// does. The most recently used calls are kept, up to a bound; others are built afresh.
class MethodCallTemplates {
  public:
    explicit MethodCallTemplates(std::size_t capacity = 32) : capacity_(capacity) {}

    /// A new method call, as `buildMethodCall` makes it.
    MessagePtr newCall(const char* destination, const char* path, const char* interface,
                       const char* method, GVariant* arguments);

  private:
    struct Template {
        std::string key;
        MessagePtr message;
    };
    std::size_t capacity_;
    /// Most recently used first.
    std::list<Template> templates_;
    std::unordered_map<std::string, std::list<Template>::iterator> byKey_;
};

}  // namespace dtm::linux_backend
