// Query result sets: builders, the cursor, readers, printing and frees.
#include "model/result_set.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/column_value.h"
#include "runtime/conversions.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

namespace {

// Position of the column named name (case ignored), or -1.
int32_t ColumnIndex(const char* name, const ResultSet* set) {
  if (!name || !set || !set->columns) return -1;
  for (int32_t i = 0; i < set->columnCount; ++i) {
    const ColumnInfo* info = set->columns[i];
    if (info && info->name && CompareStringNoCase(info->name, name) == 0) return i;
  }
  return -1;
}

// The text PrintResultSet shows for one value.
std::string PrintedValue(const ResultValue* value, uint8_t type) {
  if (!value || !value->data) return "NULL";
  // Numeric and date types are formatted by ConvertValueToString; other types print their bytes up
  // to the first NUL or length, whichever comes first.
  const bool numeric = type >= KES_SQL_TINYINT && type <= KES_SQL_REAL;
  const bool date = type == KES_SQL_DATE || type == KES_SQL_TIME || type == KES_SQL_DATETIME;
  if (numeric || date) {
    char* text = ConvertValueToString(value->data, value->length, type);
    std::string shown = text ? text : "";
    free(text);
    return shown;
  }
  return std::string(value->data, strnlen(value->data, static_cast<size_t>(value->length)));
}

}  // namespace

ResultSet* CreateResultSet(ResultRow* rows, ColumnInfo** columns, int32_t columnCount) {
  return NoThrow<ResultSet*>("CreateResultSet", nullptr, [&]() -> ResultSet* {
    LogTrace("\n\t@@@@@ Inside CreateResultSet() @@@@@ \n");
    // A negative count is refused. The set takes over rows and columns, which FreeResultSet frees.
    if (columnCount < 0) return nullptr;
    auto* set = static_cast<ResultSet*>(calloc(1, sizeof(ResultSet)));
    if (!set) return nullptr;
    set->columnCount = columnCount;
    set->columns = columns;
    set->rows = rows;
    // rowCount comes from walking next, so rows must form a null-ended list.
    for (const ResultRow* row = rows; row; row = row->next) ++set->rowCount;
    return set;
  });
}

// Returns the list head: a new single value whose last points at itself when values is none, else
// values with the new value at the end. The head's last caches the tail, and the walk moves on
// only when that cache lags.
ResultValue* AppendResultValue(ResultValue* values, int32_t length, const char* bytes) {
  return NoThrow<ResultValue*>("AppendResultValue", nullptr, [&]() -> ResultValue* {
    // Null bytes makes a value with no data and length 0; a negative length with bytes is refused.
    if (bytes && length < 0) return nullptr;
    auto* value = static_cast<ResultValue*>(calloc(1, sizeof(ResultValue)));
    if (!value) return nullptr;
    if (bytes) {
      if (AllocateAndCopyBytes(&value->data, bytes, length) != kResultSuccess) {
        free(value);
        return nullptr;
      }
      value->length = length;
    }
    if (!values) {
      value->last = value;
      return value;
    }
    ResultValue* tail = values->last ? values->last : values;
    while (tail->next) tail = tail->next;
    tail->next = value;
    values->last = value;
    return values;
  });
}

// Uses the same head-and-last scheme as AppendResultValue; the values are taken over, and
// FreeResultRows frees them with the row.
ResultRow* AppendResultRow(ResultRow* rows, ResultValue* values) {
  return NoThrow<ResultRow*>("AppendResultRow", nullptr, [&]() -> ResultRow* {
    auto* row = static_cast<ResultRow*>(calloc(1, sizeof(ResultRow)));
    if (!row) return nullptr;
    row->values = values;
    if (!rows) {
      row->last = row;
      return row;
    }
    ResultRow* tail = rows->last ? rows->last : rows;
    while (tail->next) tail = tail->next;
    tail->next = row;
    rows->last = row;
    return rows;
  });
}

ColumnInfo* CreateColumnInfo(const char* name, uint8_t dataType) {
  return NoThrow<ColumnInfo*>("CreateColumnInfo", nullptr, [&]() -> ColumnInfo* {
    auto* info = static_cast<ColumnInfo*>(calloc(1, sizeof(ColumnInfo)));
    if (!info) return nullptr;
    if (name && AllocateAndCopyString(&info->name, name) != kResultSuccess) {
      free(info);
      return nullptr;
    }
    info->dataType = dataType;
    return info;
  });
}

