/*
 * Checks bodyOf, which turns a GVariant tuple into a D-Bus signature and body, and argumentsOf,
 * which turns them back. Three independent sources judge the results: bodies that libdbus marshals
 * from the same value, bodies written by hand with the Bytes class in both byte orders, and GLib's
 * own check of the value's layout. Accepted values sit right at the protocol's limits and refused
 * ones just past them. All tests share a fixture that counts GLib's warnings, so a correct answer
 * reached by way of a GLib complaint still fails.
 */
#include "platform/linux/dbus_wire_values.h"

#include <dbus/dbus.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/dbus_wire.h"

namespace dtm::linux_backend::wire {
namespace {

struct MessageRelease {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using MessagePointer = std::unique_ptr<DBusMessage, MessageRelease>;

/// Fails a test in which GLib warned: whatever is handed to GLib's constructors is checked first,
/// so that they never have to refuse it.
class DBusWireValues : public testing::Test {
  protected:
    // The handler gets the address of the counter, so it must be replaced again before the fixture
    // is destroyed. TearDown does that even when an assertion has ended the test early.
    void SetUp() override { previous_ = g_log_set_default_handler(&count, &warnings_); }
    void TearDown() override {
        g_log_set_default_handler(previous_, nullptr);
        EXPECT_EQ(warnings_, 0);
    }

  private:
    static void count(const gchar*, GLogLevelFlags level, const gchar*, gpointer warnings) {
        // The level is a set of bits that can hold further flags beside the severity, so it is
        // masked and not compared.
        if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) ++*static_cast<int*>(warnings);
    }

    GLogFunc previous_ = nullptr;
    int warnings_ = 0;
};

VariantPtr parsed(const std::string& text) {
    VariantPtr value = adopted(g_variant_new_parsed(text.c_str()));
    EXPECT_TRUE(value) << text;
    return value;
}

// Takes null as well, so that it can be used in failure messages about a value that was not
// produced.
std::string printed(GVariant* value) {
    if (!value) return "(null)";
    gchar* text = g_variant_print(value, TRUE);
    std::string copy(text);
    g_free(text);
    return copy;
}

/// Whether GLib, checking a value's bytes as it checks untrusted ones, finds them in its normal
/// form: the decoder lays values out itself and hands them over as trusted.
bool inNormalForm(GVariant* value) {
    // A value marked as trusted is reported as normal without a look at its bytes. The bytes are
    // therefore wrapped a second time as untrusted, which makes GLib really examine them.
    GBytes* bytes = g_variant_get_data_as_bytes(value);
    const VariantPtr untrusted =
        adopted(g_variant_new_from_bytes(g_variant_get_type(value), bytes, FALSE));
    g_bytes_unref(bytes);
    return g_variant_is_normal_form(untrusted.get());
}

/// Bytes written by hand, in either byte order, each value at its alignment from the start.
class Bytes {
  public:
    explicit Bytes(bool bigEndian = false) : bigEndian_(bigEndian) {}

    Bytes& pad(std::size_t alignment) {
        // Rounds the size up to the next multiple and fills with zeros, as the protocol demands:
        // with an alignment of 4, 5 bytes become 8, and 8 stay 8.
        bytes.resize((bytes.size() + alignment - 1) / alignment * alignment, '\0');
        return *this;
    }
    Bytes& byte(std::uint8_t value) {
        bytes.push_back(char(value));
        return *this;
    }
    Bytes& u16(std::uint16_t value) { return number(value, 2); }
    Bytes& u32(std::uint32_t value) { return number(value, 4); }
    Bytes& u64(std::uint64_t value) { return number(value, 8); }
    Bytes& f64(double value) {
        std::uint64_t bits = 0;
        // Copying the bits into an integer lets a double go through the same byte ordering and
        // 8-byte alignment as the whole numbers.
        std::memcpy(&bits, &value, sizeof bits);
        return u64(bits);
    }
    /// A string or object path: a 32-bit length, the text and a nul.
    Bytes& text(std::string_view value) {
        // The length leaves out the nul: "ab" is written as 2, then a, b and nul, 7 bytes in all.
        u32(std::uint32_t(value.size()));
        bytes.append(value);
        return byte(0);
    }
    /// A signature: an 8-bit length, the text and a nul.
    Bytes& signature(std::string_view value) {
        // Unlike a string's length, this one needs no alignment. It holds a single byte, so a text
        // of more than 255 characters must not be passed.
        byte(std::uint8_t(value.size()));
        bytes.append(value);
        return byte(0);
    }
    /// An array whose elements (at `alignment`) `elements` writes; its length is filled in.
    Bytes& array(std::size_t alignment, const std::function<void(Bytes&)>& elements) {
        // A zero holds the place of the length until the elements are written. Its position is
        // found by counting back from the end, since u32 may have added padding in front of it.
        u32(0);
        const std::size_t lengthAt = bytes.size() - 4;
        pad(alignment);
        // Counting starts after the padding, because the length of an array leaves out the gap
        // before its first element.
        const std::size_t start = bytes.size();
        elements(*this);
        // A separate object in the same byte order encodes the length. As it is empty, it adds no
        // padding and yields exactly the four bytes that are replaced.
        Bytes length(bigEndian_);
        length.u32(std::uint32_t(bytes.size() - start));
        bytes.replace(lengthAt, 4, length.bytes);
        return *this;
    }

