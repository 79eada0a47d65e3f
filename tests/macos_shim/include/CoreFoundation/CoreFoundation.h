/* Declarations of the Core Foundation interfaces the macOS backend uses, written from Apple's
 * documentation for a syntax-only compile on other systems. Types are opaque and distinct, so a
 * reference of the wrong kind does not compile here either. This is not the SDK header and
 * declares nothing the backend does not use. */
#pragma once

#include <stdbool.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Basic types of the platform (MacTypes). */
typedef unsigned char Boolean;
typedef uint8_t UInt8;
typedef uint16_t UInt16;
typedef uint32_t UInt32;
typedef uint64_t UInt64;
typedef int8_t SInt8;
typedef int16_t SInt16;
typedef int32_t SInt32;
typedef int64_t SInt64;
typedef double Float64;
/* One UTF-16 code unit, which may be half of a surrogate pair. */
typedef UInt16 UniChar;
typedef unsigned long UniCharCount;
typedef SInt32 OSStatus;
typedef UInt32 OptionBits;

/* Legacy names the platform's umbrella headers put into the global namespace. They are declared
 * here so that code which uses the same names unqualified fails this check as it would on a Mac. */
struct Point {
    /* The vertical coordinate comes first, so Point{1, 2} means v = 1 and h = 2. */
    short v;
    short h;
};
/* The members are edges, not an origin with a size: width is right - left and height is bottom -
   top. */
struct Rect {
    short top;
    short left;
    short bottom;
    short right;
};
typedef long Size;
typedef char** Handle;

/* Base. */
typedef long CFIndex;
typedef unsigned long CFOptionFlags;
typedef unsigned long CFTypeID;
/* As this is a plain const void pointer, the const references convert to it implicitly, while C++
   demands a cast on the way back. */
typedef const void* CFTypeRef;
typedef const struct ShimCFAllocator* CFAllocatorRef;
typedef const struct ShimCFString* CFStringRef;

typedef struct {
    CFIndex location;
    CFIndex length;
} CFRange;

/* Static inline lets several source files include this definition without clashing at link time.
   CFRangeMake(3, 2) covers indexes 3 and 4. */
static inline CFRange CFRangeMake(CFIndex location, CFIndex length) {
    CFRange range;
    range.location = location;
    range.length = length;
    return range;
}

extern const CFAllocatorRef kCFAllocatorDefault;

CFTypeRef CFRetain(CFTypeRef cf);
/* Balances a Create, Copy or CFRetain call. The argument must not be null. */
void CFRelease(CFTypeRef cf);
/* Tells what an untyped reference really is; comparing it with a type's own id comes before the
   cast, and cf must not be null. */
CFTypeID CFGetTypeID(CFTypeRef cf);
Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2);
CFStringRef CFCopyTypeIDDescription(CFTypeID type_id);

/* Strings. */
typedef UInt32 CFStringEncoding;
enum { kCFStringEncodingUTF8 = 0x08000100 };

CFTypeID CFStringGetTypeID(void);
/* numBytes counts bytes, not characters, and no terminator is needed. The result is null if the
   bytes are invalid in the encoding; otherwise the caller releases it. */
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
/* Counts UTF-16 units, so a character outside the basic plane counts as 2. */
CFIndex CFStringGetLength(CFStringRef theString);
/* The buffer needs room for range.length units, and the range must lie within the string. No
   terminator is written. */
void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer);

/* Booleans. */
typedef const struct ShimCFBoolean* CFBooleanRef;
extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;
CFTypeID CFBooleanGetTypeID(void);
Boolean CFBooleanGetValue(CFBooleanRef boolean);

/* Numbers. */
typedef const struct ShimCFNumber* CFNumberRef;
/* The fixed CFIndex type makes C++ reject a plain integer as a number type. */
enum CFNumberType : CFIndex {
    kCFNumberSInt8Type = 1,
    kCFNumberSInt16Type = 2,
    kCFNumberSInt32Type = 3,
    kCFNumberSInt64Type = 4,
    kCFNumberFloat32Type = 5,
    kCFNumberFloat64Type = 6,
    kCFNumberCharType = 7,
    kCFNumberShortType = 8,
    kCFNumberIntType = 9,
    kCFNumberLongType = 10,
    kCFNumberLongLongType = 11,
    kCFNumberFloatType = 12,
    kCFNumberDoubleType = 13,
    kCFNumberCFIndexType = 14,
    kCFNumberNSIntegerType = 15,
    kCFNumberCGFloatType = 16
};
CFTypeID CFNumberGetTypeID(void);
CFNumberType CFNumberGetType(CFNumberRef number);
/* theType decides how many bytes are written, so it must match the variable behind valuePtr:
   kCFNumberSInt32Type needs an int32_t. False reports a conversion that lost information. */
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr);

