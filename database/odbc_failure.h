// What this thread's last failed ODBC call said (its SQLSTATE and native
// code), for callers that tell a duplicate key or a deadlock from other
// failures; and a quiet mode for failures a caller expects and handles.
#pragma once

#include <cstdint>

// The SQLSTATE (empty when none) and native error code of this thread's
// last failed ODBC call; cleared by ClearLastOdbcFailure.
const char* LastOdbcFailureState(int32_t* native);
// Its message (the driver's text, cut at 255 bytes).
const char* LastOdbcFailureMessage();
void ClearLastOdbcFailure();
// Whether this thread's last failure ended its whole transaction as the
// loser of a conflict, so that nothing of it was written and it may simply
// run again: a serialization failure (SQLSTATE 40001), a deadlock
// (40P01), or MariaDB's deadlock (1213, also a Galera certification
// conflict).
bool LastFailureEndedTransactionInConflict();
void NoteOdbcFailure(const char* state, int32_t native, const char* message);

// While quiet, this thread's ODBC failures (and the rollback that follows
// them) are logged at DEBUG instead of ERROR: for a statement whose failure
// is expected and handled, such as a CREATE TABLE that another process won.
void QuietOdbcFailures(bool quiet);
bool OdbcFailuresQuiet();

// QuietOdbcFailures for one scope.
struct QuietOdbcScope {
  QuietOdbcScope() { QuietOdbcFailures(true); }
  ~QuietOdbcScope() { QuietOdbcFailures(false); }
  QuietOdbcScope(const QuietOdbcScope&) = delete;
  QuietOdbcScope& operator=(const QuietOdbcScope&) = delete;
};
