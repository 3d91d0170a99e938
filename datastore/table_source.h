// Where a table's statements run: its data source's connection (through
// the data-source map when the map decides, else the only data source) and
// the dialect that writes them.
#pragma once

#include <cstdint>
#include <string>

#include "model/row.h"
#include "model/table_defn.h"

struct ConnectionHandle;

struct TableSource {
  const char* connection = nullptr;  // none: the only data source
  const char* dialect = nullptr;
  ConnectionHandle* handle = nullptr;
};

// Takes the table's connection for this thread; alwaysMap asks the map even
// when it does not decide the dialect.  False when there is none.
bool OpenTableSource(const char* table, bool alwaysMap, TableSource* source);
// Hands the connection back to the pool.
void CloseTableSource(TableSource* source);

// The condition that names a row by its key ("ID=7 and LINE=2"), as the
// table's dialect writes it; empty when the row has no complete key.
std::string KeyCondition(const char* table, RowObject* row);

// After a COMMIT whose answer was lost with its connection: whether the
// transaction was carried out, told by a row it inserted (named by its key
// condition), read on the connection opened again; on a Galera cluster with
// a causal read.  The server is given TAVRIX_COMMIT_CHECK_WAIT seconds to
// come back; the log says the verdict.
enum class CommitVerdict { kNotCarriedOut, kCarriedOut, kCannotTell };
CommitVerdict CommittedDespiteLoss(const char* table, const char* keyCondition,
                                   ConnectionHandle* handle);

// Logs that the outcome of a lost COMMIT of the table cannot be told.
void LogCommitCannotBeTold(const char* table);

// Whether the database holds the row's key with exactly the row's values
// (compared as texts), read outside any transaction: an INSERT refused as a
// duplicate of such a row was the row's own, written by a COMMIT whose
// answer was lost.
bool SameRowInDatabase(const char* table, const TableDefn* defn, RowObject* row,
                       const char* dialect, ConnectionHandle* handle);

// The first value of a one-value query (a count, a max) as a whole number,
// 0 for none or NULL; false when the query failed.
bool QueryInteger(ConnectionHandle* handle, const std::string& query, int64_t* value);
// Whether the data source holds the table (its catalog lists columns of
// it); -1 when the catalog cannot be read.
int TableExists(ConnectionHandle* connection, const char* table);
// Whether two data-source names (none: the only one) are one data source;
// always so while the map does not decide.
bool SameDataSource(const char* source, const char* other);

// Checks how many rows a save's statement touched; the row's key condition
// is written only when nothing was touched.  An UPDATE that matched no row fails the save: with a
// row version (its position, else -1) it is a conflict (changed or deleted elsewhere); without, the
// row is gone, unless it is there with the values written already (MariaDB counts changed rows, not
// matched ones).  A DELETE that matched no row is success, unless a row version shows the row was
// changed elsewhere.  A failure is recorded for GetLastSaveFailure.
bool CheckTouched(const char* table, const TableDefn* defn, RowObject* row, RowChange change,
                  int64_t touched, int32_t version, ConnectionHandle* handle);
