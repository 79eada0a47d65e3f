#include "platform/linux/linux_platform.h"

namespace dtm::platform {

std::unique_ptr<Platform> makePlatform() {
    return linux_backend::makeLinuxPlatform();
}

}  // namespace dtm::platform
