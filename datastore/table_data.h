// The in-memory tables: whole tables (and custom views over them) held as
// lists of rows, selected by criteria text, changed, added to and deleted
// from, with every change told to the change listeners.  The records and the
// registry are in table_registry.h; rows and results live in table_data.cpp,
// criteria work in table_criteria.cpp, listings in table_print.cpp.  Selections are
// ResultData lists of borrowed rows with a cursor.  Only criteria work and
// saving take the store lock; callers sharing tables between threads
// serialise their own access.
#pragma once

#include <tavrix/tables.h>

#include <cstdint>

#include "../model/criteria_parser.h"
#include "../model/row.h"
#include "../model/table_defn.h"
#include "../runtime/vector.h"
#include "table_registry.h"

// Criteria text bound to a table definition's columns, for rows that are
// not in a loaded table (the row units of data objects): none for a parse
// failure or a definition without columns.  A row matches as in SelectRows.
struct BoundCriteria;
BoundCriteria* BindCriteria(TableDefn* defn, const char* criteria);
bool CriteriaMatchRow(const BoundCriteria* criteria, const RowObject* row);
void FreeBoundCriteria(BoundCriteria* criteria);
