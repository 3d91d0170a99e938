#include "database/odbc_provider.h"

#include "database/odbc_failure.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/column_value.h"
#include "model/result_set.h"
#include "runtime/conversions.h"
#include "runtime/datetime.h"
#include "runtime/locktable.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

// The ODBC headers (through the diagnostics) need the Windows types on
// Windows.  They come last, so their macros reach none of the declarations
// above.
#include "database/odbc_batch.h"
#include "database/odbc_diagnostics.h"
#include "database/odbc_query.h"

namespace {

// The native handle of a connection: its ODBC connection and the
// environment allocated for it, freed together after it.
struct OdbcConnection {
  SQLHENV environment;
  SQLHDBC connection;
  int32_t queryTimeout;  // seconds for each statement; 0: none
  FetchAbilities fetch;  // what the reader may do, read when connected
  // The server takes COMMIT as a statement, which a watchdog can cancel
  // (PostgreSQL, MariaDB and MySQL); read when connected.
  bool commitStatement;
  // The driver leaves a statement that is neither DML, DDL nor a query
  // (Firebird's EXECUTE BLOCK and EXECUTE PROCEDURE) uncommitted in
  // autocommit mode until the connection's next statement; such a
  // statement is committed when it ends.
  bool settlesAutocommit;
  BatchAbilities batch;  // what the driver does with arrays of parameters
};

// Streamed parameter values go to the driver in pieces of this size.
constexpr SQLLEN kBlobChunk = 1024;

const DBProvider kOdbcProvider = {
    "ODBC",
    ODBCConnect,
    ODBCExecuteUpdate,
    ODBCExecuteQuery,
    ODBCDisconnect,
    ODBCBeginTransaction,
    ODBCCommitTransaction,
    ODBCRollbackTransaction,
    ODBCExecuteUpdateBlob,
    ODBCExecuteQueryBlob,
    ODBCExecuteUpdateRows,
    ODBCExecuteQueryRows,
    ODBCExecuteBatch,
};

SQLHDBC DbcOf(const ConnectionHandle* connection) {
  if (!connection || !connection->nativeHandle) return SQL_NULL_HDBC;
  return static_cast<OdbcConnection*>(connection->nativeHandle)->connection;
}

void FreeStatement(SQLHSTMT statement) {
  SQLFreeStmt(statement, SQL_CLOSE);
  SQLFreeHandle(SQL_HANDLE_STMT, statement);
}

SQLHSTMT AllocateStatement(SQLHDBC dbc) {
  SQLHSTMT statement = SQL_NULL_HSTMT;
  if (OdbcFailed(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement), SQL_HANDLE_DBC, dbc,
                 "Allocating Statement Handle failed\n")) {
    return SQL_NULL_HSTMT;
  }
  return statement;
}

// A statement of the connection, with the connection's query timeout: a
// statement that runs longer is cancelled by the driver and fails (HYT00,
// or 57014 on PostgreSQL), and the connection stays usable.
SQLHSTMT AllocateStatement(const ConnectionHandle* connection) {
  const auto* native = static_cast<const OdbcConnection*>(connection->nativeHandle);
  SQLHSTMT statement = AllocateStatement(native->connection);
  if (statement && native->queryTimeout > 0) {
    OdbcSucceeded(
        SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(native->queryTimeout)),
                       SQL_IS_UINTEGER),
        SQL_HANDLE_STMT, statement);
  }
  return statement;
}

// Whether the driver says the connection is gone (SQL_ATTR_CONNECTION_DEAD);
// a driver that cannot tell says no.
bool DriverSaysDead(SQLHDBC dbc) {
  SQLUINTEGER dead = SQL_CD_FALSE;
  const SQLRETURN r = SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
  return (r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO) && dead == SQL_CD_TRUE;
}

// Whether a diagnostic says the connection itself is gone: SQLSTATE class
// 08, PostgreSQL's administrator shutdown, crash shutdown or cannot-connect
// (57P01 to 57P03), MariaDB's "server has gone away" (2006) and "lost
// connection" (2013).
bool SaysConnectionLost(const char* state, SQLINTEGER native) {
  return strncmp(state, "08", 2) == 0 || strcmp(state, "57P01") == 0 ||
         strcmp(state, "57P02") == 0 || strcmp(state, "57P03") == 0 || native == 2006 ||
         native == 2013;
}

// After a failed call on a connection (or one of its statements): when the
// diagnostics or the driver's own answer (SQL_ATTR_CONNECTION_DEAD) say the
// connection is gone, it is marked lost, with the cause in the log; the
// next use opens it again.  An ordinary failure keeps the connection.
void NoteLoss(ConnectionHandle* connection, SQLSMALLINT handleType, SQLHANDLE handle) {
  SQLHDBC dbc = DbcOf(connection);
  if (!dbc || connection->lost) return;
  OdbcDiagnostic cause;
  bool lost = false;
  OdbcDiagnostic d;
  for (SQLSMALLINT record = 1;
       record < 16 && !lost && ReadOdbcDiagnostic(handleType, handle, record, &d); ++record) {
    lost = SaysConnectionLost(d.State(), d.native);
    if (record == 1 || lost) cause = d;
  }
  if (!lost) lost = DriverSaysDead(dbc);
  if (!lost) return;
  connection->lost = 1;
  LogError("Connection %s lost: STATE %s NAT %ld MSG %s\n",
           connection->connectionName ? connection->connectionName : "(unnamed)", cause.State(),
           static_cast<long>(cause.native), cause.Message());
}

void CloseQuery(SQLHSTMT statement) {
  SQLCloseCursor(statement);
  SQLFreeStmt(statement, SQL_UNBIND);
  SQLFreeHandle(SQL_HANDLE_STMT, statement);
}

