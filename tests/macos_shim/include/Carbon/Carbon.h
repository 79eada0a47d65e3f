/* Declarations of the Carbon interfaces the macOS backend uses (text input sources, key
 * translation, keyboard layout types, the last keyboard type and secure event input), written
 * from Apple's documentation for a syntax-only compile on other systems. */
#pragma once

#include <ApplicationServices/ApplicationServices.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { paramErr = -50 };

/* Text input sources. */
typedef struct ShimTISInputSource* TISInputSourceRef;
extern const CFStringRef kTISPropertyInputSourceID;
extern const CFStringRef kTISPropertyLocalizedName;
extern const CFStringRef kTISPropertyUnicodeKeyLayoutData;

CFTypeID TISInputSourceGetTypeID(void);
TISInputSourceRef TISCopyCurrentKeyboardInputSource(void);
TISInputSourceRef TISCopyCurrentKeyboardLayoutInputSource(void);
CFArrayRef TISCreateInputSourceList(CFDictionaryRef properties, Boolean includeAllInstalled);
void* TISGetInputSourceProperty(TISInputSourceRef inputSource, CFStringRef propertyKey);

/* Key translation. */
typedef struct ShimUCKeyboardLayout UCKeyboardLayout;
enum {
    kUCKeyActionDown = 0,
    kUCKeyActionUp = 1,
    kUCKeyActionAutoKey = 2,
    kUCKeyActionDisplay = 3
};
enum { kUCKeyTranslateNoDeadKeysBit = 0 };
enum { kUCKeyTranslateNoDeadKeysMask = 1UL << kUCKeyTranslateNoDeadKeysBit };
/* Modifier bits of an event record; the translation takes them shifted right by 8. */
enum {
    shiftKey = 1 << 9,
    alphaLock = 1 << 10,
    optionKey = 1 << 11
};
OSStatus UCKeyTranslate(const UCKeyboardLayout* keyLayoutPtr, UInt16 virtualKeyCode,
                        UInt16 keyAction, UInt32 modifierKeyState, UInt32 keyboardType,
                        OptionBits keyTranslateOptions, UInt32* deadKeyState,
                        UniCharCount maxStringLength, UniCharCount* actualStringLength,
                        UniChar unicodeString[]);

/* Keyboards. The physical layout types are four-character codes: 'ANSI', 'ISO ', 'JIS '. */
typedef UInt32 PhysicalKeyboardLayoutType;
enum : PhysicalKeyboardLayoutType {
    kKeyboardJIS = 0x4A495320,
    kKeyboardANSI = 0x414E5349,
    kKeyboardISO = 0x49534F20
};
/* Defining SHIM_WITHOUT_KBGETLAYOUTTYPE stands for an SDK whose headers no longer declare it. */
#ifndef SHIM_WITHOUT_KBGETLAYOUTTYPE
PhysicalKeyboardLayoutType KBGetLayoutType(SInt16 iKeyboardType);
#endif
UInt8 LMGetKbdType(void);

/* Secure event input. */
Boolean IsSecureEventInputEnabled(void);

#ifdef __cplusplus
}
#endif
