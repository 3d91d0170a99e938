/**
@file
@brief Query result sets.

Query result sets: the rows a database query delivers, self-describing
(column names and types) with values already in their column type's
binary form, read through a cursor.
*/
#ifndef TAVRIX_RESULT_SET_H
#define TAVRIX_RESULT_SET_H

#include "tavrix/base.h"

TAVRIX_BEGIN_DECLS

struct ColumnInfo {
  char* name;
  uint8_t dataType;
};

/// One value of a row; an absent data buffer (length 0) is the SQL NULL.
struct ResultValue {
  char* data;
  int32_t length;
  ResultValue* next;
  ResultValue* last;  ///< kept on the first value of a list: appending is O(1)
};

struct ResultRow {
  ResultValue* values;
  ResultRow* next;
  ResultRow* last;  ///< kept on the first row of a list
};

struct ResultSet {
  int32_t columnCount;
  int32_t rowCount;
  ColumnInfo** columns;  ///< columnCount records
  ResultRow* rows;
  ResultRow* cursor;  ///< none before the first move
};

/// Takes over rows and columns (a columnCount array of records) when it
/// succeeds; none when out of memory or given a negative count.
TAVRIX_API ResultSet* CreateResultSet(ResultRow* rows, ColumnInfo** columns, int32_t columnCount);
/// The list (or a new one) with a copy of the bytes at its end; no bytes make
/// the SQL NULL.  None, the list unchanged, when out of memory.
TAVRIX_API ResultValue* AppendResultValue(ResultValue* values, int32_t length, const char* bytes);
/// The list (or a new one) with a new row holding values at its end.  None,
/// the list unchanged and values still the caller's, when out of memory.
TAVRIX_API ResultRow* AppendResultRow(ResultRow* rows, ResultValue* values);
TAVRIX_API ColumnInfo* CreateColumnInfo(const char* name, uint8_t dataType);

TAVRIX_API ResultRow* GotoNextResultRow(ResultSet* set);
TAVRIX_API void ResetResultSetCursor(ResultSet* set);
/// The cursor row's value of the column (name compared without case),
/// borrowed, and its length; none (length 0) when not found or NULL.
TAVRIX_API char* GetResultValueByName(const char* name, int32_t* length, ResultSet* set);
TAVRIX_API uint8_t GetResultColumnType(const char* name, ResultSet* set);
TAVRIX_API const char* GetResultColumnName(int32_t index, ResultSet* set);
TAVRIX_API void PrintResultSet(ResultSet* set);

TAVRIX_API void FreeResultSet(ResultSet* set);
TAVRIX_API void FreeResultRows(ResultRow* rows);
TAVRIX_API void FreeResultValues(ResultValue* values);
TAVRIX_API void FreeColumnInfos(ColumnInfo** columns, int32_t count);

TAVRIX_END_DECLS

#endif /* TAVRIX_RESULT_SET_H */
