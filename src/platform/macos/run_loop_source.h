#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <utility>

#include "platform/handle.h"
#include "platform/macos/cf_ref.h"

namespace dtm::macos {

/// A CF run-loop source (an event tap's or an accessibility observer's) behind the seam's
/// `RunLoopSource` handle.
class CFRunLoopSourceHandle final : public platform::RunLoopSourceBody {
  public:
    explicit CFRunLoopSourceHandle(CFRef<CFRunLoopSourceRef> source) : source_(std::move(source)) {}

    CFRunLoopSourceRef get() const noexcept { return source_.get(); }

  private:
    CFRef<CFRunLoopSourceRef> source_;
};

/// The handle for a source reference; empty when the reference is null.
platform::RunLoopSource makeRunLoopSource(CFRef<CFRunLoopSourceRef> source);

/// The source reference behind a handle; null for an empty handle or one of another backend.
CFRunLoopSourceRef cfRunLoopSource(const platform::RunLoopSource& source) noexcept;

}  // namespace dtm::macos
