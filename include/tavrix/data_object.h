/**
@file
@brief Data objects.

Data objects: rows of several related tables fetched, held and saved
together, each table's rows a collection of row units keyed by primary
key, saved in one transaction per data source.
*/
#ifndef TAVRIX_DATA_OBJECT_H
#define TAVRIX_DATA_OBJECT_H

#include "tavrix/base.h"

TAVRIX_BEGIN_DECLS

/// One row of a table.  Its values follow the columns of its table's
/// collection; positions (borrowed from the collection once the unit is in
/// an object) tells their places in the table definition.
struct RowUnit {
  char* tableName;           ///< its table
  int32_t valueCount;        ///< the number of value slots
  char** values;             ///< an absent buffer is the SQL NULL
  int32_t* lengths;          ///< the lengths of the values
  uint8_t state;             ///< the row states of the store: 1, 2, 4, 8
  RowUnit* next;             ///< the next unit of the collection
  const int32_t* positions;  ///< the definition position of each slot, or none when the slots are
                             ///< the columns in order
};

/// The rows of one table in an object.
struct RowCollection {
  char* tableName;        ///< the table
  TableDefn* tableDefn;   ///< borrowed from the registry
  char** columnNames;     ///< ended by none, in definition order
  uint8_t* columnTypes;   ///< parallel to the names
  RowUnit* firstRowUnit;  ///< the first unit
  RowUnit* cursor;        ///< for GotoNextRowUnit
  RowCollection* next;    ///< the next collection of the object
  int32_t columnCount;    ///< the number of columns the units hold
  int32_t* positions;     ///< the definition position of each column
  RowUnit* lastRowUnit;   ///< the last unit
};

/** Rows of several related tables held together, in a memory pool of their own. */
struct DataObject {
  MemPool* pool;              ///< the object's memory pool, which holds its units and texts
  StringHashTable* keyIndex;  ///< the primary-key strings of all units, so that a row appears once
  int32_t tableCount;         ///< the number of collections
  Vector* tableList;          ///< of table names (pool texts); save order once saved
  SelectQuery* selectQuery;   ///< borrowed; none for objects the library built itself
  RowCollection* firstCollection;  ///< the first table's collection
  RowCollection* cursor;           ///< the collection the last lookup ended at
  RowCollection* lastCollection;   ///< the last collection
};

// Building from the database.
/** Takes: select query. Returns: DataObject pointer or none. */
TAVRIX_API DataObject* GetDataObject(SelectQuery* query);
// Consumes the result set.
/** Takes: ResultSet, select query. Returns: DataObject pointer or none; consumes the result set. */
TAVRIX_API DataObject* CreateDataObjectFromResultSet(ResultSet* set, SelectQuery* query);

/// Building by hand.  A unit made by hand and given to an object holds its
/// values in the order of that object's columns of its table; given to a
/// retrieval without object, in definition order.
TAVRIX_API DataObject* CreateDataObject(void);
/** Takes: DataObject, table name, column names (array ended by none) or none for all columns.
 * Returns: bool. */
TAVRIX_API bool AddTableToDO(DataObject* object, const char* tableName, char** columnNames);
/** Takes: table name, column names, column types, pool. Returns: RowCollection or none. */
TAVRIX_API RowCollection* CreateRowCollection(const char* tableName, char** columnNames,
                                              uint8_t* columnTypes, MemPool* pool);
/** Takes: DataObject, RowCollection. Returns: bool. */
TAVRIX_API bool AddRowCollectionToDO(DataObject* object, RowCollection* collection);
/// A unit over the caller's arrays (count 0 until inserted).  With a pool the
/// record and name live there; without, FreeRowUnit frees them.
TAVRIX_API RowUnit* CreateRowUnit(const char* tableName, char** values, int32_t* lengths,
                                  MemPool* pool);
/** Takes: RowUnit, RowCollection. Returns: true. */
TAVRIX_API bool AddRowUnitToRowCollection(RowUnit* unit, RowCollection* collection);
/// The unit's values (in the collection's column order) are copied into the
/// object's pool; the unit record itself joins the object, so make it in the
/// object's pool.
TAVRIX_API bool InsertRowUnit(RowUnit* unit, DataObject* object);
/** Takes: DataObject, table name, values, lengths. Returns: bool. */
TAVRIX_API bool InsertRowIntoDO(DataObject* object, const char* tableName, char** values,
                                int32_t* lengths);
/** Takes: DataObject, table name, value texts. Returns: bool. */
TAVRIX_API bool InsertStringRowIntoDO(DataObject* object, const char* tableName, char** texts);
/** Takes: pointer to a pool, count, then that many texts (or integers). Returns: an array in the
 * pool (MakeColumnList adds an ending none; MakeStringColumnValuesList keeps absent texts
 * absent). */
TAVRIX_API char** MakeColumnList(MemPool* pool, int32_t count, ...);
/** Takes: pointer to a pool, count, then that many texts (or integers). Returns: an array in the
 * pool (MakeColumnList adds an ending none; MakeStringColumnValuesList keeps absent texts
 * absent). */
TAVRIX_API char** MakeStringColumnValuesList(MemPool* pool, int32_t count, ...);
/** Takes: pointer to a pool, count, then that many texts (or integers). Returns: an array in the
 * pool (MakeColumnList adds an ending none; MakeStringColumnValuesList keeps absent texts
 * absent). */
TAVRIX_API int32_t* MakeLengthList(MemPool* pool, int32_t count, ...);

