#include "platform/macos/appkit_workspace.h"

#import <AppKit/AppKit.h>

#include <functional>
#include <utility>

namespace dtm::macos {
namespace {

/// One activation-observer registration. Removing it, explicitly or by releasing the last handle,
/// ends delivery; the handler lives in the block the centre holds.
class ActivationRegistration final : public platform::ActivationObservationBody {
   public:
    ActivationRegistration(NSNotificationCenter* center, id<NSObject> token)
        : center_(center), token_(token) {}
    ~ActivationRegistration() override { remove(); }

    void remove() {
        if (token_ == nil) return;
        [center_ removeObserver:token_];
        token_ = nil;
    }

   private:
    NSNotificationCenter* center_;
    id<NSObject> token_;
};

class AppKitWorkspace final : public platform::Workspace {
   public:
    std::optional<platform::ProcessID> frontmostApplicationPID() override {
        @autoreleasepool {
            NSRunningApplication* application =
                [[NSWorkspace sharedWorkspace] frontmostApplication];
            if (application == nil) return std::nullopt;
            return static_cast<platform::ProcessID>(application.processIdentifier);
        }
    }

    std::optional<std::string> bundleIdentifier(platform::ProcessID pid) override {
        @autoreleasepool {
            NSRunningApplication* application =
                [NSRunningApplication runningApplicationWithProcessIdentifier:pid];
            NSString* identifier = application.bundleIdentifier;
            const char* text = identifier != nil ? identifier.UTF8String : nullptr;
            if (text == nullptr) return std::nullopt;
            return std::string(text);
        }
    }

    platform::ActivationObservation addActivationObserver(std::function<void()> handler) override {
        @autoreleasepool {
            auto shared = std::make_shared<const std::function<void()>>(std::move(handler));
            NSNotificationCenter* center = [[NSWorkspace sharedWorkspace] notificationCenter];
            id<NSObject> token =
                [center addObserverForName:NSWorkspaceDidActivateApplicationNotification
                                    object:nil
                                     queue:[NSOperationQueue mainQueue]
                                usingBlock:^(NSNotification*) {
                                  try {
                                      if (*shared) (*shared)();
                                  } catch (...) {
                                      // An exception must not unwind through AppKit's frames.
                                  }
                                }];
            return platform::ActivationObservation(
                std::make_shared<ActivationRegistration>(center, token));
        }
    }

    void removeActivationObserver(const platform::ActivationObservation& observation) override {
        if (auto* registration = observation.as<ActivationRegistration>()) registration->remove();
    }
};

}  // namespace

std::unique_ptr<platform::Workspace> makeAppKitWorkspace() {
    return std::make_unique<AppKitWorkspace>();
}

}  // namespace dtm::macos
