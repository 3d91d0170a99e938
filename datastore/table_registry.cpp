/*
 * Keeps the process-wide list of TableData records and answers the column questions whose answers
 * differ between tables and views. CreateTable and CreateCustomViewData create each record with
 * calloc and append it to gs_tables. GetTableDataByName finds a record again by walking the list,
 * case ignored. UnLoadTable and UnLoadAllTable unlink a record and then release it through
 * FreeTableData. gs_storeLock holds no data: only its address serves as the store lock's key. None
 * of these functions lock the list.
 */
#include "datastore/table_registry.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "model/column_value.h"
#include "runtime/conversions.h"
#include "runtime/datetime.h"
#include "runtime/locktable.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

namespace {

// The list owns its records; names are unique, case ignored, because both creators refuse a name
// that already exists.
Vector gs_tables;  // of TableData*, in creation order
char gs_storeLock;

}  // namespace

// ---------------------------------------------------------------------------
// Column lists of tables and views

// The columns of a table (ColumnDefnEntry*) or of a view (ViewColumnDefn*).
Vector* ColumnList(const TableData* table) {
  // Any kind other than kTableKind is treated as a view.
  if (table->kind == kTableKind) return table->tableDefn ? table->tableDefn->columns : nullptr;
  return table->viewDefn ? table->viewDefn->columns : nullptr;
}

Vector* ColumnList(const ResultData* result) {
  if (result->kind == kTableKind) return result->tableDefn ? result->tableDefn->columns : nullptr;
  return result->viewDefn ? result->viewDefn->columns : nullptr;
}

// Name and type of a column list's element.
const char* ColumnName(uint8_t kind, const void* element) {
  if (kind == kTableKind) return static_cast<const ColumnDefnEntry*>(element)->name;
  return static_cast<const ViewColumnDefn*>(element)->name;
}

uint8_t ColumnType(uint8_t kind, const void* element) {
  if (kind == kTableKind) return static_cast<const ColumnDefnEntry*>(element)->dataType;
  // A view column takes the type of the table column it points to, and 0 when it points to none.
  const ColumnDefnEntry* source = static_cast<const ViewColumnDefn*>(element)->column;
  return source ? source->dataType : 0;
}

// Position of a column by name (case ignored), or -1.
int32_t FindColumn(uint8_t kind, Vector* columns, const char* name) {
  if (!columns || !name) return -1;
  int32_t i = 0;
  // The position counts every node, so it is the index of that column's value in a row.
  for (VectorNode* node = columns->head; node; node = node->next, ++i) {
    const char* columnName = ColumnName(kind, node->data);
    if (columnName && CompareStringNoCase(columnName, name) == 0) return i;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// The registry

const void* GetStoreLockKey() {
  // The address stays fixed for the life of the process, so every caller gets the same key.
  return NoThrow<const void*>("GetStoreLockKey", nullptr,
                              [&]() -> const void* { return &gs_storeLock; });
}

Vector* GetTableDataList() { return &gs_tables; }

TableData* GetTableDataByName(const char* name) {
  return NoThrow<TableData*>("GetTableDataByName", nullptr, [&]() -> TableData* {
    // The first match in creation order wins.
    if (!name) return nullptr;
    for (VectorNode* node = gs_tables.head; node; node = node->next) {
      auto* table = static_cast<TableData*>(node->data);
      if (table->name && CompareStringNoCase(table->name, name) == 0) return table;
    }
    return nullptr;
  });
}

bool CreateTable(const char* tableName) {
  return NoThrow<bool>("CreateTable", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside CreateTable() @@@@@ \n");
    // A table needs a definition from GetTableDefn, and a name already in use (in any case) is
    // refused.
    TableDefn* defn = GetTableDefn(tableName);
    if (!defn || GetTableDataByName(tableName)) return false;
    auto* table = static_cast<TableData*>(calloc(1, sizeof(TableData)));
    if (!table || AllocateAndCopyString(&table->name, tableName) != kResultSuccess) {
      free(table);
      return false;
    }
    table->kind = kTableKind;
    table->tableDefn = defn;
    // columnCount is fixed here; it is the count given to FreeRowObject for every row of the
    // table.
    table->columnCount = defn->columns ? defn->columns->count : 0;
    // If the record cannot be appended, its name and the record itself are freed, so nothing is
    // left half registered.
    if (AddElementData(&gs_tables, table) != kResultSuccess) {
      free(table->name);
      free(table);
      return false;
    }
    return true;
  });
}

bool CreateCustomViewData(const char* viewName, CustomViewDefn* viewDefn) {
  return NoThrow<bool>("CreateCustomViewData", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside CreateCustomViewData() @@@@@ \n");
    // The view definition is not copied: the record takes it over, and FreeTableData frees it.
    if (!viewName || !viewDefn || GetTableDataByName(viewName)) return false;
    auto* table = static_cast<TableData*>(calloc(1, sizeof(TableData)));
    if (!table || AllocateAndCopyString(&table->name, viewName) != kResultSuccess) {
      free(table);
      return false;
    }
    table->kind = kViewKind;
    table->viewDefn = viewDefn;
    table->columnCount = viewDefn->columns ? viewDefn->columns->count : 0;
    if (AddElementData(&gs_tables, table) != kResultSuccess) {
      free(table->name);
      free(table);
      return false;
    }
    return true;
  });
}

