#pragma once

#include <cstdint>

namespace dtm::macos {

/// The physical layout type of a hardware keyboard type through `KBGetLayoutType`, in a build
/// whose SDK headers may or may not declare it.
///
/// The preprocessor cannot see whether a function is declared, and `__has_include` sees only
/// whole headers; weak linking needs both a declaration and the SDK's link stubs, and an
/// availability check needs a declaration too. So the build finds out by overload resolution: an
/// unqualified call sees the SDK's declaration, if there is one, next to a variadic stand-in of
/// our own that any real declaration beats. With a declaration, the function is called directly
/// and type-checked. Without one, it is looked up by name in the loaded frameworks at run time;
/// where the system has none, the type is 0, which is no layout type (so not ISO).
class KeyboardLayoutTypes {
  public:
    KeyboardLayoutTypes();

    /// The four-character code ('ANSI', 'ISO ', 'JIS ') of the keyboard type; 0 when unknown.
    std::uint32_t of(std::uint8_t keyboardType) const;

  private:
    using Function = std::uint32_t (*)(std::int16_t);
    /// The function found at run time; used only when the SDK declares none.
    Function lookedUp_ = nullptr;
};

}  // namespace dtm::macos
