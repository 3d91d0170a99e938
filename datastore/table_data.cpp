/*
 * Keeps each table's rows as a singly linked list with first and last pointers and a count, and
 * builds result sets over those rows. AddNewRow appends a row after filling generated identifiers
 * and defaults for a table. UpdateRowObject replaces one column value and marks that column
 * changed. DeleteRowObject either flags a row already in the database or unlinks and frees one
 * that is not. Results are lists of nodes that point at the table's own rows, with a cursor that
 * GotoNextRowObject advances and SortResultSet leaves in place while it reorders the nodes by one
 * column.
 */
#include "datastore/table_data.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "datastore/notification.h"
#include "datastore/sequence.h"
#include "datastore/table_registry.h"
#include "model/column_value.h"
#include "runtime/conversions.h"
#include "runtime/datetime.h"
#include "runtime/locktable.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

namespace {

// Unlinks a row from its table's list; false when it is not there.
bool UnlinkRow(TableData* table, RowObject* row) {
  // A linear search from the head that keeps the predecessor. Removing the tail moves lastRow back
  // to it, and removing the only row leaves both ends null.
  RowObject* previous = nullptr;
  for (RowObject* at = table->firstRow; at; previous = at, at = at->next) {
    if (at != row) continue;
    if (previous) {
      previous->next = at->next;
    } else {
      table->firstRow = at->next;
    }
    if (table->lastRow == at) table->lastRow = previous;
    // The detached row's link is cleared so it no longer reaches into the list.
    at->next = nullptr;
    --table->rowCount;
    return true;
  }
  return false;
}

// --- sorting --------------------------------------------------------------

// Orders two values of a column: integers by their type, floats, texts
// byte by byte, dates by their fields; NULL first.
int CompareValues(const char* a, int32_t aLength, const char* b, int32_t bLength, uint8_t type) {
  // Both NULL compare equal; a NULL against a value gives -1, so NULLs sort before all values in
  // ascending order.
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  switch (type) {
    case KES_SQL_TINYINT:
    case KES_SQL_SMALLINT:
    case KES_SQL_INT:
    case KES_SQL_BIGINT: {
      const auto x = static_cast<int64_t>(ReadIntegerValue(a, aLength, type));
      const auto y = static_cast<int64_t>(ReadIntegerValue(b, bLength, type));
      // The difference of the two tests gives -1, 0 or 1 without the overflow a subtraction could
      // cause.
      return (x > y) - (x < y);
    }
    case KES_SQL_UNSIGNED_TINYINT:
    case KES_SQL_UNSIGNED_SMALLINT:
    case KES_SQL_UNSIGNED_INT:
    case KES_SQL_UNSIGNED_LONG_INT: {
      const uint64_t x = ReadIntegerValue(a, aLength, type);
      const uint64_t y = ReadIntegerValue(b, bLength, type);
      return (x > y) - (x < y);
    }
    case KES_SQL_FLOAT:
    case KES_SQL_REAL:
    // Doubles are read as eight bytes; float and real values are read as four bytes and widened. A
    // value shorter than its width compares as 0.
    case KES_SQL_DOUBLE: {
      double x = 0, y = 0;
      if (type == KES_SQL_DOUBLE) {
        if (aLength >= 8) memcpy(&x, a, 8);
        if (bLength >= 8) memcpy(&y, b, 8);
      } else {
        float f = 0, g = 0;
        if (aLength >= 4) memcpy(&f, a, 4);
        if (bLength >= 4) memcpy(&g, b, 4);
        x = f;
        y = g;
      }
      return (x > y) - (x < y);
    }
    case KES_SQL_DATE:
    case KES_SQL_TIME:
    case KES_SQL_DATETIME: {
      // Year (little-endian), month, day, hour, minute, second.
      auto key = [](const char* v, int32_t n) {
        // The key packs the little-endian year into the top bits, followed by the month, day,
        // hour, minute and second bytes, so the year decides first. A value shorter than
        // kDateValueSize gets key 0 and sorts with the earliest.
        uint64_t k = 0;
        if (n < kDateValueSize) return k;
        const auto* u = reinterpret_cast<const unsigned char*>(v);
        k = static_cast<uint64_t>(u[0] | (u[1] << 8));
        for (int i = 2; i <= 6; ++i) k = (k << 8) | u[i];
        return k;
      };
      const uint64_t x = key(a, aLength), y = key(b, bLength);
      return (x > y) - (x < y);
    }
    default: {
      // Other types compare byte by byte, then the shorter value comes first; for example "ab"
      // sorts before "abc".
      const size_t n = static_cast<size_t>(std::max(aLength, 0));
      const size_t m = static_cast<size_t>(std::max(bLength, 0));
      const int c = memcmp(a, b, std::min(n, m));
      if (c != 0) return c < 0 ? -1 : 1;
      return (n > m) - (n < m);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Rows

// A value that cannot be drawn or copied fails the whole row: the columns
// filled here are emptied again and the row is the caller's as it was.
static bool FillGeneratedAndDefaults(TableData* table, Vector* columns, RowObject* row) {
  // The indices set by this call are recorded so that undo frees only those, leaving every value
  // the caller supplied in the row.
  std::vector<int32_t> filled;
  auto undo = [&]() {
    for (int32_t i : filled) {
      free(row->values[i]);
      row->values[i] = nullptr;
      row->lengths[i] = 0;
    }
  };
  int32_t i = 0;
  // The column list is walked alongside the index and stops at the table's column count.
  for (VectorNode* node = columns->head; node && i < table->columnCount; node = node->next, ++i) {
    auto* column = static_cast<ColumnDefnEntry*>(node->data);
    // Only columns the caller left NULL are filled, and a generator takes precedence over a
    // default value.
    if (row->values[i]) continue;
    const char* bytes = nullptr;
    int32_t length = 0;
    int32_t id = 0;
    if (column->generatorName) {
      id = GenerateID(table->name, column);
      // A negative identifier is a failure to draw one.
      if (id < 0) {
        LogError("No identifier could be drawn for column %s of table %s: the row is not added\n",
                 column->name, table->name);
        undo();
        return false;
      }
      // The identifier's four bytes are copied into the row by AllocateAndCopyBytes below, before
      // id goes out of scope.
      bytes = reinterpret_cast<const char*>(&id);
      length = 4;
    } else if (column->defaultValue) {
      bytes = column->defaultValue;
      length = column->defaultValueLength;
    } else {
      continue;
    }
    char* value = nullptr;
    if (AllocateAndCopyBytes(&value, bytes, length) != kResultSuccess) {
      LogError("The value of column %s of table %s could not be copied: the row is not added\n",
               column->name, table->name);
      undo();
      return false;
    }
    row->values[i] = value;
    row->lengths[i] = length;
    filled.push_back(i);
  }
  return true;
}

bool AddNewRow(const char* name, RowObject* row) {
  return NoThrow<bool>("AddNewRow", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside AddNewRow() @@@@@ \n");
    TableData* table = GetTableDataByName(name);
    if (!table || !row) return false;
    Vector* columns = ColumnList(table);
    if (!columns || columns->count == 0) return false;
    // Only tables are filled; a row added to a view is linked as given.
    if (table->kind == kTableKind && !FillGeneratedAndDefaults(table, columns, row)) return false;
    // The link is cleared so a row carrying an old next pointer cannot chain other rows into the
    // list.
    row->next = nullptr;
    if (table->lastRow) {
      table->lastRow->next = row;
    } else {
      table->firstRow = row;
    }
    table->lastRow = row;
    ++table->rowCount;
    // Listeners are notified only once the row is linked and counted.
    SendNotification(row, table->name);
    return true;
  });
}

bool UpdateRowObject(const char* name, RowObject* row, const char* columnName, const char* value,
                     int32_t length) {
  return NoThrow<bool>("UpdateRowObject", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside UpdateRowObject() @@@@@ \n");
    TableData* table = GetTableDataByName(name);
    if (!table) return false;
    if (!row) {
      LogError("\t@@@@@ rowPtr passed as parameter in NULL @@@@@ \n");
      return false;
    }
    if (!columnName) return false;
    // Primary key columns of a table are never updated here.
    if (table->kind == kTableKind && IsPrimaryKeyColumn(table->tableDefn, columnName)) {
      LogError("@@@ UpdateRowObject Failed as PrimaryKey is being updated @@@\n");
      return false;
    }
    const int32_t index = FindColumn(table->kind, ColumnList(table), columnName);
    // A zero length with a null value passes this check; any positive length needs a value.
    if (index < 0 || index >= table->columnCount || length < 0 || (length > 0 && !value)) {
      return false;
    }
    if (table->kind == kTableKind && RowVersionIndex(table->tableDefn) == index) {
      LogError("UpdateRowObject: %s is the row version of %s; saving moves it\n", columnName,
               table->name);
      return false;
    }
    // The row remembers the columns changed since it was loaded or saved:
    // an update writes only those.
    if (!row->changed && table->columnCount > 0) {
      // The changed flags are allocated on the first update, one zeroed byte per column.
      row->changed = static_cast<uint8_t*>(calloc(static_cast<size_t>(table->columnCount), 1));
      if (!row->changed) return false;
    }
    char* copy = nullptr;
    // The copy is made before anything else changes, so a failed copy leaves the row's values as
    // they were.
    if (AllocateAndCopyBytes(&copy, value, length) != kResultSuccess) return false;
    char* old = row->values[index];
    row->values[index] = copy;
    row->lengths[index] = length;
    if (row->changed) row->changed[index] = 1;
    row->state |= kRowModified;
    SendNotification(row, table->name);
    // The old buffer is freed last, after the new value is in place and the notification is sent.
    free(old);
    return true;
  });
}

bool DeleteRowObject(const char* name, RowObject* row) {
  return NoThrow<bool>("DeleteRowObject", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside DeleteRowObject() @@@@@ \n");
    TableData* table = GetTableDataByName(name);
    if (!table || !row) return false;
    // A row already in the database is only flagged and stays in the list and in memory; any other
    // row is unlinked, notified and then freed.
    if (row->state & kRowInDatabase) {
      row->state |= kRowDeleted;
      return true;
    }
    // A row not found in this table's list gives false and is not freed.
    if (!UnlinkRow(table, row)) return false;
    // The notification is sent before FreeRowObject, while the row is still valid.
    SendNotification(row, table->name);
    FreeRowObject(row, table->columnCount);
    return true;
  });
}

bool DeleteAllTableRowObjects(const char* name) {
  return NoThrow<bool>("DeleteAllTableRowObjects", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside DeleteAllTableRowObjects() @@@@@ \n");
    if (!name) {
      LogError("\t tableName NULL \n");
      return false;
    }
    TableData* table = GetTableDataByName(name);
    if (!table) {
      LogError("\t GetTableDataByName returned NULL \n");
      return false;
    }
    Vector* columns = ColumnList(table);
    // Views are refused.
    if (table->kind != kTableKind || !columns || columns->count == 0) return false;
    for (RowObject* row = table->firstRow; row;) {
      RowObject* next = row->next;
      DeleteRowObject(table->name, row);
      row = next;
    }
    // True regardless of each row's own result.
    return true;
  });
}

