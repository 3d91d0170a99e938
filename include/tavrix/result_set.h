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

/** A result-set column: its name and type. */
struct ColumnInfo {
  char* name;        ///< the column name
  uint8_t dataType;  ///< the type code of its values
};

/// One value of a row; an absent data buffer (length 0) is the SQL NULL.
struct ResultValue {
  char* data;      ///< the value in the binary form of its column type; none is NULL
  int32_t length;  ///< its length in bytes
  /// 1 when the value and its bytes are part of its row's own allocation (the
  /// rows a query reads): they are freed with the row, and FreeResultValues
  /// leaves them; 0 for a value of its own (AppendResultValue).
  uint8_t inRow;
  ResultValue* next;  ///< the next value of the row
  ResultValue* last;  ///< kept on the first value of a list: appending is O(1)
};

/** A row of a result set. */
struct ResultRow {
  ResultValue* values;  ///< its values, in column order
  ResultRow* next;      ///< the next row
  ResultRow* last;      ///< kept on the first row of a list
};

/** The rows a query delivered, with their columns, read through a cursor. */
struct ResultSet {
  int32_t columnCount;   ///< the number of columns
  int32_t rowCount;      ///< the number of rows
  ColumnInfo** columns;  ///< columnCount records
  ResultRow* rows;       ///< the first row
  ResultRow* cursor;     ///< none before the first move
};

/** Receives a query's rows as they arrive (ExecuteQueryRows), so that a
 * caller that keeps them in its own records never holds a result set too. */
typedef struct QueryRowSink {
  /// Called once, before the first row, with the result's columns (borrowed
  /// until the query ends); false stops the query, which then fails.
  bool (*columns)(ColumnInfo* const* columns, int32_t count, void* context);
  /// Called for each row, in order, with count values in the binary form of
  /// their column types and their lengths, borrowed until the call returns;
  /// a value of none is the SQL NULL.  False stops the query, which then fails.
  bool (*row)(const char* const* values, const int32_t* lengths, void* context);
  void* context;  ///< handed to both calls
} QueryRowSink;

/// Takes over rows and columns (a columnCount array of records) when it
/// succeeds; none when out of memory or given a negative count.
TAVRIX_API ResultSet* CreateResultSet(ResultRow* rows, ColumnInfo** columns, int32_t columnCount);
/// The list (or a new one) with a copy of the bytes at its end; no bytes make
/// the SQL NULL.  None, the list unchanged, when out of memory.
TAVRIX_API ResultValue* AppendResultValue(ResultValue* values, int32_t length, const char* bytes);
/// The list (or a new one) with a new row holding values at its end.  None,
/// the list unchanged and values still the caller's, when out of memory.
TAVRIX_API ResultRow* AppendResultRow(ResultRow* rows, ResultValue* values);
/** Takes: column name, data type. Returns: a ColumnInfo record with a copied name. */
TAVRIX_API ColumnInfo* CreateColumnInfo(const char* name, uint8_t dataType);

/** Takes: ResultSet. Returns: the next row (the first when the cursor is none), or none at the
 * end. */
TAVRIX_API ResultRow* GotoNextResultRow(ResultSet* set);
/** cursor back to none. */
TAVRIX_API void ResetResultSetCursor(ResultSet* set);
/// The cursor row's value of the column (name compared without case),
/// borrowed, and its length; none (length 0) when not found or NULL.
TAVRIX_API char* GetResultValueByName(const char* name, int32_t* length, ResultSet* set);
/** Takes: column name, ResultSet. Returns: type byte or 0. */
TAVRIX_API uint8_t GetResultColumnType(const char* name, ResultSet* set);
/** Takes: index, ResultSet. Returns: name or none when the index is not below the column count. */
TAVRIX_API const char* GetResultColumnName(int32_t index, ResultSet* set);
/** logs at debug level the column names ("\%-s\\t" each, then "\\n") and per row each value:
 * types 1 to 10 "\%-d\\t" (or "NULL\\t" when absent), types 16, 17, 18 the date-time text with
 * "\%-s\\t", every other type its bytes with "\%-s\\t"; a newline after each row. */
TAVRIX_API void PrintResultSet(ResultSet* set);

/** frees the column names and information array, every value, row and the set. */
TAVRIX_API void FreeResultSet(ResultSet* set);
/** Frees a row list: each row with its values. */
TAVRIX_API void FreeResultRows(ResultRow* rows);
/** Frees a value list: each value of its own with its bytes; a value that is part of its row
 * (inRow) is left to the row. */
TAVRIX_API void FreeResultValues(ResultValue* values);
/** Frees a column-information array of the given count: each record, its name and the array. */
TAVRIX_API void FreeColumnInfos(ColumnInfo** columns, int32_t count);

TAVRIX_END_DECLS

#endif /* TAVRIX_RESULT_SET_H */
