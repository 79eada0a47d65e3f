#pragma once

#include <glib.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/workspace.h"

namespace dtm::linux_backend {

class Ewmh;
class GlibMainLoop;
class XDisplay;

/// The workspace on X: the frontmost application is the process of the active window; an
/// application's bundle identifier is its desktop-file id (when it was started from one) or the
/// class of its windows, with the names of a few applications made canonical
/// (`canonicalApplicationID`); an activation is a change of the active window's process, noticed
/// from property changes on the root window.
class XWorkspace final : public platform::Workspace {
  public:
    XWorkspace(XDisplay& display, Ewmh& ewmh, GlibMainLoop& loop);
    ~XWorkspace() override;
    XWorkspace(const XWorkspace&) = delete;
    XWorkspace& operator=(const XWorkspace&) = delete;

    std::optional<platform::ProcessID> frontmostApplicationPID() override;
    std::optional<std::string> bundleIdentifier(platform::ProcessID pid) override;
    platform::ActivationObservation addActivationObserver(std::function<void()> handler) override;
    void removeActivationObserver(const platform::ActivationObservation& observation) override;

  private:
    void activeWindowChanged();

    struct CachedIdentifier {
        std::optional<std::string> identifier;
        gint64 readAt = 0;
    };

    XDisplay& display_;
    Ewmh& ewmh_;
    GlibMainLoop& loop_;
    int listener_ = 0;
    std::optional<platform::ProcessID> lastActive_;
    std::map<int, std::function<void()>> handlers_;
    int nextHandler_ = 1;
    std::map<platform::ProcessID, CachedIdentifier> identifiers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// The desktop-file id a process was launched from (the `GIO_LAUNCHED_DESKTOP_FILE` entry of its
/// environment, without folder and ".desktop"); absent when it has none or cannot be read.
std::optional<std::string> launchedDesktopFileID(platform::ProcessID pid);

}  // namespace dtm::linux_backend
