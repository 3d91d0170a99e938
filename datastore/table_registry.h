// The registry of in-memory tables and custom views: the records of tables,
// views and selections, and the one process-wide list that holds every
// loaded table in creation order.  Lookups walk the list by name, case
// ignored.
#pragma once

#include <cstdint>

#include "../model/row.h"
#include "../model/table_defn.h"
#include "../runtime/vector.h"

inline constexpr uint8_t kTableKind = 1;
inline constexpr uint8_t kViewKind = 2;

struct ViewColumnDefn {
  const char* name;         // borrowed
  int32_t number;           // the creator's; not interpreted
  uint8_t flag;             // the creator's; not interpreted
  ColumnDefnEntry* column;  // the source column (borrowed): gives the type
};

struct CustomViewDefn {
  uint8_t baseTableCount;
  char** baseTables;  // the first is the view's principal table
  Vector* columns;    // of ViewColumnDefn
};

struct TableData {
  char* name;
  uint8_t kind;
  TableDefn* tableDefn;      // kind 1, borrowed
  CustomViewDefn* viewDefn;  // kind 2, owned
  int32_t columnCount;
  int32_t rowCount;
  RowObject* firstRow;
  RowObject* lastRow;  // the list's tail, so adding a row costs no walk
};

struct ResultNode {
  RowObject* row;
  ResultNode* next;
};

struct ResultData {
  ResultNode* first;
  uint8_t kind;
  TableDefn* tableDefn;      // kind 1
  CustomViewDefn* viewDefn;  // kind 2
  int32_t rowCount;
  int32_t columnCount;
  ResultNode* cursor;
  ResultNode* last;
};

// The registry.
bool CreateTable(const char* tableName);
bool CreateCustomViewData(const char* viewName, CustomViewDefn* viewDefn);
TableData* GetTableDataByName(const char* name);
// The table registry (TableData*, in creation order); read it, never change it.
Vector* GetTableDataList();
void FreeTableData(TableData* table);
bool UnLoadTable(const char* name);
uint8_t UnLoadAllTable();
const char* GetTableNameOfView(const char* name);

// Custom views.
CustomViewDefn* CreateCustomViewDefn(uint8_t baseTableCount, char** baseTables, Vector* columns);
ViewColumnDefn* CreateViewColumnDefn(const char* name, int32_t number, uint8_t flag,
                                     ColumnDefnEntry* column);
void FreeCustomViewDefn(CustomViewDefn* viewDefn);

// The store lock's key (criteria work and saving hold it).
const void* GetStoreLockKey();

// The columns of a table (ColumnDefnEntry*) or of a view (ViewColumnDefn*),
// and the name, type and position (case ignored; -1 when absent) of one.
Vector* ColumnList(const TableData* table);
Vector* ColumnList(const ResultData* result);
const char* ColumnName(uint8_t kind, const void* element);
uint8_t ColumnType(uint8_t kind, const void* element);
int32_t FindColumn(uint8_t kind, Vector* columns, const char* name);