// The first call, or the first after ResetResultSetCursor, returns the first row.
ResultRow* GotoNextResultRow(ResultSet* set) {
  if (!set) return nullptr;
  // Past the last row the cursor is none again, so a further call starts over.
  set->cursor = set->cursor ? set->cursor->next : set->rows;
  return set->cursor;
}

void ResetResultSetCursor(ResultSet* set) {
  if (set) set->cursor = nullptr;
}

// Reads the named column of the row under the cursor. The result is none with length 0 when there
// is no cursor, the name is unknown, the row is short or the data is null. The bytes stay owned by
// the set.
char* GetResultValueByName(const char* name, int32_t* length, ResultSet* set) {
  return NoThrow<char*>("GetResultValueByName", nullptr, [&]() -> char* {
    if (length) *length = 0;
    const int32_t index = ColumnIndex(name, set);
    if (index < 0 || !set->cursor) return nullptr;
    ResultValue* value = set->cursor->values;
    // Values match columns by position: the index-th value of the row.
    for (int32_t i = 0; value && i < index; ++i) value = value->next;
    if (!value || !value->data) return nullptr;
    if (length) *length = value->length;
    return value->data;
  });
}

uint8_t GetResultColumnType(const char* name, ResultSet* set) {
  return NoThrow<uint8_t>("GetResultColumnType", 0, [&]() -> uint8_t {
    const int32_t index = ColumnIndex(name, set);
    // 0 for an unknown name; a found index always has a non-null entry, since ColumnIndex skips
    // null ones.
    return index < 0 ? 0 : set->columns[index]->dataType;
  });
}

const char* GetResultColumnName(int32_t index, ResultSet* set) {
  if (!set || !set->columns || index < 0 || index >= set->columnCount || !set->columns[index]) {
    return nullptr;
  }
  return set->columns[index]->name;
}

// Logs a tab-separated header and one line per row at DEBUG; a row shorter than columnCount prints
// NULL for its missing cells.
void PrintResultSet(ResultSet* set) {
  NoThrowVoid("PrintResultSet", [&]() {
    LogTrace("\n\t@@@@@ Inside PrintResultSet() @@@@@ \n");
    if (!set) return;
    std::string line;
    for (int32_t i = 0; i < set->columnCount; ++i) {
      const char* name = GetResultColumnName(i, set);
      line += name ? name : "";
      line += '\t';
    }
    LogDebug("%s\n", line.c_str());
    for (const ResultRow* row = set->rows; row; row = row->next) {
      line.clear();
      const ResultValue* value = row->values;
      for (int32_t i = 0; i < set->columnCount; ++i) {
        const uint8_t type = set->columns && set->columns[i] ? set->columns[i]->dataType : 0;
        line += PrintedValue(value, type);
        line += '\t';
        if (value) value = value->next;
      }
      LogDebug("%s\n", line.c_str());
    }
  });
}

void FreeResultValues(ResultValue* values) {
  while (values) {
    ResultValue* next = values->next;
    // Values packed into a row by CreatePackedResultRow are freed with that row's single block,
    // not one by one.
    if (!values->inRow) {
      free(values->data);
      free(values);
    }
    values = next;
  }
}

void FreeResultRows(ResultRow* rows) {
  while (rows) {
    ResultRow* next = rows->next;
    FreeResultValues(rows->values);
    // For a packed row this also frees its values and their bytes.
    free(rows);
    rows = next;
  }
}

void FreeColumnInfos(ColumnInfo** columns, int32_t count) {
  if (!columns) return;
  for (int32_t i = 0; i < count; ++i) {
    if (!columns[i]) continue;
    free(columns[i]->name);
    free(columns[i]);
  }
  free(columns);
}

