// Index tables of personalities: dominant tables marked as indexed get an
// index table "<table>_IDX" in the database recording which tables hold rows
// for each dominant key, kept by every save of a row that refers to the
// dominant table, and used by a deep retrieval to fetch only the tables that
// matter.  Also the key-column and foreign-key walks these need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../model/row.h"
#include "../model/table_defn.h"
#include "../runtime/vector.h"
#include "data_object.h"

// Key columns and index tables.
// A new vector of the key columns' definitions (borrowed), in key order.
Vector* GetPKColumnInfo(const char* tableName);
// The index table's key columns ("ID INT, "); a new text to free, or none
// when a key column has a type an index table cannot hold.
char* ConstructPKColumnString(Vector* keyColumns);
// The key condition of a unit of the table ("ID = 7 "); a new text to free.
char* ConstructPKValueString(const char* tableName, RowUnit* unit);
bool CreateIndexTable(Vector* elements);
bool AddEntryToIndexTable(const char* tableName, RowObject* row);
// The root tables (without foreign keys) that the table's foreign keys lead
// to, following the column when one is given; each root once per column.
// Names are borrowed from the definitions.
void FindRootTable(const char* tableName, const char* columnName, Vector* roots,
                   Vector* rootColumns);
int32_t GetColIndex(const char* columnName, const char* tableName, TableDefn* defn);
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