const FetchAbilities& FetchOf(const ConnectionHandle* connection) {
  return static_cast<const OdbcConnection*>(connection->nativeHandle)->fetch;
}

// A query executed directly on the connection, its rows handed to the sink;
// holds the connection's lock-table entry throughout.
bool RunDirectQuery(ConnectionHandle* connection, const char* query, const QueryRowSink* sink) {
  SQLHDBC dbc = DbcOf(connection);
  if (!dbc || !query) return false;
  ObjectLock lock(connection);
  SQLHSTMT handle = AllocateStatement(connection);
  if (!handle) {
    NoteLoss(connection, SQL_HANDLE_DBC, dbc);
    return false;
  }
  const bool ok =
      !OdbcFailed(
          SQLExecDirect(handle, reinterpret_cast<SQLCHAR*>(const_cast<char*>(query)), SQL_NTS),
          SQL_HANDLE_STMT, handle, "SQLExecDirect failed\n") &&
      ReadQueryRows(FetchOf(connection), handle, nullptr, nullptr, sink);
  if (!ok) NoteLoss(connection, SQL_HANDLE_STMT, handle);
  CloseQuery(handle);
  return ok;
}

bool SetAutoCommit(SQLHDBC dbc, SQLULEN mode) {
  return OdbcSucceeded(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                         reinterpret_cast<SQLPOINTER>(mode), SQL_IS_UINTEGER),
                       SQL_HANDLE_DBC, dbc);
}

// Runs a statement of the library's own on the connection (a setting, a
// resync) outside any caller's statement; true when it ran.
bool RunOnConnection(SQLHDBC dbc, std::string text) {
  SQLHSTMT statement = AllocateStatement(dbc);
  if (!statement) return false;
  const bool ran =
      OdbcSucceeded(SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS),
                    SQL_HANDLE_STMT, statement);
  FreeStatement(statement);
  return ran;
}

// Some drivers (SQLite's) keep their own idea of an open transaction.  When
// the engine rolled one back by itself (a trigger's RAISE(ROLLBACK), a full
// disk) the driver still believes it open, and both its rollback and the
// switch back to automatic commit fail with "no transaction is active".
// Beginning one on the engine brings the two back in step, so that the
// rollback that follows ends it for both.
void BringDriverInStep(SQLHDBC dbc) { RunOnConnection(dbc, "BEGIN"); }

// Ends whatever transaction the connection has with a rollback and turns
// automatic commit back on, so that the connection is as good as new.  A
// rollback refused because none is active is fine.  True when automatic
// commit is on again.
bool RollBackAndReset(SQLHDBC dbc) {
  if (!OdbcSucceeded(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_HANDLE_DBC, dbc)) {
    BringDriverInStep(dbc);
    if (!OdbcSucceeded(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_HANDLE_DBC, dbc)) {
      LogError("Error in rollbacking transaction\n");
      ODBCPrintDiagnostics(dbc);
    }
  }
  if (SetAutoCommit(dbc, SQL_AUTOCOMMIT_ON)) return true;
  BringDriverInStep(dbc);
  OdbcSucceeded(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_HANDLE_DBC, dbc);
  if (SetAutoCommit(dbc, SQL_AUTOCOMMIT_ON)) return true;
  LogError("Error in setting SQL_AUTOCOMMIT_ON\n");
  ODBCPrintDiagnostics(dbc);
  return false;
}

constexpr const char* kRolledBack =
    "The transaction was rolled back: none of its changes were written\n";
constexpr const char* kDiedWithConnection =
    "The transaction ended with its lost connection: none of its changes were written\n";

// Whether the server is one whose drivers take COMMIT as a statement and
// cancel it with SQLCancel: PostgreSQL, MariaDB or MySQL.
bool TakesCommitStatement(const std::string& dbms) {
  for (const char* engine : {"PostgreSQL", "MariaDB", "MySQL"}) {
    if (dbms.rfind(engine, 0) == 0) return true;
  }
  return false;
}

// A COMMIT that may wait for ever (a synchronous standby that never comes,
// a cluster that lost its quorum) is bounded by the query timeout: it is
// sent as a statement, and a watchdog cancels it when the server has not
// answered in time.  *cutOff tells that it was cancelled: its outcome is
// then unknown, as that of a COMMIT whose answer was lost.
bool WatchedCommit(ConnectionHandle* connection, SQLHDBC dbc, int32_t seconds, bool* cutOff) {
  SQLHSTMT statement = AllocateStatement(dbc);
  if (!statement) return false;
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool cancelled = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (ended.wait_for(lock, std::chrono::seconds(seconds), [&] { return done; })) return;
    cancelled = true;
    SQLCancel(statement);
  });
  const SQLRETURN r =
      SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>("COMMIT")), SQL_NTS);
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  ended.notify_one();
  watchdog.join();
  *cutOff = cancelled;
  bool ok = true;
  if (!cancelled && OdbcFailed(r, SQL_HANDLE_STMT, statement, "Error in commiting transaction\n")) {
    NoteLoss(connection, SQL_HANDLE_STMT, statement);
    ok = false;
  }
  FreeStatement(statement);
  return ok && !cancelled;
}

uint8_t FinishCommit(ConnectionHandle* connection, SQLHDBC dbc);
uint8_t CommitFailed(ConnectionHandle* connection, SQLHDBC dbc);