/* Arrays, dictionaries, data. */
typedef const struct ShimCFArray* CFArrayRef;
CFTypeID CFArrayGetTypeID(void);
CFIndex CFArrayGetCount(CFArrayRef theArray);
/* The element is borrowed from the array, so retain it if it must outlive the array. idx must lie
   from 0 to the count less one. */
const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx);

typedef const struct ShimCFDictionary* CFDictionaryRef;
/* Left incomplete because callers just pass the addresses of the two constants below. */
typedef struct ShimCFDictionaryKeyCallBacks CFDictionaryKeyCallBacks;
typedef struct ShimCFDictionaryValueCallBacks CFDictionaryValueCallBacks;
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;
CFTypeID CFDictionaryGetTypeID(void);
/* keys and values are parallel arrays of numValues entries. With the kCFType callbacks the
   dictionary retains its contents, so the caller may release its own references afterwards. */
CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void** keys, const void** values,
                                   CFIndex numValues, const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks);
/* Null means the key is absent. A value that is found is borrowed, like an array element. */
const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key);

typedef const struct ShimCFData* CFDataRef;
CFTypeID CFDataGetTypeID(void);
/* The pointer is valid no longer than the data object, so keep that retained while reading. */
const UInt8* CFDataGetBytePtr(CFDataRef theData);

/* Time. */
typedef double CFTimeInterval;
typedef CFTimeInterval CFAbsoluteTime;
/* Adding this to a CFAbsoluteTime gives seconds since the Unix epoch, as the two clocks start at
   different dates. */
extern const CFTimeInterval kCFAbsoluteTimeIntervalSince1970;
CFAbsoluteTime CFAbsoluteTimeGetCurrent(void);

/* Run loops. */
typedef struct ShimCFRunLoop* CFRunLoopRef;
typedef struct ShimCFRunLoopSource* CFRunLoopSourceRef;
typedef struct ShimCFRunLoopTimer* CFRunLoopTimerRef;
typedef CFStringRef CFRunLoopMode;
extern const CFRunLoopMode kCFRunLoopDefaultMode;
extern const CFRunLoopMode kCFRunLoopCommonModes;

typedef void (*CFRunLoopTimerCallBack)(CFRunLoopTimerRef timer, void* info);
/* version must be 0, and the three callbacks may be null. With a null retain, whatever info points
   to has to outlive the timer by other means. */
typedef struct {
    CFIndex version;
    void* info;
    const void* (*retain)(const void* info);
    void (*release)(const void* info);
    CFStringRef (*copyDescription)(const void* info);
} CFRunLoopTimerContext;

CFRunLoopRef CFRunLoopGetMain(void);
CFRunLoopRef CFRunLoopGetCurrent(void);
void CFRunLoopRun(void);
/* Takes the loop as an argument because the stop may be asked for from another thread than the one
   running it. */
void CFRunLoopStop(CFRunLoopRef rl);
void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);
void CFRunLoopRemoveSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);
void CFRunLoopSourceInvalidate(CFRunLoopSourceRef source);
void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode);
/* fireDate is an absolute time, not a delay, so firing in 2 seconds means
   CFAbsoluteTimeGetCurrent() + 2. An interval of 0 makes a timer that fires once. */
CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef allocator, CFAbsoluteTime fireDate,
                                       CFTimeInterval interval, CFOptionFlags flags, CFIndex order,
                                       CFRunLoopTimerCallBack callout,
                                       CFRunLoopTimerContext* context);
void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer);
Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer);

/* Mach ports (an event tap is one). */
typedef struct ShimCFMachPort* CFMachPortRef;
/* The caller owns the new source and can release its reference once a run loop has been given the
   source. */
CFRunLoopSourceRef CFMachPortCreateRunLoopSource(CFAllocatorRef allocator, CFMachPortRef port,
                                                 CFIndex order);
void CFMachPortInvalidate(CFMachPortRef port);

#ifdef __cplusplus
}
#endif