// ---------------------------------------------------------------------------
// Selection and results

ResultData* CreateResultData(int32_t rowCount, int32_t columnCount, TableData* table) {
  return NoThrow<ResultData*>("CreateResultData", nullptr, [&]() -> ResultData* {
    (void)rowCount;
    // calloc zeroes the list ends, the cursor and the row count.
    auto* result = static_cast<ResultData*>(calloc(1, sizeof(ResultData)));
    if (!result) return nullptr;
    result->columnCount = columnCount;
    // Without a table the kind and both definitions stay zero.
    if (table) {
      result->kind = table->kind;
      result->tableDefn = table->tableDefn;
      result->viewDefn = table->viewDefn;
    }
    return result;
  });
}

bool AddRowToResultData(RowObject* row, ResultData* result) {
  return NoThrow<bool>("AddRowToResultData", false, [&]() -> bool {
    if (!row || !result) return false;
    auto* node = static_cast<ResultNode*>(calloc(1, sizeof(ResultNode)));
    if (!node) return false;
    node->row = row;
    // While the result is being built the cursor follows the last node; a
    // cursor a reader has moved stays where it is.
    const bool building = !result->first || result->cursor == result->last;
    if (result->last) {
      result->last->next = node;
    } else {
      result->first = node;
    }
    result->last = node;
    if (building) result->cursor = node;
    ++result->rowCount;
    return true;
  });
}