// Commits, or, when the commit fails, rolls back; either way automatic
// commit is on again afterwards.
uint8_t CommitOrRollBack(ConnectionHandle* connection) {
  SQLHDBC dbc = DbcOf(connection);
  if (!dbc) return 0;
  const auto* native = static_cast<const OdbcConnection*>(connection->nativeHandle);
  if (native->queryTimeout > 0 && native->commitStatement) {
    bool cutOff = false;
    const bool committed = WatchedCommit(connection, dbc, native->queryTimeout, &cutOff);
    if (cutOff) {
      // Whatever the server did, the connection is not used again.
      connection->lost = 1;
      LogError(
          "The COMMIT on connection %s had no answer within TAVRIX_QUERY_TIMEOUT (%d s) and was "
          "cancelled: whether it was carried out is not known\n",
          connection->connectionName ? connection->connectionName : "(unnamed)",
          static_cast<int>(native->queryTimeout));
      return 0;
    }
    return committed ? FinishCommit(connection, dbc) : CommitFailed(connection, dbc);
  }
  if (!OdbcSucceeded(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc)) {
    LogError("Error in commiting transaction\n");
    ODBCPrintDiagnostics(dbc);
    NoteLoss(connection, SQL_HANDLE_DBC, dbc);
    return CommitFailed(connection, dbc);
  }
  return FinishCommit(connection, dbc);
}

// After a COMMIT that failed (logged, and its loss noted): a connection
// still there rolls back; on a lost one the server may have carried the
// COMMIT out before the connection went, which the caller tells by what
// the transaction wrote.
uint8_t CommitFailed(ConnectionHandle* connection, SQLHDBC dbc) {
  if (connection->lost) {
    LogError("The answer to the COMMIT was lost with the connection\n");
    return 0;
  }
  RollBackAndReset(dbc);
  LogError("%s", kRolledBack);
  return 0;
}

// After a COMMIT the driver answered with success: the connection's checks
// and its automatic commit mode.
uint8_t FinishCommit(ConnectionHandle* connection, SQLHDBC dbc) {
  // A driver that found its connection gone during the transaction may
  // answer a COMMIT it never sent with success (psqlODBC after a server
  // crash): a connection dead after the COMMIT leaves its outcome open.
  if (DriverSaysDead(dbc)) {
    connection->lost = 1;
    LogError("Connection %s lost at the COMMIT: whether it was carried out is not known\n",
             connection->connectionName ? connection->connectionName : "(unnamed)");
    return 0;
  }
  if (!SetAutoCommit(dbc, SQL_AUTOCOMMIT_ON)) {
    LogError("Error in setting SQL_AUTOCOMMIT_ON\n");
    ODBCPrintDiagnostics(dbc);
    // The commit went through: the save succeeded.  What is left is the
    // connection's mode; one that cannot be set right is opened again
    // before its next use.
    NoteLoss(connection, SQL_HANDLE_DBC, dbc);
    if (!connection->lost && !RollBackAndReset(dbc)) connection->lost = 1;
  }
  return 1;
}

bool DriverNeedsLength(SQLHDBC dbc) {
  SQLCHAR answer[4] = {0};
  SQLSMALLINT length = 0;
  const SQLRETURN r = SQLGetInfo(dbc, SQL_NEED_LONG_DATA_LEN, answer, sizeof(answer), &length);
  return OdbcSucceeded(r, SQL_HANDLE_DBC, dbc) && (answer[0] == 'Y' || answer[0] == 'y');
}

uint8_t RunUpdate(SQLHSTMT statement, const char* text, int64_t* affected) {
  if (OdbcFailed(
          SQLPrepare(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)), SQL_NTS),
          SQL_HANDLE_STMT, statement, "SQLPrepare failed\n")) {
    return 0;
  }
  // A searched statement that touches no row may report SQL_NO_DATA: it ran.
  const SQLRETURN executed = SQLExecute(statement);
  if (executed != SQL_NO_DATA &&
      OdbcFailed(executed, SQL_HANDLE_STMT, statement, "SQLExecute failed\n")) {
    return 0;
  }
  SQLLEN rows = 0;
  if (OdbcFailed(SQLRowCount(statement, &rows), SQL_HANDLE_STMT, statement,
                 "No Rows Affected \n")) {
    return 0;
  }
  if (affected) *affected = executed == SQL_NO_DATA ? 0 : static_cast<int64_t>(rows);
  return 1;
}

// Sends the supplier's pieces as the data of the parameter the driver asks
// for.  With a collected value (drivers that need the length first) it is
// sent in pieces of its own.
bool SendParameterData(SQLHSTMT statement, const std::string* collected, DataSupplier supplier,
                       void* context) {
  if (collected) {
    size_t sent = 0;
    do {
      const size_t piece = std::min(collected->size() - sent, static_cast<size_t>(kBlobChunk));
      const SQLRETURN r = SQLPutData(statement, const_cast<char*>(collected->data() + sent),
                                     static_cast<SQLLEN>(piece));
      if (!OdbcSucceeded(r, SQL_HANDLE_STMT, statement)) return false;
      sent += piece;
    } while (sent < collected->size());
    return true;
  }
  bool sentAny = false;
  for (;;) {
    char* data = nullptr;
    int32_t length = 0;
    if (!supplier || supplier(&data, &length, context) == kNoMoreData) break;
    if (length < 0 || (!data && length > 0)) return false;
    if (length == 0) continue;
    if (!OdbcSucceeded(SQLPutData(statement, data, length), SQL_HANDLE_STMT, statement))
      return false;
    sentAny = true;
  }
  if (sentAny) return true;
  static char empty = 0;
  return OdbcSucceeded(SQLPutData(statement, &empty, 0), SQL_HANDLE_STMT, statement);
}

