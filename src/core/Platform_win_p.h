#pragma once
// The Windows API as the seam's Windows side includes it: without the min/max macros and the rarely
// used parts, so that Qt and the standard library keep their names.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif
