#include "datastore/save_batch.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database/db_provider.h"
#include "database/odbc_failure.h"
#include "database/odbc_provider.h"
#include "database/sql_dialect.h"
#include "datastore/save_failure.h"
#include "model/column_value.h"
#include "runtime/log.h"

namespace {

// Where a marker's value comes from: a column of the row, or the version
// the row moves to.
constexpr int32_t kNextVersion = -1;

// The statement of a shape and the values of its markers, in order.
struct ShapeStatement {
  std::string text;
  std::vector<int32_t> sources;
  std::vector<uint8_t> types;
  std::vector<int32_t> keys;  // the key columns, which must hold values
};

std::vector<const ColumnDefnEntry*> Columns(const TableDefn* defn) {
  std::vector<const ColumnDefnEntry*> columns;
  for (VectorNode* n = defn->columns ? defn->columns->head : nullptr; n; n = n->next) {
    columns.push_back(static_cast<const ColumnDefnEntry*>(n->data));
  }
  return columns;
}

// The statement the statement-per-row way would write for the shape, with
// markers where it writes values.  False when it would write none (no key,
// nothing to set).
bool StatementOf(const char* table, const TableDefn* defn, const RowShape& shape, int32_t version,
                 ShapeStatement* out) {
  const auto columns = Columns(defn);
  const auto n = static_cast<int32_t>(columns.size());
  auto add = [&](int32_t source, uint8_t type) {
    out->sources.push_back(source);
    out->types.push_back(type);
  };
  if (shape.change == RowChange::kInsert) {
    std::string names;
    std::string markers;
    for (int32_t i = 0; i < n; ++i) {
      names.append(i ? "," : "").append(columns[i]->name);
      markers.append(i ? ",?" : "?");
      add(i, columns[i]->dataType);
    }
    out->text = std::string("insert into ") + table + " (" + names + ") values (" + markers + ")";
    return n > 0;
  }
  std::string set;
  std::string where;
  for (int32_t i = 0; i < n; ++i) {
    if (i == version || !IsPrimaryKeyColumn(defn, columns[i]->name)) continue;
    out->keys.push_back(i);
  }
  if (out->keys.empty()) {
    LogError("No complete key for a row of %s: no %s statement\n", table,
             shape.change == RowChange::kUpdate ? "update" : "delete");
    return false;
  }
  if (shape.change == RowChange::kUpdate) {
    for (int32_t i = 0; i < n; ++i) {
      const bool written = i == version || (i < static_cast<int32_t>(shape.written.size()) &&
                                            shape.written[static_cast<size_t>(i)]);
      if (!written) continue;
      set.append(set.empty() ? "" : ",").append(columns[i]->name).append("=?");
      add(i == version ? kNextVersion : i, columns[i]->dataType);
    }
    if (set.empty()) return false;
  }
  for (int32_t key : out->keys) {
    where.append(where.empty() ? "" : " and ").append(columns[key]->name).append("=?");
    add(key, columns[key]->dataType);
  }
  if (version >= 0) {
    where.append(" and ").append(columns[version]->name);
    if (shape.versionNull) {
      where.append(" is null");
    } else {
      where.append("=?");
      add(version, columns[version]->dataType);
    }
  }
  out->text = shape.change == RowChange::kUpdate
                  ? std::string("update ") + table + " set " + set + " where " + where
                  : std::string("delete from ") + table + " where " + where;
  return true;
}

// Whether a value can be sent as the parameter of its type: a text with a
// NUL inside would be cut, and a date record must carry its parts.
bool Writable(const char* value, int32_t length, uint8_t type) {
  if (!value) return true;
  switch (type) {
    case KES_SQL_CHAR:
    case KES_SQL_VARCHAR:
    case KES_SQL_TEXT:
    case KES_SQL_CLOB:
    case KES_SQL_DECIMAL:
    case KES_SQL_NUMERIC:
      return !HasInnerNul(value, length);
    case KES_SQL_DATE:
    case KES_SQL_TIME:
    case KES_SQL_DATETIME:
      return length >= kDateValueSize && (value[7] & (kDateValueHasDate | kDateValueHasTime));
    default:
      return true;
  }
}

// A row's statement text as the statement-per-row way writes it (its
// generator logs it at DEBUG); empty when none can be written.
std::string RowText(const char* table, const RowShape& shape, int32_t version, RowObject* row) {
  char* text = GenerateRowStatement(table, shape.change, row, shape.written.data(), version);
  std::string out = text ? text : "";
  free(text);
  return out;
}

}  // namespace

bool SavesInBulk(const char* tableName, const ConnectionHandle* handle) {
  if (SaveRowsSetting() == 0 || !HasBatches(handle)) return false;
  const SqlDialect* dialect = GetSqlDialectForTable(tableName);
  return dialect && (dialect == GetMysqlDialect() || dialect == GetPgsqlDialect() ||
                     dialect == GetSqliteDialect() || dialect == GetFirebirdDialect());
}

char* GenerateRowStatement(const char* table, RowChange change, RowObject* row,
                           const uint8_t* changed, int32_t version) {
  return change == RowChange::kUpdate   ? GenerateSaveUpdate(table, row, changed, version)
         : change == RowChange::kDelete ? GenerateSaveDelete(table, row, version)
                                        : GenerateInsertQuery(table, row);
}

