// What one request to the accessibility bus costs this process to make: a method call built
// afresh (header and arguments encoded and checked) against one copied from a template, for the
// calls a key makes, and one whose arguments are new each time.
#include <benchmark/benchmark.h>
#include <glib.h>

#include "platform/linux/dbus_call_templates.h"
#include "platform/linux/dbus_library.h"

namespace dtm::linux_backend {
namespace {

constexpr const char* destination = ":1.42";
constexpr const char* path = "/org/a11y/atspi/accessible/1234";

/// The caret offset's read: a property of the text interface.
GVariant* caretArguments() {
    return g_variant_new("(ss)", "org.a11y.atspi.Text", "CaretOffset");
}

void BM_BuildMethodCall(benchmark::State& state) {
    if (!dbus().loaded) return state.SkipWithError("libdbus is not available");
    for (auto _ : state) {
        GVariant* arguments = g_variant_ref_sink(caretArguments());
        MessagePtr message =
            buildMethodCall(destination, path, "org.freedesktop.DBus.Properties", "Get", arguments);
        benchmark::DoNotOptimize(message.get());
        g_variant_unref(arguments);
    }
}
BENCHMARK(BM_BuildMethodCall);

void BM_CopyMethodCallFromTemplate(benchmark::State& state) {
    if (!dbus().loaded) return state.SkipWithError("libdbus is not available");
    MethodCallTemplates templates;
    for (auto _ : state) {
        GVariant* arguments = g_variant_ref_sink(caretArguments());
        MessagePtr message = templates.newCall(destination, path, "org.freedesktop.DBus.Properties",
                                               "Get", arguments);
        benchmark::DoNotOptimize(message.get());
        g_variant_unref(arguments);
    }
}
BENCHMARK(BM_CopyMethodCallFromTemplate);

/// The character's extents at an offset never asked for before, as typing asks on every key.
void BM_MethodCallWithNewArguments(benchmark::State& state) {
    if (!dbus().loaded) return state.SkipWithError("libdbus is not available");
    MethodCallTemplates templates;
    gint32 offset = 0;
    for (auto _ : state) {
        GVariant* arguments = g_variant_ref_sink(g_variant_new("(iu)", ++offset, 0u));
        MessagePtr message = templates.newCall(destination, path, "org.a11y.atspi.Text",
                                               "GetCharacterExtents", arguments);
        benchmark::DoNotOptimize(message.get());
        g_variant_unref(arguments);
    }
}
BENCHMARK(BM_MethodCallWithNewArguments);

}  // namespace
}  // namespace dtm::linux_backend
