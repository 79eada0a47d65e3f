/*
 * Turns monitor lines into window updates and frame reports, driven by callbacks from the GLib
 * main loop. An accepted line replaces state_, and present() then picks one of three outcomes: the
 * live keyboard, the last keyboard marked as paused, or a hidden window. The pause timer calls
 * present() again when its time is up. When the monitor ends, the state is cleared, so present()
 * does nothing until another line has been parsed.
 */
#include "overlay_app.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "view/frame_report.h"
#include "view/placement.h"

namespace overlay {

OverlayApp::OverlayApp(OverlayOptions options)
    : options_(std::move(options)),
      host_(
          options_.monitor, [this](std::string_view line) { onLine(line); },
          [this] { onMonitorEnded(); }) {}

void OverlayApp::stop() {
    host_.stop();
    pauseTimer_.reset();
    window_.hide();
}

void OverlayApp::onLine(std::string_view line) {
    auto state = parseStateLine(line);
    if (!state) return;
    if (auto notice = notice_.update(state->accessibility, state->inputMonitoring)) {
        std::fprintf(stderr, "%s\n", notice->c_str());
    }
    // Compares with the previous state_, so it must come before the move below. Only the first
    // paused message after an unpaused or absent state starts the timer; repeated ones leave it
    // running, or the notice would never run out.
    const bool pauseBegan = state->globallyPaused && !(state_ && state_->globallyPaused);
    if (!state->globallyPaused) {
        pauseNotice_ = false;
        pauseTimer_.reset();
    } else if (pauseBegan && lastPosition_) {
        pauseNotice_ = true;
        pauseTimer_ =
            SourceId(g_timeout_add(pauseNoticeMilliseconds, &OverlayApp::onPauseNoticeOver, this));
    }
    state_ = std::move(state);
    present();
}

void OverlayApp::onMonitorEnded() {
    // What it said last no longer holds: nothing is shown until its successor speaks.
    state_.reset();
    pauseNotice_ = false;
    pauseTimer_.reset();
    window_.hide();
    report(false, {}, {});
}

gboolean OverlayApp::onPauseNoticeOver(gpointer self) {
    auto& app = *static_cast<OverlayApp*>(self);
    app.pauseTimer_.forget();
    app.pauseNotice_ = false;
    app.present();
    return G_SOURCE_REMOVE;
}

void OverlayApp::present() {
    if (!state_) return;
    const MonitorState& state = *state_;
    KeyboardPicture picture{keyboardKindFor(state.labels, state.pressed), state.labels,
                            state.pressed, state.globallyPaused, window_.composited()};
    if (state.visible && state.anchor) {
        const Size size = window_.metrics().size(keyboardGeometry(picture.kind));
        const Rect& anchor = *state.anchor;
        const Rect screen =
            window_.workAreaAt(anchor.x + anchor.width / 2, anchor.y + anchor.height / 2);
        const Point position = placeOverlay(size, anchor, state.field, state.suggestions, screen);
        window_.show(picture, position);
        // Kept for the pause notice, which redraws this keyboard in the same place once the state
        // no longer gives an anchor.
        lastPosition_ = position;
        lastPicture_ = picture;
        report(true, picture, position);
    } else if (pauseNotice_ && lastPosition_) {
        // Typing ended with the pause: the last keyboard stays a moment, marked as paused.
        picture = lastPicture_;
        picture.held.clear();
        picture.paused = true;
        window_.show(picture, *lastPosition_);
        report(true, picture, *lastPosition_);
    } else {
        window_.hide();
        report(false, picture, {});
    }
}

void OverlayApp::report(bool shown, const KeyboardPicture& picture, Point position) {
    if (!options_.reportFrames) return;
    std::string line = frameReport(shown, picture, position, window_.metrics());
    // present() runs for each accepted line, changed or not; this comparison keeps repeats off
    // standard output.
    if (line == lastReport_) return;
    lastReport_ = line;
    line += '\n';
    // Flushed line by line: a reader acts on each as it comes.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace overlay
