#include "database/odbc_provider.h"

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
#include "runtime/conversions.h"
#include "runtime/datetime.h"
#include "runtime/locktable.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

// The ODBC headers need the Windows types on Windows.  They come last, so
// their macros reach none of the declarations above.
#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

namespace {

// The native handle of a connection: its ODBC connection and the
// environment allocated for it, freed together after it.
struct OdbcConnection {
  SQLHENV environment;
  SQLHDBC connection;
  int32_t queryTimeout;  // seconds for each statement; 0: none
};

constexpr SQLSMALLINT kColumnNameBuffer = 99;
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
};

SQLHDBC DbcOf(const ConnectionHandle* connection) {
  if (!connection || !connection->nativeHandle) return SQL_NULL_HDBC;
  return static_cast<OdbcConnection*>(connection->nativeHandle)->connection;
}

// One diagnostic record of a handle.
struct Diagnostic {
  SQLCHAR state[6] = {0};
  SQLINTEGER native = 0;
  SQLCHAR message[512] = {0};
  const char* State() const { return reinterpret_cast<const char*>(state); }
  const char* Message() const { return reinterpret_cast<const char*>(message); }
};

// Record number record (from 1) of the handle's diagnostics; false when
// there is none.
bool ReadDiagnostic(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT record, Diagnostic* out) {
  SQLSMALLINT length = 0;
  const SQLRETURN r = SQLGetDiagRec(handleType, handle, record, out->state, &out->native,
                                    out->message, sizeof(out->message), &length);
  return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO;
}

// Every diagnostic record of a handle at DEBUG: what the driver said about a
// warning or a failure, for whoever reads the log at that level.
void LogDriverMessages(SQLSMALLINT handleType, SQLHANDLE handle) {
  Diagnostic d;
  for (SQLSMALLINT record = 1; ReadDiagnostic(handleType, handle, record, &d); ++record) {
    LogDebug("ODBC diagnostic: STATE %s NAT %ld MSG %s\n", d.State(), static_cast<long>(d.native),
             d.Message());
  }
}

// A driver's warning is success; its message goes to the log at DEBUG.
bool Succeeded(SQLRETURN result, SQLSMALLINT handleType, SQLHANDLE handle) {
  if (result == SQL_SUCCESS) return true;
  LogDriverMessages(handleType, handle);
  return result == SQL_SUCCESS_WITH_INFO;
}

bool Failed(SQLRETURN result, SQLSMALLINT handleType, SQLHANDLE handle, const char* message) {
  if (Succeeded(result, handleType, handle)) return false;
  LogError("%s", message);
  // The cause, for whoever reads the log at ERROR: the first diagnostic.
  Diagnostic d;
  if (ReadDiagnostic(handleType, handle, 1, &d)) {
    LogError("ODBC error: STATE %s NAT %ld MSG %s\n", d.State(), static_cast<long>(d.native),
             d.Message());
  }
  return true;
}

void FreeStatement(SQLHSTMT statement) {
  SQLFreeStmt(statement, SQL_CLOSE);
  SQLFreeHandle(SQL_HANDLE_STMT, statement);
}

