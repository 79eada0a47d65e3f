#include "platform/macos/mac_platform.h"

namespace dtm::platform {

std::unique_ptr<Platform> makePlatform(Purpose) {
    return std::make_unique<macos::MacPlatform>();
}

}  // namespace dtm::platform