    std::string bytes;

  private:
    Bytes& number(std::uint64_t value, int size) {
        // A basic number is aligned to its own size, so the size serves as the alignment too.
        pad(std::size_t(size));
        for (int index = 0; index < size; ++index) {
            // For 0x0102 in two bytes, big-endian shifts by 8 and then 0, giving 01 02;
            // little-endian shifts by 0 and then 8, giving 02 01.
            const int shift = bigEndian_ ? 8 * (size - 1 - index) : 8 * index;
            byte(std::uint8_t(value >> shift));
        }
        return *this;
    }

    bool bigEndian_;
};

/// A method return carrying `body`, framed by hand so that libdbus can judge a body it did not
/// write, in either byte order.
std::string framedReply(std::string_view signature, std::string_view body, bool bigEndian) {
    // The fields are built on their own, so their alignment counts from zero. That holds in the
    // message as well, where they start at offset 16, a multiple of 8.
    Bytes fields(bigEndian);
    fields.pad(8).byte(5).signature("u").u32(1);  // the reply serial
    // The signature field is left out for an empty signature, as a message without a body needs
    // none.
    if (!signature.empty()) fields.pad(8).byte(8).signature("g").signature(signature);
    Bytes message(bigEndian);
    message.byte(bigEndian ? 'B' : 'l').byte(DBUS_MESSAGE_TYPE_METHOD_RETURN).byte(0).byte(1);
    // The length of the fields is taken before the padding that follows them, which it must not
    // include.
    message.u32(std::uint32_t(body.size())).u32(2).u32(std::uint32_t(fields.bytes.size()));
    message.bytes += fields.bytes;
    // The body starts at a multiple of 8, so values aligned from the start of the body are aligned
    // within the message too.
    message.pad(8).bytes.append(body);
    return message.bytes;
}

bool libdbusAccepts(const std::string& message) {
    DBusError error;
    dbus_error_init(&error);
    // Parsing validates the header and the body against its signature, so a null message is
    // libdbus's verdict that the bytes are wrong.
    MessagePointer parsedMessage(
        dbus_message_demarshal(message.data(), int(message.size()), &error));
    dbus_error_free(&error);
    return parsedMessage != nullptr;
}

/// Appends a value with libdbus's own iterators: the reference for the bytes of a body.
bool appendWithLibdbus(DBusMessageIter* iterator, GVariant* value) {
    const char* type = g_variant_get_type_string(value);
    // The first character is enough to choose: "a{sv}" is an array whatever its elements are, and
    // they are handled when the function calls itself for each child.
    switch (type[0]) {
        case 'b': {
            // A boolean is one byte in a GVariant but four on the wire, so it cannot take the path
            // of the numbers below.
            const dbus_bool_t truth = g_variant_get_boolean(value);
            return dbus_message_iter_append_basic(iterator, DBUS_TYPE_BOOLEAN, &truth);
        }
        case 's':
        case 'o':
        case 'g': {
            const char* text = g_variant_get_string(value, nullptr);
            return dbus_message_iter_append_basic(iterator, type[0], &text);
        }
        case 'v':
        case 'a':
        case '(':
        case '{':
            break;
        default:  // numbers: GVariant holds them in the machine's own layout, as libdbus takes them
            return dbus_message_iter_append_basic(iterator, type[0], g_variant_get_data(value));
    }
    DBusMessageIter inner;
    if (type[0] == 'v') {
        // This call returns a new reference, which the pointer on the next line releases on each
        // way out.
        GVariant* content = g_variant_get_variant(value);
        const VariantPtr owned(content);
        return dbus_message_iter_open_container(iterator, DBUS_TYPE_VARIANT,
                                                g_variant_get_type_string(content), &inner) &&
               appendWithLibdbus(&inner, content) &&
               dbus_message_iter_close_container(iterator, &inner);
    }
    const int container = type[0] == 'a'   ? DBUS_TYPE_ARRAY
                          : type[0] == '(' ? DBUS_TYPE_STRUCT
                                           : DBUS_TYPE_DICT_ENTRY;
    // Only an array has to announce its element type, which is its own type without the leading
    // "a": "a{sv}" gives "{sv}". For structs and dict entries libdbus requires null and learns the
    // members as they are added.
    if (!dbus_message_iter_open_container(iterator, container, type[0] == 'a' ? type + 1 : nullptr,
                                          &inner)) {
        return false;
    }
    for (gsize index = 0; index < g_variant_n_children(value); ++index) {
        const VariantPtr child(g_variant_get_child_value(value, index));
        if (!appendWithLibdbus(&inner, child.get())) return false;
    }
    return dbus_message_iter_close_container(iterator, &inner);
}

/// The arguments of a tuple as libdbus marshals them in a method return.
Message marshalledByLibdbus(GVariant* tuple) {
    MessagePointer message(dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN));
    dbus_message_set_reply_serial(message.get(), 1);
    dbus_message_set_serial(message.get(), 2);
    DBusMessageIter iterator;
    dbus_message_iter_init_append(message.get(), &iterator);
    // The tuple's children are appended one by one. Appending the tuple as a whole would make it a
    // single struct argument with a signature in brackets.
    for (gsize index = 0; index < g_variant_n_children(tuple); ++index) {
        const VariantPtr child(g_variant_get_child_value(tuple, index));
        EXPECT_TRUE(appendWithLibdbus(&iterator, child.get()));
    }
    char* bytes = nullptr;
    int length = 0;
    EXPECT_TRUE(dbus_message_marshal(message.get(), &bytes, &length));
    const std::string copy(bytes, std::size_t(length));
    dbus_free(bytes);
    auto decoded = decode(copy);
    EXPECT_TRUE(decoded);
    // A failed decode has been reported by the line above; the empty message lets the caller go on
    // to its comparisons without reading an empty optional.
    return decoded.value_or(Message{});
}

/// `depth` one-member structs around one integer: ((uint32 1,),).
std::string nestedStructs(int depth) {
    std::string text = "uint32 1";
    for (int level = 0; level < depth; ++level)
        text = "(" + text + ",)";
    return text;
}

/// `depth` arrays around one byte: [[byte 1]].
std::string nestedArrays(int depth) {
    std::string text = "byte 1";
    for (int level = 0; level < depth; ++level)
        text = "[" + text + "]";
    return text;
}

/// `depth` variants around one byte: <<byte 1>>.
std::string nestedVariants(int depth) {
    return std::string(std::size_t(depth), '<') + "byte 1" + std::string(std::size_t(depth), '>');
}

/// The arguments an accessibility client sends and receives, and every type and alignment case.
const std::vector<std::string>& carriedValues() {
    // The last four values stand exactly at the nesting limits: 32 structs, 62 variants around 2
    // structs for 64 containers in all, 32 arrays, and 64 variants. One level more is refused, as
    // the tests of malformed bodies and of values the wire cannot carry demand.
    static const std::vector<std::string> values = {
        "()",
        "(int32 -5, uint32 7, 'name', objectpath '/org/a11y/atspi/accessible/1')",
        "((int32 1, int32 2, int32 3, int32 4),)",
        "(@a(so) [('org.a11y.Bus', '/a'), (':1.2', '/b')],)",
        "(<('app', objectpath '/x')>,)",
        "({'role': <uint32 3>, 'states': <@au [1, 2]>},)",
        "(true, 2.5, byte 0x7f, int64 -1, @ay [])",
        "(@au [1, 8388608],)",
        "(<int32 -7>,)",
        "(<'Search'>,)",
        "('org.a11y.atspi.Text', 'CaretOffset')",
        "(int32 4, uint32 0)",
        "(int32 0, int32 1, uint32 0)",
        // The collection's match rule, the largest body sent.
        "(([1, 2], 0, {'a': 'b'}, 0, @ai [], 0, ['x'], 0, false), uint32 0, 1, true)",
        "(byte 1, int16 -2, uint16 65535, false, uint64 18446744073709551615, -0.0, byte 3)",
        "(signature 'a{sv}(ih)', signature '', 'gr\u00fc\u00df \u2603', '')",
        // Empty arrays keep the padding to their elements' alignment.
        "(byte 1, @ax [], byte 2, @a(ii) [], byte 3, @as [], @a{sv} {})",
        "(@aay [[1, 2], [], [3]], @ab [true, false, true], @ad [1.5, -0.25], @an [-1, 2, 3])",
        "(@aas [[], ['x', 'yz']], @a{ias} {1: ['a'], 2: []}, [<byte 1>, <'x'>, <@as []>])",
        "(<<<byte 1>>>, <objectpath '/'>, <signature 'g'>)",
        // Structs of numbers: GVariant aligns a struct to its widest member, the wire to 8.
        "(byte 1, (int32 2, (byte 3, true), int16 4), (true, int64 5), byte 6)",
        "(@a(yi) [(1, 2), (3, 4)], (byte 1, 2.5), <(byte 7, true)>)",
        "(" + nestedStructs(32) + ",)",
        "(" + std::string(62, '<') + "((byte 1,),)" + std::string(62, '>') + ",)",
        "(" + nestedArrays(32) + ",)",
        "(" + nestedVariants(64) + ",)",
    };
    return values;
}

TEST_F(DBusWireValues, BodiesAreTheBytesLibdbusWritesAndReadBackEqual) {
    for (const std::string& text : carriedValues()) {
        SCOPED_TRACE(text);
        const VariantPtr value = parsed(text);
        ASSERT_TRUE(value);
        const auto body = bodyOf(value.get());
        ASSERT_TRUE(body);
        // Comparing with bytes from libdbus catches a mistake that the writer and the reader both
        // make, which a plain round trip would hide.
        const Message reference = marshalledByLibdbus(value.get());
        EXPECT_EQ(body->signature, reference.signature);
        EXPECT_EQ(body->bytes, reference.body);
        // The bytes read here are those of libdbus, so reading is checked independently of what
        // bodyOf wrote. The false stands for little-endian.
        const VariantPtr back = argumentsOf(reference.signature, reference.body, false);
        ASSERT_TRUE(back);
        // The pointer will release one reference, so the value must come with a full one and not a
        // floating one.
        EXPECT_FALSE(g_variant_is_floating(back.get()));
        EXPECT_TRUE(g_variant_equal(back.get(), value.get())) << printed(back.get());
        EXPECT_TRUE(inNormalForm(back.get()));
    }
}

/// GVariant ends a container with the end offsets of its variable-size members, each as wide as
/// the container's size needs: one byte up to 255 bytes, two up to 65535, then four.
TEST_F(DBusWireValues, ContainersAroundEachOffsetWidthReadBackEqual) {
    for (const std::size_t around : {std::size_t(255), std::size_t(65535)}) {
        // The lengths run from 243 to 257 and from 65523 to 65537, so the containers cross the
        // limit at some point whatever their overhead. For "(ss)" with 251 characters the size is
        // 252 + 2 + 1 = 255 with a one-byte offset; with 252 characters the offset needs two bytes
        // and the size is 257.
        for (std::size_t length = around - 12; length <= around + 2; ++length) {
            const std::string text(length, 'a');
            // The long text ends up in an array of strings, in a struct, and as the key of a dict
            // entry whose value is a variant. The %s passes the text in as an argument, so it is
            // not parsed as part of the format.
            for (GVariant* made : {
                     g_variant_new("(@as)",
                                   g_variant_new_strv(std::array{text.c_str(), "b"}.data(), 2)),
                     g_variant_new("(ss)", text.c_str(), "b"),
                     g_variant_new_parsed("(@a{sv} {%s: <'b'>},)", text.c_str()),
                 }) {
                // All three values are created floating before the loop starts, and each gets its
                // owner here.
                const VariantPtr value = adopted(made);
                SCOPED_TRACE(std::string(g_variant_get_type_string(value.get())) + " of " +
                             std::to_string(g_variant_get_size(value.get())) + " bytes");
                const auto body = bodyOf(value.get());
                ASSERT_TRUE(body);
                const VariantPtr back = argumentsOf(body->signature, body->bytes, false);
                ASSERT_TRUE(back);
                EXPECT_TRUE(g_variant_equal(back.get(), value.get()));
                EXPECT_TRUE(inNormalForm(back.get()));
            }
        }
    }
}

TEST_F(DBusWireValues, TypedBodiesAreTheBytesLibdbusWrites) {
    const std::string odd(13, 'x');
    const struct {
        // Each body from a typed function is paired with the general value it stands for. The
        // values are floating until the loop below adopts them.
        Body body;
        GVariant* value;
    } cases[] = {
        {uint32Body(0), g_variant_new("(u)", 0u)},
        {uint32Body(0xfedcba98u), g_variant_new("(u)", 0xfedcba98u)},
        {int32Uint32Body(-2, 1), g_variant_new("(iu)", -2, 1u)},
        {int32Uint32Body(G_MAXINT32, G_MAXUINT32), g_variant_new("(iu)", G_MAXINT32, G_MAXUINT32)},
        {stringsBody("org.a11y.atspi.Text", "CaretOffset"),
         g_variant_new("(ss)", "org.a11y.atspi.Text", "CaretOffset")},
        // Lengths that leave the second string's length to be aligned by 1, 2 and 3 bytes.
        {stringsBody("", odd), g_variant_new("(ss)", "", odd.c_str())},
        {stringsBody("ab", ""), g_variant_new("(ss)", "ab", "")},
        {stringsBody("abcdef", "c"), g_variant_new("(ss)", "abcdef", "c")},
    };
    for (const auto& [body, made] : cases) {
        const VariantPtr value = adopted(made);
        SCOPED_TRACE(printed(value.get()));
        // The reference is made from the paired value and not from the typed function, so the
        // expected bytes do not depend on the code under test.
        const Message reference = marshalledByLibdbus(value.get());
        EXPECT_EQ(body.signature, reference.signature);
        EXPECT_EQ(body.bytes, reference.body);
    }
}

TEST_F(DBusWireValues, NoArgumentsIsTheEmptyBody) {
    // Null counts as an empty argument list and not as an error, so a result must be there even
    // though both its strings are empty.
    const auto body = bodyOf(nullptr);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->signature, "");
    EXPECT_EQ(body->bytes, "");
    // Reading an empty body gives the empty tuple and not null, which leaves null to mean a
    // refused body.
    const VariantPtr empty = argumentsOf("", "", true);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(g_variant_is_floating(empty.get()));
    EXPECT_TRUE(g_variant_is_of_type(empty.get(), G_VARIANT_TYPE_UNIT));
}

