#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"
#include "platform/sim/sim_key_layout.h"

namespace dtm::sim {

/// Identifiers and names of the built-in input sources.
namespace catalogue {
inline constexpr std::string_view usID = "com.apple.keylayout.US";
inline constexpr std::string_view usName = "U.S.";
inline constexpr std::string_view germanID = "com.apple.keylayout.German";
inline constexpr std::string_view germanName = "German";
inline constexpr std::string_view romajiID = "com.apple.inputmethod.Kotoeri.RomajiTyping.Japanese";
inline constexpr std::string_view romajiName = "Romaji";
inline constexpr std::string_view dvorakID = "com.apple.keylayout.Dvorak";
inline constexpr std::string_view dvorakName = "Dvorak";
}  // namespace catalogue

/// Keyboard types and their physical layout codes.
namespace keyboard_type {
inline constexpr std::uint8_t ansi = 40;
inline constexpr std::uint8_t iso = 41;
inline constexpr std::uint8_t jis = 42;
inline constexpr std::uint32_t ansiLayout = 0x414E5349;  // "ANSI"
inline constexpr std::uint32_t isoLayout = 0x49534F20;   // "ISO "
inline constexpr std::uint32_t jisLayout = 0x4A495320;   // "JIS "
}  // namespace keyboard_type

/// How a test describes an input source to install.
struct InputSourceSpec {
    std::optional<std::string> id;
    std::optional<std::string> localizedName;
    /// Key layout data; none for an input method without a layout of its own.
    std::shared_ptr<SimKeyLayout> layout;
    /// Enabled sources are found by every source-list query; disabled ones only when all
    /// installed sources are asked for.
    bool enabled = true;
    /// The layout data exists but has no bytes.
    bool layoutWithoutBytes = false;
};

/// An input source of the simulated world.
class SimInputSourceBody final : public platform::InputSourceBody {
  public:
    explicit SimInputSourceBody(InputSourceSpec spec) : spec(std::move(spec)) {}
    InputSourceSpec spec;
};

/// Key layout data of the simulated world.
class SimKeyLayoutBody final : public platform::KeyLayoutBody {
  public:
    SimKeyLayoutBody(std::shared_ptr<SimKeyLayout> layout, bool hasBytes)
        : layout(std::move(layout)), hasBytes(hasBytes) {}
    std::shared_ptr<SimKeyLayout> layout;
    bool hasBytes;
};

/// Text input sources, key translation and keyboard types of the simulated world.
///
/// Installed from the start: US (enabled, current source and current keyboard layout), German
/// (enabled), the Romaji input method without layout data (enabled) and Dvorak (installed, not
/// enabled). Keyboard type 40 (ANSI). Layout types: 41, 44 and 47 are ISO, 42 is JIS, every
/// other type is ANSI.
class SimKeyboard : public platform::KeyboardServices {
  public:
    SimKeyboard();

    // platform::KeyboardServices
    platform::InputSource copyCurrentKeyboardInputSource() override;
    platform::InputSource copyCurrentKeyboardLayoutInputSource() override;
    std::optional<std::vector<platform::InputSource>> createInputSourceList(
        std::string_view sourceID, bool includeAllInstalled) override;
    std::optional<std::string> inputSourceID(const platform::InputSource& source) override;
    std::optional<std::string> localizedName(const platform::InputSource& source) override;
    platform::KeyLayoutData unicodeKeyLayoutData(const platform::InputSource& source) override;
    bool hasLayoutBytes(const platform::KeyLayoutData& layout) override;
    int keyTranslate(const platform::KeyLayoutData& layout, std::uint16_t keyCode,
                     platform::KeyAction action, std::uint32_t modifierKeyState,
                     std::uint32_t keyboardType, std::uint32_t options, std::uint32_t& deadKeyState,
                     std::span<char16_t> buffer, std::size_t& length) override;
    std::uint32_t layoutType(std::uint8_t keyboardType) override;
    std::uint8_t currentKeyboardType() override { return keyboardType_; }

    // Sources.
    /// Installs a source and returns it.
    platform::InputSource addInputSource(InputSourceSpec spec);
    /// The first installed source with this identifier, enabled or not; empty when none.
    platform::InputSource findInputSource(std::string_view id) const;
    /// The layout of an installed source (to change keys or make them fail); null when none.
    std::shared_ptr<SimKeyLayout> layoutOf(std::string_view id) const;
    void setEnabled(std::string_view id, bool enabled);
    /// The current input source; an empty handle or an unknown id means there is none.
    void setCurrentInputSource(platform::InputSource source);
    void setCurrentInputSource(std::string_view id);
    /// The current keyboard layout source; an empty handle or an unknown id means none.
    void setCurrentKeyboardLayout(platform::InputSource source);
    void setCurrentKeyboardLayout(std::string_view id);
    /// Makes every source-list query fail (absent list).
    void setSourceListsFail(bool fail) { sourceListsFail_ = fail; }

    // Keyboard type.
    void setKeyboardType(std::uint8_t type) { keyboardType_ = type; }

    /// How many key translations were asked for.
    std::size_t translationCount() const { return translations_; }

  private:
    std::vector<std::shared_ptr<SimInputSourceBody>> sources_;
    platform::InputSource current_;
    platform::InputSource currentLayout_;
    bool sourceListsFail_ = false;
    std::uint8_t keyboardType_ = keyboard_type::ansi;
    std::size_t translations_ = 0;
};

}  // namespace dtm::sim
