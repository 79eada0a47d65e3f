#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/geometry.h"
#include "platform/handle.h"

namespace dtm::platform {

/// The registration of an activation observer; removing it ends delivery.
class ActivationObservationBody : public HandleBody {};
using ActivationObservation = Handle<ActivationObservationBody>;

/// The workspace: running applications and which one is frontmost.
class Workspace {
  public:
    virtual ~Workspace() = default;

    /// Process id of the frontmost application; absent when there is none.
    virtual std::optional<ProcessID> frontmostApplicationPID() = 0;
    /// Bundle identifier (a stable application id) of the running application with this process
    /// id; absent when there is no such application or it has no identifier.
    virtual std::optional<std::string> bundleIdentifier(ProcessID pid) = 0;

    /// Calls `handler` on the main loop each time another application becomes active.
    virtual ActivationObservation addActivationObserver(std::function<void()> handler) = 0;
    virtual void removeActivationObserver(const ActivationObservation& observation) = 0;
};

/// The wall clock and the own process.
class SystemServices {
  public:
    virtual ~SystemServices() = default;

    /// Wall-clock time in seconds.
    virtual double wallClockSeconds() = 0;
    /// This process's id.
    virtual ProcessID currentProcessID() = 0;
};

}  // namespace dtm::platform
