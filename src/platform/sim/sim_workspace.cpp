#include "platform/sim/sim_workspace.h"

#include <algorithm>

namespace dtm::sim {

std::optional<platform::ProcessID> SimWorkspace::frontmostApplicationPID() {
    // An application that has quit is frontmost no longer, even when its pid is used again.
    if (!frontmost_ || !frontmost_->alive()) return std::nullopt;
    return frontmost_->pid();
}

void SimWorkspace::setFrontmostApplication(std::optional<platform::ProcessID> pid) {
    frontmost_ = pid ? accessibility_.application(*pid) : std::nullopt;
}

std::optional<std::string> SimWorkspace::bundleIdentifier(platform::ProcessID pid) {
    return accessibility_.applicationBundleID(pid);
}

platform::ActivationObservation SimWorkspace::addActivationObserver(std::function<void()> handler) {
    auto observation = std::make_shared<SimActivationObservationBody>(std::move(handler));
    observations_.push_back(observation);
    return platform::ActivationObservation(observation);
}

void SimWorkspace::removeActivationObserver(const platform::ActivationObservation& observation) {
    auto* body = observation.as<SimActivationObservationBody>();
    if (body == nullptr) return;
    body->registered = false;
    std::erase_if(observations_, [&](const auto& o) { return o.get() == body; });
}

void SimWorkspace::activateApplication(platform::ProcessID pid) {
    const bool changed = frontmostApplicationPID() != pid;
    setFrontmostApplication(pid);
    accessibility_.setFocusedApplication(pid);
    if (changed) postActivationNotification();
}

void SimWorkspace::postActivationNotification() {
    // A handler may remove registrations, its own included: call a snapshot, each only while
    // it is still registered.
    const auto snapshot = observations_;
    for (const auto& observation : snapshot) {
        if (observation->registered && observation->handler) observation->handler();
    }
}

std::size_t SimWorkspace::activationObserverCount() const {
    return observations_.size();
}

}  // namespace dtm::sim
