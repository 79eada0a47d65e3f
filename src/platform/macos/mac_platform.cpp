#include "platform/macos/mac_platform.h"

#include "platform/macos/appkit_workspace.h"

namespace dtm::macos {

MacPlatform::MacPlatform() : workspace_(makeAppKitWorkspace()) {}

}  // namespace dtm::macos
