/*
 * Implements the keyboard seam on top of the macOS Text Input Sources and `UCKeyTranslate`.
 * Sources and key layouts cross the seam as shared handles, each owning a Core Foundation
 * reference. A method unwraps its handle, makes the system call inside `onMainThread` and turns
 * the answer into plain values or new handles. The usual path leads from a current source to its
 * layout data and on to `keyTranslate`, with the caller carrying the dead key state from one call
 * to the next.
 */
#include "platform/macos/tis_keyboard.h"

#include <Carbon/Carbon.h>

#include <algorithm>
#include <array>
#include <memory>

#include "platform/macos/cf_ref.h"
#include "platform/macos/cf_string.h"
#include "platform/macos/main_thread.h"

namespace dtm::macos {
namespace {

/// An input source behind the seam's `InputSource` handle.
class TISInputSourceHandle final : public platform::InputSourceBody {
  public:
    explicit TISInputSourceHandle(CFRef<TISInputSourceRef> source) : source_(std::move(source)) {}
    TISInputSourceRef get() const noexcept { return source_.get(); }

  private:
    CFRef<TISInputSourceRef> source_;
};

/// A source's key layout data behind the seam's `KeyLayoutData` handle. The data is retained, so
/// it stays valid after the source it came from is released.
class KeyLayoutHandle final : public platform::KeyLayoutBody {
  public:
    explicit KeyLayoutHandle(CFRef<CFDataRef> data) : data_(std::move(data)) {}
    CFDataRef get() const noexcept { return data_.get(); }

  private:
    CFRef<CFDataRef> data_;
};

/// The most UTF-16 units one translation can produce.
constexpr std::size_t maximumTranslationLength = 255;

// A null reference becomes an empty handle, so callers test the handle itself and no source made
// here wraps null.
platform::InputSource makeInputSource(CFRef<TISInputSourceRef> source) {
    if (!source) return {};
    return platform::InputSource(std::make_shared<TISInputSourceHandle>(std::move(source)));
}

// The pointer is borrowed, without a retain: the caller must keep `source` alive while using it.
TISInputSourceRef tisSource(const platform::InputSource& source) noexcept {
    const auto* handle = source.as<TISInputSourceHandle>();
    return handle != nullptr ? handle->get() : nullptr;
}

/// A source property that should be a string; absent when the source has none.
std::optional<std::string> stringProperty(const platform::InputSource& source, CFStringRef key) {
    TISInputSourceRef tis = tisSource(source);
    if (tis == nullptr) return std::nullopt;
    return onMainThread([tis, key] {
        // The property still belongs to the source, so it is not adopted; the text is extracted
        // here, before control leaves the main thread.
        return stringFromCFValue(static_cast<CFTypeRef>(TISGetInputSourceProperty(tis, key)));
    });
}

}  // namespace

platform::InputSource TISKeyboardServices::copyCurrentKeyboardInputSource() {
    return onMainThread([] {
        // The Copy call hands over an owned reference, so it is adopted; retaining it as well
        // would leak the source.
        return makeInputSource(
            CFRef<TISInputSourceRef>::adopt(TISCopyCurrentKeyboardInputSource()));
    });
}

// While an input method is selected, this is the keyboard layout it types through, not the input
// method itself.
platform::InputSource TISKeyboardServices::copyCurrentKeyboardLayoutInputSource() {
    return onMainThread([] {
        return makeInputSource(
            CFRef<TISInputSourceRef>::adopt(TISCopyCurrentKeyboardLayoutInputSource()));
    });
}

// Absent means that the query failed; an empty list means that it ran and matched nothing.
std::optional<std::vector<platform::InputSource>> TISKeyboardServices::createInputSourceList(
    std::string_view sourceID, bool includeAllInstalled) {
    const CFRef<CFStringRef> wantedID = makeCFString(sourceID);
    if (!wantedID) return std::nullopt;
    const void* keys[] = {kTISPropertyInputSourceID};
    const void* values[] = {wantedID.get()};
    // The CFType callbacks make the dictionary retain its key and value, so it does not depend on
    // the lifetime of `wantedID`.
    const auto filter = CFRef<CFDictionaryRef>::adopt(
        CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                           &kCFTypeDictionaryValueCallBacks));
    if (!filter) return std::nullopt;
    return onMainThread([&filter, includeAllInstalled] {
        std::optional<std::vector<platform::InputSource>> sources;
        const auto list =
            CFRef<CFArrayRef>::adopt(TISCreateInputSourceList(filter.get(), includeAllInstalled));
        if (!hasCFType(list.get(), CFArrayGetTypeID())) return sources;
        // The list comes into being before the loop, so zero matches still return an empty list
        // and not an absent one.
        sources.emplace();
        const CFIndex count = CFArrayGetCount(list.get());
        for (CFIndex index = 0; index < count; ++index) {
            const CFTypeRef item = CFArrayGetValueAtIndex(list.get(), index);
            // An item of another type is skipped, so the result can be shorter than `count`.
            if (!hasCFType(item, TISInputSourceGetTypeID())) continue;
            // The array owns its items. Retaining each one lets its handle outlive `list`, which
            // is released when this block ends.
            sources->push_back(
                makeInputSource(CFRef<TISInputSourceRef>::retain(cfAs<TISInputSourceRef>(item))));
        }
        return sources;
    });
}