// MariaDB's driver ignores the query timeout (it answers 01S02): the
// server then bounds every statement of the session itself.
void BoundStatementsOnServer(OdbcConnection* native) {
  SQLCHAR dbms[64] = {0};
  SQLSMALLINT length = 0;
  if (!OdbcSucceeded(SQLGetInfo(native->connection, SQL_DBMS_NAME, dbms, sizeof(dbms), &length),
                     SQL_HANDLE_DBC, native->connection) ||
      !strstr(reinterpret_cast<char*>(dbms), "MariaDB")) {
    return;
  }
  if (!RunOnConnection(native->connection, "SET SESSION max_statement_time = " +
                                               std::to_string(native->queryTimeout))) {
    LogError("The query timeout could not be set on the server\n");
  }
}

// The engine's own busy timeout on a new SQLite connection (the driver's
// Timeout attribute travels only in a connection text).
void SetSqliteBusyTimeout(SQLHDBC dbc) {
  if (!RunOnConnection(dbc, "PRAGMA busy_timeout = " + std::to_string(SqliteBusyTimeoutMs()))) {
    LogError("The busy timeout of a SQLite connection could not be set\n");
  }
}

// Whether a connection string names the attribute (keys compare without
// case; braced values are skipped).
bool HasConnectionKey(const std::string& text, const char* key) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t equals = text.find('=', at);
    if (equals == std::string::npos) return false;
    std::string name = text.substr(at, equals - at);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    if (CompareStringNoCase(name.c_str(), key) == 0) return true;
    size_t end = equals + 1;
    if (end < text.size() && text[end] == '{') {
      for (++end; end < text.size(); ++end) {
        if (text[end] == '}') {
          if (end + 1 < text.size() && text[end + 1] == '}') {
            ++end;
          } else {
            break;
          }
        }
      }
    }
    end = text.find(';', end);
    if (end == std::string::npos) return false;
    at = end + 1;
  }
  return false;
}

}  // namespace

namespace {

// One connect: run on a thread of its own when the caller must not wait
// past the login timeout for a driver that does not honour it (MariaDB's
// waits for a stopped server's greeting without limit).  The
// attempt is shared: a caller that stops waiting leaves it to the thread,
// which then disconnects and frees the handles itself.
struct ConnectAttempt {
  OdbcConnection* native = nullptr;
  bool useText = false;
  std::string text, dsn, user, password;
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool abandoned = false;
  SQLRETURN result = SQL_ERROR;
};

SQLRETURN RunConnect(ConnectAttempt* a) {
  if (a->useText) {
    SQLCHAR out[1025];
    SQLSMALLINT outLength = 0;
    return SQLDriverConnect(a->native->connection, nullptr,
                            reinterpret_cast<SQLCHAR*>(a->text.data()),
                            static_cast<SQLSMALLINT>(a->text.size()), out, sizeof(out), &outLength,
                            SQL_DRIVER_NOPROMPT);
  }
  return SQLConnect(a->native->connection, reinterpret_cast<SQLCHAR*>(a->dsn.data()), SQL_NTS,
                    reinterpret_cast<SQLCHAR*>(a->user.data()), SQL_NTS,
                    reinterpret_cast<SQLCHAR*>(a->password.data()), SQL_NTS);
}

void FreeNative(OdbcConnection* native) {
  SQLFreeHandle(SQL_HANDLE_DBC, native->connection);
  SQLFreeHandle(SQL_HANDLE_ENV, native->environment);
  free(native);
}

// True when the connect ended (its result in *result) within the login
// timeout and a margin; false when the caller stopped waiting.
bool ConnectWithin(const std::shared_ptr<ConnectAttempt>& attempt, int32_t loginSeconds,
                   SQLRETURN* result) {
  if (loginSeconds <= 0) {
    *result = RunConnect(attempt.get());
    return true;
  }
  try {
    std::thread([attempt] {
      const SQLRETURN r = RunConnect(attempt.get());
      std::lock_guard<std::mutex> guard(attempt->mutex);
      attempt->result = r;
      attempt->done = true;
      if (attempt->abandoned) {
        if (r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO)
          SQLDisconnect(attempt->native->connection);
        FreeNative(attempt->native);
      }
      attempt->ended.notify_all();
    }).detach();
  } catch (...) {
    *result = RunConnect(attempt.get());  // no thread to spare: connect here
    return true;
  }
  std::unique_lock<std::mutex> lock(attempt->mutex);
  const auto limit = std::chrono::seconds(loginSeconds) + std::chrono::seconds(2);
  if (!attempt->ended.wait_for(lock, limit, [&] { return attempt->done; })) {
    attempt->abandoned = true;
    return false;
  }
  *result = attempt->result;
  return true;
}

// A setting from the environment: digits only; anything else is ignored
// with an error line, and so is an unset or empty variable (the default).
int32_t SettingFromEnvironment(const char* name, int32_t fallback, const char* unit) {
  const char* text = getenv(name);
  if (!text || !*text) return fallback;
  int64_t value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9' || value > INT32_MAX / 10) {
      LogError("%s=%s is not a number of %s; %d used\n", name, text, unit, fallback);
      return fallback;
    }
    value = value * 10 + (*p - '0');
  }
  return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

}  // namespace

int32_t SqliteBusyTimeoutMs() {
  return SettingFromEnvironment("TAVRIX_SQLITE_BUSY_TIMEOUT_MS", kDefaultSqliteBusyTimeoutMs,
                                "milliseconds");
}

int32_t LoginTimeoutSeconds() {
  return SettingFromEnvironment("TAVRIX_LOGIN_TIMEOUT", kDefaultLoginTimeoutSeconds, "seconds");
}

int32_t QueryTimeoutSeconds() {
  return SettingFromEnvironment("TAVRIX_QUERY_TIMEOUT", kDefaultQueryTimeoutSeconds, "seconds");
}

int32_t CommitCheckWaitSeconds() {
  return SettingFromEnvironment("TAVRIX_COMMIT_CHECK_WAIT", kDefaultCommitCheckWaitSeconds,
                                "seconds");
}