// Reading.
/** The object's table names (a Vector of texts, borrowed), or none. */
TAVRIX_API Vector* GetTableList(DataObject* object);
/** Takes: table name. Returns: bool. IsDOEmpty → true when the object has no collection. */
TAVRIX_API bool ContainsTableInDO(DataObject* object, const char* tableName);
/** Whether the object holds no row unit (true also for no object). */
TAVRIX_API bool IsDOEmpty(DataObject* object);
/** Takes: table name. Returns: RowCollection or none. */
TAVRIX_API RowCollection* GetRowCollection(DataObject* object, const char* tableName);
/// A new vector of the collection's column names (borrowed): FreeVector and free it.
TAVRIX_API Vector* GetColumnListFromDO(DataObject* object, const char* tableName);
/** Takes: table name. Returns: RowUnit. */
TAVRIX_API RowUnit* GetFirstRowUnit(DataObject* object, const char* tableName);
/** Takes: table name. Returns: RowUnit. */
TAVRIX_API RowUnit* GetLastRowUnit(DataObject* object, const char* tableName);
/** Takes: n (1-based), table name. Returns: RowUnit or none. */
TAVRIX_API RowUnit* GetNthRowUnit(DataObject* object, int32_t n, const char* tableName);
/** Takes: RowCollection. Returns: next RowUnit or none. */
TAVRIX_API RowUnit* GotoNextRowUnit(RowCollection* collection);
/// The first unit's value of the column (borrowed) and its length.
TAVRIX_API char* GetFirstValue(DataObject* object, const char* columnName, const char* tableName,
                               int32_t* length);
/// A pool copy of the n-th (1-based) unit's value, and its length.
TAVRIX_API char* GetColumnValueFromDO(DataObject* object, const char* tableName,
                                      const char* columnName, int32_t n, int32_t* length);
/// For each unit of the table in order, a pool copy of its value of the
/// column: a Vector (in the pool) of ColumnValue records (in the pool).
TAVRIX_API Vector* GetColumnValuesFromDO(DataObject* object, const char* columnName,
                                         const char* tableName);
/** Takes: RowUnit (key columns filled), DataObject. Returns: the object's row unit with the same
 * key, or none. */
TAVRIX_API RowUnit* FindRowUnit(RowUnit* unit, DataObject* object);
/** Takes: table name, DataObject, criteria text. Returns: first matching RowUnit or none. */
TAVRIX_API RowUnit* GetRowUnitOnCriteria(const char* tableName, DataObject* object,
                                         const char* criteria);
/// A full-width row object of the unit in the pool (defaults for the
/// columns the unit lacks), or none.
TAVRIX_API RowObject* GetRowObjectFromRowUnit(RowUnit* unit, DataObject* object);
/** Takes: DataObject. Returns: bool; PrintRowUnitValue: one value's text form. */
TAVRIX_API bool PrintDataObject(DataObject* object);

// Changing and saving.
/** Takes: RowUnit, DataObject. Returns: bool. */
TAVRIX_API bool UpdateRowUnit(RowUnit* unit, DataObject* object);
/** Takes: RowUnit, DataObject. Returns: bool. */
TAVRIX_API bool DeleteRowUnit(RowUnit* unit, DataObject* object);
/** Takes: table name, DataObject, criteria text. Returns: bool. */
TAVRIX_API bool DeleteRowUnitOnCriteria(const char* tableName, DataObject* object,
                                        const char* criteria);
/** Takes: column name, table name, value bytes, length, DataObject. Returns: bool. */
TAVRIX_API bool SetValueForRowUnit(const char* columnName, const char* tableName, const char* value,
                                   int32_t length, DataObject* object);
/** Takes: column name, table name, value bytes, length, DataObject. Returns: bool. */
TAVRIX_API bool SetValueForAllRowUnits(const char* columnName, const char* tableName,
                                       const char* value, int32_t length, DataObject* object);
/// A new vector (heap nodes, names borrowed) with referenced tables first.
TAVRIX_API Vector* SortTableByFK(Vector* tableNames, MemPool* pool);
/** Orders the object's table list so that referenced tables come before the tables that refer to
 * them. */
TAVRIX_API void SortTablesForDO(DataObject* object);

/** Takes: DataObject. Returns: a deep copy. */
TAVRIX_API DataObject* CloneDataObject(DataObject* object);
/** Takes: target, source. Returns: target. */
TAVRIX_API DataObject* MergeDataObject(DataObject* target, DataObject* source);
/** releases the pool and the object. */
TAVRIX_API void FreeDataObject(DataObject* object);
/** frees a row unit made outside a pool (values, arrays, name, record). */
TAVRIX_API void FreeRowUnit(RowUnit* unit);
/// The unit's value at a definition position (none when it holds no value
/// there), and its length.
TAVRIX_API const char* RowUnitValueAt(const RowUnit* unit, int32_t position, int32_t* length);

/// Saves every change in one transaction per data source: all of it or none
/// of it, and units change state only after the commit.  Inserts and updates
/// run parents first, deletes children first.
TAVRIX_API bool SaveDataObject(DataObject* object);
/** Takes: RowCollection, DataObject. Returns: true. */
TAVRIX_API bool SaveRowCollection(RowCollection* collection, DataObject* object);
/** Takes: RowUnit, DataObject. Returns: bool. */
TAVRIX_API bool SaveRowUnit(RowUnit* unit, DataObject* object);

TAVRIX_END_DECLS

#endif /* TAVRIX_DATA_OBJECT_H */