std::optional<std::string> TISKeyboardServices::inputSourceID(const platform::InputSource& source) {
    return stringProperty(source, kTISPropertyInputSourceID);
}

std::optional<std::string> TISKeyboardServices::localizedName(const platform::InputSource& source) {
    return stringProperty(source, kTISPropertyLocalizedName);
}

platform::KeyLayoutData TISKeyboardServices::unicodeKeyLayoutData(
    const platform::InputSource& source) {
    TISInputSourceRef tis = tisSource(source);
    if (tis == nullptr) return {};
    return onMainThread([tis]() -> platform::KeyLayoutData {
        const auto data = static_cast<CFTypeRef>(
            TISGetInputSourceProperty(tis, kTISPropertyUnicodeKeyLayoutData));
        if (!hasCFType(data, CFDataGetTypeID())) return {};
        return platform::KeyLayoutData(
            std::make_shared<KeyLayoutHandle>(CFRef<CFDataRef>::retain(cfAs<CFDataRef>(data))));
    });
}

// Makes the same check as `keyTranslate`: where this is false, translation returns `paramErr`.
bool TISKeyboardServices::hasLayoutBytes(const platform::KeyLayoutData& layout) {
    const auto* handle = layout.as<KeyLayoutHandle>();
    return handle != nullptr && CFDataGetBytePtr(handle->get()) != nullptr;
}

// Returns the system status. `deadKeyState` goes in and out: a dead key can succeed with `length`
// 0 and leave a state that the next call needs to form the accented character.
int TISKeyboardServices::keyTranslate(const platform::KeyLayoutData& layout, std::uint16_t keyCode,
                                      platform::KeyAction action, std::uint32_t modifierKeyState,
                                      std::uint32_t keyboardType, std::uint32_t options,
                                      std::uint32_t& deadKeyState, std::span<char16_t> buffer,
                                      std::size_t& length) {
    // Cleared first, so the early return below reports no text; it leaves `deadKeyState` as it
    // was.
    length = 0;
    const auto* handle = layout.as<KeyLayoutHandle>();
    const UInt8* bytes = handle != nullptr ? CFDataGetBytePtr(handle->get()) : nullptr;
    if (bytes == nullptr) return paramErr;
    // Everything is captured by reference, outputs included, so the block must finish before this
    // method returns.
    return onMainThread([&]() -> int {
        std::array<UniChar, maximumTranslationLength> units{};
        // The smaller of the two capacities: a buffer of 4 gives 4, a buffer of 1000 gives 255.
        const auto room =
            static_cast<UniCharCount>(std::min(buffer.size(), maximumTranslationLength));
        UniCharCount written = 0;
        UInt32 state = deadKeyState;
        const OSStatus status = UCKeyTranslate(
            reinterpret_cast<const UCKeyboardLayout*>(bytes), keyCode, static_cast<UInt16>(action),
            modifierKeyState, keyboardType, options, &state, room, &written, units.data());
        deadKeyState = state;
        // Limits the copy to `room`, which fits both arrays: with `room` 4, a reported 6 would
        // still copy 4 units.
        const std::size_t count = std::min<std::size_t>(written, room);
        std::transform(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(count),
                       buffer.begin(), [](UniChar unit) { return static_cast<char16_t>(unit); });
        length = count;
        return static_cast<int>(status);
    });
}

std::uint32_t TISKeyboardServices::layoutType(std::uint8_t keyboardType) {
    // `layoutTypes_` is used here on the main thread alone, whichever thread asks.
    return onMainThread([this, keyboardType] { return layoutTypes_.of(keyboardType); });
}

std::uint8_t TISKeyboardServices::currentKeyboardType() {
    return onMainThread([] { return static_cast<std::uint8_t>(LMGetKbdType()); });
}

}  // namespace dtm::macos