int32_t SaveRetries() {
  return SettingFromEnvironment("TAVRIX_SAVE_RETRIES", kDefaultSaveRetries, "tries");
}

int32_t SaveRowsSetting() {
  const int32_t rows = SettingFromEnvironment("TAVRIX_ODBC_SAVE_ROWS", -1, "rows");
  return rows < 0 ? -1 : std::min(rows, 16 * kMaxBatchRows);
}

bool RegisterODBCProvider() {
  return NoThrow<bool>("RegisterODBCProvider", false, [&]() -> bool {
    if (GetRegisteredProvider(kOdbcProvider.name) == &kOdbcProvider) return true;
    return RegisterProvider(&kOdbcProvider);
  });
}

const DBProvider* GetODBCProvider() {
  return NoThrow<const DBProvider*>("GetODBCProvider", nullptr,
                                    [&]() -> const DBProvider* { return &kOdbcProvider; });
}

ConnectionHandle* ODBCConnect(ConnParamsEntry* entry) {
  return NoThrow<ConnectionHandle*>("ODBCConnect", nullptr, [&]() -> ConnectionHandle* {
    if (!entry || !entry->dsn) {
      LogError("ODBC connection Parameter missing\n");
      return nullptr;
    }
    SQLHENV environment = SQL_NULL_HENV;
    if (SQLAllocEnv(&environment) != SQL_SUCCESS) {
      LogError("Allocating Env Handle failed\n");
      return nullptr;
    }
    auto* native = static_cast<OdbcConnection*>(calloc(1, sizeof(OdbcConnection)));
    if (!native) {
      LogError("Error in allocating SQLHDBC\n");
      SQLFreeHandle(SQL_HANDLE_ENV, environment);
      return nullptr;
    }
    native->environment = environment;
    if (SQLAllocConnect(environment, &native->connection) != SQL_SUCCESS) {
      LogError("Allocating connection Handle failed\n");
      SQLFreeHandle(SQL_HANDLE_ENV, environment);
      free(native);
      return nullptr;
    }
    // A server that does not answer (a stopped host) fails the connect after
    // the login timeout instead of holding the caller.
    const int32_t login = LoginTimeoutSeconds();
    if (login > 0) {
      OdbcSucceeded(SQLSetConnectAttr(native->connection, SQL_ATTR_LOGIN_TIMEOUT,
                                      reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(login)),
                                      SQL_IS_UINTEGER),
                    SQL_HANDLE_DBC, native->connection);
    }
    native->queryTimeout = QueryTimeoutSeconds();
    auto freeNative = [native]() {
      SQLFreeHandle(SQL_HANDLE_DBC, native->connection);
      SQLFreeHandle(SQL_HANDLE_ENV, native->environment);
      free(native);
    };

    const bool sqlite = entry->dbType && CompareStringNoCase(entry->dbType, "SQLITE") == 0;
    // Without a connection string the data source, user and password go to
    // the driver as separate arguments, never inside a connection text: no
    // value can add an attribute, whatever the driver's parsing of such
    // texts (SQLite's ignores braces).
    std::shared_ptr<ConnectAttempt> attempt;
    try {
      attempt = std::make_shared<ConnectAttempt>();
      if (entry->useConnectionString) {
        std::string& text = attempt->text;
        text = entry->connectionString ? entry->connectionString : "";
        // SQLite waits for another process's lock this long before a
        // statement or COMMIT fails, so a short reader does not fail a save.
        if (sqlite && !HasConnectionKey(text, "Timeout")) {
          if (!text.empty() && text.back() != ';') text += ";";
          text += "Timeout=" + std::to_string(SqliteBusyTimeoutMs()) + ";";
        }
      }
      attempt->dsn = entry->dsn;
      attempt->user = entry->userId ? entry->userId : "";
      attempt->password = entry->password ? entry->password : "";
    } catch (const std::bad_alloc&) {
      LogError("Connecting to %s failed: out of memory\n", entry->dsn);
      freeNative();
      return nullptr;
    }
    attempt->native = native;
    attempt->useText = entry->useConnectionString != 0;
    // Only MariaDB's driver needs the thread: the others honour the login
    // timeout themselves, and a process that never had a second thread
    // keeps the C library's faster single-threaded allocator.
    const bool watched = entry->dbType && CompareStringNoCase(entry->dbType, "MYSQL") == 0;
    SQLRETURN connected = SQL_ERROR;
    if (!ConnectWithin(attempt, watched ? login : 0, &connected)) {
      // The attempt goes on in the background and frees its handles when
      // it ends; the caller is not held.
      LogError("Connecting to %s did not finish within the login timeout of %d seconds\n",
               entry->dsn, login);
      return nullptr;
    }
    if (connected != SQL_SUCCESS && connected != SQL_SUCCESS_WITH_INFO) {
      LogError("Connecting to driver failed\n");
      // The driver's reason, for whoever reads the log at ERROR.
      OdbcDiagnostic cause;
      if (ReadOdbcDiagnostic(SQL_HANDLE_DBC, native->connection, 1, &cause)) {
        LogError("ODBC error: STATE %s NAT %ld MSG %s\n", cause.State(),
                 static_cast<long>(cause.native), cause.Message());
      }
      LogDriverMessages(SQL_HANDLE_DBC, native->connection);
      freeNative();
      return nullptr;
    }
    if (connected == SQL_SUCCESS_WITH_INFO) LogDriverMessages(SQL_HANDLE_DBC, native->connection);
    const std::string dbms = DbmsName(native->connection);
    native->fetch = ReadFetchAbilities(native->connection, dbms);
    native->commitStatement = TakesCommitStatement(dbms);
    native->settlesAutocommit = dbms.rfind("Firebird", 0) == 0;
    native->batch = ReadBatchAbilities(native->connection, dbms, SaveRowsSetting());
    if (native->queryTimeout > 0) BoundStatementsOnServer(native);
    if (sqlite && !entry->useConnectionString) SetSqliteBusyTimeout(native->connection);

    auto* connection = static_cast<ConnectionHandle*>(calloc(1, sizeof(ConnectionHandle)));
    char* name = nullptr;
    if (connection && entry->connectionName) AllocateAndCopyString(&name, entry->connectionName);
    if (!connection || (entry->connectionName && !name)) {
      SQLDisconnect(native->connection);
      freeNative();
      free(connection);
      free(name);
      return nullptr;
    }
    connection->nativeHandle = native;
    connection->connectionName = name;
    return connection;
  });
}

