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

/** A column of a custom view. */
struct ViewColumnDefn {
  const char* name;         ///< borrowed
  int32_t number;           ///< the creator's; not interpreted
  uint8_t flag;             ///< the creator's; not interpreted
  ColumnDefnEntry* column;  ///< the source column (borrowed): gives the type
};

/** The definition of a custom view over base tables. */
struct CustomViewDefn {
  uint8_t baseTableCount;  ///< the number of base tables
  char** baseTables;       ///< the first is the view's principal table
  Vector* columns;         ///< of ViewColumnDefn
};

/** An in-memory table or custom view. */
struct TableData {
  char* name;                ///< its name, unique among loaded tables (case ignored)
  uint8_t kind;              ///< kTableKind or kViewKind
  TableDefn* tableDefn;      ///< kind 1, borrowed
  CustomViewDefn* viewDefn;  ///< kind 2, owned
  int32_t columnCount;       ///< the number of values of every row
  int32_t rowCount;          ///< the number of rows in the list
  RowObject* firstRow;       ///< the first row, in insertion order
  RowObject* lastRow;        ///< the list's tail, so adding a row costs no walk
};

/** A node of a selection. */
struct ResultNode {
  RowObject* row;    ///< the row, borrowed from its table
  ResultNode* next;  ///< the next node
};

/** A selection: a list of borrowed rows of one table or view, with a cursor. */
struct ResultData {
  ResultNode* first;         ///< the first node
  uint8_t kind;              ///< kTableKind or kViewKind, copied from the table
  TableDefn* tableDefn;      ///< kind 1
  CustomViewDefn* viewDefn;  ///< kind 2
  int32_t rowCount;          ///< the number of nodes
  int32_t columnCount;       ///< the number of columns, copied from the table
  ResultNode* cursor;        ///< the current node; none before the first move
  ResultNode* last;          ///< the last node
};

// The registry.
/** Takes: table name. Returns: bool. Makes an empty TableData for a defined table. */
TAVRIX_API bool CreateTable(const char* tableName);
/** Takes: view name, CustomViewDefn pointer. Returns: bool. Makes an empty view; takes over the
 * definition. */
TAVRIX_API bool CreateCustomViewData(const char* viewName, CustomViewDefn* viewDefn);
/** Takes: name. Returns: TableData pointer or none. */
TAVRIX_API TableData* GetTableDataByName(const char* name);
/// The table registry (TableData*, in creation order); read it, never change it.
TAVRIX_API Vector* GetTableDataList(void);
/** TableData pointer: frees the name, every row and, for a view, the view definition; the caller
 * unlinks and frees the record. */
TAVRIX_API void FreeTableData(TableData* table);
/** Takes: name. Returns: bool; unlinks the table from the registry and frees it. */
TAVRIX_API bool UnLoadTable(const char* name);
/** frees every table and empties the registry; returns 1. */
TAVRIX_API uint8_t UnLoadAllTable(void);
/** Takes: name. Returns: for a view, its principal table's name; for anything else, the name
 * itself. */
TAVRIX_API const char* GetTableNameOfView(const char* name);

// Custom views.
/** Takes: base-table count (byte), base-table names array, Vector of ViewColumnDefn. Returns:
 * CustomViewDefn pointer, or none with "Could not allocate memory for CustomViewDefn\\n" at
 * error level. */
TAVRIX_API CustomViewDefn* CreateCustomViewDefn(uint8_t baseTableCount, char** baseTables,
                                                Vector* columns);
/** Takes: column name, integer, byte, ColumnDefnEntry pointer. Returns: ViewColumnDefn pointer,
 * or none with "Could not allocate memory for ViewColumnDefn\\n" at error level. */
TAVRIX_API ViewColumnDefn* CreateViewColumnDefn(const char* name, int32_t number, uint8_t flag,
                                                ColumnDefnEntry* column);
