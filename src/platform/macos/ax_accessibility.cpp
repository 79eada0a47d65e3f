/*
 * Carries out accessibility requests by translating the platform's elements, names and values to
 * Core Foundation, calling the AX functions and translating the answer back. Most requests follow
 * one path: get the native element, get the name as a CFString from a shared cache, stop if either
 * is null, then make the call. AX error codes are not passed on; a failure becomes an absent
 * value, false or an empty object. The cache has no lock, so calls that use names must not
 * overlap.
 */
#include "platform/macos/ax_accessibility.h"

#include "platform/macos/ax_element.h"
#include "platform/macos/ax_observer.h"
#include "platform/macos/cf_attribute_value.h"
#include "platform/macos/cf_string.h"

namespace dtm::macos {
namespace {

/// The result of a Copy request: used only when the request succeeded with a value; a value that
/// came with a failure is released here all the same.
std::optional<platform::AttributeValue> copiedValue(AXError status, CFTypeRef copied) {
    // Takes ownership before the status is looked at, so both returns below release the value.
    const auto value = CFRef<CFTypeRef>::adopt(copied);
    if (status != kAXErrorSuccess || !value) return std::nullopt;
    return attributeValueFromCF(value.get());
}

}  // namespace

// Converts a name once and keeps it for later requests. The caller borrows the string and must not
// release it. If the conversion gives null, that is cached too, so callers check the result.
CFStringRef AXAccessibility::name(std::string_view text) {
    auto found = names_.find(text);
    if (found == names_.end()) found = names_.emplace(std::string(text), makeCFString(text)).first;
    return found->second.get();
}

// Only asks for the current state; this call does not show the user a permission prompt.
bool AXAccessibility::isProcessTrusted() {
    return AXIsProcessTrusted() != 0;
}

platform::Element AXAccessibility::createSystemWide() {
    // A function with Create in its name returns a reference that the caller owns. Adopting it
    // adds no second retain, which would leak the element.
    return makeElement(CFRef<AXUIElementRef>::adopt(AXUIElementCreateSystemWide()));
}

platform::Element AXAccessibility::createApplication(platform::ProcessID pid) {
    return makeElement(CFRef<AXUIElementRef>::adopt(AXUIElementCreateApplication(pid)));
}

// The result of the call is dropped, so the caller does not learn whether the timeout took effect.
// An element without a native reference is ignored.
void AXAccessibility::setMessagingTimeout(const platform::Element& element, float seconds) {
    if (AXUIElementRef target = axElement(element)) {
        AXUIElementSetMessagingTimeout(target, seconds);
    }
}

std::optional<platform::AttributeValue> AXAccessibility::copyAttributeValue(
    const platform::Element& element, std::string_view attribute) {
    AXUIElementRef target = axElement(element);
    CFStringRef attributeName = name(attribute);
    if (target == nullptr || attributeName == nullptr) return std::nullopt;
    // Starts as null, so a request that fails without writing a value leaves copiedValue nothing
    // to release.
    CFTypeRef copied = nullptr;
    const AXError status = AXUIElementCopyAttributeValue(target, attributeName, &copied);
    return copiedValue(status, copied);
}

std::optional<platform::AttributeValue> AXAccessibility::copyParameterizedAttributeValue(
    const platform::Element& element, std::string_view attribute,
    const platform::AttributeValue& parameter) {
    AXUIElementRef target = axElement(element);
    CFStringRef attributeName = name(attribute);
    // Owns the converted parameter until the function returns, so it stays alive during the
    // request.
    const CFRef<CFTypeRef> argument = cfValueFromAttribute(parameter);
    // A parameter that has no Core Foundation form ends here, before the other application is
    // asked.
    if (target == nullptr || attributeName == nullptr || !argument) return std::nullopt;
    CFTypeRef copied = nullptr;
    const AXError status =
        AXUIElementCopyParameterizedAttributeValue(target, attributeName, argument.get(), &copied);
    return copiedValue(status, copied);
}

// False means either that the attribute cannot be set or that the question failed; the two cannot
// be told apart.
bool AXAccessibility::isAttributeSettable(const platform::Element& element,
                                          std::string_view attribute) {
    AXUIElementRef target = axElement(element);
    CFStringRef attributeName = name(attribute);
    if (target == nullptr || attributeName == nullptr) return false;
    Boolean settable = false;
    const AXError status = AXUIElementIsAttributeSettable(target, attributeName, &settable);
    return status == kAXErrorSuccess && settable != 0;
}

bool AXAccessibility::setAttributeValue(const platform::Element& element,
                                        std::string_view attribute,
                                        const platform::AttributeValue& value) {
    AXUIElementRef target = axElement(element);
    CFStringRef attributeName = name(attribute);
    // Converted before the check, so a value that cannot be represented returns false without a
    // request being sent.
    const CFRef<CFTypeRef> newValue = cfValueFromAttribute(value);
    if (target == nullptr || attributeName == nullptr || !newValue) return false;
    return AXUIElementSetAttributeValue(target, attributeName, newValue.get()) == kAXErrorSuccess;
}

std::optional<platform::ProcessID> AXAccessibility::getPid(const platform::Element& element) {
    AXUIElementRef target = axElement(element);
    if (target == nullptr) return std::nullopt;
    pid_t pid = 0;
    // The pid is used only on success, so its starting value of 0 is never returned after a
    // failure.
    if (AXUIElementGetPid(target, &pid) != kAXErrorSuccess) return std::nullopt;
    return static_cast<platform::ProcessID>(pid);
}

platform::Observer AXAccessibility::createObserver(platform::ProcessID pid,
                                                   platform::ObserverCallback callback) {
    return createAXObserver(pid, callback);
}

// The context pointer is passed on as it is, and nothing here keeps the object behind it alive. An
// observer of another kind gives no handle and so returns false.
bool AXAccessibility::addNotification(const platform::Observer& observer,
                                      const platform::Element& element,
                                      std::string_view notification, void* context) {
    auto* handle = observer.as<AXObserverHandle>();
    AXUIElementRef target = axElement(element);
    CFStringRef notificationName = name(notification);
    if (handle == nullptr || target == nullptr || notificationName == nullptr) return false;
    return handle->addNotification(target, notificationName, context);
}

platform::RunLoopSource AXAccessibility::observerRunLoopSource(const platform::Observer& observer) {
    const auto* handle = observer.as<AXObserverHandle>();
    // Without a handle the caller gets an empty source.
    return handle != nullptr ? handle->runLoopSource() : platform::RunLoopSource();
}

}  // namespace dtm::macos