uint8_t ODBCExecuteUpdate(ConnectionHandle* connection, const char* statement) {
  return ODBCExecuteUpdateRows(connection, statement, nullptr);
}

uint8_t ODBCExecuteUpdateRows(ConnectionHandle* connection, const char* statement, int64_t* rows) {
  return NoThrow<uint8_t>("ODBCExecuteUpdateRows", 0, [&]() -> uint8_t {
    SQLHDBC dbc = DbcOf(connection);
    if (!dbc || !statement) return 0;
    ObjectLock lock(connection);
    uint8_t result = 0;
    SQLHSTMT handle = AllocateStatement(connection);
    if (handle) {
      result = RunUpdate(handle, statement, rows);
      if (result != 1) NoteLoss(connection, SQL_HANDLE_STMT, handle);
      FreeStatement(handle);
      // Outside a transaction a statement is written when it returns; an
      // error of its deferred work (a table still in use) is its failure.
      const auto* native = static_cast<const OdbcConnection*>(connection->nativeHandle);
      if (result == 1 && !connection->inTransaction && native->settlesAutocommit &&
          !OdbcSucceeded(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc)) {
        LogError("The statement's COMMIT failed: nothing of it was written\n");
        NoteLoss(connection, SQL_HANDLE_DBC, dbc);
        result = 0;
      }
    } else {
      NoteLoss(connection, SQL_HANDLE_DBC, dbc);
    }
    return result;
  });
}

uint8_t ODBCExecuteBatch(ConnectionHandle* connection, BatchStatement* batch) {
  return NoThrow<uint8_t>("ODBCExecuteBatch", 0, [&]() -> uint8_t {
    SQLHDBC dbc = DbcOf(connection);
    if (!dbc || !batch || !batch->statement) return 0;
    ObjectLock lock(connection);
    SQLHSTMT handle = AllocateStatement(connection);
    if (!handle) {
      NoteLoss(connection, SQL_HANDLE_DBC, dbc);
      return 0;
    }
    const auto* native = static_cast<const OdbcConnection*>(connection->nativeHandle);
    uint8_t result = RunBatch(handle, batch, native->batch) ? 1 : 0;
    if (result != 1) NoteLoss(connection, SQL_HANDLE_STMT, handle);
    FreeStatement(handle);
    if (result == 1 && !connection->inTransaction && native->settlesAutocommit &&
        !OdbcSucceeded(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc)) {
      LogError("The statement's COMMIT failed: nothing of it was written\n");
      NoteLoss(connection, SQL_HANDLE_DBC, dbc);
      result = 0;
    }
    return result;
  });
}

uint8_t ODBCExecuteUpdateBlob(ConnectionHandle* connection, const char* statement,
                              DataSupplier supplier, void* context) {
  return NoThrow<uint8_t>("ODBCExecuteUpdateBlob", 0, [&]() -> uint8_t {
    LogTrace("Inside ODBCExecuteUpdateBlob\n");
    SQLHDBC dbc = DbcOf(connection);
    if (!dbc || !statement) return 0;
    SQLHSTMT handle = AllocateStatement(connection);
    if (!handle) {
      NoteLoss(connection, SQL_HANDLE_DBC, dbc);
      return 0;
    }
    if (OdbcFailed(
            SQLPrepare(handle, reinterpret_cast<SQLCHAR*>(const_cast<char*>(statement)), SQL_NTS),
            SQL_HANDLE_STMT, handle, "SQLPrepare failed\n")) {
      NoteLoss(connection, SQL_HANDLE_STMT, handle);
      FreeStatement(handle);
      return 0;
    }
    // Drivers that must know the length before the data get the supplier's
    // pieces collected first; the others get them as they come.
    std::string collected;
    const bool needsLength = DriverNeedsLength(dbc);
    if (needsLength) {
      for (;;) {
        char* data = nullptr;
        int32_t length = 0;
        if (!supplier || supplier(&data, &length, context) == kNoMoreData) break;
        if (length > 0 && data) collected.append(data, static_cast<size_t>(length));
      }
    }
    SQLLEN indicator = needsLength ? SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(collected.size()))
                                   : SQL_DATA_AT_EXEC;
    SQLBindParameter(handle, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 0, 0,
                     reinterpret_cast<SQLPOINTER>(1), 0, &indicator);

    SQLRETURN r = SQLExecute(handle);
    bool dataSent = true;
    while (r == SQL_NEED_DATA) {
      SQLPOINTER token = nullptr;
      r = SQLParamData(handle, &token);
      if (r == SQL_NEED_DATA) {
        dataSent = SendParameterData(handle, needsLength ? &collected : nullptr, supplier, context);
        if (!dataSent) {
          SQLCancel(handle);
          break;
        }
      }
    }
    if (!dataSent) {
      LogError("SQLPutData failed\n");
      NoteLoss(connection, SQL_HANDLE_STMT, handle);
      FreeStatement(handle);
      return 0;
    }
    if (r != SQL_NO_DATA && OdbcFailed(r, SQL_HANDLE_STMT, handle, "SQLExecute failed\n")) {
      NoteLoss(connection, SQL_HANDLE_STMT, handle);
      FreeStatement(handle);
      return 0;
    }
    SQLLEN rows = 0;
    const bool counted =
        !OdbcFailed(SQLRowCount(handle, &rows), SQL_HANDLE_STMT, handle, "No Rows Affected \n");
    if (!counted) NoteLoss(connection, SQL_HANDLE_STMT, handle);
    FreeStatement(handle);
    return counted ? 1 : 0;
  });
}

