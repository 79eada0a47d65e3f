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
OSStatus UCKeyTranslate(const UCKeyboardLayout* keyLayoutPtr, UInt16 virtualKeyCode,
                        UInt16 keyAction, UInt32 modifierKeyState, UInt32 keyboardType,
                        OptionBits keyTranslateOptions, UInt32* deadKeyState,
                        UniCharCount maxStringLength, UniCharCount* actualStringLength,
                        UniChar unicodeString[]);

/* Keyboards. */
typedef UInt32 PhysicalKeyboardLayoutType;
PhysicalKeyboardLayoutType KBGetLayoutType(SInt16 iKeyboardType);
UInt8 LMGetKbdType(void);

/* Secure event input. */
Boolean IsSecureEventInputEnabled(void);

#ifdef __cplusplus
}
#endif
