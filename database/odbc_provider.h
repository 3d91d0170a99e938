// The ODBC provider: connections through the ODBC driver manager,
// statements, queries whose columns become result-set values, streamed
// binary parameters and columns, transactions with the driver's
// diagnostics, and data sources created through the ODBC installer.
#pragma once

#include <tavrix/odbc.h>

#include <cstdint>

#include "db_provider.h"
#include "odbc_failure.h"

// How long a SQLite connection waits for another process's lock before a
// statement or COMMIT fails: TAVRIX_SQLITE_BUSY_TIMEOUT_MS (milliseconds,
// digits only), else 5 seconds.  A data source or connection string that
// sets the driver's Timeout keeps its own.
constexpr int32_t kDefaultSqliteBusyTimeoutMs = 5000;
int32_t SqliteBusyTimeoutMs();

// The login timeout of every connection, TAVRIX_LOGIN_TIMEOUT (seconds,
// digits only), else 15 seconds; 0 leaves the driver's own.
constexpr int32_t kDefaultLoginTimeoutSeconds = 15;
int32_t LoginTimeoutSeconds();
// The query timeout of every statement, TAVRIX_QUERY_TIMEOUT (seconds,
// digits only), else none (0).  Read when a connection is opened.
constexpr int32_t kDefaultQueryTimeoutSeconds = 0;
int32_t QueryTimeoutSeconds();
// How many times a save that lost a conflict (a deadlock or serialization
// victim, nothing of it written) runs again before it is reported failed:
// TAVRIX_SAVE_RETRIES.
constexpr int32_t kDefaultSaveRetries = 5;
int32_t SaveRetries();
// How long the check of a COMMIT whose answer was lost waits for the
// server, node or promoted standby to answer: TAVRIX_COMMIT_CHECK_WAIT.
constexpr int32_t kDefaultCommitCheckWaitSeconds = 30;
int32_t CommitCheckWaitSeconds();
// How saves send their rows, from TAVRIX_ODBC_SAVE_ROWS: 0 a statement text
// a row, 1 one prepared statement a shape run row by row, N arrays of at
// most N rows where the driver runs arrays; -1 (unset) lets each driver
// choose.  Anything but digits logs an ERROR and chooses.
int32_t SaveRowsSetting();