ResultSet* ODBCExecuteQuery(ConnectionHandle* connection, const char* query) {
  return NoThrow<ResultSet*>("ODBCExecuteQuery", nullptr, [&]() -> ResultSet* {
    LogTrace("Inside ODBCExecuteQuery\n");
    ResultSetCollector collector;
    const QueryRowSink sink = collector.Sink();
    return RunDirectQuery(connection, query, &sink) ? collector.Take() : nullptr;
  });
}

bool ODBCExecuteQueryRows(ConnectionHandle* connection, const char* query,
                          const QueryRowSink* sink) {
  return NoThrow<bool>("ODBCExecuteQueryRows", false, [&]() -> bool {
    LogTrace("Inside ODBCExecuteQueryRows\n");
    return sink && RunDirectQuery(connection, query, sink);
  });
}

ResultSet* ODBCExecuteQueryBlob(ConnectionHandle* connection, const char* query,
                                DataConsumer consumer, void* context) {
  return NoThrow<ResultSet*>("ODBCExecuteQueryBlob", nullptr, [&]() -> ResultSet* {
    LogTrace("Inside ODBCExecuteQuery\n");
    SQLHDBC dbc = DbcOf(connection);
    if (!dbc || !query) return nullptr;
    SQLHSTMT handle = AllocateStatement(connection);
    if (!handle) {
      NoteLoss(connection, SQL_HANDLE_DBC, dbc);
      return nullptr;
    }
    ResultSet* set = nullptr;
    if (!OdbcFailed(
            SQLPrepare(handle, reinterpret_cast<SQLCHAR*>(const_cast<char*>(query)), SQL_NTS),
            SQL_HANDLE_STMT, handle, "SQLPrepare failed\n") &&
        !OdbcFailed(SQLExecute(handle), SQL_HANDLE_STMT, handle, "SQLExecute failed\n")) {
      set = ReadQueryResult(FetchOf(connection), handle, consumer, context);
    }
    if (!set) NoteLoss(connection, SQL_HANDLE_STMT, handle);
    CloseQuery(handle);
    return set;
  });
}

bool ODBCDisconnect(ConnectionHandle* connection) {
  return NoThrow<bool>("ODBCDisconnect", false, [&]() -> bool {
    if (!connection) return false;
    auto* native = static_cast<OdbcConnection*>(connection->nativeHandle);
    if (native) {
      SQLDisconnect(native->connection);
      SQLFreeHandle(SQL_HANDLE_DBC, native->connection);
      SQLFreeHandle(SQL_HANDLE_ENV, native->environment);
      free(native);
      connection->nativeHandle = nullptr;
    }
    return true;
  });
}

uint8_t ODBCBeginTransaction(ConnectionHandle* connection) {
  return NoThrow<uint8_t>("ODBCBeginTransaction", 0, [&]() -> uint8_t {
    LogTrace("\n\t@@@@@ Inside ODBCBeginTransaction() @@@@@ \n");
    SQLHDBC dbc = DbcOf(connection);
    if (!dbc) return 0;
    if (!SetAutoCommit(dbc, SQL_AUTOCOMMIT_OFF)) {
      LogError("Error in setting SQL_AUTOCOMMIT_OFF\n");
      ODBCPrintDiagnostics(dbc);
      NoteLoss(connection, SQL_HANDLE_DBC, dbc);
      if (!connection->lost) RollBackAndReset(dbc);
      return 0;
    }
    return 1;
  });
}

uint8_t ODBCCommitTransaction(ConnectionHandle* connection) {
  return NoThrow<uint8_t>("ODBCCommitTransaction", 0, [&]() -> uint8_t {
    LogTrace("\n\t@@@@@ Inside ODBCCommitTransaction() @@@@@ \n");
    return CommitOrRollBack(connection);
  });
}

uint8_t ODBCRollbackTransaction(ConnectionHandle* connection) {
  return NoThrow<uint8_t>("ODBCRollbackTransaction", 0, [&]() -> uint8_t {
    LogTrace("\n\t@@@@@ Inside ODBCRollbackTransaction() @@@@@ \n");
    SQLHDBC dbc = DbcOf(connection);
    if (!dbc) return 0;
    // A transaction on a lost connection ended with it on the server.
    if (connection->lost) {
      LogError("%s", kDiedWithConnection);
      return 1;
    }
    if (!RollBackAndReset(dbc)) {
      NoteLoss(connection, SQL_HANDLE_DBC, dbc);
      if (connection->lost) {
        LogError("%s", kDiedWithConnection);
        return 1;
      }
      return 0;
    }
    (OdbcFailuresQuiet() ? LogDebug : LogError)("%s", kRolledBack);
    return 1;
  });
}

