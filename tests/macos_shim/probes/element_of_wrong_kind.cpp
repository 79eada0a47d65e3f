// expect: no matching function for call to 'AXUIElementGetPid'
// Accessibility elements and strings are distinct reference types.
#include <ApplicationServices/ApplicationServices.h>

pid_t pidOf(CFStringRef notAnElement) {
    pid_t pid = 0;
    AXUIElementGetPid(notAnElement, &pid);
    return pid;
}
