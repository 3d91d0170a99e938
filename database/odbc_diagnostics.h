// What the ODBC driver manager says about a call: the diagnostic records of
// a handle, read for the log, and the success test every ODBC call of the
// provider goes through.  Included only by the ODBC provider's own files.
#pragma once

// The ODBC headers need the Windows types on Windows.
#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

// One diagnostic record of a handle.
struct OdbcDiagnostic {
  SQLCHAR state[6] = {0};
  SQLINTEGER native = 0;
  SQLCHAR message[512] = {0};
  const char* State() const { return reinterpret_cast<const char*>(state); }
  const char* Message() const { return reinterpret_cast<const char*>(message); }
};

// Record number record (from 1) of the handle's diagnostics; false when
// there is none.
bool ReadOdbcDiagnostic(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT record,
                        OdbcDiagnostic* out);
// Every diagnostic record of a handle at DEBUG: what the driver said about a
// warning or a failure, for whoever reads the log at that level.
void LogDriverMessages(SQLSMALLINT handleType, SQLHANDLE handle);
// A driver's warning is success; its message goes to the log at DEBUG.
bool OdbcSucceeded(SQLRETURN result, SQLSMALLINT handleType, SQLHANDLE handle);
// Not OdbcSucceeded: logs message and the first diagnostic at ERROR.
bool OdbcFailed(SQLRETURN result, SQLSMALLINT handleType, SQLHANDLE handle, const char* message);
