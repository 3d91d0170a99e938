// Data objects: a detachable set of related rows from several tables,
// fetched with one select and saved back in foreign-key order, the unit in
// which a business entity is read and changed together with its dependent
// records.  An object keeps only the selected columns of each table,
// indexes its rows by a key string (the table name followed by the texts of
// the primary-key values) and owns all its memory through one memory pool
// of its own, so that FreeDataObject frees everything in it.  An object is
// used by one thread at a time; objects on different threads are
// independent.
#pragma once

#include <tavrix/data_object.h>

#include <cstdint>
#include <string>

#include "../model/mempool.h"
#include "../model/query_model.h"
#include "../model/result_set.h"
#include "../model/row.h"
#include "../model/table_defn.h"
#include "../runtime/vector.h"
#include "hash_table.h"

inline constexpr int32_t kDataObjectKeyBuckets = 100;
// The tables of a query: the left table of the first join that has one,
// each join's right table, then the listed tables (each name once).
Vector* CreateTableListForDO(SelectQuery* query, MemPool* pool);
// The table's columns that the query selects, in select-list order (all
// columns of the definition when it has no select list), ended by none.
char** GetColumnListFromSelectQuery(const char* tableName, SelectQuery* query, MemPool* pool);
// The definition positions of the named columns (-1 for an unknown one).
int32_t* GetColumnIndex(TableDefn* defn, char** columnNames, MemPool* pool);
bool CheckSelectedColumnsForPK(TableDefn* defn, char** columnNames);
RowCollection* CreateRowCollectionFromResultSet(ResultSet* set, const char* tableName,
                                                SelectQuery* query, DataObject* object);
// A unit of the collection's columns, converted to their types, from the
// result row whose values for them sit at resultPositions.
RowUnit* CreateRowUnitFromResultSet(ResultSet* set, ResultRow* row, RowCollection* collection,
                                    const int32_t* resultPositions, MemPool* pool);
// The key string in the pool; the unit's values follow columnList (the
// collection's columns) or, with none, the query's columns of its table.
char* GenerateKeyString(RowUnit* unit, SelectQuery* query, char** columnList, MemPool* pool);
// Enters the key in the object's index: false when it is already there.
bool CheckForPKEntry(DataObject* object, const char* key, RowUnit* unit);
// One value's text form as the listing writes it, appended to out.

// The definition position of a unit's value slot i.
inline int32_t RowUnitPosition(const RowUnit* unit, int32_t i) {
  return unit->positions ? unit->positions[i] : i;
}
