#pragma once
// The ODBC API (unixODBC on POSIX, odbc32 on Windows), the one header that includes it. Text goes
// through the narrow entry points, what the AdminPAQ driver and the local code page speak: their
// plain names (SQLPrepare, not SQLPrepareA, which some driver managers export only as a stub), with
// the mapping of those names to the wide ones that a UNICODE build would make turned off.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif
#define SQL_NOUNICODEMAP
#include <sql.h>
#include <sqlext.h>
