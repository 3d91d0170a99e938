// Sending a save's rows in bulk: the rows of one shape (a table's INSERT;
// an UPDATE of one set of columns; a DELETE) go as one statement with
// parameter markers, run over arrays of the rows' values, instead of a
// statement text a row.  Used by the saves of tables and of data objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/row.h"
#include "model/table_defn.h"

struct ConnectionHandle;

// What one statement of a save does: the change, the columns an UPDATE
// writes (one byte a column of the definition), and whether the row's
// version is still NULL (matched with "is null", which takes no marker).
struct RowShape {
  RowChange change = RowChange::kNone;
  std::vector<uint8_t> written;
  bool versionNull = false;
  bool operator==(const RowShape&) const = default;
};

// A row of a batch: its values at full width, and for an UPDATE of a row
// with a version, the version it moves to.
struct BatchRow {
  RowObject* row;
  const char* nextVersion = nullptr;
  int32_t nextVersionLength = 0;
};

// How a batch ended.
enum class BatchOutcome {
  kWritten,  // every row ran; touched says what each touched
  kRefused,  // a row was refused or cannot be written: recorded as the save's failure
  kNarrow,   // it failed or counted short without saying which row: the save
             // must run again a statement a row to find it
};

// Whether the table's saves through the connection go in bulk: the
// provider runs batches, the table's dialect is one of the library's own
// (a dialect of the user's writes its own texts) and TAVRIX_ODBC_SAVE_ROWS
// is not 0.
bool SavesInBulk(const char* tableName, const ConnectionHandle* handle);

// The statement text the statement-per-row way sends for a row's change
// (logged at DEBUG by its generator), or none; the caller frees it.
// changed and version as for ShapeOf.
char* GenerateRowStatement(const char* table, RowChange change, RowObject* row,
                           const uint8_t* changed, int32_t version);

// One byte a column of the definition, 1 for the primary key's columns:
// worked out once a table, for ShapeOf.
std::vector<uint8_t> KeyColumns(const TableDefn* defn);

// The shape of a row's change.  keys: KeyColumns of its table; changed: the
// columns an UPDATE writes (none: every column but the keys); version: the
// row-version column's position (-1: none, or not matched).
RowShape ShapeOf(const std::vector<uint8_t>& keys, const RowObject* row, RowChange change,
                 const uint8_t* changed, int32_t version);

// Runs the rows of one shape of the table.  On kWritten, touched holds the
// rows each row's statement touched (an UPDATE or DELETE may have touched
// none: the caller checks those as it checks a statement of its own).  On
// kRefused, *refused is the row's index (its duplicate insert, for one),
// and the failure is recorded.  At DEBUG each row's statement text is
// written to the log as well; at other levels no text but the one sent is
// built.
BatchOutcome WriteBatch(ConnectionHandle* handle, const char* tableName, const TableDefn* defn,
                        const RowShape& shape, int32_t version, const std::vector<BatchRow>& rows,
                        std::vector<int64_t>* touched, size_t* refused);
