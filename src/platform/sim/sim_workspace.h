#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/sim_accessibility.h"
#include "platform/workspace.h"

namespace dtm::sim {

/// An activation observer's registration.
class SimActivationObservationBody final : public platform::ActivationObservationBody {
  public:
    explicit SimActivationObservationBody(std::function<void()> handler)
        : handler(std::move(handler)) {}
    std::function<void()> handler;
    bool registered = true;
};

/// The workspace of the simulated world: the frontmost application, the bundle identifiers of
/// running applications (those of the accessibility world), activation notifications.
class SimWorkspace : public platform::Workspace {
  public:
    explicit SimWorkspace(SimAccessibility& accessibility) : accessibility_(accessibility) {}

    // platform::Workspace
    std::optional<platform::ProcessID> frontmostApplicationPID() override;
    std::optional<std::string> bundleIdentifier(platform::ProcessID pid) override;
    platform::ActivationObservation addActivationObserver(std::function<void()> handler) override;
    void removeActivationObserver(const platform::ActivationObservation& observation) override;

    /// Sets the frontmost application without any notification; absent: none. Only a running
    /// application can be frontmost, and it stays so only until it quits.
    void setFrontmostApplication(std::optional<platform::ProcessID> pid);
    /// The user switches to application `pid`: it becomes frontmost and the system-wide focused
    /// application, and when another application was frontmost before, every registered
    /// activation handler runs, synchronously.
    void activateApplication(platform::ProcessID pid);
    /// Runs every registered activation handler once, whatever is frontmost.
    void postActivationNotification();
    /// Registered activation observers.
    std::size_t activationObserverCount() const;

  private:
    SimAccessibility& accessibility_;
    /// The frontmost application's element: it identifies that very run of the application.
    std::optional<SimElement> frontmost_;
    std::vector<std::shared_ptr<SimActivationObservationBody>> observations_;
};

}  // namespace dtm::sim
