// The row record of the store: one value buffer per column with its length,
// and the state bits that say what saving has to do with the row.  Rows of
// tables, of data objects and of query conversions are all this record.
#pragma once

#include <cstdint>

// Row state bits.
inline constexpr uint8_t kRowInDatabase = 1;
inline constexpr uint8_t kRowNew = 2;
inline constexpr uint8_t kRowModified = 4;
inline constexpr uint8_t kRowDeleted = 8;

struct RowObject {
  char** values;     // one value buffer per column; none is NULL
  int32_t* lengths;  // parallel to values
  uint8_t state;
  RowObject* next;
};

// A row made of the two arrays (taken over), in state 2, or none.
RowObject* CreateNewRowObject(char** values, int32_t* lengths);
// Frees the values, the two arrays and the row.
void FreeRowObject(RowObject* row, int32_t columnCount);

// What saving does for a row in a state: 5 is an update, 2 and 6 are inserts,
// any state with bits 1 and 8 a delete; 0, 1 and a new row deleted again
// need nothing; any other state is not one the store makes.
enum class RowChange { kNone, kUpdate, kDelete, kInsert, kInvalid };
RowChange RowChangeOf(uint8_t state);