SQLHSTMT AllocateStatement(SQLHDBC dbc) {
  SQLHSTMT statement = SQL_NULL_HSTMT;
  if (Failed(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement), SQL_HANDLE_DBC, dbc,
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
    Succeeded(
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
  Diagnostic cause;
  bool lost = false;
  Diagnostic d;
  for (SQLSMALLINT record = 1;
       record < 16 && !lost && ReadDiagnostic(handleType, handle, record, &d); ++record) {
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

// The library's column type for an SQL data type.
uint8_t MapSqlType(SQLSMALLINT sqlType) {
  switch (sqlType) {
    case SQL_TINYINT:
      return KES_SQL_BOOLEAN;
    case SQL_SMALLINT:
      return KES_SQL_SMALLINT;
    case SQL_INTEGER:
      return KES_SQL_INT;
    case SQL_BIGINT:
      return KES_SQL_BIGINT;
    case SQL_FLOAT:  // ODBC's FLOAT is double precision (PostgreSQL's float8)
      return KES_SQL_DOUBLE;
    case SQL_DOUBLE:
      return KES_SQL_DOUBLE;
    case SQL_NUMERIC:
      return KES_SQL_NUMERIC;
    case SQL_CHAR:
      return KES_SQL_CHAR;
    case SQL_VARCHAR:
      return KES_SQL_VARCHAR;
    case SQL_DATE:
      return KES_SQL_DATE;
    case SQL_TIME:
      return KES_SQL_TIME;
    case SQL_TIMESTAMP:
      return KES_SQL_DATETIME;
    case SQL_LONGVARCHAR:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return KES_SQL_BLOB;
    default:
      return KES_SQL_NOT_SUPPORTED_TYPE;
  }
}

bool IsBinarySqlType(SQLSMALLINT sqlType) {
  return sqlType == SQL_LONGVARCHAR || sqlType == SQL_BINARY || sqlType == SQL_VARBINARY ||
         sqlType == SQL_LONGVARBINARY;
}

// One query's columns and the buffer every text cell is read into.
struct QueryColumns {
  ColumnInfo** infos = nullptr;
  std::vector<SQLSMALLINT> sqlTypes;
  SQLSMALLINT count = 0;
  std::vector<char> cell = std::vector<char>(256);

  ~QueryColumns() {
    if (infos) FreeColumnInfos(infos, count);
  }
};

bool DescribeColumns(SQLHSTMT statement, QueryColumns* columns) {
  columns->infos =
      static_cast<ColumnInfo**>(calloc(columns->count ? columns->count : 1, sizeof(ColumnInfo*)));
  if (!columns->infos) return false;
  columns->sqlTypes.resize(columns->count);
  for (SQLSMALLINT i = 0; i < columns->count; ++i) {
    std::vector<SQLCHAR> name(kColumnNameBuffer);
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT sqlType = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = 0;
    SQLRETURN r = SQLDescribeCol(statement, i + 1, name.data(), kColumnNameBuffer, &nameLength,
                                 &sqlType, &size, &digits, &nullable);
    if (r == SQL_SUCCESS_WITH_INFO && nameLength >= kColumnNameBuffer) {
      // A longer name than the buffer: ask again with room for all of it.
      name.assign(nameLength + 1, 0);
      r = SQLDescribeCol(statement, i + 1, name.data(), nameLength + 1, &nameLength, &sqlType,
                         &size, &digits, &nullable);
    }
    if (Failed(r, SQL_HANDLE_STMT, statement, "SQLDescribeCol failed\n")) return false;
    columns->sqlTypes[i] = sqlType;
    uint8_t type = MapSqlType(sqlType);
    // An unsigned integer column (MariaDB's) keeps its whole range.
    SQLLEN isUnsigned = SQL_FALSE;
    if (type == KES_SQL_SMALLINT || type == KES_SQL_INT || type == KES_SQL_BIGINT) {
      if (Succeeded(SQLColAttribute(statement, i + 1, SQL_DESC_UNSIGNED, nullptr, 0, nullptr,
                                    &isUnsigned),
                    SQL_HANDLE_STMT, statement) &&
          isUnsigned == SQL_TRUE) {
        type = type == KES_SQL_SMALLINT ? KES_SQL_UNSIGNED_SMALLINT
               : type == KES_SQL_INT    ? KES_SQL_UNSIGNED_INT
                                        : KES_SQL_UNSIGNED_LONG_INT;
      }
    }
    columns->infos[i] = CreateColumnInfo(reinterpret_cast<char*>(name.data()), type);
    if (!columns->infos[i]) return false;
  }
  return true;
}

enum class Cell { kValue, kNull, kError };

// Reads a column of the current row as text, whole, into columns->cell.
Cell ReadTextCell(SQLHSTMT statement, SQLUSMALLINT column, QueryColumns* columns, size_t* length) {
  std::vector<char>& buffer = columns->cell;
  size_t used = 0;
  for (;;) {
    SQLLEN indicator = 0;
    const SQLLEN room = static_cast<SQLLEN>(buffer.size() - used);
    const SQLRETURN r =
        SQLGetData(statement, column, SQL_C_CHAR, buffer.data() + used, room, &indicator);
    if (r == SQL_NO_DATA) break;
    if (!Succeeded(r, SQL_HANDLE_STMT, statement)) {
      LogError("SQLGetData failed\n");
      return Cell::kError;
    }
    if (indicator == SQL_NULL_DATA) return Cell::kNull;
    if (indicator != SQL_NO_TOTAL && indicator < room) {
      used += static_cast<size_t>(indicator);
      break;
    }
    // Cut off: keep what arrived (all but the terminating NUL) and make room
    // for the rest.
    used += static_cast<size_t>(room - 1);
    size_t wanted = buffer.size() * 2;
    if (indicator != SQL_NO_TOTAL) {
      wanted = std::max(wanted, used + static_cast<size_t>(indicator - (room - 1)) + 1);
    }
    buffer.resize(wanted);
  }
  if (used >= buffer.size()) buffer.resize(used + 1);
  buffer[used] = '\0';
  *length = used;
  return Cell::kValue;
}

// A floating column of the current row, read as a double and appended in
// the column type's width; NULL stays absent.
bool AppendFloatingCell(SQLHSTMT statement, SQLUSMALLINT column, uint8_t type,
                        ResultValue** values) {
  double number = 0.0;
  SQLLEN indicator = 0;
  const SQLRETURN r =
      SQLGetData(statement, column, SQL_C_DOUBLE, &number, sizeof(number), &indicator);
  if (!Succeeded(r, SQL_HANDLE_STMT, statement)) {
    LogError("SQLGetData failed\n");
    return false;
  }
  ResultValue* appended = nullptr;
  if (indicator == SQL_NULL_DATA) {
    appended = AppendResultValue(*values, 0, nullptr);
  } else if (type == KES_SQL_FLOAT) {
    const auto single = static_cast<float>(number);
    appended = AppendResultValue(*values, 4, reinterpret_cast<const char*>(&single));
  } else {
    appended = AppendResultValue(*values, 8, reinterpret_cast<const char*>(&number));
  }
  if (!appended) return false;
  *values = appended;
  return true;
}

// Sends a binary column of the current row to the consumer in pieces of at
// most 1024 bytes, then the closing call.  False when the driver fails.
bool StreamBinaryCell(SQLHSTMT statement, SQLUSMALLINT column, DataConsumer consumer,
                      void* context) {
  char chunk[kBlobChunk];
  bool ok = true;
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN r = SQLGetData(statement, column, SQL_C_BINARY, chunk, kBlobChunk, &indicator);
    if (r == SQL_NO_DATA) break;
    if (!Succeeded(r, SQL_HANDLE_STMT, statement)) {
      LogError("SQLGetData failed\n");
      ok = false;
      break;
    }
    if (indicator == SQL_NULL_DATA) {
      consumer(chunk, -1, context);
      break;
    }
    // SQL_NO_TOTAL: the driver filled the chunk without telling what remains.
    const int32_t piece = indicator == SQL_NO_TOTAL || indicator > kBlobChunk
                              ? static_cast<int32_t>(kBlobChunk)
                              : static_cast<int32_t>(indicator);
    consumer(chunk, piece, context);
    if (r == SQL_SUCCESS) break;  // that was the last piece
  }
  consumer(nullptr, 0, context);
  return ok;
}

// A column text as the column type's value, appended to the row (one copy,
// made by the row).
bool AppendConverted(ResultValue** values, uint8_t type, const char* text, size_t textLength) {
  int32_t length = static_cast<int32_t>(textLength);
  char scratch[kValueScratchSize];
  const char* bytes = nullptr;
  if (!ConvertEngineTextToValueBytes(text, &length, type, scratch, &bytes)) return false;
  ResultValue* appended = AppendResultValue(*values, length, bytes);
  if (!appended) return false;
  *values = appended;
  return true;
}

// The query both query operations run; a consumer streams the binary
// columns.  Releases everything it built when it fails.
ResultSet* RunQuery(SQLHSTMT statement, DataConsumer consumer, void* context) {
  SQLLEN rowCount = 0;
  if (Failed(SQLRowCount(statement, &rowCount), SQL_HANDLE_STMT, statement, "No Rows Affected\n")) {
    return nullptr;
  }
  QueryColumns columns;
  if (Failed(SQLNumResultCols(statement, &columns.count), SQL_HANDLE_STMT, statement,
             "SQLNumResultCols Failed\n")) {
    return nullptr;
  }
  if (!DescribeColumns(statement, &columns)) return nullptr;

  // Rows read so far, freed on every way out but the one that hands them
  // to the result set (an exception included).
  struct Rows {
    ResultRow* head = nullptr;
    ~Rows() { FreeResultRows(head); }
  } read;
  ResultRow*& rows = read.head;
  int32_t rowTotal = 0;
  // A statement without result columns (not a query) has no rows to fetch.
  for (; columns.count > 0;) {
    const SQLRETURN fetched = SQLFetch(statement);
    if (fetched == SQL_NO_DATA) break;
    if (!Succeeded(fetched, SQL_HANDLE_STMT, statement)) {
      LogError("SQLFetch failed\n");
      return nullptr;
    }
    struct Values {
      ResultValue* head = nullptr;
      ~Values() { FreeResultValues(head); }
    } cells;
    ResultValue*& values = cells.head;
    bool ok = true;
    for (SQLSMALLINT i = 0; i < columns.count && ok; ++i) {
      const uint8_t type = columns.infos[i]->dataType;
      const SQLUSMALLINT column = static_cast<SQLUSMALLINT>(i + 1);
      if (consumer && IsBinarySqlType(columns.sqlTypes[i])) {
        ResultValue* appended = AppendResultValue(values, 0, nullptr);
        ok = appended && StreamBinaryCell(statement, column, consumer, context);
        if (appended) values = appended;
        continue;
      }
      if (type == KES_SQL_DOUBLE || type == KES_SQL_FLOAT) {
        // Floating columns come as numbers, not as text: a driver's text
        // may hold fewer digits than the value (or none past 65).
        ok = AppendFloatingCell(statement, column, type, &values);
        continue;
      }
      size_t length = 0;
      switch (ReadTextCell(statement, column, &columns, &length)) {
        case Cell::kError:
          ok = false;
          break;
        case Cell::kNull: {
          ResultValue* appended = AppendResultValue(values, 0, nullptr);
          ok = appended != nullptr;
          if (appended) values = appended;
          break;
        }
        case Cell::kValue:
          ok = AppendConverted(&values, type, columns.cell.data(), length);
          if (!ok) {
            LogError("The value %s of column %s does not fit its type %s\n", columns.cell.data(),
                     columns.infos[i]->name ? columns.infos[i]->name : "", GetDataTypeName(type));
          }
          break;
      }
    }
    ResultRow* appended = ok ? AppendResultRow(rows, values) : nullptr;
    if (!appended) return nullptr;
    values = nullptr;  // the row owns them now
    rows = appended;
    ++rowTotal;
  }
  // The rows are counted as they come: the set is made empty and given them.
  ResultSet* set = CreateResultSet(nullptr, columns.infos, columns.count);
  if (!set) return nullptr;
  columns.infos = nullptr;  // the result set owns them now
  set->rows = rows;
  rows = nullptr;
  set->rowCount = rowTotal;
  return set;
}

// RunQuery for the public edge: out of memory is a failed query.
ResultSet* RunQueryNoThrow(SQLHSTMT statement, DataConsumer consumer, void* context) {
  try {
    return RunQuery(statement, consumer, context);
  } catch (const std::exception&) {
    LogError("Out of memory while reading the rows of a query\n");
    return nullptr;
  }
}

void CloseQuery(SQLHSTMT statement) {
  SQLCloseCursor(statement);
  SQLFreeStmt(statement, SQL_UNBIND);
  SQLFreeHandle(SQL_HANDLE_STMT, statement);
}

bool SetAutoCommit(SQLHDBC dbc, SQLULEN mode) {
  return Succeeded(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(mode),
                                     SQL_IS_UINTEGER),
                   SQL_HANDLE_DBC, dbc);
}

// Runs a statement of the library's own on the connection (a setting, a
// resync) outside any caller's statement; true when it ran.
bool RunOnConnection(SQLHDBC dbc, std::string text) {
  SQLHSTMT statement = AllocateStatement(dbc);
  if (!statement) return false;
  const bool ran =
      Succeeded(SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS),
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
  if (!Succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_HANDLE_DBC, dbc)) {
    BringDriverInStep(dbc);
    if (!Succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_HANDLE_DBC, dbc)) {
      LogError("Error in rollbacking transaction\n");
      ODBCPrintDiagnostics(dbc);
    }
  }
  if (SetAutoCommit(dbc, SQL_AUTOCOMMIT_ON)) return true;
  BringDriverInStep(dbc);
  Succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_HANDLE_DBC, dbc);
  if (SetAutoCommit(dbc, SQL_AUTOCOMMIT_ON)) return true;
  LogError("Error in setting SQL_AUTOCOMMIT_ON\n");
  ODBCPrintDiagnostics(dbc);
  return false;
}

