// The row record of the store: one value buffer per column with its length,
// and the state bits that say what saving has to do with the row.  Rows of
// tables, of data objects and of query conversions are all this record.
#pragma once

#include <tavrix/row.h>

#include <cstdint>

// What saving does for a row in a state: 5 is an update, 2 and 6 are inserts,
// any state with bits 1 and 8 a delete; 0, 1 and a new row deleted again
// need nothing; any other state is not one the store makes.
enum class RowChange { kNone, kUpdate, kDelete, kInsert, kInvalid };
RowChange RowChangeOf(uint8_t state);
