#pragma once

#include "platform/keyboard.h"
#include "platform/macos/kb_layout_type.h"

namespace dtm::macos {

/// Text input sources (TIS), key layouts and key translation (`UCKeyTranslate`), the keyboard
/// layout type and the last keyboard type. Every call reaches the platform on the main thread.
class TISKeyboardServices final : public platform::KeyboardServices {
  public:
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
    std::uint8_t currentKeyboardType() override;

  private:
    KeyboardLayoutTypes layoutTypes_;
};

}  // namespace dtm::macos