RowObject* GotoNextRowObject(ResultData* result) {
  if (!result) return nullptr;
  // A null cursor stands before the first node. Stepping past the last node returns null and
  // clears the cursor, so the next call starts again from the first row.
  result->cursor = result->cursor ? result->cursor->next : result->first;
  return result->cursor ? result->cursor->row : nullptr;
}

void ResetResultDataCursor(ResultData* result) {
  if (result) result->cursor = nullptr;
}

void FreeResultData(ResultData* result) {
  if (!result) return;
  // Only the nodes and the result are freed; the rows belong to their table.
  for (ResultNode* node = result->first; node;) {
    ResultNode* next = node->next;
    free(node);
    node = next;
  }
  free(result);
}

ResultData* SelectRowByRowIdx(const char* name, int32_t position) {
  LogTrace("\n\t@@@@@ Inside SelectRowByRowIdx() @@@@@ \n");
  TableData* table = GetTableDataByName(name);
  // A position past the row count, or an empty table, gives null.
  if (!table || position > table->rowCount || !table->firstRow) return nullptr;
  RowObject* row = table->firstRow;
  // Positions count from 1: position 3 takes two steps and selects the third row, and any position
  // below 2 selects the first row.
  for (int32_t i = 1; i < position && row->next; ++i) row = row->next;
  ResultData* result = CreateResultData(0, table->columnCount, table);
  if (!result) return nullptr;
  if (!AddRowToResultData(row, result)) {
    FreeResultData(result);
    return nullptr;
  }
  ResetResultDataCursor(result);
  return result;
}

