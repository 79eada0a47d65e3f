#pragma once

#include <memory>

#include "platform/workspace.h"

namespace dtm::macos {

/// The workspace through AppKit (`NSWorkspace`, `NSRunningApplication`): the frontmost
/// application, bundle identifiers, and activation notifications from the shared workspace's own
/// notification centre, delivered on the main operation queue.
std::unique_ptr<platform::Workspace> makeAppKitWorkspace();

}  // namespace dtm::macos
