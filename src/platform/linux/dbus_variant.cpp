/*
 * Carries arguments between GVariant and libdbus messages, in both directions and by recursion
 * over the type of each value. Outgoing, the signature of the body is checked first, then the
 * children of the tuple are appended in order, each container opening an iterator of its own.
 * Incoming, an iterator is walked argument by argument and each value is rebuilt as a floating
 * GVariant, which the container around it takes over. One value that cannot be converted fails the
 * whole conversion. Every libdbus call goes through the table from dbus(), so the library must
 * have loaded before either direction is used.
 */
#include "platform/linux/dbus_variant.h"

#include "platform/linux/dbus_library.h"

#include <cstring>
#include <string>
#include <vector>

namespace dtm::linux_backend {
namespace {

bool appendValue(DBusMessageIter* iterator, GVariant* value);

/// Whether D-Bus can carry values of a signature: no maybes, dict entries only as array
/// elements, at most 255 characters and 32 levels of arrays and of structs. libdbus checks none
/// of this when appending: it aborts on some and writes a corrupt header for others. The body's
/// signature covers every container in it but variants, whose content is checked on its own
/// (`single`: exactly one complete type).
bool carriable(const char* signature, bool single) {
    // The error argument is null because only the yes or no matters. The empty body of a call
    // without arguments passes the second form; the first needs a type to be there.
    return single ? dbus().signature_validate_single(signature, nullptr)
                  : dbus().signature_validate(signature, nullptr);
}

// Appends in order and stops at the first failure. Children appended before it stay in the
// message, so a message must not be sent after false.
bool appendChildren(DBusMessageIter* iterator, GVariant* container) {
    const gsize count = g_variant_n_children(container);
    for (gsize index = 0; index < count; ++index) {
        GVariant* child = g_variant_get_child_value(container, index);
        const bool done = appendValue(iterator, child);
        g_variant_unref(child);
        if (!done) return false;
    }
    return true;
}

// `signature` describes the contents, not the container: the element type for an array, the
// content's type for a variant, and null for a struct or dict entry, whose types libdbus takes
// from the members as they are appended.
bool appendContainer(DBusMessageIter* iterator, int type, const char* signature, GVariant* value) {
    DBusMessageIter inner;
    if (!dbus().message_iter_open_container(iterator, type, signature, &inner)) return false;
    bool done = false;
    if (type == DBUS_TYPE_VARIANT) {
        GVariant* content = g_variant_get_variant(value);
        done = appendValue(&inner, content);
        g_variant_unref(content);
    } else {
        done = appendChildren(&inner, value);
    }
    if (!done) {
        // An opened container must be either closed or abandoned. Abandoning releases what opening
        // it set up, but the message cannot be completed afterwards.
        dbus().message_iter_abandon_container(iterator, &inner);
        return false;
    }
    return dbus().message_iter_close_container(iterator, &inner);
}

// libdbus reads through the address of the value with the width that `type` implies, so callers
// name T explicitly: a boolean must be a 4-byte dbus_bool_t, and a string is passed as the address
// of its pointer.
template <class T>
bool appendBasic(DBusMessageIter* iterator, int type, T value) {
    return dbus().message_iter_append_basic(iterator, type, &value);
}

bool appendValue(DBusMessageIter* iterator, GVariant* value) {
    switch (g_variant_classify(value)) {
        case G_VARIANT_CLASS_BOOLEAN:
            return appendBasic<dbus_bool_t>(iterator, DBUS_TYPE_BOOLEAN,
                                            g_variant_get_boolean(value));
        case G_VARIANT_CLASS_BYTE:
            return appendBasic<unsigned char>(iterator, DBUS_TYPE_BYTE, g_variant_get_byte(value));
        case G_VARIANT_CLASS_INT16:
            return appendBasic<dbus_int16_t>(iterator, DBUS_TYPE_INT16, g_variant_get_int16(value));
        case G_VARIANT_CLASS_UINT16:
            return appendBasic<dbus_uint16_t>(iterator, DBUS_TYPE_UINT16,
                                              g_variant_get_uint16(value));
        case G_VARIANT_CLASS_INT32:
            return appendBasic<dbus_int32_t>(iterator, DBUS_TYPE_INT32, g_variant_get_int32(value));
        case G_VARIANT_CLASS_UINT32:
            return appendBasic<dbus_uint32_t>(iterator, DBUS_TYPE_UINT32,
                                              g_variant_get_uint32(value));
        case G_VARIANT_CLASS_INT64:
            return appendBasic<dbus_int64_t>(iterator, DBUS_TYPE_INT64, g_variant_get_int64(value));
        case G_VARIANT_CLASS_UINT64:
            return appendBasic<dbus_uint64_t>(iterator, DBUS_TYPE_UINT64,
                                              g_variant_get_uint64(value));
        case G_VARIANT_CLASS_DOUBLE:
            return appendBasic<double>(iterator, DBUS_TYPE_DOUBLE, g_variant_get_double(value));
        case G_VARIANT_CLASS_STRING:
            return appendBasic<const char*>(iterator, DBUS_TYPE_STRING,
                                            g_variant_get_string(value, nullptr));
        case G_VARIANT_CLASS_OBJECT_PATH:
            return appendBasic<const char*>(iterator, DBUS_TYPE_OBJECT_PATH,
                                            g_variant_get_string(value, nullptr));
        case G_VARIANT_CLASS_SIGNATURE:
            return appendBasic<const char*>(iterator, DBUS_TYPE_SIGNATURE,
                                            g_variant_get_string(value, nullptr));
        case G_VARIANT_CLASS_VARIANT: {
            GVariant* content = g_variant_get_variant(value);
            // Copied, so that the type string does not depend on `content`, which is released
            // before the string is used.
            const std::string signature = g_variant_get_type_string(content);
            g_variant_unref(content);
            // The outer signature says just "v" here, so this is the first look at the content's
            // type: a variant holding "mi", for example, is refused at this point.
            if (!carriable(signature.c_str(), true)) return false;
            return appendContainer(iterator, DBUS_TYPE_VARIANT, signature.c_str(), value);
        }
        case G_VARIANT_CLASS_ARRAY: {
            // Skips the leading 'a': "a{sv}" gives "{sv}". Taken from the type rather than from a
            // child, it also works for an empty array.
            const std::string signature = g_variant_get_type_string(value) + 1;
            return appendContainer(iterator, DBUS_TYPE_ARRAY, signature.c_str(), value);
        }
        case G_VARIANT_CLASS_TUPLE:
            return appendContainer(iterator, DBUS_TYPE_STRUCT, nullptr, value);
        case G_VARIANT_CLASS_DICT_ENTRY:
            return appendContainer(iterator, DBUS_TYPE_DICT_ENTRY, nullptr, value);
        // Maybes are stopped by the signature check, but 'h' is a valid D-Bus type, so file
        // descriptor handles pass that check and are refused here.
        default:
            return false;
    }
}

GVariant* valueOf(DBusMessageIter* iterator);

// Returns the converted children as floating references. Failure is a vector holding a single
// null, which sets it apart from the empty vector of an empty container; callers must test for
// both.
std::vector<GVariant*> childrenOf(DBusMessageIter* container) {
    DBusMessageIter inner;
    dbus().message_iter_recurse(container, &inner);
    std::vector<GVariant*> children;
    while (dbus().message_iter_get_arg_type(&inner) != DBUS_TYPE_INVALID) {
        GVariant* child = valueOf(&inner);
        if (!child) {
            // The children made so far are floating and have no owner: sinking makes the reference
            // ours, and the unref then frees it.
            for (GVariant* made : children)
                g_variant_unref(g_variant_ref_sink(made));
            return {nullptr};
        }
        children.push_back(child);
        dbus().message_iter_next(&inner);
    }
    return children;
}

// T must have the width of the argument's type, since libdbus writes that many bytes into it. For
// text, the result points into the message and is good only while the message lives; the GVariant
// constructors copy it.
template <class T>
T basicOf(DBusMessageIter* iterator) {
    T value{};
    dbus().message_iter_get_basic(iterator, &value);
    return value;
}

// Returns a floating reference, or null.
GVariant* valueOf(DBusMessageIter* iterator) {
    // The iterator is left where it stands; moving on to the next value is the caller's part.
    switch (dbus().message_iter_get_arg_type(iterator)) {
        case DBUS_TYPE_BOOLEAN:
            return g_variant_new_boolean(basicOf<dbus_bool_t>(iterator));
        case DBUS_TYPE_BYTE:
            return g_variant_new_byte(basicOf<unsigned char>(iterator));
        case DBUS_TYPE_INT16:
            return g_variant_new_int16(basicOf<dbus_int16_t>(iterator));
        case DBUS_TYPE_UINT16:
            return g_variant_new_uint16(basicOf<dbus_uint16_t>(iterator));
        case DBUS_TYPE_INT32:
            return g_variant_new_int32(basicOf<dbus_int32_t>(iterator));
        case DBUS_TYPE_UINT32:
            return g_variant_new_uint32(basicOf<dbus_uint32_t>(iterator));
        case DBUS_TYPE_INT64:
            return g_variant_new_int64(basicOf<dbus_int64_t>(iterator));
        case DBUS_TYPE_UINT64:
            return g_variant_new_uint64(basicOf<dbus_uint64_t>(iterator));
        case DBUS_TYPE_DOUBLE:
            return g_variant_new_double(basicOf<double>(iterator));
        case DBUS_TYPE_STRING: {
            const char* text = basicOf<const char*>(iterator);
            // libdbus checks UTF-8 as GVariant does; refuse anything it would not take.
            if (!g_utf8_validate(text, -1, nullptr)) return nullptr;
            return g_variant_new_string(text);
        }
        case DBUS_TYPE_OBJECT_PATH: {
            const char* path = basicOf<const char*>(iterator);
            return g_variant_is_object_path(path) ? g_variant_new_object_path(path) : nullptr;
        }
        case DBUS_TYPE_SIGNATURE: {
            const char* signature = basicOf<const char*>(iterator);
            return g_variant_is_signature(signature) ? g_variant_new_signature(signature) : nullptr;
        }
        case DBUS_TYPE_VARIANT: {
            DBusMessageIter inner;
            dbus().message_iter_recurse(iterator, &inner);
            GVariant* content = valueOf(&inner);
            // The new variant takes over the floating content, so there is nothing to release.
            return content ? g_variant_new_variant(content) : nullptr;
        }
        case DBUS_TYPE_ARRAY: {
            // The array's full type is needed because an empty array has no child to show it: an
            // empty "as" must still become an array of "s".
            char* signature = dbus().message_iter_get_signature(iterator);
            const bool valid = signature && g_variant_type_string_is_valid(signature);
            GVariantType* type = valid ? g_variant_type_new(signature) : nullptr;
            dbus().free(signature);
            if (!type) return nullptr;
            auto children = childrenOf(iterator);
            GVariant* array = nullptr;
            if (children.empty() || children.front()) {
                // The element type points into `type`, which therefore has to outlive this call.
                array = g_variant_new_array(g_variant_type_element(type), children.data(),
                                            children.size());
            }
            g_variant_type_free(type);
            return array;
        }
        case DBUS_TYPE_STRUCT: {
            auto children = childrenOf(iterator);
            if (!children.empty() && !children.front()) return nullptr;
            return g_variant_new_tuple(children.data(), children.size());
        }
        case DBUS_TYPE_DICT_ENTRY: {
            auto children = childrenOf(iterator);
            // A dict entry is exactly a key and a value. The loop skips the null that marks a
            // failure and releases children that arrived in the wrong number.
            if (children.size() != 2 || !children.front()) {
                for (GVariant* made : children) {
                    if (made) g_variant_unref(g_variant_ref_sink(made));
                }
                return nullptr;
            }
            return g_variant_new_dict_entry(children[0], children[1]);
        }
        default:
            return nullptr;
    }
}

}  // namespace

bool appendArguments(DBusMessage* message, GVariant* tuple) {
    // No tuple means a call without arguments, which is a success.
    if (!tuple) return true;
    if (!g_variant_is_of_type(tuple, G_VARIANT_TYPE_TUPLE)) return false;
    // The body's signature is the tuple's type without its parentheses.
    const char* tupleType = g_variant_get_type_string(tuple);
    // For example, "(sa{sv})" has 8 characters and gives the 6 of "sa{sv}"; "()" gives an empty
    // body.
    const std::string body(tupleType + 1, std::strlen(tupleType) - 2);
    // Checked before anything is appended, so a refusal here leaves the message as it was.
    if (!carriable(body.c_str(), false)) return false;
    DBusMessageIter iterator;
    dbus().message_iter_init_append(message, &iterator);
    return appendChildren(&iterator, tuple);
}

GVariant* argumentsOf(DBusMessage* message) {
    DBusMessageIter iterator;
    std::vector<GVariant*> arguments;
    // False when the message has no arguments, which then yields the empty tuple rather than null.
    // Otherwise the iterator already stands on the first argument, hence the test at the end of
    // the loop.
    if (dbus().message_iter_init(message, &iterator)) {
        do {
            GVariant* argument = valueOf(&iterator);
            if (!argument) {
                for (GVariant* made : arguments)
                    g_variant_unref(g_variant_ref_sink(made));
                return nullptr;
            }
            arguments.push_back(argument);
        } while (dbus().message_iter_next(&iterator));
    }
    // The tuple takes over the floating arguments, and sinking it gives the caller a reference to
    // release.
    return g_variant_ref_sink(g_variant_new_tuple(arguments.data(), arguments.size()));
}

}  // namespace dtm::linux_backend
