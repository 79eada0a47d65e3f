#pragma once

#include "platform/workspace.h"

namespace dtm::macos {

/// The wall clock (`CFAbsoluteTimeGetCurrent`, as seconds since 1970) and the own process id.
class DarwinSystemServices final : public platform::SystemServices {
  public:
    double wallClockSeconds() override;
    platform::ProcessID currentProcessID() override;
};

}  // namespace dtm::macos