/// Bodies written by hand in both byte orders: libdbus takes each, and they read as one value.
TEST_F(DBusWireValues, BothByteOrdersReadTheSameValues) {
    struct Case {
        const char* value;
        const char* signature;
        // The writer is a function and not a fixed string because it runs once for each byte
        // order.
        std::function<void(Bytes&)> write;
    };
    // Negative numbers are written in two's complement, so -7 goes out as 0xfffffff9. The value
    // texts have one bracket pair more than the signatures, since the outer tuple is the argument
    // list and does not appear in the signature.
    const std::vector<Case> cases = {
        {"(@au [1, 8388608],)", "au",
         [](Bytes& body) { body.array(4, [](Bytes& states) { states.u32(1).u32(8388608); }); }},
        {"((1, -2, 300, 400),)", "(iiii)",
         [](Bytes& body) { body.u32(1).u32(std::uint32_t(-2)).u32(300).u32(400); }},
        {"(<int32 -7>,)", "v", [](Bytes& body) { body.signature("i").u32(std::uint32_t(-7)); }},
        {"(<'Search'>,)", "v", [](Bytes& body) { body.signature("s").text("Search"); }},
        {"(@a(so) [(':1.5', '/org/a11y/atspi/accessible/root'), (':1.7', '/a')],)", "a(so)",
         [](Bytes& body) {
             body.array(8, [](Bytes& children) {
                 children.text(":1.5").text("/org/a11y/atspi/accessible/root");
                 // Every struct starts at a multiple of 8, so the second element is padded to it.
                 // The first needs no padding here because array() has already added it.
                 children.pad(8).text(":1.7").text("/a");
             });
         }},
        {"(':1.5', objectpath '/a')", "so", [](Bytes& body) { body.text(":1.5").text("/a"); }},
        {"((byte 1, (-2, true)), int16 3)", "(y(ib))n",
         [](Bytes& body) { body.byte(1).pad(8).u32(std::uint32_t(-2)).u32(1).u16(3); }},
        {"(int16 -2, uint16 65534, int64 -3, uint64 4, 2.5, true, byte 9)", "nqxtdby",
         [](Bytes& body) {
             // The two 16-bit numbers fill 4 bytes, so the next number is preceded by 4 bytes of
             // padding to start at offset 8.
             body.u16(std::uint16_t(-2)).u16(65534).u64(std::uint64_t(-3)).u64(4).f64(2.5);
             body.u32(1).byte(9);
         }},
        {"(@an [-1, 2], @ad [1.5], @at [5])", "anadat",
         [](Bytes& body) {
             // The first array takes 4 bytes of length and 4 of numbers. The second has its length
             // at offset 8 and its double at 16, and the 4 bytes between them are not part of that
             // length, which is 8.
             body.array(2, [](Bytes& numbers) { numbers.u16(0xffff).u16(2); });
             body.array(8, [](Bytes& numbers) { numbers.f64(1.5); });
             body.array(8, [](Bytes& numbers) { numbers.u64(5); });
         }},
        {"({'role': <uint32 3>, 'name': <'x'>},)", "a{sv}",
         [](Bytes& body) {
             body.array(8, [](Bytes& entries) {
                 // A variant is its content's signature followed by the content at its own
                 // alignment, so the number after "u" is padded to a multiple of 4.
                 entries.text("role").signature("u").u32(3);
                 entries.pad(8).text("name").signature("s").text("x");
             });
         }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.value);
        const VariantPtr expected = parsed(item.value);
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
            Bytes body(bigEndian);
            item.write(body);
            // libdbus judges the hand-written bytes first, so a slip in the case itself is not
            // mistaken for a fault in the reader.
            EXPECT_TRUE(libdbusAccepts(framedReply(item.signature, body.bytes, bigEndian)));
            const VariantPtr value = argumentsOf(item.signature, body.bytes, bigEndian);
            ASSERT_TRUE(value);
            // Both byte orders have to give the same value, so the numbers must have been turned
            // into the machine's order and not only copied.
            EXPECT_TRUE(g_variant_equal(value.get(), expected.get())) << printed(value.get());
            EXPECT_TRUE(inNormalForm(value.get()));
        }
    }
}

