#pragma once

#include <ApplicationServices/ApplicationServices.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/accessibility.h"
#include "platform/macos/cf_ref.h"

namespace dtm::macos {

/// The accessibility service through the AX interface of ApplicationServices. Every request's
/// status is checked and a value returned alongside a failure is released, never used.
class AXAccessibility final : public platform::Accessibility {
  public:
    bool isProcessTrusted() override;
    platform::Element createSystemWide() override;
    platform::Element createApplication(platform::ProcessID pid) override;
    void setMessagingTimeout(const platform::Element& element, float seconds) override;

    std::optional<platform::AttributeValue> copyAttributeValue(const platform::Element& element,
                                                               std::string_view attribute) override;
    std::optional<platform::AttributeValue> copyParameterizedAttributeValue(
        const platform::Element& element, std::string_view attribute,
        const platform::AttributeValue& parameter) override;
    bool isAttributeSettable(const platform::Element& element, std::string_view attribute) override;
    bool setAttributeValue(const platform::Element& element, std::string_view attribute,
                           const platform::AttributeValue& value) override;
    std::optional<platform::ProcessID> getPid(const platform::Element& element) override;

    platform::Observer createObserver(platform::ProcessID pid,
                                      platform::ObserverCallback callback) override;
    bool addNotification(const platform::Observer& observer, const platform::Element& element,
                         std::string_view notification, void* context) override;
    platform::RunLoopSource observerRunLoopSource(const platform::Observer& observer) override;

  private:
    /// The CF string of an attribute or notification name; the monitor uses a handful of names
    /// many times a second, so each is made once.
    CFStringRef name(std::string_view text);

    std::map<std::string, CFRef<CFStringRef>, std::less<>> names_;
};

}  // namespace dtm::macos
