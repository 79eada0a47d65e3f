/* The device-dependent modifier bits of the event flag word that the macOS backend names,
 * written from Apple's documentation for a syntax-only compile on other systems. */
#pragma once

#define NX_DEVICELSHIFTKEYMASK 0x00000002
#define NX_DEVICERSHIFTKEYMASK 0x00000004