/// Each body is refused here; those libdbus can judge are refused by it as well, which shows the
/// body is wrong for the protocol, not only for this reader.
TEST_F(DBusWireValues, MalformedBodiesAreRefused) {
    struct Case {
        const char* what;
        std::string signature;
        std::string bytes;
        // Set to false where the comparison is left out, for bodies that are refused here for a
        // reason libdbus is not asked to confirm.
        bool libdbusRefuses = true;
    };
    // Writes little-endian bytes, as Bytes does by default.
    const auto body = [](const std::function<void(Bytes&)>& write) {
        Bytes bytes;
        write(bytes);
        return bytes.bytes;
    };
    // One character over the limit. Such a signature could not be framed, because its length no
    // longer fits in the single byte before it.
    std::string tooLongSignature(256, 'y');
    // Most cases break a single rule. The array "not filled exactly" claims 6 bytes, which is one
    // 4-byte number and half of another. In the array of "(yy)" a length of 5 covers the 2 bytes
    // of the first struct and only 3 of the 6 padding bytes after it.
    const std::vector<Case> cases = {
        {"invalid UTF-8", "s", body([](Bytes& b) { b.text("\xc3\x28"); })},
        {"a nul inside a string", "s", body([](Bytes& b) { b.text(std::string("a\0b", 3)); })},
        {"a string without its nul", "s", body([](Bytes& b) { b.u32(1).byte('a').byte('b'); })},
        {"a string longer than the body", "s", body([](Bytes& b) { b.u32(9).byte('a').byte(0); })},
        {"an object path ending in a slash", "o", body([](Bytes& b) { b.text("/a/"); })},
        {"an object path not starting with a slash", "o", body([](Bytes& b) { b.text("a"); })},
        {"an object path with a nul inside", "o",
         body([](Bytes& b) { b.text(std::string("/a\0b", 4)); })},
        {"an unclosed signature value", "g", body([](Bytes& b) { b.signature("a("); })},
        {"a boolean of 2", "b", body([](Bytes& b) { b.u32(2); })},
        {"a boolean of 2 in a struct", "(ub)", body([](Bytes& b) { b.u32(1).u32(2); })},
        {"padding in a struct that is not zero", "(yu)",
         body([](Bytes& b) { b.byte(1).byte(1).pad(4).u32(5); })},
        {"an array running past the body", "au", body([](Bytes& b) { b.u32(8).u32(1); })},
        {"an array of numbers not filled exactly", "au",
         body([](Bytes& b) { b.u32(6).u32(1).u16(2); })},
        {"an array whose last element runs past it", "as",
         body([](Bytes& b) { b.u32(6).text("ab"); })},
        {"an array ending inside its last element's padding", "a(yy)",
         body([](Bytes& b) { b.u32(5).pad(8).byte(1).byte(2).pad(8).byte(3).byte(4); })},
        {"padding that is not zero", "yu", body([](Bytes& b) { b.byte(1).byte(1).pad(4).u32(5); })},
        {"trailing bytes", "u", body([](Bytes& b) { b.u32(5).byte(0); })},
        {"a missing argument", "uu", body([](Bytes& b) { b.u32(5); })},
        {"arguments for an empty signature", "", body([](Bytes& b) { b.byte(0); })},
        {"a variant of two types", "v", body([](Bytes& b) { b.signature("yy").byte(1).byte(2); })},
        {"a variant of no type", "v", body([](Bytes& b) { b.signature(""); })},
        {"a variant of a maybe type", "v", body([](Bytes& b) { b.signature("my").byte(0); })},
        {"a variant holding a dict entry", "v",
         body([](Bytes& b) { b.signature("{yy}").byte(1).byte(2); })},
        {"a body signature that does not end", "(u", body([](Bytes& b) { b.u32(1); })},
        {"an empty struct", "()", ""},
        {"a dict entry outside an array", "{yy}", body([](Bytes& b) { b.byte(1).byte(2); })},
        {"a dict entry with a container key", "a{vy}", body([](Bytes& b) { b.u32(0).pad(8); })},
        {"33 nested arrays", std::string(33, 'a') + "y", body([](Bytes& b) { b.u32(0); })},
        {"33 nested structs", std::string(33, '(') + "y" + std::string(33, ')'),
         body([](Bytes& b) { b.byte(1); })},
        {"a signature over 255 characters", tooLongSignature,
         std::string(tooLongSignature.size(), '\0'), false},
        // Not converted: a file descriptor only travels beside a message, not in its bytes.
        {"a file descriptor", "h", body([](Bytes& b) { b.u32(0); }), false},
        {"a file descriptor in a variant", "v", body([](Bytes& b) { b.signature("h").u32(0); }),
         false},
        {"structs in variants 65 deep", "v", body([](Bytes& b) {
             // The body's own "v" is the first variant and the loop adds 62 more, making 63. The
             // two structs inside the last one bring the depth to 65, although neither kind alone
             // passes its own limit.
             for (int level = 1; level < 63; ++level)
                 b.signature("v");
             b.signature("((y))").pad(8).byte(1);
         }),
         false},
        {"variants nested 65 deep", "v", body([](Bytes& b) {
             // The loop writes 64 variants inside the body's own, which makes 65, one more than
             // the accepted value with 64.
             for (int level = 1; level < 65; ++level)
                 b.signature("v");
             b.signature("y").byte(1);
         }),
         false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        // The bytes are little-endian, but reading them as big-endian must not turn them into an
        // accepted body either. libdbus is asked only about the order they were written in.
        for (const bool bigEndian : {false, true}) {
            EXPECT_FALSE(argumentsOf(item.signature, item.bytes, bigEndian));
        }
        if (item.libdbusRefuses) {
            EXPECT_FALSE(libdbusAccepts(framedReply(item.signature, item.bytes, false)));
        }
    }
}

TEST_F(DBusWireValues, EveryCutOrExtendedBodyIsRefused) {
    // Between them the bodies end in different ways: in a number, in a string inside an array, in
    // the nul of a signature, and in a double.
    for (const char* text : {
             "(([1, 2], 0, {'a': 'b'}, 0, @ai [], 0, ['x'], 0, false), uint32 0, 1, true)",
             "(@a(so) [('org.a11y.Bus', '/a'), (':1.2', '/b')],)",
             "({'role': <uint32 3>, 'states': <@au [1, 2]>}, <<int64 5>>, signature 'as')",
             "(byte 1, int16 -2, uint16 3, false, uint64 4, 2.5)",
         }) {
        SCOPED_TRACE(text);
        const VariantPtr value = parsed(text);
        const auto body = bodyOf(value.get());
        ASSERT_TRUE(body);
        // The whole body has to be readable, or the refusals below would prove nothing about the
        // cuts.
        ASSERT_TRUE(argumentsOf(body->signature, body->bytes, false));
        // The signature stays the same while the body loses bytes from its end, down to none at
        // all, so each cut leaves at least one value incomplete.
        for (std::size_t length = 0; length < body->bytes.size(); ++length) {
            EXPECT_FALSE(argumentsOf(body->signature, body->bytes.substr(0, length), false))
                << "cut at " << length;
        }
        // A single zero byte after the last value must be refused too, even though it looks like
        // padding.
        EXPECT_FALSE(argumentsOf(body->signature, body->bytes + '\0', false));
    }
}

/// The protocol bounds the bytes of one array, not counting the padding before its elements.
TEST_F(DBusWireValues, ArraysAreBoundedAt64MiB) {
    // That is 67108864 bytes, or 8388608 elements of 8 bytes each.
    constexpr std::uint32_t longest = 64u << 20;
    // The length takes 4 bytes and the padding another 4, so the elements start at offset 8. The
    // array claims one element more than allowed, and all its bytes are present, so only the bound
    // can be the reason for the refusal.
    std::string bytes = Bytes().u32(longest + 8).pad(8).bytes;
    bytes.resize(bytes.size() + longest + 8, '\0');
    EXPECT_FALSE(argumentsOf("at", bytes, false));
    // Only the four length bytes are exchanged, which spares building the large body again.
    bytes.replace(0, 4, Bytes().u32(longest).bytes);
    // The view ends with the last counted element, as the 8 bytes left over from the longer array
    // would be refused as trailing bytes.
    EXPECT_TRUE(argumentsOf("at", std::string_view(bytes).substr(0, 8 + longest), false));
}

TEST_F(DBusWireValues, ValuesTheWireCannotCarryAreRefused) {
    // With 301 members the struct's signature has 303 characters, counting its brackets.
    std::string longStruct = "((";
    for (int index = 0; index < 300; ++index)
        longStruct += "uint32 1, ";
    longStruct += "uint32 1),)";
    // The outer tuple does not count towards the depth, as it is only the argument list: 33
    // structs inside it are refused, while 32 are among the carried values.
    for (const std::string& text : {
             std::string("(@mu 5,)"),                        // a maybe
             std::string("(<@mu nothing>,)"),                // a maybe inside a variant
             std::string("(<{'key', 1}>,)"),                 // a dict entry outside an array
             std::string("({'key', 1},)"),                   // the same in the body
             std::string("((),)"),                           // an empty struct
             std::string("(<()>,)"),                         // the same inside a variant
             std::string("(handle 1,)"),                     // a file descriptor's index
             std::string("(signature '{sv}',)"),             // a signature the wire refuses
             longStruct,                                     // a signature over 255 characters
             "(" + nestedStructs(33) + ",)",                 // structs nested over 32 deep
             "(" + nestedArrays(33) + ",)",                  // arrays nested over 32 deep
             std::string("(<") + nestedStructs(40) + ">,)",  // structs too deep inside a variant
             "(" + nestedVariants(65) + ",)",                // containers over 64 deep in all
         }) {
        SCOPED_TRACE(text);
        const VariantPtr value = parsed(text);
        // A null value would be taken as an empty argument list and give a body, so a failed parse
        // has to stop the test before the check below.
        ASSERT_TRUE(value);
        EXPECT_FALSE(bodyOf(value.get()));
    }
    // The temporary owner lives until the end of the whole expression, so the raw pointer is valid
    // for the length of the call.
    EXPECT_FALSE(bodyOf(parsed("uint32 1").get()));  // not a tuple
}

}  // namespace
}  // namespace dtm::linux_backend::wire
