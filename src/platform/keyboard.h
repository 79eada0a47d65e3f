#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handle.h"

namespace dtm::platform {

/// A text input source (a keyboard layout or an input method).
class InputSourceBody : public HandleBody {};
using InputSource = Handle<InputSourceBody>;

/// The key layout data of an input source.
class KeyLayoutBody : public HandleBody {};
using KeyLayoutData = Handle<KeyLayoutBody>;

/// What kind of key action a translation is for.
enum class KeyAction : std::uint16_t { down = 0, up = 1, autoKey = 2, display = 3 };

/// Translation option: produce the text of a dead key instead of starting a dead-key sequence.
inline constexpr std::uint32_t keyTranslateNoDeadKeysMask = 1;

/// Four-character code of an ISO keyboard layout type, "ISO ".
inline constexpr std::uint32_t isoLayoutType = 0x49534F20;

/// Text input sources, keyboard layouts and key translation. Every call is made on the main
/// thread.
class KeyboardServices {
  public:
    virtual ~KeyboardServices() = default;

    /// The current keyboard input source; empty when none can be had.
    virtual InputSource copyCurrentKeyboardInputSource() = 0;
    /// The current keyboard layout source; empty when none can be had.
    virtual InputSource copyCurrentKeyboardLayoutInputSource() = 0;
    /// Every source with this identifier (all installed ones, enabled or not, when
    /// `includeAllInstalled`); absent when no list can be had.
    virtual std::optional<std::vector<InputSource>> createInputSourceList(
        std::string_view sourceID, bool includeAllInstalled) = 0;

    /// The source's identifier; absent when it has none.
    virtual std::optional<std::string> inputSourceID(const InputSource& source) = 0;
    /// The source's localized name; absent when it has none.
    virtual std::optional<std::string> localizedName(const InputSource& source) = 0;
    /// The source's key layout data; empty when it has none.
    virtual KeyLayoutData unicodeKeyLayoutData(const InputSource& source) = 0;
    /// Whether the layout data has bytes to translate with.
    virtual bool hasLayoutBytes(const KeyLayoutData& layout) = 0;

    /// Translates a key into UTF-16 text. Writes at most `buffer.size()` units, sets `length` to
    /// the number written and updates `deadKeyState`. Returns 0 on success, a non-zero status
    /// otherwise.
    virtual int keyTranslate(const KeyLayoutData& layout, std::uint16_t keyCode, KeyAction action,
                             std::uint32_t modifierKeyState, std::uint32_t keyboardType,
                             std::uint32_t options, std::uint32_t& deadKeyState,
                             std::span<char16_t> buffer, std::size_t& length) = 0;

    /// The physical layout type (ANSI, ISO, JIS) of a hardware keyboard type, as a
    /// four-character code.
    virtual std::uint32_t layoutType(std::uint8_t keyboardType) = 0;
    /// The hardware keyboard type last used.
    virtual std::uint8_t currentKeyboardType() = 0;
};

}  // namespace dtm::platform
