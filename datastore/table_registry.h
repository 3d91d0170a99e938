// The registry of in-memory tables and custom views: the records of tables,
// views and selections, and the one process-wide list that holds every
// loaded table in creation order.  Lookups walk the list by name, case
// ignored.
#pragma once

#include <tavrix/tables.h>

#include <cstdint>

#include "../model/row.h"
#include "../model/table_defn.h"
#include "../runtime/vector.h"

// The store lock's key (criteria work and saving hold it).
const void* GetStoreLockKey();

// The columns of a table (ColumnDefnEntry*) or of a view (ViewColumnDefn*),
// and the name, type and position (case ignored; -1 when absent) of one.
Vector* ColumnList(const TableData* table);
Vector* ColumnList(const ResultData* result);
const char* ColumnName(uint8_t kind, const void* element);
uint8_t ColumnType(uint8_t kind, const void* element);
int32_t FindColumn(uint8_t kind, Vector* columns, const char* name);
