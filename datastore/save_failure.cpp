/*
 * Keeps each thread's record of its last failed save. RecordSaveFailure fills the record from the
 * table, the row's primary-key text and the last ODBC failure, then logs it. GetLastSaveFailure
 * copies the record out only while gs_failed is set. ClearSaveFailure and FirstSaveFailure::Settle
 * reset the flag or put back a kept record, and SaveMayRunAgain turns lost conflicts into INFO
 * lines.
 */
#include "datastore/save_failure.h"

#include <cstdio>
#include <cstring>

#include "database/odbc_failure.h"
#include "database/odbc_provider.h"
#include "model/column_value.h"
#include "runtime/conversions.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

namespace {

thread_local TavrixSaveFailure gs_failure;
thread_local bool gs_failed = false;
thread_local bool gs_mayRunAgain = false;

// Copies text into a fixed field, cut at the field's size.
template <size_t N>
void CopyField(char (&field)[N], const char* text) {
  snprintf(field, N, "%s", text ? text : "");
}

}  // namespace

std::string RowKeyText(const TableDefn* defn, const RowObject* row) {
  return NoThrow<std::string>("RowKeyText", std::string(), [&]() -> std::string {
    std::string text;
    if (!defn || !defn->columns || !row || !row->values) return text;
    int32_t i = 0;
    // i counts column positions alongside the list, so values[i] belongs to column c. Columns
    // outside the key are skipped but still advance i.
    for (VectorNode* n = defn->columns->head; n; n = n->next, ++i) {
      const auto* c = static_cast<const ColumnDefnEntry*>(n->data);
      if (!IsPrimaryKeyColumn(defn, c->name)) continue;
      if (!text.empty()) text += ", ";
      text.append(c->name).append("=");
      if (!row->values[i]) {
        text += "NULL";
      } else if (!AppendValueText(row->values[i], row->lengths[i], c->dataType, &text)) {
        // A key value that has no text form shows as "?" so that its pair is still written.
        text += "?";
      }
    }
    return text;
  });
}

int FailureKindOfLastStatement() {
  const char* state = LastOdbcFailureState(nullptr);
  // Only the SQLSTATE class, its first two characters, is checked: "23505" and "23000" both count
  // as duplicates.
  if (state[0] == '2' && state[1] == '3') return kSaveFailureDuplicate;
  // SQLite's driver names no class for a refused key: its message does.
  const char* message = LastOdbcFailureMessage();
  return strstr(message, "UNIQUE constraint failed") ? kSaveFailureDuplicate : kSaveFailureOther;
}

void RecordSaveFailure(const char* table, const TableDefn* defn, const RowObject* row, int kind,
                       const char* reason) {
  NoThrowVoid("RecordSaveFailure", [&]() {
    const std::string key = RowKeyText(defn, row);
    TavrixSaveFailure failure{};
    CopyField(failure.table, table);
    CopyField(failure.key, key.c_str());
    // Only these two kinds copy a SQLSTATE; any other kind leaves the field empty, as the zeroed
    // failure{} starts.
    if (kind == kSaveFailureDuplicate || kind == kSaveFailureOther) {
      CopyField(failure.sqlstate, LastOdbcFailureState(nullptr));
    }
    failure.kind = kind;
    gs_failure = failure;
    gs_failed = true;
    // The record and flag are already set before this early return, so a conflict logged at INFO
    // still reaches GetLastSaveFailure.
    if (gs_mayRunAgain && LastFailureEndedTransactionInConflict()) {
      LogInfo("The save of %s lost a conflict at the row %s (SQLSTATE %s): it runs again\n",
              table ? table : "(null)", key.empty() ? "(no key)" : key.c_str(),
              LastOdbcFailureState(nullptr));
      return;
    }
    LogError("The save of %s failed at the row %s: %s\n", table ? table : "(null)",
             key.empty() ? "(no key)" : key.c_str(), reason);
  });
}

void SaveMayRunAgain(bool again) { gs_mayRunAgain = again; }

// Only the flag is reset: gs_failure keeps its old contents but is no longer handed out.
void ClearSaveFailure() { gs_failed = false; }

bool HasSaveFailure() { return gs_failed; }

bool GetLastSaveFailure(TavrixSaveFailure* out) {
  if (!gs_failed || !out) return false;
  *out = gs_failure;
  return true;
}

void FirstSaveFailure::Settle() const {
  // A run with no noted failure clears the record, even one left by an earlier save.
  if (!failed_) {
    gs_failed = false;
    return;
  }
  gs_failure = first_;
  gs_failed = true;
}