void ODBCPrintDiagnostics(void* odbcConnection) {
  SQLCHAR state[6] = {0};
  SQLINTEGER native = 0;
  SQLCHAR message[256] = {0};
  SQLSMALLINT length = 0;
  if (odbcConnection) {
    SQLGetDiagRec(SQL_HANDLE_DBC, static_cast<SQLHDBC>(odbcConnection), 1, state, &native, message,
                  sizeof(message), &length);
  }
  // What the caller tells a lost conflict or a duplicate by.
  if (state[0]) {
    NoteOdbcFailure(reinterpret_cast<char*>(state), static_cast<int32_t>(native),
                    reinterpret_cast<char*>(message));
  }
  LogError("Error in starting transaction\n");
  LogError("STATE: %s\n", reinterpret_cast<char*>(state));
  LogError("NAT: %ld\n", static_cast<long>(native));
  LogError("MSG: %s\n", reinterpret_cast<char*>(message));
}

char* ODBCConvertDateTime(const char* text, int32_t* length, uint8_t type) {
  return ConvertDateTextToValue(text, length, type);
}

char* ODBCGetServerInfo(ConnectionHandle* connection) {
  return NoThrow<char*>("ODBCGetServerInfo", nullptr, [&]() -> char* {
    SQLHDBC dbc = DbcOf(connection);
    if (dbc == SQL_NULL_HDBC) return nullptr;
    const auto info = [&](SQLUSMALLINT what) {
      char text[256] = {0};
      SQLSMALLINT length = 0;
      const SQLRETURN r = SQLGetInfo(dbc, what, text, sizeof text, &length);
      return std::string(SQL_SUCCEEDED(r) ? text : "?");
    };
    const std::string text = "driver " + info(SQL_DRIVER_NAME) + " " + info(SQL_DRIVER_VER) +
                             ", database " + info(SQL_DBMS_NAME) + " " + info(SQL_DBMS_VER);
    return CopyOrNull(text.c_str());
  });
}

ResultSet* ODBCCatalogColumns(ConnectionHandle* connection, const char* table) {
  return NoThrow<ResultSet*>("ODBCCatalogColumns", nullptr, [&]() -> ResultSet* {
    SQLHDBC dbc = DbcOf(connection);
    if (!dbc || !table) return nullptr;
    ObjectLock lock(connection);
    // Engines keep unquoted names as written, in lower case or in upper
    // case: the first spelling with columns is the table's.
    std::string lower = table;
    std::string upper = table;
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    ResultSet* found = nullptr;
    for (const std::string& name : {std::string(table), lower, upper}) {
      SQLHSTMT handle = AllocateStatement(connection);
      if (!handle) return found;
      ResultSet* set = nullptr;
      if (!OdbcFailed(SQLColumns(handle, nullptr, 0, nullptr, 0,
                                 reinterpret_cast<SQLCHAR*>(const_cast<char*>(name.c_str())),
                                 SQL_NTS, nullptr, 0),
                      SQL_HANDLE_STMT, handle, "SQLColumns failed\n")) {
        set = ReadQueryResult(FetchOf(connection), handle, nullptr, nullptr);
      }
      CloseQuery(handle);
      if (set && set->rowCount > 0) {
        FreeResultSet(found);
        return set;
      }
      if (!found) {
        found = set;
      } else {
        FreeResultSet(set);
      }
    }
    return found;
  });
}

namespace {

// One catalog call on a statement of the connection, its rows read whole.
template <typename Call>
ResultSet* CatalogCall(ConnectionHandle* connection, const char* what, Call call) {
  if (!DbcOf(connection)) return nullptr;
  ObjectLock lock(connection);
  SQLHSTMT handle = AllocateStatement(connection);
  if (!handle) return nullptr;
  ResultSet* set = nullptr;
  if (!OdbcFailed(call(handle), SQL_HANDLE_STMT, handle, what)) {
    set = ReadQueryResult(FetchOf(connection), handle, nullptr, nullptr);
  }
  CloseQuery(handle);
  return set;
}

SQLCHAR* Text(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }

}  // namespace

ResultSet* ODBCCatalogTables(ConnectionHandle* connection) {
  return NoThrow<ResultSet*>("ODBCCatalogTables", nullptr, [&]() -> ResultSet* {
    // The connection's own database only: some drivers list every
    // database of the server when no catalog is named.
    SQLCHAR catalog[256] = {};
    SQLSMALLINT length = 0;
    SQLHDBC dbc = DbcOf(connection);
    if (!dbc || !SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DATABASE_NAME, catalog,
                                          static_cast<SQLSMALLINT>(sizeof catalog - 1), &length))) {
      catalog[0] = '\0';
    }
    const bool named = catalog[0] != '\0';
    return CatalogCall(connection, "SQLTables failed\n", [&](SQLHSTMT h) {
      return SQLTables(h, named ? catalog : nullptr, named ? SQL_NTS : 0, nullptr, 0, Text("%"),
                       SQL_NTS, Text("TABLE"), SQL_NTS);
    });
  });
}

ResultSet* ODBCCatalogPrimaryKeys(ConnectionHandle* connection, const char* table) {
  return NoThrow<ResultSet*>("ODBCCatalogPrimaryKeys", nullptr, [&]() -> ResultSet* {
    if (!table) return nullptr;
    return CatalogCall(connection, "SQLPrimaryKeys failed\n", [&](SQLHSTMT h) {
      return SQLPrimaryKeys(h, nullptr, 0, nullptr, 0, Text(table), SQL_NTS);
    });
  });
}

ResultSet* ODBCCatalogForeignKeys(ConnectionHandle* connection, const char* table) {
  return NoThrow<ResultSet*>("ODBCCatalogForeignKeys", nullptr, [&]() -> ResultSet* {
    if (!table) return nullptr;
    return CatalogCall(connection, "SQLForeignKeys failed\n", [&](SQLHSTMT h) {
      return SQLForeignKeys(h, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                            Text(table), SQL_NTS);
    });
  });
}