constexpr const char* kRolledBack =
    "The transaction was rolled back: none of its changes were written\n";
constexpr const char* kDiedWithConnection =
    "The transaction ended with its lost connection: none of its changes were written\n";

// Commits, or, when the commit fails, rolls back; either way automatic
// commit is on again afterwards.
uint8_t CommitOrRollBack(ConnectionHandle* connection) {
  SQLHDBC dbc = DbcOf(connection);
  if (!dbc) return 0;
  if (!Succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_HANDLE_DBC, dbc)) {
    LogError("Error in commiting transaction\n");
    ODBCPrintDiagnostics(dbc);
    NoteLoss(connection, SQL_HANDLE_DBC, dbc);
    if (connection->lost) {
      // The server may have carried the COMMIT out before the connection
      // went: the caller can tell by what the transaction wrote.
      LogError("The answer to the COMMIT was lost with the connection\n");
      return 0;
    }
    RollBackAndReset(dbc);
    LogError("%s", kRolledBack);
    return 0;
  }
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
  return Succeeded(r, SQL_HANDLE_DBC, dbc) && (answer[0] == 'Y' || answer[0] == 'y');
}

uint8_t RunUpdate(SQLHSTMT statement, const char* text, int64_t* affected) {
  if (Failed(SQLPrepare(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)), SQL_NTS),
             SQL_HANDLE_STMT, statement, "SQLPrepare failed\n")) {
    return 0;
  }
  // A searched statement that touches no row may report SQL_NO_DATA: it ran.
  const SQLRETURN executed = SQLExecute(statement);
  if (executed != SQL_NO_DATA &&
      Failed(executed, SQL_HANDLE_STMT, statement, "SQLExecute failed\n")) {
    return 0;
  }
  SQLLEN rows = 0;
  if (Failed(SQLRowCount(statement, &rows), SQL_HANDLE_STMT, statement, "No Rows Affected \n")) {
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
      if (!Succeeded(r, SQL_HANDLE_STMT, statement)) return false;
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
    if (!Succeeded(SQLPutData(statement, data, length), SQL_HANDLE_STMT, statement)) return false;
    sentAny = true;
  }
  if (sentAny) return true;
  static char empty = 0;
  return Succeeded(SQLPutData(statement, &empty, 0), SQL_HANDLE_STMT, statement);
}

