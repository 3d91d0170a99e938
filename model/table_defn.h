// Table definitions: the records that describe every table of the store
// and of the database (columns with types, defaults, keys), the process-wide
// registry that holds them in load order, and the lookups the rest of the
// library uses.  Definitions are filled at start-up and only read afterwards;
// lookups take no lock.
#pragma once

#include <tavrix/dictionary.h>

#include <cstdint>
#include <vector>

#include "../runtime/vector.h"

// The position of the definition's row-version column, or -1 when it has
// none.
int32_t RowVersionIndex(const TableDefn* defn);
// The column at a position of the definition, or none.
const ColumnDefnEntry* ColumnAtPosition(const TableDefn* defn, int32_t position);
// Whether the column (named without regard to case) is one of the
// definition's primary-key columns.
bool IsPrimaryKeyColumn(const TableDefn* defn, const char* column);

// Reference order: each table after the tables its foreign keys reference.
// A table's references are the distinct other tables named by its foreign
// keys, in the keys' order.  The order is found depth first from the given
// order, so unrelated tables keep their places; a reference that leads back
// to a table still being placed closes a cycle and is not followed.
struct ClosingReference {
  const char* table;       // the table whose foreign key closes the cycle
  const char* referenced;  // the table it references
};
// The names (without definition: kept, with no references) in reference
// order; the references that close cycles are added to closing when given.
std::vector<const char*> ReferenceOrder(const std::vector<const char*>& names,
                                        std::vector<ClosingReference>* closing);
// Whether the table's foreign key to the referenced table closes a cycle
// in the reference order of the whole dictionary.
bool ClosesReferenceCycle(const char* table, const char* referenced);
