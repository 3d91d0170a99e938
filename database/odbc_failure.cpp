/*
 * Keeps the last noted ODBC failure and the quiet flag per thread, so each thread reads only its
 * own.
 */
#include "database/odbc_failure.h"

#include <cstdio>
#include <cstring>

namespace {
thread_local char gs_lastState[6] = {0};
thread_local int32_t gs_lastNative = 0;
thread_local char gs_lastMessage[256] = {0};
thread_local bool gs_quiet = false;
}  // namespace

const char* LastOdbcFailureState(int32_t* native) {
  if (native) *native = gs_lastNative;
  return gs_lastState;
}

const char* LastOdbcFailureMessage() { return gs_lastMessage; }

void ClearLastOdbcFailure() {
  gs_lastState[0] = 0;
  gs_lastMessage[0] = 0;
  gs_lastNative = 0;
}

// An empty state matches neither SQLSTATE, so after ClearLastOdbcFailure this is false.
bool LastFailureEndedTransactionInConflict() {
  return strcmp(gs_lastState, "40001") == 0 || strcmp(gs_lastState, "40P01") == 0 ||
         gs_lastNative == 1213;
}

void NoteOdbcFailure(const char* state, int32_t native, const char* message) {
  // snprintf cuts the state to 5 characters and the message to 255, and a null becomes empty.
  snprintf(gs_lastState, sizeof gs_lastState, "%s", state ? state : "");
  snprintf(gs_lastMessage, sizeof gs_lastMessage, "%s", message ? message : "");
  gs_lastNative = native;
}

void QuietOdbcFailures(bool quiet) { gs_quiet = quiet; }

bool OdbcFailuresQuiet() { return gs_quiet; }
