// Table definitions: the records that describe every table of the store
// and of the database (columns with types, defaults, keys), the process-wide
// registry that holds them in load order, and the lookups the rest of the
// library uses.  Definitions are filled at start-up and only read afterwards;
// lookups take no lock.
#pragma once

#include <tavrix/dictionary.h>

#include <cstdint>

#include "../runtime/vector.h"

// The position of the definition's row-version column, or -1 when it has
// none.
int32_t RowVersionIndex(const TableDefn* defn);
// The column at a position of the definition, or none.
const ColumnDefnEntry* ColumnAtPosition(const TableDefn* defn, int32_t position);
// Whether the column (named without regard to case) is one of the
// definition's primary-key columns.
bool IsPrimaryKeyColumn(const TableDefn* defn, const char* column);
