// The in-memory tables: whole tables (and custom views over them) held as
// lists of rows, selected by criteria text, changed, added to and deleted
// from, with every change told to the change listeners.  The records and the
// registry are in table_registry.h; rows and results live in table_data.cpp,
// criteria work in table_criteria.cpp, listings in table_print.cpp.  Selections are
// ResultData lists of borrowed rows with a cursor.  Only criteria work and
// saving take the store lock; callers sharing tables between threads
// serialise their own access.
#pragma once

#include <cstdint>

#include "../model/criteria_parser.h"
#include "../model/row.h"
#include "../model/table_defn.h"
#include "../runtime/vector.h"
#include "table_registry.h"

// Rows.
bool AddNewRow(const char* name, RowObject* row);
bool UpdateRowObject(const char* name, RowObject* row, const char* columnName, const char* value,
                     int32_t length);
bool DeleteRowObject(const char* name, RowObject* row);
bool DeleteRowObjectByCriteria(const char* name, const char* criteria);
bool DeleteAllTableRowObjects(const char* name);

// Selection and results.
ResultData* SelectRows(const char* name, const char* criteria);
ResultData* SelectRowByRowIdx(const char* name, int32_t position);
ResultData* CreateResultData(int32_t rowCount, int32_t columnCount, TableData* table);
bool AddRowToResultData(RowObject* row, ResultData* result);
RowObject* GotoNextRowObject(ResultData* result);
void ResetResultDataCursor(ResultData* result);
void FreeResultData(ResultData* result);
char* GetColumnValue(const char* tableName, const char* columnName, const char* criteria,
                     int32_t* length);
char* GetColumnValueByName(const char* columnName, int32_t* length, ResultData* result);
uint8_t GetColumnTypeByName(const char* columnName, ResultData* result);
const char* GetColumnNameByIndex(int32_t index, ResultData* result);
const char* GetTableNameFromResultData(ResultData* result);
bool SortResultSet(ResultData* result, const char* columnName, uint8_t order);

// Diagnostics (debug level); the text forms are new texts to free.
void PrintTableData(const char* name);
void PrintCustomViewData(const char* name);
void PrintResultData(ResultData* result);
char* ToStringTableData(const char* name);
char* ToStringCustomViewData(const char* name);

// Criteria text bound to a table definition's columns, for rows that are
// not in a loaded table (the row units of data objects): none for a parse
// failure or a definition without columns.  A row matches as in SelectRows.
struct BoundCriteria;
BoundCriteria* BindCriteria(TableDefn* defn, const char* criteria);
bool CriteriaMatchRow(const BoundCriteria* criteria, const RowObject* row);
void FreeBoundCriteria(BoundCriteria* criteria);
