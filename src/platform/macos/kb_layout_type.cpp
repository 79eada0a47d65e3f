#include "platform/macos/kb_layout_type.h"

#include <Carbon/Carbon.h>
#include <dlfcn.h>

#include <optional>
#include <type_traits>

/// Stands in for `KBGetLayoutType` where the SDK's headers declare none. It lives outside every
/// namespace of ours so that a using-directive places it beside the global declaration: an
/// unqualified call then sees both, and the real one, an exact match, always wins.
namespace dtm_undeclared {
struct NoDeclaration {};
inline NoDeclaration KBGetLayoutType(...) {
    return {};
}
}  // namespace dtm_undeclared

namespace dtm::macos {
namespace {

template <class Result>
std::optional<std::uint32_t> layoutTypeResult(Result result) {
    if constexpr (std::is_same_v<Result, dtm_undeclared::NoDeclaration>) {
        return std::nullopt;
    } else {
        return static_cast<std::uint32_t>(result);
    }
}

/// The SDK's `KBGetLayoutType` for the keyboard type; absent when the SDK declares none.
std::optional<std::uint32_t> declaredLayoutType(SInt16 keyboardType) {
    using namespace dtm_undeclared;
    return layoutTypeResult(KBGetLayoutType(keyboardType));
}

constexpr bool sdkDeclaresLayoutType() {
    using namespace dtm_undeclared;
    return !std::is_same_v<decltype(KBGetLayoutType(SInt16{0})), dtm_undeclared::NoDeclaration>;
}

}  // namespace

KeyboardLayoutTypes::KeyboardLayoutTypes() {
    if constexpr (!sdkDeclaresLayoutType()) {
        // The frameworks the backend links are loaded; the function, if the system still has it,
        // is among their symbols.
        lookedUp_ = reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, "KBGetLayoutType"));
    }
}

std::uint32_t KeyboardLayoutTypes::of(std::uint8_t keyboardType) const {
    const auto type = static_cast<SInt16>(keyboardType);
    if (const auto declared = declaredLayoutType(type)) return *declared;
    return lookedUp_ != nullptr ? lookedUp_(type) : 0;
}

}  // namespace dtm::macos