// MariaDB's driver ignores the query timeout (it answers 01S02): the
// server then bounds every statement of the session itself.
void BoundStatementsOnServer(OdbcConnection* native) {
  SQLCHAR dbms[64] = {0};
  SQLSMALLINT length = 0;
  if (!Succeeded(SQLGetInfo(native->connection, SQL_DBMS_NAME, dbms, sizeof(dbms), &length),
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
      Succeeded(SQLSetConnectAttr(native->connection, SQL_ATTR_LOGIN_TIMEOUT,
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
      LogDriverMessages(SQL_HANDLE_DBC, native->connection);
      freeNative();
      return nullptr;
    }
    if (connected == SQL_SUCCESS_WITH_INFO) LogDriverMessages(SQL_HANDLE_DBC, native->connection);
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
    } else {
      NoteLoss(connection, SQL_HANDLE_DBC, dbc);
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
    if (Failed(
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
    if (r != SQL_NO_DATA && Failed(r, SQL_HANDLE_STMT, handle, "SQLExecute failed\n")) {
      NoteLoss(connection, SQL_HANDLE_STMT, handle);
      FreeStatement(handle);
      return 0;
    }
    SQLLEN rows = 0;
    const bool counted =
        !Failed(SQLRowCount(handle, &rows), SQL_HANDLE_STMT, handle, "No Rows Affected \n");
    if (!counted) NoteLoss(connection, SQL_HANDLE_STMT, handle);
    FreeStatement(handle);
    return counted ? 1 : 0;
  });
}

ResultSet* ODBCExecuteQuery(ConnectionHandle* connection, const char* query) {
  return NoThrow<ResultSet*>("ODBCExecuteQuery", nullptr, [&]() -> ResultSet* {
    LogTrace("Inside ODBCExecuteQuery\n");
    SQLHDBC dbc = DbcOf(connection);
    if (!dbc || !query) return nullptr;
    ObjectLock lock(connection);
    ResultSet* set = nullptr;
    SQLHSTMT handle = AllocateStatement(connection);
    if (handle) {
      if (!Failed(
              SQLExecDirect(handle, reinterpret_cast<SQLCHAR*>(const_cast<char*>(query)), SQL_NTS),
              SQL_HANDLE_STMT, handle, "SQLExecDirect failed\n")) {
        set = RunQueryNoThrow(handle, nullptr, nullptr);
      }
      if (!set) NoteLoss(connection, SQL_HANDLE_STMT, handle);
      CloseQuery(handle);
    } else {
      NoteLoss(connection, SQL_HANDLE_DBC, dbc);
    }
    return set;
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
    if (!Failed(SQLPrepare(handle, reinterpret_cast<SQLCHAR*>(const_cast<char*>(query)), SQL_NTS),
                SQL_HANDLE_STMT, handle, "SQLPrepare failed\n") &&
        !Failed(SQLExecute(handle), SQL_HANDLE_STMT, handle, "SQLExecute failed\n")) {
      set = RunQueryNoThrow(handle, consumer, context);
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
    LogError("%s", kRolledBack);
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
      if (!Failed(SQLColumns(handle, nullptr, 0, nullptr, 0,
                             reinterpret_cast<SQLCHAR*>(const_cast<char*>(name.c_str())), SQL_NTS,
                             nullptr, 0),
                  SQL_HANDLE_STMT, handle, "SQLColumns failed\n")) {
        set = RunQueryNoThrow(handle, nullptr, nullptr);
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
