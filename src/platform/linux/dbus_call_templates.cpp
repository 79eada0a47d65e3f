#include "platform/linux/dbus_call_templates.h"

#include "platform/linux/dbus_library.h"
#include "platform/linux/dbus_variant.h"

namespace dtm::linux_backend {
namespace {

/// Everything that makes two calls the same message: the addressing, the method and the
/// arguments' type and serialised bytes.
std::string keyOf(const char* destination, const char* path, const char* interface,
                  const char* method, GVariant* arguments) {
    std::string key;
    for (const char* part : {destination, path, interface, method}) {
        key += part ? part : "";
        key += '\0';
    }
    if (arguments) {
        key += g_variant_get_type_string(arguments);
        key += '\0';
        const auto* data = static_cast<const char*>(g_variant_get_data(arguments));
        if (data) key.append(data, g_variant_get_size(arguments));
    }
    return key;
}

}  // namespace

void MessageRelease::operator()(DBusMessage* message) const {
    dbus().message_unref(message);
}

MessagePtr buildMethodCall(const char* destination, const char* path, const char* interface,
                           const char* method, GVariant* arguments) {
    MessagePtr message(dbus().message_new_method_call(destination, path, interface, method));
    if (!message) return nullptr;
    // The bus is not asked to start anything on our behalf.
    dbus().message_set_auto_start(message.get(), FALSE);
    if (!appendArguments(message.get(), arguments)) return nullptr;
    return message;
}

MessagePtr MethodCallTemplates::newCall(const char* destination, const char* path,
                                        const char* interface, const char* method,
                                        GVariant* arguments) {
    std::string key = keyOf(destination, path, interface, method, arguments);
    if (const auto found = byKey_.find(key); found != byKey_.end()) {
        templates_.splice(templates_.begin(), templates_, found->second);
        // A copy has no serial and is not locked, so it can be sent like a new message.
        return MessagePtr(dbus().message_copy(found->second->message.get()));
    }
    MessagePtr built = buildMethodCall(destination, path, interface, method, arguments);
    if (!built || capacity_ == 0) return built;
    MessagePtr copy(dbus().message_copy(built.get()));
    if (!copy) return built;
    if (templates_.size() >= capacity_) {
        byKey_.erase(templates_.back().key);
        templates_.pop_back();
    }
    templates_.push_front(Template{std::move(key), std::move(built)});
    byKey_.emplace(templates_.front().key, templates_.begin());
    return copy;
}

}  // namespace dtm::linux_backend
