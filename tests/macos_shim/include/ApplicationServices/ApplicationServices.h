/* Declarations of the Core Graphics event and window-list interfaces and of the accessibility
 * (AX) interfaces the macOS backend uses, written from Apple's documentation for a syntax-only
 * compile on other systems. Enumerations with a fixed underlying type are declared as such, so an
 * integer passed where one of them is expected does not compile here either. */
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Geometry. */
typedef double CGFloat;
/* Coordinates are doubles, unlike the short fields of the legacy Point in CoreFoundation.h. */
struct CGPoint {
    CGFloat x;
    CGFloat y;
};
typedef struct CGPoint CGPoint;
struct CGSize {
    CGFloat width;
    CGFloat height;
};
typedef struct CGSize CGSize;
struct CGRect {
    CGPoint origin;
    CGSize size;
};
typedef struct CGRect CGRect;
/* Reads a dictionary such as the one stored under kCGWindowBounds. The result must be checked
   before rect is used, since false means the dictionary did not describe a rectangle. */
bool CGRectMakeWithDictionaryRepresentation(CFDictionaryRef dict, CGRect* rect);

/* Success is the one value with a name here, so callers can tell failure just by comparing against
   it. */
enum CGError : int32_t { kCGErrorSuccess = 0 };

/* Events and event taps. */
typedef struct ShimCGEvent* CGEventRef;
/* The struct tags are left incomplete and differ from one another, so passing an event where a
   source is expected is a compile error. */
typedef struct ShimCGEventSource* CGEventSourceRef;
typedef struct ShimCGEventTapProxy* CGEventTapProxy;
typedef uint64_t CGEventMask;
typedef uint64_t CGEventFlags;
typedef uint64_t CGEventTimestamp;
typedef uint16_t CGKeyCode;

/* The two disabled notices reach the callback without being asked for in the mask. Their values
   are far beyond 63, so they must not go through CGEventMaskBit, whose shift has 64 bits to work
   with. */
enum CGEventType : uint32_t {
    kCGEventNull = 0,
    kCGEventLeftMouseDown = 1,
    kCGEventLeftMouseUp = 2,
    kCGEventRightMouseDown = 3,
    kCGEventRightMouseUp = 4,
    kCGEventMouseMoved = 5,
    kCGEventLeftMouseDragged = 6,
    kCGEventRightMouseDragged = 7,
    kCGEventKeyDown = 10,
    kCGEventKeyUp = 11,
    kCGEventFlagsChanged = 12,
    kCGEventScrollWheel = 22,
    kCGEventOtherMouseDown = 25,
    kCGEventOtherMouseUp = 26,
    kCGEventOtherMouseDragged = 27,
    kCGEventTapDisabledByTimeout = 0xFFFFFFFEu,
    kCGEventTapDisabledByUserInput = 0xFFFFFFFFu
};
/* The mask bit of one event type. */
#define CGEventMaskBit(eventType) ((CGEventMask)1 << (eventType))

/* Device-independent bits of the flag word. */
enum : CGEventFlags {
    /* These bits combine by or: shift with alternate is 0x000A0000. The left and right shift masks
       in IOLLEvent.h lie in the low bits of the same word, so test with a mask rather than
       comparing the whole value. */
    kCGEventFlagMaskAlphaShift = 0x00010000,
    kCGEventFlagMaskShift = 0x00020000,
    kCGEventFlagMaskControl = 0x00040000,
    kCGEventFlagMaskAlternate = 0x00080000,
    kCGEventFlagMaskCommand = 0x00100000,
    kCGEventFlagMaskSecondaryFn = 0x00800000
};
enum CGEventField : uint32_t { kCGKeyboardEventKeycode = 9, kCGKeyboardEventKeyboardType = 10 };
enum CGEventTapLocation : uint32_t {
    kCGHIDEventTap = 0,
    kCGSessionEventTap = 1,
    kCGAnnotatedSessionEventTap = 2
};
enum CGEventTapPlacement : uint32_t { kCGHeadInsertEventTap = 0, kCGTailAppendEventTap = 1 };
/* A listen-only tap observes events and its callback's return value is ignored; with the default
   option, the returned event replaces the original and null drops it. */
enum CGEventTapOptions : uint32_t { kCGEventTapOptionDefault = 0, kCGEventTapOptionListenOnly = 1 };
/* The fixed signed type has room for -1 and, in C++, keeps a bare 0 from converting, which the
   integer_for_enumeration probe relies on. */
enum CGEventSourceStateID : int32_t {
    kCGEventSourceStatePrivate = -1,
    kCGEventSourceStateCombinedSessionState = 0,
    kCGEventSourceStateHIDSystemState = 1
};

typedef CGEventRef (*CGEventTapCallBack)(CGEventTapProxy proxy, CGEventType type, CGEventRef event,
                                         void* userInfo);

bool CGPreflightListenEventAccess(void);
/* Returns null when the tap cannot be created. Otherwise the caller owns the port, and events
   arrive once a run loop source made from it has been added to a running loop. */
CFMachPortRef CGEventTapCreate(CGEventTapLocation tap, CGEventTapPlacement place,
                               CGEventTapOptions options, CGEventMask eventsOfInterest,
                               CGEventTapCallBack callback, void* userInfo);
