/*
 * Keeps references to its collaborators, which must outlive it, and builds the stronger key-state
 * reset on the weaker one.
 */
#include "capture/key_capture.h"

namespace dtm {

KeyCapture::KeyCapture(platform::Platform& platform, KeyboardType& keyboardType,
                       FocusResolution& focus, Owner& owner)
    : platform_(platform), keyboardType_(keyboardType), focus_(focus), owner_(owner) {}

void KeyCapture::stopTyping() {
    activity.reset();
    pressed.clear();
}

void KeyCapture::cancelTyping() {
    activity.cancelChord();
    stopTyping();
}

}  // namespace dtm
