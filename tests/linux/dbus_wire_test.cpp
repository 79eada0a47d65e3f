/*
 * Checks the hand-written D-Bus encoder and decoder against libdbus in both directions. Calls made
 * by encode are parsed by libdbus and compared field by field, and replies written by libdbus go
 * through frame, which finds where a message ends, and then through decode. The stringIn and
 * booleanIn functions read the single value of a decoded reply and give nothing when it has
 * another type. The last test feeds in cut, joined and altered bytes, for which frame must tell
 * "not yet complete" from "malformed".
 */
#include "platform/linux/dbus_wire.h"
#include "platform/linux/dbus_wire_values.h"
#include "platform/linux/gvariant_ptr.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace dtm::linux_backend::wire {
namespace {

struct MessageRelease {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using MessagePointer = std::unique_ptr<DBusMessage, MessageRelease>;

/// The message as libdbus writes it onto the wire.
std::string marshalled(DBusMessage* message, dbus_uint32_t serial) {
    // The protocol does not allow a serial of zero, and no connection is there to assign one, so
    // it is set by hand before marshalling.
    dbus_message_set_serial(message, serial);
    char* bytes = nullptr;
    int length = 0;
    EXPECT_TRUE(dbus_message_marshal(message, &bytes, &length));
    // The length is passed on because a message contains nul bytes, at which a plain C string
    // would end. The buffer belongs to libdbus and must go back through dbus_free.
    std::string copy(bytes, std::size_t(length));
    dbus_free(bytes);
    return copy;
}

MessagePointer returnTo(dbus_uint32_t serial) {
    MessagePointer message(dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN));
    dbus_message_set_reply_serial(message.get(), serial);
    return message;
}

std::string stringReply(const char* text, dbus_uint32_t serial) {
    auto message = returnTo(serial);
    // libdbus takes the address of the value, which for a string is the address of the char
    // pointer.
    dbus_message_append_args(message.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
    return marshalled(message.get(), 40);
}

std::string variantReply(int type, const void* value, dbus_uint32_t serial) {
    auto message = returnTo(serial);
    DBusMessageIter arguments, variant;
    dbus_message_iter_init_append(message.get(), &arguments);
    // The type code is itself a character, so with a nul after it, it serves as the signature of
    // the variant's content: DBUS_TYPE_BOOLEAN gives "b".
    const char signature[] = {char(type), '\0'};
    dbus_message_iter_open_container(&arguments, DBUS_TYPE_VARIANT, signature, &variant);
    dbus_message_iter_append_basic(&variant, type, value);
    // The inner iterator has to be closed before the message is used, since closing completes the
    // container.
    dbus_message_iter_close_container(&arguments, &variant);
    return marshalled(message.get(), 41);
}

std::optional<Message> decoded(const std::string& bytes) {
    // The bytes must frame as one whole message with nothing left over before they are decoded,
    // which is the order a reader of a stream has to follow.
    const Framing framing = frame(bytes);
    EXPECT_EQ(framing.state, Framing::State::complete);
    EXPECT_EQ(framing.length, bytes.size());
    return decode(bytes);
}

TEST(DBusWire, CallsAreReadByTheLibraryAsSent) {
    /// A call whose arguments are all strings.
    struct StringCall {
        std::string_view destination;
        std::string_view path;
        std::string_view interface;
        std::string_view member;
        std::vector<std::string_view> arguments;
    };
    // The calls cover an empty body, two plain strings, and an empty string beside text whose
    // UTF-8 form is longer than its number of characters.
    const std::vector<StringCall> calls = {
        {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", {}},
        {"org.a11y.Bus",
         "/org/a11y/bus",
         "org.freedesktop.DBus.Properties",
         "Get",
         {"org.a11y.Status", "IsEnabled"}},
        {":1.7", "/a/b", "c.d", "E", {"", "gr\xc3\xbc\xc3\x9f"}},
    };
    std::uint32_t serial = 1;
    for (const auto& call : calls) {
        std::vector<GVariant*> strings;
        for (const auto argument : call.arguments)
            strings.push_back(g_variant_new_string(std::string(argument).c_str()));
        // The strings are floating, and the tuple takes them over, so releasing the tuple releases
        // them too. Without arguments this is the empty tuple.
        const VariantPtr tuple = adopted(g_variant_new_tuple(strings.data(), strings.size()));
        const auto body = bodyOf(tuple.get());
        ASSERT_TRUE(body);
        const std::string bytes = encode(Call{call.destination, call.path, call.interface,
                                              call.member, body->signature, body->bytes},
                                         serial);
        DBusError error;
        dbus_error_init(&error);
        // libdbus checks the whole message while parsing, so a wrong length, padding or field
        // shows up here as a null message.
        MessagePointer message(dbus_message_demarshal(bytes.data(), int(bytes.size()), &error));
        ASSERT_TRUE(message) << call.member << ": " << (error.message ? error.message : "");
        dbus_error_free(&error);
        EXPECT_EQ(dbus_message_get_type(message.get()), DBUS_MESSAGE_TYPE_METHOD_CALL);
        EXPECT_EQ(dbus_message_get_serial(message.get()), serial);
        // The encoded call carries the flag that forbids the bus to start a service for it.
        EXPECT_FALSE(dbus_message_get_auto_start(message.get()));
        EXPECT_EQ(dbus_message_get_destination(message.get()), call.destination);
        EXPECT_EQ(dbus_message_get_path(message.get()), call.path);
        EXPECT_EQ(dbus_message_get_interface(message.get()), call.interface);
        EXPECT_EQ(dbus_message_get_member(message.get()), call.member);
        // One "s" is expected for each argument, so two strings give "ss" and none gives an empty
        // signature.
        EXPECT_EQ(dbus_message_get_signature(message.get()),
                  std::string(call.arguments.size(), 's'));
        DBusMessageIter arguments;
        // The result can be ignored: it is false only when there are no arguments, and then the
        // loop below does not run.
        dbus_message_iter_init(message.get(), &arguments);
        for (const auto argument : call.arguments) {
            ASSERT_EQ(dbus_message_iter_get_arg_type(&arguments), DBUS_TYPE_STRING);
            const char* text = nullptr;
            dbus_message_iter_get_basic(&arguments, &text);
            EXPECT_EQ(text, argument);
            dbus_message_iter_next(&arguments);
        }
        ++serial;
    }
}

TEST(DBusWire, CallsAreAppendedAfterWhatIsQueued) {
    // The body is the number 1 in little-endian order. Its length is given explicitly because the
    // literal would otherwise end at its first nul.
    const Call call{":1.7", "/a", "b.c", "D", "u", std::string_view("\x01\0\0\0", 4)};
    std::string queued = "earlier bytes";
    ASSERT_TRUE(encodeInto(queued, call, 9));
    // The queue already holds 13 bytes, which is no multiple of 8. Equality with a call encoded on
    // its own therefore requires padding to be counted from the start of the message and not from
    // the start of the queue.
    EXPECT_EQ(queued, "earlier bytes" + encode(call, 9));
    // A call that cannot be encoded leaves the queue as it was.
    const std::string tooLong(300, 'g');
    const Call refused{":1.7", "/a", "b.c", "D", tooLong, {}};
    const std::string before = queued;
    EXPECT_FALSE(encodeInto(queued, refused, 10));
    EXPECT_EQ(queued, before);
}

TEST(DBusWire, RepliesWrittenByTheLibraryAreRead) {
    const auto address = decoded(stringReply("unix:path=/run/bus,guid=01", 2));
    ASSERT_TRUE(address);
    EXPECT_EQ(address->type, methodReturn);
    EXPECT_EQ(address->replySerial, 2u);
    EXPECT_EQ(stringIn(*address), "unix:path=/run/bus,guid=01");
    EXPECT_EQ(booleanIn(*address), std::nullopt);

    // Both values are tried because a false that was read must differ from no boolean found.
    for (const dbus_bool_t value : {dbus_bool_t{1}, dbus_bool_t{0}}) {
        const auto enabled = decoded(variantReply(DBUS_TYPE_BOOLEAN, &value, 3));
        ASSERT_TRUE(enabled);
        EXPECT_EQ(enabled->replySerial, 3u);
        EXPECT_EQ(booleanIn(*enabled), value == TRUE);
        EXPECT_EQ(stringIn(*enabled), std::nullopt);
    }
    // An int32 of 1 has the same four bytes as a true boolean; only the variant's signature tells
    // them apart.
    const dbus_int32_t number = 1;
    const auto other = decoded(variantReply(DBUS_TYPE_INT32, &number, 3));
    ASSERT_TRUE(other);
    EXPECT_EQ(booleanIn(*other), std::nullopt);

    auto call = MessagePointer(dbus_message_new_method_call("a.b", "/c", "d.e", "F"));
    // An error reply takes its reply serial from the call it answers, so the call needs a serial
    // before the error is made.
    dbus_message_set_serial(call.get(), 5);
    MessagePointer failure(
        dbus_message_new_error(call.get(), "org.freedesktop.DBus.Error.Failed", "no"));
    const auto error = decoded(marshalled(failure.get(), 42));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type, errorReply);
    EXPECT_EQ(error->replySerial, 5u);

    MessagePointer signal(
        dbus_message_new_signal("/org/freedesktop/DBus", "org.freedesktop.DBus", "NameAcquired"));
    const auto announced = decoded(marshalled(signal.get(), 43));
    ASSERT_TRUE(announced);
    // A signal answers nothing and carries no reply serial, which reads as 0.
    EXPECT_EQ(announced->replySerial, 0u);
}

TEST(DBusWire, PartsWaitForTheRestAndWrongBytesAreRefused) {
    const std::string reply = stringReply("unix:abstract=/tmp/x", 2);
    // Every length short of the whole is tried, zero included, because a read from a socket may
    // stop after any byte.
    for (std::size_t length = 0; length < reply.size(); ++length) {
        EXPECT_EQ(frame(std::string_view(reply).substr(0, length)).state,
                  Framing::State::incomplete)
            << length;
    }
    // With two messages joined, frame reports only the length of the first, so the caller can cut
    // it off. The decoder takes exactly one message and refuses the pair.
    const Framing first = frame(reply + reply);
    EXPECT_EQ(first.state, Framing::State::complete);
    EXPECT_EQ(first.length, reply.size());
    EXPECT_EQ(decode(reply + reply), std::nullopt);

    auto altered = [&reply](std::size_t offset, char value) {
        std::string bytes = reply;
        bytes[offset] = value;
        return bytes;
    };
    // The offsets follow the fixed header in little-endian order: bytes 4 to 7 are the body length
    // and 12 to 15 the length of the fields. Writing 0x7f to the highest byte makes either at
    // least 2130706432, far over the protocol's limits, so waiting for more bytes would be wrong.
    EXPECT_EQ(frame(altered(0, 'x')).state, Framing::State::malformed);      // byte order
    EXPECT_EQ(frame(altered(3, '\2')).state, Framing::State::malformed);     // version
    EXPECT_EQ(frame(altered(7, '\x7f')).state, Framing::State::malformed);   // body length
    EXPECT_EQ(frame(altered(15, '\x7f')).state, Framing::State::malformed);  // fields length

    // A body whose string claims more bytes than there are.
    const auto message = decode(reply);
    ASSERT_TRUE(message);
    Message lying = *message;
    // This is the second byte of the string's length. The length 20 becomes 20 + 0x7f00 = 32532,
    // while the body still holds the 20 characters and their nul.
    lying.body[1] = '\x7f';
    EXPECT_EQ(stringIn(lying), std::nullopt);
}

}  // namespace
}  // namespace dtm::linux_backend::wire