ResultRow* CreatePackedResultRow(const char* const* values, const int32_t* lengths, int32_t count) {
  if (count < 0) return nullptr;
  // The row, then its values, then their bytes: one allocation.
  size_t bytes = 0;
  for (int32_t i = 0; i < count; ++i) {
    // A present value with a negative length fails before anything is allocated.
    if (values[i] && lengths[i] < 0) return nullptr;
    if (values[i])
      bytes += static_cast<size_t>(lengths[i]) + 1;  // a NUL after each, as copies have
  }
  // For values ["ab", null] with lengths [2, 0], the block holds the row, two ResultValue cells,
  // then 'a', 'b', NUL: 3 data bytes, while the null value gets no data and length 0.
  const size_t head = sizeof(ResultRow) + static_cast<size_t>(count) * sizeof(ResultValue);
  auto* row = static_cast<ResultRow*>(malloc(head + bytes));
  if (!row) return nullptr;
  row->next = nullptr;
  row->last = nullptr;
  auto* cells = reinterpret_cast<ResultValue*>(row + 1);
  char* data = reinterpret_cast<char*>(row) + head;
  for (int32_t i = 0; i < count; ++i) {
    ResultValue& cell = cells[i];
    // inRow tells FreeResultValues not to free this cell on its own.
    cell.inRow = 1;
    cell.next = i + 1 < count ? &cells[i + 1] : nullptr;
    cell.last = nullptr;
    if (values[i]) {
      cell.data = data;
      cell.length = lengths[i];
      if (lengths[i] > 0) memcpy(data, values[i], static_cast<size_t>(lengths[i]));
      data[lengths[i]] = '\0';
      data += lengths[i] + 1;
    } else {
      cell.data = nullptr;
      cell.length = 0;
    }
  }
  row->values = count > 0 ? cells : nullptr;
  // Only the first cell's last is set, matching the head-and-last scheme of AppendResultValue.
  if (count > 0) cells[0].last = &cells[count - 1];
  return row;
}

// Frees any set that was not taken with Take.
ResultSetCollector::~ResultSetCollector() { FreeResultSet(set_); }

QueryRowSink ResultSetCollector::Sink() { return QueryRowSink{OnColumns, OnRow, this}; }

ResultSet* ResultSetCollector::Take() {
  ResultSet* set = set_;
  set_ = nullptr;
  return set;
}

// Accepts one column list only: a second call, or a negative count, fails. The infos are copied,
// so the caller may free its own after the call; on failure the copies are freed.
bool ResultSetCollector::OnColumns(ColumnInfo* const* columns, int32_t count, void* context) {
  auto* self = static_cast<ResultSetCollector*>(context);
  if (self->set_ || count < 0) return false;
  // At least one slot, so zero columns still gives a non-null array.
  auto** copies = static_cast<ColumnInfo**>(calloc(count > 0 ? count : 1, sizeof(ColumnInfo*)));
  if (!copies) return false;
  for (int32_t i = 0; i < count; ++i) {
    copies[i] = CreateColumnInfo(columns[i]->name, columns[i]->dataType);
    if (!copies[i]) {
      FreeColumnInfos(copies, count);
      return false;
    }
  }
  self->set_ = CreateResultSet(nullptr, copies, count);
  if (!self->set_) FreeColumnInfos(copies, count);
  return self->set_ != nullptr;
}

bool ResultSetCollector::OnRow(const char* const* values, const int32_t* lengths, void* context) {
  auto* self = static_cast<ResultSetCollector*>(context);
  // Rows arriving before OnColumns are refused, and so is any row once rowCount reaches INT32_MAX.
  if (!self->set_ || self->set_->rowCount == INT32_MAX) return false;
  ResultRow* row = CreatePackedResultRow(values, lengths, self->set_->columnCount);
  if (!row) return false;
  // The first row keeps the last one: appending is O(1).
  if (self->set_->rows) {
    self->set_->rows->last->next = row;
  } else {
    self->set_->rows = row;
  }
  self->set_->rows->last = row;
  ++self->set_->rowCount;
  return true;
}

// Replays a set into a sink: the columns callback once, then the row callback once per row with
// pointers into the set, valid only while the set lives. Either callback returning false stops the
// feed with false; absent callbacks are skipped.
bool FeedResultSet(ResultSet* set, const QueryRowSink* sink) {
  if (!set || !sink) return false;
  if (sink->columns && !sink->columns(set->columns, set->columnCount, sink->context)) return false;
  const int32_t count = set->columnCount;
  // At least one slot, so the row callback gets usable arrays even with zero columns.
  std::vector<const char*> values(static_cast<size_t>(count > 0 ? count : 1));
  std::vector<int32_t> lengths(values.size());
  for (const ResultRow* row = set->rows; row; row = row->next) {
    const ResultValue* value = row->values;
    for (int32_t i = 0; i < count; ++i) {
      values[i] = value ? value->data : nullptr;
      // Missing values go out as null with length 0.
      lengths[i] = value && value->data ? value->length : 0;
      if (value) value = value->next;
    }
    if (sink->row && !sink->row(values.data(), lengths.data(), sink->context)) return false;
  }
  return true;
}

void FreeResultSet(ResultSet* set) {
  LogTrace("\n\t@@@@@ Inside FreeResultSet() @@@@@ \n");
  if (!set) return;
  FreeColumnInfos(set->columns, set->columnCount);
  FreeResultRows(set->rows);
  free(set);
}
