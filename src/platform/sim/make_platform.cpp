#include "platform/platform.h"

namespace dtm::platform {

std::unique_ptr<Platform> makePlatform() {
    return nullptr;
}  // PLACEHOLDER: the default world

}  // namespace dtm::platform
