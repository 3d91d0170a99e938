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
  char* tableName;
  int32_t valueCount;
  char** values;  ///< an absent buffer is the SQL NULL
  int32_t* lengths;
  uint8_t state;  ///< the row states of the store: 1, 2, 4, 8
  RowUnit* next;
  const int32_t* positions;
};

/// The rows of one table in an object.
struct RowCollection {
  char* tableName;
  TableDefn* tableDefn;  ///< borrowed from the registry
  char** columnNames;    ///< ended by none, in definition order
  uint8_t* columnTypes;  ///< parallel to the names
  RowUnit* firstRowUnit;
  RowUnit* cursor;  ///< for GotoNextRowUnit
  RowCollection* next;
  int32_t columnCount;
  int32_t* positions;  ///< the definition position of each column
  RowUnit* lastRowUnit;
};

struct DataObject {
  MemPool* pool;
  StringHashTable* keyIndex;
  int32_t tableCount;
  Vector* tableList;         ///< of table names (pool texts); save order once saved
  SelectQuery* selectQuery;  ///< borrowed; none for objects the library built itself
  RowCollection* firstCollection;
  RowCollection* cursor;
  RowCollection* lastCollection;
};

/// Building from the database.
TAVRIX_API DataObject* GetDataObject(SelectQuery* query);
/// Consumes the result set.
TAVRIX_API DataObject* CreateDataObjectFromResultSet(ResultSet* set, SelectQuery* query);

/// Building by hand.  A unit made by hand and given to an object holds its
/// values in the order of that object's columns of its table; given to a
/// retrieval without object, in definition order.
TAVRIX_API DataObject* CreateDataObject(void);
TAVRIX_API bool AddTableToDO(DataObject* object, const char* tableName, char** columnNames);
TAVRIX_API RowCollection* CreateRowCollection(const char* tableName, char** columnNames,
                                              uint8_t* columnTypes, MemPool* pool);
TAVRIX_API bool AddRowCollectionToDO(DataObject* object, RowCollection* collection);
/// A unit over the caller's arrays (count 0 until inserted).  With a pool the
/// record and name live there; without, FreeRowUnit frees them.
TAVRIX_API RowUnit* CreateRowUnit(const char* tableName, char** values, int32_t* lengths,
                                  MemPool* pool);
TAVRIX_API bool AddRowUnitToRowCollection(RowUnit* unit, RowCollection* collection);
/// The unit's values (in the collection's column order) are copied into the
/// object's pool; the unit record itself joins the object, so make it in the
/// object's pool.
TAVRIX_API bool InsertRowUnit(RowUnit* unit, DataObject* object);
TAVRIX_API bool InsertRowIntoDO(DataObject* object, const char* tableName, char** values,
                                int32_t* lengths);
TAVRIX_API bool InsertStringRowIntoDO(DataObject* object, const char* tableName, char** texts);
TAVRIX_API char** MakeColumnList(MemPool* pool, int32_t count, ...);
TAVRIX_API char** MakeStringColumnValuesList(MemPool* pool, int32_t count, ...);
TAVRIX_API int32_t* MakeLengthList(MemPool* pool, int32_t count, ...);

/// Reading.
TAVRIX_API Vector* GetTableList(DataObject* object);
TAVRIX_API bool ContainsTableInDO(DataObject* object, const char* tableName);
TAVRIX_API bool IsDOEmpty(DataObject* object);
TAVRIX_API RowCollection* GetRowCollection(DataObject* object, const char* tableName);
/// A new vector of the collection's column names (borrowed): FreeVector and free it.
TAVRIX_API Vector* GetColumnListFromDO(DataObject* object, const char* tableName);
TAVRIX_API RowUnit* GetFirstRowUnit(DataObject* object, const char* tableName);
TAVRIX_API RowUnit* GetLastRowUnit(DataObject* object, const char* tableName);
TAVRIX_API RowUnit* GetNthRowUnit(DataObject* object, int32_t n, const char* tableName);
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
TAVRIX_API RowUnit* FindRowUnit(RowUnit* unit, DataObject* object);
TAVRIX_API RowUnit* GetRowUnitOnCriteria(const char* tableName, DataObject* object,
                                         const char* criteria);
/// A full-width row object of the unit in the pool (defaults for the
/// columns the unit lacks), or none.
TAVRIX_API RowObject* GetRowObjectFromRowUnit(RowUnit* unit, DataObject* object);
TAVRIX_API bool PrintDataObject(DataObject* object);

/// Changing and saving.
TAVRIX_API bool UpdateRowUnit(RowUnit* unit, DataObject* object);
TAVRIX_API bool DeleteRowUnit(RowUnit* unit, DataObject* object);
TAVRIX_API bool DeleteRowUnitOnCriteria(const char* tableName, DataObject* object,
                                        const char* criteria);
TAVRIX_API bool SetValueForRowUnit(const char* columnName, const char* tableName, const char* value,
                                   int32_t length, DataObject* object);
TAVRIX_API bool SetValueForAllRowUnits(const char* columnName, const char* tableName,
                                       const char* value, int32_t length, DataObject* object);
/// A new vector (heap nodes, names borrowed) with referenced tables first.
TAVRIX_API Vector* SortTableByFK(Vector* tableNames, MemPool* pool);
TAVRIX_API void SortTablesForDO(DataObject* object);

TAVRIX_API DataObject* CloneDataObject(DataObject* object);
TAVRIX_API DataObject* MergeDataObject(DataObject* target, DataObject* source);
TAVRIX_API void FreeDataObject(DataObject* object);
TAVRIX_API void FreeRowUnit(RowUnit* unit);
/// The unit's value at a definition position (none when it holds no value
/// there), and its length.
TAVRIX_API const char* RowUnitValueAt(const RowUnit* unit, int32_t position, int32_t* length);

/// Saves every change in one transaction per data source: all of it or none
/// of it, and units change state only after the commit.  Inserts and updates
/// run parents first, deletes children first.
TAVRIX_API bool SaveDataObject(DataObject* object);
TAVRIX_API bool SaveRowCollection(RowCollection* collection, DataObject* object);
TAVRIX_API bool SaveRowUnit(RowUnit* unit, DataObject* object);

TAVRIX_END_DECLS

#endif /* TAVRIX_DATA_OBJECT_H */