std::vector<uint8_t> KeyColumns(const TableDefn* defn) {
  const auto columns = Columns(defn);
  std::vector<uint8_t> keys(columns.size(), 0);
  for (size_t i = 0; i < columns.size(); ++i) {
    keys[i] = IsPrimaryKeyColumn(defn, columns[i]->name) ? 1 : 0;
  }
  return keys;
}

RowShape ShapeOf(const std::vector<uint8_t>& keys, const RowObject* row, RowChange change,
                 const uint8_t* changed, int32_t version) {
  RowShape shape;
  shape.change = change;
  if (change == RowChange::kInsert) return shape;
  shape.versionNull = version >= 0 && !row->values[version];
  if (change != RowChange::kUpdate) return shape;
  shape.written.assign(keys.size(), 0);
  for (size_t i = 0; i < keys.size(); ++i) {
    if (static_cast<int32_t>(i) == version || keys[i]) continue;
    shape.written[i] = !changed || changed[i] ? 1 : 0;
  }
  return shape;
}

BatchOutcome WriteBatch(ConnectionHandle* handle, const char* tableName, const TableDefn* defn,
                        const RowShape& shape, int32_t version, const std::vector<BatchRow>& rows,
                        std::vector<int64_t>* touched, size_t* refused) {
  *refused = 0;
  touched->assign(rows.size(), -1);
  if (rows.empty()) return BatchOutcome::kWritten;
  ShapeStatement statement;
  auto unwritable = [&](size_t index) {
    *refused = index;
    RecordSaveFailure(tableName, defn, rows[index].row, kSaveFailureOther,
                      "no statement could be written for the row");
    return BatchOutcome::kRefused;
  };
  if (!StatementOf(tableName, defn, shape, version, &statement)) return unwritable(0);
  // At DEBUG the log shows each row's statement as the statement-per-row
  // way would send it.
  if (LogShowsDebug()) {
    for (const BatchRow& r : rows) RowText(tableName, shape, version, r.row);
  }
  const size_t width = statement.sources.size();
  std::vector<const char*> values(rows.size() * width);
  std::vector<int32_t> lengths(rows.size() * width);
  for (size_t r = 0; r < rows.size(); ++r) {
    const RowObject* row = rows[r].row;
    for (int32_t key : statement.keys) {
      if (!row->values[key]) {
        LogError("No complete key for a row of %s: no statement\n", tableName);
        return unwritable(r);
      }
    }
    for (size_t k = 0; k < width; ++k) {
      const int32_t source = statement.sources[k];
      const char* value = source == kNextVersion ? rows[r].nextVersion : row->values[source];
      const int32_t length =
          source == kNextVersion ? rows[r].nextVersionLength : row->lengths[source];
      if (!Writable(value, length, statement.types[k])) {
        LogError("A value of the row %s of %s cannot be written whole: the row is refused\n",
                 RowKeyText(defn, row).c_str(), tableName);
        return unwritable(r);
      }
      values[r * width + k] = value;
      lengths[r * width + k] = length;
    }
  }
  BatchStatement batch{};
  batch.statement = statement.text.c_str();
  batch.parameterCount = static_cast<int32_t>(width);
  batch.types = statement.types.data();
  batch.rowCount = static_cast<int32_t>(rows.size());
  batch.values = values.data();
  batch.lengths = lengths.data();
  batch.touched = touched->data();
  if (ExecuteBatch(handle, &batch) != kResultSuccess) {
    // Without the row the engine refused, the save runs again a statement
    // a row, which finds it; a lost connection or a lost conflict is the
    // save's whatever the row.
    if (batch.failedRow < 0 && !handle->lost && !LastFailureEndedTransactionInConflict()) {
      LogInfo(
          "A batch of %zu rows of %s failed without naming its row: the save runs again a "
          "statement a row to find it\n",
          rows.size(), tableName);
      return BatchOutcome::kNarrow;
    }
    *refused = batch.failedRow >= 0 ? static_cast<size_t>(batch.failedRow) : 0;
    LogError("Error in executing update query \n");
    const std::string text = batch.failedRow >= 0
                                 ? RowText(tableName, shape, version, rows[*refused].row)
                                 : statement.text;
    LogError("QUERY : %s\n", text.c_str());
    RecordSaveFailure(tableName, defn, rows[*refused].row, FailureKindOfLastStatement(),
                      "the engine refused the statement");
    return BatchOutcome::kRefused;
  }
  bool eachKnown = true;
  for (int64_t t : *touched) eachKnown = eachKnown && t >= 0;
  if (eachKnown) return BatchOutcome::kWritten;
  const auto count = static_cast<int64_t>(rows.size());
  // A statement by the whole key touches one row at most: a total of one a
  // row says that each touched its own.  An insert that ran wrote its row.
  if (batch.total == count || (batch.total < 0 && shape.change == RowChange::kInsert)) {
    touched->assign(rows.size(), 1);
    return BatchOutcome::kWritten;
  }
  LogDebug(
      "A batch of %zu rows of %s touched %lld rows: the save runs again a statement a row "
      "to check each\n",
      rows.size(), tableName, static_cast<long long>(batch.total));
  return BatchOutcome::kNarrow;
}
