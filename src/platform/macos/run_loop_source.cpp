#include "platform/macos/run_loop_source.h"

#include <memory>

namespace dtm::macos {

platform::RunLoopSource makeRunLoopSource(CFRef<CFRunLoopSourceRef> source) {
    if (!source) return {};
    return platform::RunLoopSource(std::make_shared<CFRunLoopSourceHandle>(std::move(source)));
}

CFRunLoopSourceRef cfRunLoopSource(const platform::RunLoopSource& source) noexcept {
    const auto* handle = source.as<CFRunLoopSourceHandle>();
    return handle != nullptr ? handle->get() : nullptr;
}

}  // namespace dtm::macos
