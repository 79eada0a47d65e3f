#pragma once

#include <cstdint>

#include "layout/key_identifiers.h"
#include "platform/keyboard.h"
#include "protocol/message.h"

namespace dtm {

/// Modifier state for key translation from an event flag word: 2 for shift, 4 for caps lock, 8
/// for option. Control, command and function do not change a key's caption.
std::uint32_t translationModifierState(std::uint64_t flags);

/// Describes an input source (the current one when `selectedSource` is empty) as the layout
/// object: "id", "name", "layoutID", "available" and "labels", with the caption of every key
/// under the modifiers of `flags`.
///
/// A source without key layout data of its own (an input method) is described with the keys of
/// the current keyboard layout source, which "layoutID" then names. Keys with a fixed label are
/// never translated; every other key gets one display translation without dead-key sequences, and
/// a key whose translation fails is left out. A caption holding a control or format character
/// becomes "".
///
/// When no layout can be described at all (there is no current input source, or a source without
/// layout data meets no current keyboard layout source) the result is still a valid object:
/// "id", "name" and "layoutID" of whichever of the two sources exists ("" for the others),
/// "available" false and only the fixed labels. Without any input source the current keyboard
/// layout source is not consulted, so all three strings are "".
Message inputLayout(platform::KeyboardServices& keyboard, KeyboardType& keyboardType,
                    std::uint64_t flags, const platform::InputSource& selectedSource);

}  // namespace dtm
