// What one request to the accessibility bus costs this process to make, from the arguments'
// value to the bytes written: the caret offset's read (the same on every key) and the
// character's extents at an offset never asked for before, as typing asks on every key.
#include <benchmark/benchmark.h>
#include <glib.h>

#include "platform/linux/dbus_wire.h"
#include "platform/linux/dbus_wire_values.h"
#include "platform/linux/gvariant_ptr.h"

namespace dtm::linux_backend {
namespace {

constexpr const char* destination = ":1.42";
constexpr const char* path = "/org/a11y/atspi/accessible/1234";

void encodeCall(const char* interface, const char* method, GVariant* parameters,
                std::uint32_t serial) {
    const VariantPtr arguments = adopted(parameters);
    const auto body = wire::bodyOf(arguments.get());
    std::string bytes = wire::encode(
        wire::Call{destination, path, interface, method, body->signature, body->bytes}, serial);
    benchmark::DoNotOptimize(bytes.data());
}

void BM_CaretOffsetCall(benchmark::State& state) {
    std::uint32_t serial = 0;
    for (auto _ : state) {
        encodeCall("org.freedesktop.DBus.Properties", "Get",
                   g_variant_new("(ss)", "org.a11y.atspi.Text", "CaretOffset"), ++serial);
    }
}
BENCHMARK(BM_CaretOffsetCall);

void BM_MethodCallWithNewArguments(benchmark::State& state) {
    std::uint32_t serial = 0;
    gint32 offset = 0;
    for (auto _ : state) {
        encodeCall("org.a11y.atspi.Text", "GetCharacterExtents",
                   g_variant_new("(iu)", ++offset, 0u), ++serial);
    }
}
BENCHMARK(BM_MethodCallWithNewArguments);

}  // namespace
}  // namespace dtm::linux_backend