char* GetColumnValueByName(const char* columnName, int32_t* length, ResultData* result) {
  return NoThrow<char*>("GetColumnValueByName", nullptr, [&]() -> char* {
    // The cursor must be on a row, so after ResetResultDataCursor this gives null until
    // GotoNextRowObject has been called.
    if (!result || !result->cursor || !columnName) return nullptr;
    const int32_t index = FindColumn(result->kind, ColumnList(result), columnName);
    if (index < 0 || index >= result->columnCount) return nullptr;
    RowObject* row = result->cursor->row;
    if (length) *length = row->lengths[index];
    // The row's own buffer is returned, not a copy.
    return row->values[index];
  });
}

uint8_t GetColumnTypeByName(const char* columnName, ResultData* result) {
  return NoThrow<uint8_t>("GetColumnTypeByName", 0, [&]() -> uint8_t {
    if (!result || !columnName) return 0;
    Vector* columns = ColumnList(result);
    for (VectorNode* node = columns ? columns->head : nullptr; node; node = node->next) {
      const char* name = nullptr;
      if (result->kind == kTableKind) {
        name = static_cast<ColumnDefnEntry*>(node->data)->name;
      } else {
        // A view column is matched by the name of the column it takes from its source.
        const ColumnDefnEntry* source = static_cast<ViewColumnDefn*>(node->data)->column;
        name = source ? source->name : nullptr;
      }
      // The name is matched with case ignored; no match gives type 0.
      if (name && CompareStringNoCase(name, columnName) == 0)
        return ColumnType(result->kind, node->data);
    }
    return 0;
  });
}

const char* GetColumnNameByIndex(int32_t index, ResultData* result) {
  return NoThrow<const char*>("GetColumnNameByIndex", nullptr, [&]() -> const char* {
    if (!result) return nullptr;
    VectorNode* node = ElementAt(ColumnList(result), index);
    return node ? ColumnName(result->kind, node->data) : nullptr;
  });
}

const char* GetTableNameFromResultData(ResultData* result) {
  if (!result) return nullptr;
  if (result->kind == kTableKind) return result->tableDefn ? result->tableDefn->name : nullptr;
  if (!result->viewDefn || result->viewDefn->baseTableCount == 0) return nullptr;
  // A view's result is named after its first base table.
  return result->viewDefn->baseTables[0];
}

bool SortResultSet(ResultData* result, const char* columnName, uint8_t order) {
  return NoThrow<bool>("SortResultSet", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside SortResultSet() @@@@@ \n");
    if (!result || !columnName) return false;
    Vector* columns = ColumnList(result);
    if (!columns || columns->count == 0) return false;
    const int32_t index = FindColumn(result->kind, columns, columnName);
    if (index < 0 || index >= result->columnCount) return false;
    // With fewer than two nodes, a single row is reported as sorted, while an empty result gives
    // false.
    if (!result->first || !result->first->next) {
      if (result->rowCount == 1) {
        LogDebug("Number of Rows is 1 for the Relvar to be Sorted \n");
        return true;
      }
      return false;
    }
    const uint8_t type = ColumnType(result->kind, ElementAt(columns, index)->data);
    std::vector<ResultNode*> nodes;
    for (ResultNode* node = result->first; node; node = node->next) nodes.push_back(node);
    // Stable: equal keys keep their order, as the exchange sort of adjacent
    // pairs would, in O(n log n).
    std::stable_sort(nodes.begin(), nodes.end(), [&](const ResultNode* a, const ResultNode* b) {
      const int c = CompareValues(a->row->values[index], a->row->lengths[index],
                                  b->row->values[index], b->row->lengths[index], type);
      // Order 1 sorts ascending; any other value sorts descending.
      return order == 1 ? c < 0 : c > 0;
    });
    // The nodes are relinked in sorted order. The cursor is not moved, so it stays on the same
    // node wherever that node now lies.
    for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i]->next = nodes[i + 1];
    nodes.back()->next = nullptr;
    result->first = nodes.front();
    result->last = nodes.back();
    return true;
  });
}
