/**
@file
@brief Tables, rows and selections.

Tables, rows and selections: whole tables (and custom views over them)
held in memory as lists of rows, selected by criteria text, changed,
added to and deleted from, with every change told to the change
listeners.  Selections are ResultData lists of borrowed rows with a cursor.
*/
#ifndef TAVRIX_TABLES_H
#define TAVRIX_TABLES_H

#include "tavrix/base.h"

TAVRIX_BEGIN_DECLS

enum {
  kTableKind = 1,
  kViewKind = 2,
};

struct ViewColumnDefn {
  const char* name;         ///< borrowed
  int32_t number;           ///< the creator's; not interpreted
  uint8_t flag;             ///< the creator's; not interpreted
  ColumnDefnEntry* column;  ///< the source column (borrowed): gives the type
};

struct CustomViewDefn {
  uint8_t baseTableCount;
  char** baseTables;  ///< the first is the view's principal table
  Vector* columns;    ///< of ViewColumnDefn
};

struct TableData {
  char* name;
  uint8_t kind;
  TableDefn* tableDefn;      ///< kind 1, borrowed
  CustomViewDefn* viewDefn;  ///< kind 2, owned
  int32_t columnCount;
  int32_t rowCount;
  RowObject* firstRow;
  RowObject* lastRow;  ///< the list's tail, so adding a row costs no walk
};

struct ResultNode {
  RowObject* row;
  ResultNode* next;
};

struct ResultData {
  ResultNode* first;
  uint8_t kind;
  TableDefn* tableDefn;      ///< kind 1
  CustomViewDefn* viewDefn;  ///< kind 2
  int32_t rowCount;
  int32_t columnCount;
  ResultNode* cursor;
  ResultNode* last;
};

/// The registry.
TAVRIX_API bool CreateTable(const char* tableName);
TAVRIX_API bool CreateCustomViewData(const char* viewName, CustomViewDefn* viewDefn);
TAVRIX_API TableData* GetTableDataByName(const char* name);
/// The table registry (TableData*, in creation order); read it, never change it.
TAVRIX_API Vector* GetTableDataList(void);
TAVRIX_API void FreeTableData(TableData* table);
TAVRIX_API bool UnLoadTable(const char* name);
TAVRIX_API uint8_t UnLoadAllTable(void);
TAVRIX_API const char* GetTableNameOfView(const char* name);

/// Custom views.
TAVRIX_API CustomViewDefn* CreateCustomViewDefn(uint8_t baseTableCount, char** baseTables,
                                                Vector* columns);
TAVRIX_API ViewColumnDefn* CreateViewColumnDefn(const char* name, int32_t number, uint8_t flag,
                                                ColumnDefnEntry* column);
TAVRIX_API void FreeCustomViewDefn(CustomViewDefn* viewDefn);

/// Rows.
TAVRIX_API bool AddNewRow(const char* name, RowObject* row);
TAVRIX_API bool UpdateRowObject(const char* name, RowObject* row, const char* columnName,
                                const char* value, int32_t length);
TAVRIX_API bool DeleteRowObject(const char* name, RowObject* row);
TAVRIX_API bool DeleteRowObjectByCriteria(const char* name, const char* criteria);
TAVRIX_API bool DeleteAllTableRowObjects(const char* name);

/// Selection and results.
TAVRIX_API ResultData* SelectRows(const char* name, const char* criteria);
TAVRIX_API ResultData* SelectRowByRowIdx(const char* name, int32_t position);
TAVRIX_API ResultData* CreateResultData(int32_t rowCount, int32_t columnCount, TableData* table);
TAVRIX_API bool AddRowToResultData(RowObject* row, ResultData* result);
TAVRIX_API RowObject* GotoNextRowObject(ResultData* result);
TAVRIX_API void ResetResultDataCursor(ResultData* result);
TAVRIX_API void FreeResultData(ResultData* result);
TAVRIX_API char* GetColumnValue(const char* tableName, const char* columnName, const char* criteria,
                                int32_t* length);
TAVRIX_API char* GetColumnValueByName(const char* columnName, int32_t* length, ResultData* result);
TAVRIX_API uint8_t GetColumnTypeByName(const char* columnName, ResultData* result);
TAVRIX_API const char* GetColumnNameByIndex(int32_t index, ResultData* result);
TAVRIX_API const char* GetTableNameFromResultData(ResultData* result);
TAVRIX_API bool SortResultSet(ResultData* result, const char* columnName, uint8_t order);

/// Diagnostics (debug level); the text forms are new texts to free.
TAVRIX_API void PrintTableData(const char* name);
TAVRIX_API void PrintCustomViewData(const char* name);
TAVRIX_API void PrintResultData(ResultData* result);
TAVRIX_API char* ToStringTableData(const char* name);
TAVRIX_API char* ToStringCustomViewData(const char* name);

TAVRIX_END_DECLS

#endif /* TAVRIX_TABLES_H */
