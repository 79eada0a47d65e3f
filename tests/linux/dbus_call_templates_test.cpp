/*
 * Checks that a method call taken from MethodCallTemplates cannot be told from one built afresh by
 * buildMethodCall. Each message is flattened by described() into one line of text, so two calls
 * are compared as strings. The fixture's call() varies only the offset argument, which lets a test
 * choose between repeating a call and making a new one. The tests cover copying, keeping different
 * calls apart, and making room when the given capacity is used up.
 */
#include <dbus/dbus.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/dbus_call_templates.h"
#include "platform/linux/dbus_library.h"
#include "platform/linux/dbus_variant.h"

namespace dtm::linux_backend {
namespace {

/// Everything a receiver reads from a method call, as one line.
std::string described(DBusMessage* message) {
    // Arguments that cannot be read give null and are shown as "-". That text is duplicated with
    // g_strdup so that the one g_free below fits both cases.
    GVariant* arguments = argumentsOf(message);
    gchar* printed = arguments ? g_variant_print(arguments, TRUE) : g_strdup("-");
    // The two suffixes appear only when set, so an expected line without them also demands that
    // auto-start is off and that no serial has been given.
    std::string text = std::string(dbus_message_get_destination(message)) + " " +
                       dbus_message_get_path(message) + " " + dbus_message_get_interface(message) +
                       " " + dbus_message_get_member(message) + " " +
                       dbus_message_get_signature(message) + " " + printed +
                       (dbus_message_get_auto_start(message) ? " auto-start" : "") +
                       (dbus_message_get_serial(message) != 0 ? " serial" : "");
    g_free(printed);
    if (arguments) g_variant_unref(arguments);
    return text;
}

// Skipping in SetUp keeps the test bodies from running, so none of them calls into libdbus when it
// could not be loaded.
class MethodCallTemplatesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!dbus().loaded) GTEST_SKIP() << "libdbus is not available";
    }
    /// A call from `templates`, described.
    static std::string call(MethodCallTemplates& templates, gint32 offset) {
        // The new variant is floating; sinking it makes this function the owner, so it stays valid
        // through newCall and is released exactly once afterwards.
        GVariant* arguments = g_variant_ref_sink(g_variant_new("(iu)", offset, 0u));
        MessagePtr message =
            templates.newCall(":1.7", "/org/a11y/atspi/accessible/12", "org.a11y.atspi.Text",
                              "GetCharacterExtents", arguments);
        g_variant_unref(arguments);
        return message ? described(message.get()) : "none";
    }
};

TEST_F(MethodCallTemplatesTest, ACopiedCallIsTheCallBuiltAfresh) {
    GVariant* arguments = g_variant_ref_sink(g_variant_new("(iu)", 5, 0u));
    MessagePtr fresh = buildMethodCall(":1.7", "/org/a11y/atspi/accessible/12",
                                       "org.a11y.atspi.Text", "GetCharacterExtents", arguments);
    g_variant_unref(arguments);
    ASSERT_TRUE(fresh);
    const std::string expected = described(fresh.get());
    // The line is also compared with a literal, since two calls that were wrong in the same way
    // would still equal each other.
    EXPECT_EQ(expected,
              ":1.7 /org/a11y/atspi/accessible/12 org.a11y.atspi.Text GetCharacterExtents iu "
              "(5, uint32 0)");

    MethodCallTemplates templates(2);
    EXPECT_EQ(call(templates, 5), expected);  // built
    EXPECT_EQ(call(templates, 5), expected);  // copied
    // A sent copy gets a serial; the template it came from, and so the next copy, do not.
    MessagePtr sent =
        templates.newCall(":1.7", "/org/a11y/atspi/accessible/12", "org.a11y.atspi.Text",
                          "GetCharacterExtents", g_variant_new("(iu)", 5, 0u));
    ASSERT_TRUE(sent);
    // Setting a serial by hand does to the copy what sending would. If the copy shared its state
    // with the template, the next description would end in " serial" and differ from the expected
    // line.
    dbus_message_set_serial(sent.get(), 41);
    EXPECT_EQ(call(templates, 5), expected);
}

TEST_F(MethodCallTemplatesTest, CallsThatDifferInAnyPartAreKeptApart) {
    // Eight places are more than the five different calls made here, so a difference cannot come
    // from a template having been pushed out.
    MethodCallTemplates templates(8);
    EXPECT_NE(call(templates, 5), call(templates, 6));
    EXPECT_NE(call(templates, 5), call(templates, 50));
    // This path differs from the one in call() only in its last digit, 13 for 12, while every
    // other part is the same.
    MessagePtr other =
        templates.newCall(":1.7", "/org/a11y/atspi/accessible/13", "org.a11y.atspi.Text",
                          "GetCharacterExtents", g_variant_new("(iu)", 5, 0u));
    ASSERT_TRUE(other);
    EXPECT_EQ(std::string(dbus_message_get_path(other.get())), "/org/a11y/atspi/accessible/13");
    // Null arguments make a call without a body, which has an empty signature.
    MessagePtr bare = templates.newCall(":1.7", "/org/a11y/atspi/accessible/12",
                                        "org.a11y.atspi.Accessible", "GetState", nullptr);
    ASSERT_TRUE(bare);
    EXPECT_EQ(std::string(dbus_message_get_signature(bare.get())), "");
}

TEST_F(MethodCallTemplatesTest, TheLeastRecentlyUsedCallMakesRoom) {
    MethodCallTemplates templates(2);
    const std::string five = call(templates, 5);
    const std::string six = call(templates, 6);
    // This use matters for the order: without it 5 would be the oldest entry, and 7 would push out
    // 5 in place of 6.
    EXPECT_EQ(call(templates, 5), five);           // now the most recent
    const std::string seven = call(templates, 7);  // pushes out 6
    EXPECT_EQ(call(templates, 6), six);            // built again, unchanged
    EXPECT_EQ(call(templates, 5), five);
    EXPECT_EQ(call(templates, 7), seven);
    // With no room at all a call must still be built and returned.
    MethodCallTemplates none(0);
    EXPECT_EQ(call(none, 5), five);
}

}  // namespace
}  // namespace dtm::linux_backend
