// Why a save failed and with which row: the calling thread's record that
// GetLastSaveFailure hands out, filled by the saves of tables and data
// objects and cleared by a save that succeeds.
#pragma once

#include <tavrix/startup.h>

#include <string>

#include "model/row.h"
#include "model/table_defn.h"

// The row's key as "Column=value" pairs joined by ", " ("K=20"); empty
// without a definition or key.
std::string RowKeyText(const TableDefn* defn, const RowObject* row);

// The kind of a refused statement from this thread's last ODBC failure:
// SQLSTATE class 23 (or SQLite's unique-constraint message) is a duplicate,
// anything else other.
int FailureKindOfLastStatement();

// Records a failed save of the table (the row may be none) and logs its
// ERROR line naming the table, the key and the reason.
void RecordSaveFailure(const char* table, const TableDefn* defn, const RowObject* row, int kind,
                       const char* reason);
// While a save may still run again after losing a conflict, its failures
// that lost one are logged at INFO (with "it runs again") instead of ERROR.
void SaveMayRunAgain(bool again);
// A save succeeded: GetLastSaveFailure answers false again.
void ClearSaveFailure();
// Whether this thread's record holds a failure (so that an outer save does
// not overwrite the row an inner one named).
bool HasSaveFailure();

// Keeps the first failure of a run of saves (SaveAllTables,
// SaveTablesFromList): a later table that saves does not clear it.
class FirstSaveFailure {
 public:
  // After each save of the run.
  void Note(bool saved) {
    if (!saved && !failed_) failed_ = GetLastSaveFailure(&first_);
  }
  // At the end: the run's answer for GetLastSaveFailure.
  void Settle() const;

 private:
  TavrixSaveFailure first_{};
  bool failed_ = false;
};
