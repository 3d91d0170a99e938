// Index tables of personalities: dominant tables marked as indexed get an
// index table "<table>_IDX" in the database recording which tables hold rows
// for each dominant key, kept by every save of a row that refers to the
// dominant table, and used by a deep retrieval to fetch only the tables that
// matter.  Also the key-column and foreign-key walks these need.
#pragma once

#include <tavrix/personality.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../model/row.h"
#include "../model/table_defn.h"
#include "../runtime/vector.h"
#include "data_object.h"
// The root tables (without foreign keys) that the table's foreign keys lead
// to, following the column when one is given; each root once per column.
// Names are borrowed from the definitions.
void FindRootTable(const char* tableName, const char* columnName, Vector* roots,
                   Vector* rootColumns);
// Whether (referencedTable, referencedColumn) is (table, column) or leads
// to it through the referenced table's own foreign keys.
void CompareRootRefTable(const char* referencedTable, const char* referencedColumn,
                         const char* table, const char* column, bool* found);
// The index-table statements that keep an indexed dominant table's index
// for a row of the table being inserted or deleted (none for other rows).
bool IndexStatementsForRow(const char* tableName, RowObject* row,
                           std::vector<std::string>* statements);
// The foreign keys of a table (ForeignKeyEntry*, borrowed), or none.
Vector* ForeignKeysOf(const char* table);
