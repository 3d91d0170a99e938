/**
@file
@brief The row record.

The row record: one value buffer per column with its length, and the
state bits that say what saving has to do with the row.  Rows of tables,
of data objects and of query conversions are all this record.
*/
#ifndef TAVRIX_ROW_H
#define TAVRIX_ROW_H

#include "tavrix/base.h"

TAVRIX_BEGIN_DECLS

enum {
  /// Row state bits.
  kRowInDatabase = 1,
  kRowNew = 2,
  kRowModified = 4,
  kRowDeleted = 8,
};

/** A row: one value buffer per column with its length, and its state bits. */
struct RowObject {
  char** values;     ///< one value buffer per column; none is NULL
  int32_t* lengths;  ///< parallel to values
  uint8_t state;     ///< kRowInDatabase, kRowNew, kRowModified and kRowDeleted bits
  RowObject* next;   ///< the next row of the same table
  /// One byte per column, 1 where the value changed since the row was
  /// loaded or last saved (an update writes those columns only); none when
  /// no column was changed through UpdateRowObject (an update then writes
  /// every column).  Owned; freed by FreeRowObject.
  uint8_t* changed;
};

/// A row made of the two arrays (taken over), in state 2, or none.
TAVRIX_API RowObject* CreateNewRowObject(char** values, int32_t* lengths);
/// Frees the values, the two arrays, the changed-column marks and the row.
TAVRIX_API void FreeRowObject(RowObject* row, int32_t columnCount);

TAVRIX_END_DECLS

#endif /* TAVRIX_ROW_H */
