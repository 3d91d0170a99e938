/*
 * Creates, frees and classifies the store's row record. A new row takes over the value and length
 * arrays it is given and starts in the new state. FreeRowObject releases the first columnCount
 * values, both arrays, the changed array and the row, so all of them must be heap allocations.
 */
#include "model/row.h"

#include <cstdlib>

#include "runtime/log.h"
#include "runtime/no_throw.h"

RowObject* CreateNewRowObject(char** values, int32_t* lengths) {
  return NoThrow<RowObject*>("CreateNewRowObject", nullptr, [&]() -> RowObject* {
    LogTrace("\n\t@@@@@ Inside CreateNewRowObject() @@@@@ \n");
    if (!values || !lengths) return nullptr;
    auto* row = static_cast<RowObject*>(calloc(1, sizeof(RowObject)));
    if (!row) return nullptr;
    row->values = values;
    row->lengths = lengths;
    row->state = kRowNew;
    return row;
  });
}

// Fills a new row's empty columns with generated identifiers and defaults.
void FreeRowObject(RowObject* row, int32_t columnCount) {
  if (!row) return;
  for (int32_t i = 0; row->values && i < columnCount; ++i) free(row->values[i]);
  free(row->values);
  free(row->lengths);
  free(row->changed);
  free(row);
}

RowChange RowChangeOf(uint8_t state) {
  // Only the exact state is an update. A stored row that is modified and also deleted fails this
  // test and is classified as a delete below.
  if (state == (kRowInDatabase | kRowModified)) return RowChange::kUpdate;
  if ((state & kRowInDatabase) && (state & kRowDeleted)) return RowChange::kDelete;
  if (state == kRowNew || state == (kRowNew | kRowModified)) return RowChange::kInsert;
  if (state == 0 || state == kRowInDatabase) return RowChange::kNone;
  if ((state & kRowNew) && (state & kRowDeleted)) return RowChange::kNone;  // new, deleted again
  return RowChange::kInvalid;
}
