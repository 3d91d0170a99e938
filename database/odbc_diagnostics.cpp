/*
 * Reads a handle's ODBC diagnostic records and turns a call's result into success or failure.
 * OdbcSucceeded takes a warning as success and logs every record at DEBUG. OdbcFailed builds on
 * it: it logs its message and the first record at ERROR, or at DEBUG while this thread is quiet,
 * and notes that record as the thread's last failure.
 */
#include "database/odbc_diagnostics.h"

#include "database/odbc_failure.h"
#include "runtime/log.h"

bool ReadOdbcDiagnostic(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT record,
                        OdbcDiagnostic* out) {
  SQLSMALLINT length = 0;
  const SQLRETURN r = SQLGetDiagRec(handleType, handle, record, out->state, &out->native,
                                    out->message, sizeof(out->message), &length);
  // SQL_SUCCESS_WITH_INFO still counts as read, as when the message was cut to fit the buffer.
  return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO;
}

void LogDriverMessages(SQLSMALLINT handleType, SQLHANDLE handle) {
  OdbcDiagnostic d;
  // Records are numbered from 1, and the loop stops at the first one that cannot be read.
  for (SQLSMALLINT record = 1; ReadOdbcDiagnostic(handleType, handle, record, &d); ++record) {
    LogDebug("ODBC diagnostic: STATE %s NAT %ld MSG %s\n", d.State(), static_cast<long>(d.native),
             d.Message());
  }
}

bool OdbcSucceeded(SQLRETURN result, SQLSMALLINT handleType, SQLHANDLE handle) {
  if (result == SQL_SUCCESS) return true;
  LogDriverMessages(handleType, handle);
  return result == SQL_SUCCESS_WITH_INFO;
}

bool OdbcFailed(SQLRETURN result, SQLSMALLINT handleType, SQLHANDLE handle, const char* message) {
  if (OdbcSucceeded(result, handleType, handle)) return false;
  auto log = OdbcFailuresQuiet() ? LogDebug : LogError;
  log("%s", message);
  // The cause, for whoever reads the log at ERROR: the first diagnostic.
  OdbcDiagnostic d;
  // Cleared first, so that a failure without diagnostics does not leave an earlier failure's state
  // behind.
  ClearLastOdbcFailure();
  if (ReadOdbcDiagnostic(handleType, handle, 1, &d)) {
    NoteOdbcFailure(d.State(), static_cast<int32_t>(d.native), d.Message());
    log("ODBC error: STATE %s NAT %ld MSG %s\n", d.State(), static_cast<long>(d.native),
        d.Message());
  }
  return true;
}
