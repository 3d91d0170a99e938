// What the parts of the data-object module share (building and reading in
// data_object.cpp, saving in data_object_save.cpp, cloning and merging in
// data_object_copy.cpp): column lookups of a definition, the slots of a row
// unit in its collection, unit keys and copies.  Never installed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data_object.h"

namespace data_object_internal {

int32_t ColumnCountOf(const TableDefn* defn);

ColumnDefnEntry* DefnColumn(TableDefn* defn, int32_t position);

// The definition position of a column (names compare without case), or -1.
int32_t DefnPosition(const TableDefn* defn, const char* name);

// A pool copy of a value (with a NUL after it); none for an absent value.
bool PoolBytes(const char* value, int32_t length, char** out, MemPool* pool);

// The slot of a collection holding a definition position, or -1.
int32_t SlotOf(const RowCollection* c, int32_t position);

RowCollection* FindCollection(DataObject* object, const char* tableName);

// The definition position of a unit's slot i, read against the collection
// when the unit has no positions of its own yet.
int32_t PositionIn(const RowUnit* unit, const RowCollection* c, int32_t i);

// How many value slots of a unit to read against a collection.
int32_t SlotCount(const RowUnit* unit, const RowCollection* c);

// Where a key column of the definition is among a unit's slots.
struct KeySlot {
  int32_t slot;  // -1: not among the slots
  uint8_t type;
  bool defined;  // the definition has the column
};
// The key columns' slots in a unit read against a collection.
std::vector<KeySlot> KeySlotsOf(const RowUnit* unit, const RowCollection* c, TableDefn* defn);
// The text of the unit's key: the table name and each key value's text, or
// NULL for a key value the unit lacks.
void AppendKeyText(const RowUnit* unit, const std::vector<KeySlot>& slots, std::string* key);
// AppendKeyText with the slots looked up for this unit.
bool AppendKey(const RowUnit* unit, const RowCollection* c, TableDefn* defn, std::string* key);

// The key string of a unit against a collection's layout, in the pool.
char* KeyOf(const RowUnit* unit, const RowCollection* c, MemPool* pool);

// A left join that found no row gives a unit without any key value.
bool HasNoKey(const RowUnit* unit, const RowCollection* c);

void AppendUnit(RowCollection* c, RowUnit* unit);

// A collection of the given definition positions (in any order, repeats
// dropped) laid out in definition order; order receives, for each kept
// column, the index of the position it came from.
RowCollection* MakeCollection(const char* tableName, TableDefn* defn,
                              const std::vector<int32_t>& positions, MemPool* pool,
                              std::vector<size_t>* order);

// The select-list entries of a table: their column names and their places
// in a result row.  Without a select list every column of the definition,
// placed after the columns of the tables before it in the object's list.
bool SelectedColumns(const char* tableName, SelectQuery* query, Vector* tableList,
                     std::vector<std::string>* names, std::vector<int32_t>* places);

// The unit's full width: one value per definition column, borrowed from the
// unit or from the column defaults.  False (with the message) when a column
// that may not be NULL has neither.
bool FullWidth(const RowUnit* unit, const RowCollection* c, std::vector<char*>* values,
               std::vector<int32_t>* lengths);

RowCollection* CollectionOfUnit(DataObject* object, const RowUnit* unit);

// A deep copy of a unit into a collection's layout and pool: each value of
// the target's columns taken from the source unit's value at the same
// definition position.
RowUnit* CopyUnit(const RowUnit* from, const RowCollection* fromCollection, const RowCollection* to,
                  MemPool* pool);

}  // namespace data_object_internal
