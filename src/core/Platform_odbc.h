#pragma once
// The ODBC API (unixODBC on POSIX, odbc32 on Windows): the platform seam's one header that
// includes it. Text goes through the narrow entry points, what the AdminPAQ driver and the local
// code page speak: their plain names (SQLPrepare, not SQLPrepareA, which some driver managers
// export only as a stub), with the mapping of those names to the wide ones that a UNICODE build
// would make turned off.
#include "core/Platform_win_p.h" // ODBC's types are the Windows API's there
#define SQL_NOUNICODEMAP
#include <sql.h>
#include <sqlext.h>
