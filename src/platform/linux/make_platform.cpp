#include "platform/linux/linux_platform.h"

namespace dtm::platform {

std::unique_ptr<Platform> makePlatform(Purpose purpose) {
    return linux_backend::makeLinuxPlatform(purpose);
}

}  // namespace dtm::platform
