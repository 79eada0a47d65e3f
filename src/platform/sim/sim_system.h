#pragma once

#include "platform/sim/sim_main_loop.h"
#include "platform/workspace.h"

namespace dtm::sim {

/// The wall clock and the own process of the simulated world. The wall clock reads a fixed
/// epoch plus the virtual time.
class SimSystem : public platform::SystemServices {
  public:
    static constexpr double wallClockEpoch = 1'000'000.0;

    explicit SimSystem(const SimMainLoop& loop) : loop_(loop) {}

    double wallClockSeconds() override { return wallClockEpoch + loop_.now(); }
    platform::ProcessID currentProcessID() override { return ownPid_; }

    void setCurrentProcessID(platform::ProcessID pid) { ownPid_ = pid; }

  private:
    const SimMainLoop& loop_;
    platform::ProcessID ownPid_ = 100;
};

}  // namespace dtm::sim