// Frees the rows, the name and, for a view, its definition; a table's TableDefn is left alone. It
// neither frees the record nor unlinks it, so callers must do both.
void FreeTableData(TableData* table) {
  LogTrace("\n\t@@@@@ Inside FreeTableData() @@@@@ \n");
  if (!table) return;
  for (RowObject* row = table->firstRow; row;) {
    RowObject* next = row->next;
    FreeRowObject(row, table->columnCount);
    row = next;
  }
  table->firstRow = nullptr;
  table->lastRow = nullptr;
  table->rowCount = 0;
  if (table->kind == kViewKind) FreeCustomViewDefn(table->viewDefn);
  table->viewDefn = nullptr;
  free(table->name);
  table->name = nullptr;
}

bool UnLoadTable(const char* name) {
  LogTrace("\n\t@@@@@ Inside UnLoadTable() @@@@@ \n");
  TableData* table = GetTableDataByName(name);
  if (!table) return false;
  int32_t position = 0;
  // The search always finds the record, because the lookup above just found it in this list.
  for (VectorNode* node = gs_tables.head; node && node->data != table; node = node->next) {
    ++position;
  }
  // The record is unlinked before it is freed, so the list never points at freed memory.
  DeleteElementAt(&gs_tables, position);
  FreeTableData(table);
  free(table);
  return true;
}

uint8_t UnLoadAllTable() {
  return NoThrow<uint8_t>("UnLoadAllTable", 0, [&]() -> uint8_t {
    LogTrace("\n\t@@@@@ Inside UnLoadAllTable() @@@@@ \n");
    // Always removes the head, so the loop ends when the list is empty; the result is 1 unless an
    // exception turns it into 0.
    while (gs_tables.count > 0) {
      auto* table = static_cast<TableData*>(gs_tables.head->data);
      DeleteElementAt(&gs_tables, 0);
      FreeTableData(table);
      free(table);
    }
    return 1;
  });
}

const char* GetTableNameOfView(const char* name) {
  TableData* table = GetTableDataByName(name);
  // For a view with base tables, gives the first base table's name; otherwise, and for an unknown
  // name, it gives back the name it was passed.
  if (table && table->kind == kViewKind && table->viewDefn && table->viewDefn->baseTableCount > 0) {
    return table->viewDefn->baseTables[0];
  }
  return name;
}

// ---------------------------------------------------------------------------
// Custom views

CustomViewDefn* CreateCustomViewDefn(uint8_t baseTableCount, char** baseTables, Vector* columns) {
  // The name array and the column list are stored as given, not copied. FreeCustomViewDefn later
  // frees each name, the array, every column element and the list, so all of them must come from
  // malloc-family allocation.
  return NoThrow<CustomViewDefn*>("CreateCustomViewDefn", nullptr, [&]() -> CustomViewDefn* {
    auto* view = static_cast<CustomViewDefn*>(calloc(1, sizeof(CustomViewDefn)));
    if (!view) {
      LogError("Could not allocate memory for CustomViewDefn\n");
      return nullptr;
    }
    view->baseTableCount = baseTableCount;
    view->baseTables = baseTables;
    view->columns = columns;
    return view;
  });
}

ViewColumnDefn* CreateViewColumnDefn(const char* name, int32_t number, uint8_t flag,
                                     ColumnDefnEntry* column) {
  return NoThrow<ViewColumnDefn*>("CreateViewColumnDefn", nullptr, [&]() -> ViewColumnDefn* {
    auto* viewColumn = static_cast<ViewColumnDefn*>(calloc(1, sizeof(ViewColumnDefn)));
    if (!viewColumn) {
      LogError("Could not allocate memory for ViewColumnDefn\n");
      return nullptr;
    }
    // Only the pointer to the name is kept; FreeCustomViewDefn frees the element but not this
    // name.
    viewColumn->name = name;
    viewColumn->number = number;
    viewColumn->flag = flag;
    viewColumn->column = column;
    return viewColumn;
  });
}

void FreeCustomViewDefn(CustomViewDefn* viewDefn) {
  if (!viewDefn) return;
  if (viewDefn->columns) {
    // Frees each ViewColumnDefn element first, then the list's nodes, then the list itself.
    for (VectorNode* node = viewDefn->columns->head; node; node = node->next) free(node->data);
    FreeVector(viewDefn->columns);
    free(viewDefn->columns);
  }
  for (int32_t i = 0; viewDefn->baseTables && i < viewDefn->baseTableCount; ++i) {
    free(viewDefn->baseTables[i]);
  }
  free(viewDefn->baseTables);
  free(viewDefn);
}
