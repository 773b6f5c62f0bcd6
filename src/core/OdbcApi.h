#pragma once
// The ODBC API (unixODBC on POSIX, odbc32 on Windows), the one header that includes it. Text goes
// through the narrow ("A") entry points by name: a UNICODE build would otherwise get the wide ones,
// and narrow text is what the AdminPAQ driver and the local code page speak.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
