#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/keyboard.h"
#include "platform/linux/xkb_layout.h"
#include "platform/linux/xkb_registry.h"

namespace dtm::linux_backend {

class LiveKeyboard;

/// Input sources are XKB layouts. The layouts of the live keymap are the enabled sources (the
/// active group is the current one); every other layout of the XKB registry is installed but not
/// enabled, and is compiled on demand with the rules "evdev" and the model "pc105". Every
/// source carries its own key layout data, so the current keyboard layout source is the current
/// source itself.
class XkbKeyboardServices final : public platform::KeyboardServices {
  public:
    explicit XkbKeyboardServices(LiveKeyboard& live);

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
    platform::InputSource liveSource(xkb_layout_index_t layout);
    platform::InputSource registrySource(const SourceName& name);
    std::string nameFor(const std::string& id, const KeymapPtr& keymap, xkb_layout_index_t layout);

    LiveKeyboard& live_;
    ContextPtr context_;
    XkbRegistry registry_;
    /// Translators of the live keymap, by layout index; dropped when the keymap changes.
    std::map<xkb_layout_index_t, std::shared_ptr<KeyTranslator>> liveTranslators_;
    std::uint64_t liveGeneration_ = 0;
    /// Layouts compiled from the registry, by identifier.
    std::map<std::string, std::shared_ptr<KeyTranslator>> compiled_;
};

}  // namespace dtm::linux_backend
