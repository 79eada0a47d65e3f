/*
 * Sends GVariant values through a libdbus message and back. Values are written in GVariant's text
 * form, parsed, and added to an empty method return by appendArguments; argumentsOf then reads
 * them out again for comparison. Values that D-Bus has no form for must make appendArguments
 * return false.
 */
#include <dbus/dbus.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/linux/dbus_variant.h"

namespace dtm::linux_backend {
namespace {

// Gives up the single reference that dbus_message_new hands to its caller.
struct MessageRelease {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
struct VariantRelease {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using MessagePointer = std::unique_ptr<DBusMessage, MessageRelease>;
using VariantPointer = std::unique_ptr<GVariant, VariantRelease>;

VariantPointer parsed(const std::string& text) {
    // The text is read as a format string, in which a percent sign would ask for a further
    // argument, so the texts must hold none. The result is floating and is sunk to give the
    // pointer a reference of its own.
    return VariantPointer(g_variant_ref_sink(g_variant_new_parsed(text.c_str())));
}

MessagePointer emptyReply() {
    MessagePointer message(dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN));
    // A method return has to name the call it answers; as there is no call here, any serial but
    // zero will do.
    dbus_message_set_reply_serial(message.get(), 1);
    return message;
}

/// `depth` one-member structs around one integer: ((uint32 1,),).
std::string nestedStructs(int depth) {
    // The comma after the member is needed: in GVariant's text form "(x)" is just x in brackets,
    // while "(x,)" is a tuple of one.
    std::string text = "uint32 1";
    for (int level = 0; level < depth; ++level)
        text = "(" + text + ",)";
    return text;
}

TEST(DBusVariant, ValuesD_BusCarriesComeBackUnchanged) {
    for (const char* text : {
             "()",
             "(int32 -5, uint32 7, 'name', objectpath '/org/a11y/atspi/accessible/1')",
             "((int32 1, int32 2, int32 3, int32 4),)",
             "(@a(so) [('org.a11y.Bus', '/a'), (':1.2', '/b')],)",
             "(<('app', objectpath '/x')>,)",
             "({'role': <uint32 3>, 'states': <@au [1, 2]>},)",
             "(true, 2.5, byte 0x7f, int64 -1, @ay [])",
         }) {
        SCOPED_TRACE(text);
        const VariantPointer value = parsed(text);
        MessagePointer message = emptyReply();
        // The outer tuple is the argument list and not a struct of its own, so "()" stands for a
        // message without arguments.
        ASSERT_TRUE(appendArguments(message.get(), value.get()));
        const VariantPointer back(argumentsOf(message.get()));
        ASSERT_TRUE(back);
        EXPECT_TRUE(g_variant_equal(back.get(), value.get()));
    }
}

/// libdbus aborts on some of these and writes a corrupt header for others: every one is refused.
TEST(DBusVariant, ValuesD_BusCannotCarryAreRefused) {
    // The struct gets 301 members, so its signature is 301 letters and two brackets, 303
    // characters against the 255 allowed.
    std::string longStruct = "((";
    for (int index = 0; index < 300; ++index)
        longStruct += "uint32 1, ";
    longStruct += "uint32 1),)";
    for (const std::string& text : {
             std::string("(@mu 5,)"),                        // a maybe
             std::string("(<@mu nothing>,)"),                // a maybe inside a variant
             std::string("(<{'key', 1}>,)"),                 // a dict entry outside an array
             longStruct,                                     // a signature over 255 characters
             "(" + nestedStructs(40) + ",)",                 // structs nested over 32 deep
             std::string("(<") + nestedStructs(40) + ">,)",  // the same inside a variant
         }) {
        SCOPED_TRACE(text);
        const VariantPointer value = parsed(text);
        // The value itself is valid for GLib, so the refusal below is about what D-Bus can carry
        // and not about a failed parse.
        ASSERT_TRUE(value);
        MessagePointer message = emptyReply();
        EXPECT_FALSE(appendArguments(message.get(), value.get()));
    }
}

}  // namespace
}  // namespace dtm::linux_backend