/* Also the way to switch a tap back on after one of the disabled notices. */
void CGEventTapEnable(CFMachPortRef tap, bool enable);
int64_t CGEventGetIntegerValueField(CGEventRef event, CGEventField field);
CGEventFlags CGEventGetFlags(CGEventRef event);
CGEventTimestamp CGEventGetTimestamp(CGEventRef event);
/* A null source is allowed; the location of the new event is then the current cursor position. The
   caller releases the event. */
CGEventRef CGEventCreate(CGEventSourceRef source);
CGPoint CGEventGetLocation(CGEventRef event);
CGEventFlags CGEventSourceFlagsState(CGEventSourceStateID stateID);
bool CGEventSourceKeyState(CGEventSourceStateID stateID, CGKeyCode key);
CGError CGWarpMouseCursorPosition(CGPoint newCursorPosition);

/* The window list. */
typedef uint32_t CGWindowID;
/* The options are bits: on-screen only with desktop elements excluded is 1 | 16 = 17. In C++ the
   or yields a uint32_t, which must be cast back to the enumeration before the call. */
enum CGWindowListOption : uint32_t {
    kCGWindowListOptionAll = 0,
    kCGWindowListOptionOnScreenOnly = 1u << 0,
    kCGWindowListOptionOnScreenAboveWindow = 1u << 1,
    kCGWindowListOptionOnScreenBelowWindow = 1u << 2,
    kCGWindowListOptionIncludingWindow = 1u << 3,
    kCGWindowListExcludeDesktopElements = 1u << 4
};
enum : CGWindowID { kCGNullWindowID = 0 };
extern const CFStringRef kCGWindowOwnerPID;
extern const CFStringRef kCGWindowLayer;
extern const CFStringRef kCGWindowBounds;
/* The caller releases the array, which may be null. Its entries are dictionaries looked up with
   the kCGWindow keys above. */
CFArrayRef CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID relativeToWindow);

/* Accessibility. */
enum AXError : int32_t { kAXErrorSuccess = 0 };
enum AXValueType : uint32_t {
    kAXValueTypeCGPoint = 1,
    kAXValueTypeCGSize = 2,
    kAXValueTypeCGRect = 3,
    kAXValueTypeCFRange = 4,
    kAXValueTypeAXError = 5,
    kAXValueTypeIllegal = 0
};

/* Being pointers to const structs, elements and values convert to CFTypeRef by themselves, but a
   CFStringRef does not convert to either of them. */
typedef const struct ShimAXUIElement* AXUIElementRef;
typedef const struct ShimAXValue* AXValueRef;
typedef struct ShimAXObserver* AXObserverRef;
typedef void (*AXObserverCallback)(AXObserverRef observer, AXUIElementRef element,
                                   CFStringRef notification, void* refcon);

Boolean AXIsProcessTrusted(void);
CFTypeID AXUIElementGetTypeID(void);
AXUIElementRef AXUIElementCreateSystemWide(void);
AXUIElementRef AXUIElementCreateApplication(pid_t pid);
AXError AXUIElementSetMessagingTimeout(AXUIElementRef element, float timeoutInSeconds);
/* On success the caller owns the value and must release it. Its type depends on the attribute, so
   compare CFGetTypeID before casting. */
AXError AXUIElementCopyAttributeValue(AXUIElementRef element, CFStringRef attribute,
                                      CFTypeRef* value);
/* For AXBoundsForRange the parameter is an AXValue holding a CFRange and the result an AXValue
   holding a CGRect. */
AXError AXUIElementCopyParameterizedAttributeValue(AXUIElementRef element,
                                                   CFStringRef parameterizedAttribute,
                                                   CFTypeRef parameter, CFTypeRef* result);
AXError AXUIElementIsAttributeSettable(AXUIElementRef element, CFStringRef attribute,
                                       Boolean* settable);
AXError AXUIElementSetAttributeValue(AXUIElementRef element, CFStringRef attribute,
                                     CFTypeRef value);
AXError AXUIElementGetPid(AXUIElementRef element, pid_t* pid);

AXError AXObserverCreate(pid_t application, AXObserverCallback callback,
                         AXObserverRef* outObserver);
AXError AXObserverAddNotification(AXObserverRef observer, AXUIElementRef element,
                                  CFStringRef notification, void* refcon);
/* The source is borrowed from the observer, so it is not released separately. Notifications are
   delivered while it is attached to a running loop. */
CFRunLoopSourceRef AXObserverGetRunLoopSource(AXObserverRef observer);

CFTypeID AXValueGetTypeID(void);
/* The void pointer hides a mismatch from the compiler: valuePtr must point to the struct that
   theType names, for example a CFRange for kAXValueTypeCFRange. */
AXValueRef AXValueCreate(AXValueType theType, const void* valuePtr);
AXValueType AXValueGetType(AXValueRef value);
/* Returns false when the stored type is not theType, so the output must not be read without
   checking the result. */
Boolean AXValueGetValue(AXValueRef value, AXValueType theType, void* valuePtr);

#ifdef __cplusplus
}
#endif