/** frees the view columns, their list, the base-table names and the names array. */
TAVRIX_API void FreeCustomViewDefn(CustomViewDefn* viewDefn);

// Rows.
/** Takes: name, RowObject pointer. Returns: bool. Takes over the row. */
TAVRIX_API bool AddNewRow(const char* name, RowObject* row);
/** Takes: name, RowObject pointer, column name, value bytes, length. Returns: bool. */
TAVRIX_API bool UpdateRowObject(const char* name, RowObject* row, const char* columnName,
                                const char* value, int32_t length);
/** Takes: name, RowObject pointer. Returns: bool. */
TAVRIX_API bool DeleteRowObject(const char* name, RowObject* row);
/** Takes: name, criteria text. Returns: bool. */
TAVRIX_API bool DeleteRowObjectByCriteria(const char* name, const char* criteria);
/** Takes: name. Returns: bool. */
TAVRIX_API bool DeleteAllTableRowObjects(const char* name);

// Selection and results.
/** Takes: name, criteria text or none. Returns: ResultData pointer or none. */
TAVRIX_API ResultData* SelectRows(const char* name, const char* criteria);
/** Takes: name, 1-based row position. Returns: ResultData pointer with at most one row, or none. */
TAVRIX_API ResultData* SelectRowByRowIdx(const char* name, int32_t position);
/** Takes: initial row count (0), column count, TableData pointer. Returns: empty ResultData. */
TAVRIX_API ResultData* CreateResultData(int32_t rowCount, int32_t columnCount, TableData* table);
/** Takes: RowObject pointer, ResultData pointer. Returns: bool. */
TAVRIX_API bool AddRowToResultData(RowObject* row, ResultData* result);
/** Takes: ResultData pointer. Returns: the next row or none. */
TAVRIX_API RowObject* GotoNextRowObject(ResultData* result);
/** ResultData pointer; the next GotoNextRowObject returns the first row. */
TAVRIX_API void ResetResultDataCursor(ResultData* result);
/** ResultData pointer. */
TAVRIX_API void FreeResultData(ResultData* result);
/** Takes: table name, column name, criteria text, pointer to a length (4-byte integer). Returns:
 * value buffer of the first selected row, borrowed from the row; the length is stored through
 * the pointer. */
TAVRIX_API char* GetColumnValue(const char* tableName, const char* columnName, const char* criteria,
                                int32_t* length);
/** Takes: column name, pointer to a length, ResultData pointer. Returns: value buffer of the row
 * under the cursor, borrowed. */
TAVRIX_API char* GetColumnValueByName(const char* columnName, int32_t* length, ResultData* result);
/** Takes: column name, ResultData pointer. Returns: type code or 0. */
TAVRIX_API uint8_t GetColumnTypeByName(const char* columnName, ResultData* result);
/** Takes: column index, ResultData pointer. Returns: column name (borrowed) or none. */
TAVRIX_API const char* GetColumnNameByIndex(int32_t index, ResultData* result);
/** Takes: ResultData pointer. Returns: the table's name, or the view's principal table name. */
TAVRIX_API const char* GetTableNameFromResultData(ResultData* result);
/** Takes: ResultData pointer, column name, order byte (1 ascending, anything else descending).
 * Returns: bool. */
TAVRIX_API bool SortResultSet(ResultData* result, const char* columnName, uint8_t order);

/// Diagnostics (debug level); the text forms are new texts to free.
TAVRIX_API void PrintTableData(const char* name);
/** name; log the table at debug level. */
TAVRIX_API void PrintCustomViewData(const char* name);
/** ResultData pointer. */
TAVRIX_API void PrintResultData(ResultData* result);
/** Takes: name. Returns: newly allocated text, or none. */
TAVRIX_API char* ToStringTableData(const char* name);
/** Takes: name. Returns: newly allocated text, or none. */
TAVRIX_API char* ToStringCustomViewData(const char* name);

TAVRIX_END_DECLS

#endif /* TAVRIX_TABLES_H */
