#include <cstdlib>
#include <memory>

#include "platform/platform.h"
#include "platform/sim/sim_platform.h"

namespace dtm::platform {

// The simulated build of the program runs on the default world, adjusted by the scene words of
// its environment (for black-box tests; see sim::applyScene).
std::unique_ptr<Platform> makePlatform(Purpose) {
    auto sim = std::make_unique<sim::SimPlatform>();
    sim::buildDefaultWorld(*sim);
    if (const char* words = std::getenv(sim::sceneVariable)) sim::applyScene(*sim, words);
    return sim;
}

}  // namespace dtm::platform
