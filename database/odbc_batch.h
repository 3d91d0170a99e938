// Running one statement over many rows of parameters through ODBC: the
// values bound as column arrays of their types (SQL_ATTR_PARAMSET_SIZE),
// the rows each row touched read where the driver tells them apart, and
// the row the engine refused named where the driver says which.  Included
// only by the ODBC provider's own files and those that choose how a save
// is sent.
#pragma once

#include <tavrix/database.h>

#include <cstdint>
#include <string>

#include "database/odbc_diagnostics.h"

// What a connection's driver does with arrays of parameters, read once when
// the connection is made.
struct BatchAbilities {
  int32_t rowsAtOnce = 1;      // the rows one execution carries
  bool countsEachRow = false;  // each row's count follows with SQLMoreResults
  bool binaryArrays = true;    // binary values in arrays keep their own lengths
};
// dbms: DbmsName of the connection; setting: SaveRowsSetting, which lowers
// the rows an execution carries.
BatchAbilities ReadBatchAbilities(SQLHDBC dbc, const std::string& dbms, int32_t setting);

// The most rows an execution carries, and the bytes its parameter arrays
// may take (a row longer than that goes alone).
constexpr int32_t kMaxBatchRows = 1000;
constexpr size_t kBatchBufferBytes = 4 * 1024 * 1024;

// Runs the batch on a new statement of the connection: prepared once, then
// executed over arrays of at most rowsAtOnce rows.  False at the first
// execution the engine refuses (the driver's diagnostics logged and noted
// as the last failure), with the refused row in failedRow where it is
// known.
bool RunBatch(SQLHSTMT statement, BatchStatement* batch, const BatchAbilities& abilities);
