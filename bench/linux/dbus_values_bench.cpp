// What converting message bodies costs: the replies read on every key (the states of the focused
// object, a character's extents, the children of an object) decoded into values and dropped, and
// the arguments of the calls a key makes encoded into a body.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <string>

#include "platform/linux/dbus_wire_values.h"
#include "platform/linux/gvariant_ptr.h"

namespace dtm::linux_backend {
namespace {

/// The body of `arguments`, laid out once.
wire::Body bodyFor(GVariant* arguments) {
    const VariantPtr value = adopted(arguments);
    return wire::bodyOf(value.get()).value_or(wire::Body{});
}

void decode(benchmark::State& state, const wire::Body& body) {
    for (auto _ : state) {
        VariantPtr reply = wire::argumentsOf(body.signature, body.bytes, false);
        if (!reply) return state.SkipWithError("the body did not decode");
        benchmark::DoNotOptimize(reply.get());
    }
}

void BM_DecodeStates(benchmark::State& state) {
    const guint32 states[] = {0x30800000, 0x1};
    decode(state,
           bodyFor(g_variant_new("(@au)", g_variant_new_fixed_array(G_VARIANT_TYPE_UINT32, states,
                                                                    2, sizeof(guint32)))));
}
BENCHMARK(BM_DecodeStates);

void BM_DecodeExtents(benchmark::State& state) {
    decode(state, bodyFor(g_variant_new("((iiii))", 120, 340, 9, 18)));
}
BENCHMARK(BM_DecodeExtents);

void BM_DecodeTwentyChildren(benchmark::State& state) {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("a(so)"));
    for (int index = 0; index < 20; ++index) {
        const std::string path = "/org/a11y/atspi/accessible/" + std::to_string(1000 + index);
        g_variant_builder_add(&children, "(so)", ":1.42", path.c_str());
    }
    decode(state, bodyFor(g_variant_new("(a(so))", &children)));
}
BENCHMARK(BM_DecodeTwentyChildren);

void encode(benchmark::State& state, GVariant* arguments) {
    const VariantPtr value = adopted(arguments);
    for (auto _ : state) {
        auto body = wire::bodyOf(value.get());
        benchmark::DoNotOptimize(body->bytes.data());
    }
}

/// A character's extents: an offset and a coordinate kind.
void BM_EncodeOffsetAndKind(benchmark::State& state) {
    encode(state, g_variant_new("(iu)", 42, 0u));
}
BENCHMARK(BM_EncodeOffsetAndKind);

/// A property's read: its interface and its name.
void BM_EncodeTwoStrings(benchmark::State& state) {
    encode(state, g_variant_new("(ss)", "org.a11y.atspi.Text", "CaretOffset"));
}
BENCHMARK(BM_EncodeTwoStrings);

}  // namespace
}  // namespace dtm::linux_backend
