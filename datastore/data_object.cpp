/*
 * Holds rows of several tables in memory as a DataObject, with one RowCollection per table. A
 * collection is a list of RowUnits whose value slots are laid out in definition order, and the
 * positions array maps each slot to its column in the table definition. An object is built either
 * from a select query's result set (one collection per table, a row that a join repeats kept once)
 * or by hand through AddTableToDO and the insert functions. Each kept unit is indexed in the
 * object's keyIndex by a key text made of its table name and primary-key values. Most memory comes
 * from the object's pool and goes with FreeDataObject; changes only mark units kRowModified or
 * kRowDeleted and never unlink them.
 */
#include "datastore/data_object.h"

#include "datastore/data_object_internal.h"
#include "datastore/hash_table.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "database/db_provider.h"
#include "database/sql_dialect.h"
#include "datastore/sequence.h"
#include "datastore/table_data.h"
#include "datastore/table_source.h"
#include "model/column_value.h"
#include "model/pool_list.h"
#include "runtime/conversions.h"
#include "runtime/datetime.h"
#include "runtime/locktable.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

namespace data_object_internal {

int32_t ColumnCountOf(const TableDefn* defn) {
  return defn && defn->columns ? defn->columns->count : 0;
}

// None when the definition, its column vector or the element at that position is missing.
ColumnDefnEntry* DefnColumn(TableDefn* defn, int32_t position) {
  VectorNode* node = defn && defn->columns ? ElementAt(defn->columns, position) : nullptr;
  return node ? static_cast<ColumnDefnEntry*>(node->data) : nullptr;
}

// The definition position of a column (names compare without case), or -1.
int32_t DefnPosition(const TableDefn* defn, const char* name) {
  if (!defn || !defn->columns || !name) return -1;
  int32_t i = 0;
  for (VectorNode* n = defn->columns->head; n; n = n->next, ++i) {
    const auto* c = static_cast<ColumnDefnEntry*>(n->data);
    if (c->name && CompareStringNoCase(c->name, name) == 0) return i;
  }
  return -1;
}

// A pool copy of a value (with a NUL after it); none for an absent value.
bool PoolBytes(const char* value, int32_t length, char** out, MemPool* pool) {
  *out = nullptr;
  // An absent value stays absent (true, with *out null). A present value of length zero or less
  // becomes an empty pool text, so NULL and empty stay apart; false only when the pool allocation
  // fails.
  if (!value) return true;
  const size_t n = static_cast<size_t>(std::max(length, 0));
  *out = static_cast<char*>(PoolAlloc(pool, n + 1));
  if (!*out) return false;
  if (n) memcpy(*out, value, n);
  (*out)[n] = '\0';
  return true;
}

// The slot of a collection holding a definition position, or -1.
int32_t SlotOf(const RowCollection* c, int32_t position) {
  // Linear over the collection's slots; since positions are definition positions, a -1 from
  // DefnPosition never matches a slot.
  for (int32_t i = 0; i < c->columnCount; ++i) {
    if (c->positions[i] == position) return i;
  }
  return -1;
}

// Names compare without case, and the first collection with that name in the object's list wins.
RowCollection* FindCollection(DataObject* object, const char* tableName) {
  if (!object || !tableName) return nullptr;
  for (RowCollection* c = object->firstCollection; c; c = c->next) {
    if (CompareStringNoCase(c->tableName, tableName) == 0) return c;
  }
  return nullptr;
}

// The definition position of a unit's slot i, read against the collection
// when the unit has no positions of its own yet.
int32_t PositionIn(const RowUnit* unit, const RowCollection* c, int32_t i) {
  // A unit that has not joined a collection reads slot i through the collection's layout; with
  // neither, slot i is read as definition position i.
  if (unit->positions) return unit->positions[i];
  return c ? c->positions[i] : i;
}

// How many value slots of a unit to read against a collection.
int32_t SlotCount(const RowUnit* unit, const RowCollection* c) {
  // CreateRowUnit sets valueCount to the definition's width, so against a collection such a unit
  // reads at most that collection's column count; with valueCount 0 it reads the collection's full
  // width. E.g. valueCount 5 against a 3-column collection reads 3 slots.
  if (unit->positions || !c) return unit->valueCount;
  return unit->valueCount > 0 ? std::min(unit->valueCount, c->columnCount) : c->columnCount;
}

// One entry per primary-key column, in key order: the unit slot holding it (-1 when the unit has
// none), its type, and whether the definition has that column. Working these out once lets a
// result-set walk key every row without looking names up again.
std::vector<KeySlot> KeySlotsOf(const RowUnit* unit, const RowCollection* c, TableDefn* defn) {
  std::vector<KeySlot> slots;
  const ConstraintDefn* k = defn ? defn->constraints : nullptr;
  const int32_t count = SlotCount(unit, c);
  for (int32_t i = 0; k && i < k->primaryKeyCount; ++i) {
    const int32_t position = DefnPosition(defn, k->primaryKeyColumns[i]);
    const ColumnDefnEntry* column = DefnColumn(defn, position);
    KeySlot key{-1, column ? column->dataType : uint8_t{0}, column != nullptr};
    for (int32_t s = 0; s < count; ++s) {
      if (PositionIn(unit, c, s) == position) {
        key.slot = s;
        break;
      }
    }
    slots.push_back(key);
  }
  return slots;
}

// The key text is the table name followed by each key value's text, with no separator, and NULL
// wherever the slot is missing, the value is absent, the column is unknown or AppendValueText
// cannot write the value. E.g. a unit of ORDERS whose only key value is absent gives ORDERSNULL.
// assign clears any earlier key, so one string can be reused across rows.
void AppendKeyText(const RowUnit* unit, const std::vector<KeySlot>& slots, std::string* key) {
  key->assign(unit->tableName ? unit->tableName : "");
  for (const KeySlot& k : slots) {
    const char* value = k.slot >= 0 ? unit->values[k.slot] : nullptr;
    if (!value || !k.defined || !AppendValueText(value, unit->lengths[k.slot], k.type, key)) {
      key->append("NULL");
    }
  }
}

bool AppendKey(const RowUnit* unit, const RowCollection* c, TableDefn* defn, std::string* key) {
  AppendKeyText(unit, KeySlotsOf(unit, c, defn), key);
  return true;
}

// The key string of a unit against a collection's layout, in the pool.
char* KeyOf(const RowUnit* unit, const RowCollection* c, MemPool* pool) {
  // The definition comes from the collection when there is one, else from the unit's table name. A
  // table without a primary key cannot be keyed, so inserting into it fails here.
  TableDefn* defn = c ? c->tableDefn : GetTableDefn(unit->tableName);
  if (!defn) {
    LogError("No Table Definition found for table %s.\n", unit->tableName);
    return nullptr;
  }
  if (!defn->constraints || defn->constraints->primaryKeyCount <= 0) {
    LogError("No Primary Keys mentioned for table %s. \n", unit->tableName);
    return nullptr;
  }
  std::string key;
  AppendKey(unit, c, defn, &key);
  LogTrace("KeyStr %s\n", key.c_str());
  char* copy = nullptr;
  PoolStrdup(&copy, key.c_str(), pool);
  return copy;
}

// A left join that found no row gives a unit without any key value.
bool HasNoKey(const RowUnit* unit, const RowCollection* c) {
  // Only slots whose column is a primary-key column are checked; a unit with any key value present
  // counts as a real row.
  for (int32_t s = 0; s < c->columnCount; ++s) {
    if (IsPrimaryKeyColumn(c->tableDefn, c->columnNames[s]) && unit->values[s]) return false;
  }
  return true;
}

void AppendUnit(RowCollection* c, RowUnit* unit) {
  // The unit takes the collection's positions array, so from then on its slots are read through
  // the collection's layout; next is cleared because the unit becomes the tail.
  unit->next = nullptr;
  unit->positions = c->positions;
  if (c->lastRowUnit) {
    c->lastRowUnit->next = unit;
  } else {
    c->firstRowUnit = unit;
  }
  c->lastRowUnit = unit;
}

// A collection of the given definition positions (in any order, repeats
// dropped) laid out in definition order; order receives, for each kept
// column, the index of the position it came from.
RowCollection* MakeCollection(const char* tableName, TableDefn* defn,
                              const std::vector<int32_t>& positions, MemPool* pool,
                              std::vector<size_t>* order) {
  // Positions are sorted together with their original index, so the caller can map its own
  // per-column data (types, result places) onto the sorted slots. stable_sort followed by unique
  // keeps the first of any repeated position. E.g. positions {3,1,3} give slots for 1 and 3 and
  // order {1,0}.
  std::vector<std::pair<int32_t, size_t>> sorted;
  for (size_t i = 0; i < positions.size(); ++i) sorted.emplace_back(positions[i], i);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  sorted.erase(std::unique(sorted.begin(), sorted.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first; }),
               sorted.end());
  auto* c = PoolNew<RowCollection>(pool);
  if (!c || !PoolCopy(tableName, &c->tableName, pool)) return nullptr;
  c->tableDefn = defn;
  c->columnCount = static_cast<int32_t>(sorted.size());
  // columnNames gets one spare entry past the last name.
  c->columnNames = PoolNewArray<char*>(pool, sorted.size() + 1);
  c->columnTypes = PoolNewArray<uint8_t>(pool, sorted.size());
  c->positions = PoolNewArray<int32_t>(pool, sorted.size());
  // On any failure the result is none, and whatever was already allocated stays in the pool.
  if (!c->columnNames || !c->columnTypes || !c->positions) return nullptr;
  if (order) order->clear();
  for (size_t i = 0; i < sorted.size(); ++i) {
    const ColumnDefnEntry* column = DefnColumn(defn, sorted[i].first);
    // A position the definition lacks fails the whole collection.
    if (!column || !PoolCopy(column->name, &c->columnNames[i], pool)) return nullptr;
    c->columnTypes[i] = column->dataType;
    c->positions[i] = sorted[i].first;
    if (order) order->push_back(sorted[i].second);
  }
  return c;
}

// The select-list entries of a table: their column names and their places
// in a result row.  Without a select list every column of the definition,
// placed after the columns of the tables before it in the object's list.
bool SelectedColumns(const char* tableName, SelectQuery* query, Vector* tableList,
                     std::vector<std::string>* names, std::vector<int32_t>* places) {
  TableDefn* defn = GetTableDefn(tableName);
  // Without a select list a result row holds every column of every table in tableList order, so
  // this table's first column comes after the summed widths of the tables listed before it. E.g.
  // with A (3 columns) then B (2 columns), B's columns sit at places 3 and 4. A table missing from
  // tableList gets the width of the whole list as its offset.
  if (!query || !query->columns || query->columns->count == 0) {
    int32_t offset = 0;
    for (VectorNode* n = tableList ? tableList->head : nullptr; n; n = n->next) {
      const char* name = static_cast<const char*>(n->data);
      if (CompareStringNoCase(name, tableName) == 0) break;
      offset += ColumnCountOf(GetTableDefn(name));
    }
    int32_t i = 0;
    for (VectorNode* n = defn && defn->columns ? defn->columns->head : nullptr; n;
         n = n->next, ++i) {
      names->emplace_back(static_cast<ColumnDefnEntry*>(n->data)->name);
      places->push_back(offset + i);
    }
    return true;
  }
  // With a select list, a column's place is its entry's index in that list, counting every entry,
  // aggregates and other tables' columns included, so places line up with result columns.
  int32_t place = 0;
  for (VectorNode* n = query->columns->head; n; n = n->next, ++place) {
    const auto* c = static_cast<QueryColumn*>(n->data);
    // An entry with a function, or without a column name, never belongs to this table.
    if (!c->columnName || c->function != kFunctionNone) continue;
    // An entry without a table name belongs to this table when the definition has a column of that
    // name, so an unqualified name shared by two tables goes to both.
    const bool mine = c->tableName ? CompareStringNoCase(c->tableName, tableName) == 0
                                   : DefnPosition(defn, c->columnName) >= 0;
    if (!mine) continue;
    names->emplace_back(c->columnName);
    places->push_back(place);
  }
  return true;
}

// The unit's full width: one value per definition column, borrowed from the
// unit or from the column defaults.  False (with the message) when a column
// that may not be NULL has neither.
bool FullWidth(const RowUnit* unit, const RowCollection* c, std::vector<char*>* values,
               std::vector<int32_t>* lengths) {
  TableDefn* defn = c->tableDefn;
  const int32_t count = ColumnCountOf(defn);
  values->assign(static_cast<size_t>(count), nullptr);
  lengths->assign(static_cast<size_t>(count), 0);
  std::vector<bool> held(static_cast<size_t>(count), false);
  // Each present value fills its definition position. A slot whose position is outside the
  // definition, or whose value is absent, leaves that position to the defaults.
  for (int32_t s = 0; s < SlotCount(unit, c); ++s) {
    const int32_t p = PositionIn(unit, c, s);
    if (p < 0 || p >= count || !unit->values[s]) continue;
    (*values)[static_cast<size_t>(p)] = unit->values[s];
    (*lengths)[static_cast<size_t>(p)] = unit->lengths[s];
    held[static_cast<size_t>(p)] = true;
  }
  // Each position still empty takes the column's default, and a nullable column without a default
  // stays absent. Defaults are borrowed from the definition, not copied.
  int32_t p = 0;
  for (VectorNode* n = defn->columns->head; n; n = n->next, ++p) {
    if (held[static_cast<size_t>(p)]) continue;
    const auto* column = static_cast<ColumnDefnEntry*>(n->data);
    if (column->defaultValue) {
      (*values)[static_cast<size_t>(p)] = column->defaultValue;
      (*lengths)[static_cast<size_t>(p)] = column->defaultValueLength;
    } else if (!column->nullable) {
      LogError(
          "Cannot save RowUnit. Column %s is not not nullable and does not have a default "
          "value\n",
          column->name);
      return false;
    }
  }
  return true;
}

// A unit matches a collection by sharing its positions array, which AppendUnit sets, or else by
// table name; the first match in collection order wins.
RowCollection* CollectionOfUnit(DataObject* object, const RowUnit* unit) {
  if (!unit) return nullptr;
  for (RowCollection* c = object ? object->firstCollection : nullptr; c; c = c->next) {
    if (unit->positions == c->positions ||
        CompareStringNoCase(c->tableName, unit->tableName) == 0) {
      return c;
    }
  }
  return nullptr;
}

// A deep copy of a unit into a collection's layout and pool: each value of
// the target's columns taken from the source unit's value at the same
// definition position.
RowUnit* CopyUnit(const RowUnit* from, const RowCollection* fromCollection, const RowCollection* to,
                  MemPool* pool) {
  auto* unit = PoolNew<RowUnit>(pool);
  if (!unit || !PoolCopy(to->tableName, &unit->tableName, pool)) return nullptr;
  unit->valueCount = to->columnCount;
  unit->values = PoolNewArray<char*>(pool, static_cast<size_t>(to->columnCount));
  unit->lengths = PoolNewArray<int32_t>(pool, static_cast<size_t>(to->columnCount));
  if (!unit->values || !unit->lengths) return nullptr;
  // For each target slot, the source slot with the same definition position is copied. A target
  // slot whose position the source does not hold is not written.
  for (int32_t s = 0; s < to->columnCount; ++s) {
    for (int32_t f = 0; f < SlotCount(from, fromCollection); ++f) {
      if (PositionIn(from, fromCollection, f) != to->positions[s]) continue;
      if (!PoolBytes(from->values[f], from->lengths[f], &unit->values[s], pool)) return nullptr;
      // An absent source value keeps length 0.
      unit->lengths[s] = from->values[f] ? from->lengths[f] : 0;
      break;
    }
  }
  // The state is copied unchanged, and positions point at the target's layout, so the copy reads
  // as a unit of to.
  unit->state = from->state;
  unit->positions = to->positions;
  return unit;
}

}  // namespace data_object_internal

using namespace data_object_internal;

// The definition position is looked up among the unit's slots through RowUnitPosition. A position
// the unit does not hold and an absent value both give none with length 0.
const char* RowUnitValueAt(const RowUnit* unit, int32_t position, int32_t* length) {
  *length = 0;
  if (!unit || !unit->values) return nullptr;
  for (int32_t s = 0; s < unit->valueCount; ++s) {
    if (RowUnitPosition(unit, s) == position) {
      *length = unit->values[s] ? unit->lengths[s] : 0;
      return unit->values[s];
    }
  }
  return nullptr;
}

// --- building from the database ----------------------------------------------

DataObject* GetDataObject(SelectQuery* query) {
  return NoThrow<DataObject*>("GetDataObject", nullptr, [&]() -> DataObject* {
    LogTrace("\n\t@@@@@ Inside GetDataObject() @@@@@ \n");
    if (!query) {
      LogError("Cannot construct DO. Select Query pointer is NULL.\n");
      return nullptr;
    }
    const char* table = nullptr;
    // The statement runs on the data source of the first listed table, or else of the first join's
    // base table; with neither, OpenTableSource gets none.
    if (query->tables && query->tables->head) {
      table = static_cast<QueryTableEntry*>(query->tables->head->data)->name;
    } else if (query->joins && query->joins->head) {
      table = static_cast<QueryJoin*>(query->joins->head->data)->baseTable;
    }
    char* statement = GenerateSelectQuery(query);
    if (!statement) return nullptr;
    ResultSet* set = nullptr;
    TableSource source;
    // The source is closed right after the statement runs, before the result set is read.
    if (OpenTableSource(table, false, &source)) {
      set = ExecuteQuery(source.handle, statement);
      CloseTableSource(&source);
    }
    free(statement);
    if (!set) {
      LogError("Cannot create DataObject.  No entries returned for SelectQuery\n");
      return nullptr;
    }
    // The result set passes to CreateDataObjectFromResultSet, which frees it.
    return CreateDataObjectFromResultSet(set, query);
  });
}

DataObject* CreateDataObjectFromResultSet(ResultSet* set, SelectQuery* query) {
  LogTrace("\n\t@@@@@ Inside CreateDataObjectFromResultSet() @@@@@ \n");
  // The result set is passed to FreeResultSet on every path out, even when no object could be
  // made.
  DataObject* object = set ? CreateDataObject() : nullptr;
  if (!object) {
    FreeResultSet(set);
    return nullptr;
  }
  Vector* tables = CreateTableListForDO(query, object->pool);
  if (!tables) {
    FreeResultSet(set);
    FreeDataObject(object);
    return nullptr;
  }
  // tableCount and the collections follow the unsorted list; only tableList holds the reference
  // order from SortTableByFK.
  object->tableCount = tables->count;
  object->tableList = SortTableByFK(tables, object->pool);
  object->selectQuery = query;
  bool ok = object->tableList != nullptr;
  // A table whose collection cannot be built or added fails the whole object, which is then freed.
  for (VectorNode* n = tables->head; ok && n; n = n->next) {
    const char* name = static_cast<const char*>(n->data);
    LogTrace("TableName %s\n", name);
    RowCollection* c = CreateRowCollectionFromResultSet(set, name, query, object);
    ok = c && AddRowCollectionToDO(object, c);
  }
  FreeResultSet(set);
  if (!ok) {
    FreeDataObject(object);
    return nullptr;
  }
  return object;
}

Vector* CreateTableListForDO(SelectQuery* query, MemPool* pool) {
  return NoThrow<Vector*>("CreateTableListForDO", nullptr, [&]() -> Vector* {
    Vector* list = PoolVector(pool);
    // Without a query the result is the empty list; it is none only when the list cannot be made.
    if (!list || !query) return list;
    // Adds a name once, compared without case, as a pool copy; a null name is skipped and counts
    // as success.
    auto add = [&](const char* name) {
      if (!name) return true;
      for (VectorNode* n = list->head; n; n = n->next) {
        if (CompareStringNoCase(static_cast<const char*>(n->data), name) == 0) return true;
      }
      char* copy = nullptr;
      return PoolCopy(name, &copy, pool) && PoolAppend(list, copy, pool);
    };
    bool ok = true;
    // Of the joins, only the first base table is added, and for every join its referenced table
    // follows; the listed tables come last. E.g. joins A to B and B to C with table list D give A,
    // B, C, D.
    bool leftDone = false;
    for (VectorNode* n = query->joins ? query->joins->head : nullptr; ok && n; n = n->next) {
      const auto* j = static_cast<QueryJoin*>(n->data);
      if (!leftDone && j->baseTable) {
        ok = add(j->baseTable);
        leftDone = true;
      }
      ok = ok && add(j->referenceTable);
    }
    for (VectorNode* n = query->tables ? query->tables->head : nullptr; ok && n; n = n->next) {
      ok = add(static_cast<QueryTableEntry*>(n->data)->name);
    }
    return ok ? list : nullptr;
  });
}

char** GetColumnListFromSelectQuery(const char* tableName, SelectQuery* query, MemPool* pool) {
  return NoThrow<char**>("GetColumnListFromSelectQuery", nullptr, [&]() -> char** {
    std::vector<std::string> names;
    std::vector<int32_t> places;
    // No table list is passed, so SelectedColumns works out no offsets here; only the names are
    // kept.
    if (!tableName || !SelectedColumns(tableName, query, nullptr, &names, &places)) return nullptr;
    auto** list = PoolNewArray<char*>(pool, names.size() + 1);
    for (size_t i = 0; list && i < names.size(); ++i) {
      if (!PoolCopy(names[i].c_str(), &list[i], pool)) return nullptr;
    }
    return list;
  });
}

// The count comes from the null entry that ends columnNames, and names the definition lacks get
// -1.
int32_t* GetColumnIndex(TableDefn* defn, char** columnNames, MemPool* pool) {
  return NoThrow<int32_t*>("GetColumnIndex", nullptr, [&]() -> int32_t* {
    if (!defn || !columnNames) return nullptr;
    size_t count = 0;
    while (columnNames[count]) ++count;
    auto* positions = PoolNewArray<int32_t>(pool, count);
    for (size_t i = 0; positions && i < count; ++i) {
      positions[i] = DefnPosition(defn, columnNames[i]);
    }
    return positions;
  });
}

// Every primary-key column must appear among the names, compared without case; a definition
// without constraints passes.
bool CheckSelectedColumnsForPK(TableDefn* defn, char** columnNames) {
  const ConstraintDefn* k = defn ? defn->constraints : nullptr;
  for (int32_t i = 0; k && i < k->primaryKeyCount; ++i) {
    bool found = false;
    for (char** c = columnNames; c && *c && !found; ++c) {
      found = k->primaryKeyColumns[i] && CompareStringNoCase(*c, k->primaryKeyColumns[i]) == 0;
    }
    if (!found) {
      LogError("\nALL PRIMARY KEY COLUMNS SHOULD BE SELECTED FOR %s\n", defn->name);
      return false;
    }
  }
  return true;
}

namespace {

// A result row's values in a collection's slots, converted to the column
// types where the result's differ: read once, for the row's key and for the
// unit made of it.
class ResultRowSlots {
 public:
  // cells_ holds one pointer per result column so values can be found by place. The view's arrays
  // point into this object's vectors, so the view holds only while the object lives and only until
  // the next Read.
  ResultRowSlots(ResultSet* set, const RowCollection* c, const int32_t* placeOfSlot)
      : set_(set), c_(c), placeOfSlot_(placeOfSlot) {
    const auto count = static_cast<size_t>(c->columnCount);
    cells_.resize(static_cast<size_t>(set->columnCount));
    values_.resize(count);
    lengths_.resize(count);
    converted_.resize(count);
    view_.tableName = c->tableName;
    view_.valueCount = c->columnCount;
    view_.values = values_.data();
    view_.lengths = lengths_.data();
  }
  ResultRowSlots(const ResultRowSlots&) = delete;
  ResultRowSlots& operator=(const ResultRowSlots&) = delete;
  ~ResultRowSlots() { FreeConverted(); }

  // Reads the row; false (logged) when a value does not convert.
  bool Read(const ResultRow* row) {
    // Conversions made for the previous row are freed first, so view values from that row no
    // longer hold.
    FreeConverted();
    size_t n = 0;
    // The result row's linked values are laid out by place; places past the end of a short row
    // read as absent.
    for (const ResultValue* v = row->values; v && n < cells_.size(); v = v->next) cells_[n++] = v;
    for (int32_t s = 0; s < c_->columnCount; ++s) {
      // placeOfSlot maps a slot to its result column. A slot whose place is past the row, or whose
      // value is NULL, reads as absent.
      const auto place = static_cast<size_t>(placeOfSlot_[s]);
      values_[s] = nullptr;
      lengths_[s] = 0;
      if (place >= n || !cells_[place]->data) continue;
      const ResultValue* v = cells_[place];
      const uint8_t from = set_->columns[place]->dataType;
      const uint8_t to = c_->columnTypes[s];
      // A value of the same type is borrowed from the result set. A value of another type is
      // converted into a new buffer, held in converted_ and freed at the next Read or on
      // destruction.
      if (from == to) {
        values_[s] = v->data;
        lengths_[s] = v->length;
      } else if (ConvertResultValue(v, from, to, &converted_[s], &lengths_[s])) {
        values_[s] = converted_[s];
      } else {
        LogError("Cannot memcopy value.\n");
        return false;
      }
    }
    return true;
  }

  // The row read, as a unit without positions of its own (borrowed).
  const RowUnit* view() const { return &view_; }

  // A unit of the row read, its values copied into the pool.
  RowUnit* CopyToUnit(MemPool* pool) const {
    // Absent values stay unwritten. The unit takes the collection's positions and the
    // kRowInDatabase state, because it was read from the database.
    auto* unit = PoolNew<RowUnit>(pool);
    if (!unit || !PoolCopy(c_->tableName, &unit->tableName, pool)) return nullptr;
    const auto count = static_cast<size_t>(c_->columnCount);
    unit->valueCount = c_->columnCount;
    unit->values = PoolNewArray<char*>(pool, count);
    unit->lengths = PoolNewArray<int32_t>(pool, count);
    if (!unit->values || !unit->lengths) return nullptr;
    for (size_t s = 0; s < count; ++s) {
      if (!values_[s]) continue;
      if (!PoolBytes(values_[s], lengths_[s], &unit->values[s], pool)) {
        LogError("Cannot memcopy value.\n");
        return nullptr;
      }
      unit->lengths[s] = lengths_[s];
    }
    unit->state = kRowInDatabase;
    unit->positions = c_->positions;
    return unit;
  }

 private:
  void FreeConverted() {
    for (char*& value : converted_) {
      free(value);
      value = nullptr;
    }
  }

  ResultSet* set_;
  const RowCollection* c_;
  const int32_t* placeOfSlot_;
  std::vector<const ResultValue*> cells_;
  std::vector<char*> values_;
  std::vector<int32_t> lengths_;
  std::vector<char*> converted_;
  RowUnit view_{};
};

}  // namespace

RowCollection* CreateRowCollectionFromResultSet(ResultSet* set, const char* tableName,
                                                SelectQuery* query, DataObject* object) {
  return NoThrow<RowCollection*>(
      "CreateRowCollectionFromResultSet", nullptr, [&]() -> RowCollection* {
        if (!set || !tableName || !object) return nullptr;
        MemPool* pool = object->pool;
        TableDefn* defn = GetTableDefn(tableName);
        if (!defn) {
          LogError("No definition for table %s.\n", tableName);
          return nullptr;
        }
        std::vector<std::string> names;
        std::vector<int32_t> places;
        // Without a select list, the tables' columns follow each other in result
        // rows in the order of the query's (unsorted) table list.
        SelectedColumns(tableName, query, CreateTableListForDO(query, pool), &names, &places);
        std::vector<char*> nameList;
        for (std::string& n : names) nameList.push_back(n.data());
        nameList.push_back(nullptr);
        // The key check runs over every selected name, before names the definition lacks are
        // dropped.
        const bool keysSelected = CheckSelectedColumnsForPK(defn, nameList.data());
        int32_t* positions = GetColumnIndex(defn, nameList.data(), pool);
        if (!positions) {
          LogError("colListPtr is NULL.\n");
          return nullptr;
        }
        std::vector<int32_t> definitionPositions;
        std::vector<int32_t> resultPlaces;
        for (size_t i = 0; i < names.size(); ++i) {
          if (positions[i] < 0) continue;  // a column the definition lacks is not kept
          // A kept column whose place falls outside the result set fails the collection.
          if (places[i] < 0 || places[i] >= set->columnCount) {
            LogError("masterColListPtr is NULL.\n");
            return nullptr;
          }
          definitionPositions.push_back(positions[i]);
          resultPlaces.push_back(places[i]);
        }
        std::vector<size_t> order;
        RowCollection* c = MakeCollection(tableName, defn, definitionPositions, pool, &order);
        if (!c) return nullptr;
        // Without all key columns, the collection comes back empty: rows cannot be keyed, so none
        // are kept.
        if (!keysSelected) return c;
        std::vector<int32_t> placeOfSlot;
        // Places are reordered by MakeCollection's order, so slot s reads the result column of the
        // definition position it holds.
        for (size_t k : order) placeOfSlot.push_back(resultPlaces[k]);
        // Keys go into the object's keyIndex, which all its collections share; the table name at
        // the start of each key keeps tables apart.
        HashKeyAppender index(object->keyIndex);
        // Each row's key is read from the result row itself: a row a join
        // repeats is known before a unit is made of it.
        ResultRowSlots slots(set, c, placeOfSlot.data());
        // Key slots are found once, over the view, which has no positions of its own and so reads
        // through the collection's layout.
        const std::vector<KeySlot> keySlots = KeySlotsOf(slots.view(), c, c->tableDefn);
        std::string key;
        for (ResultRow* row = set->rows; row; row = row->next) {
          if (!slots.Read(row)) return nullptr;
          // A row without any key value, as a left join gives when it finds nothing, adds no unit.
          if (HasNoKey(slots.view(), c)) continue;
          AppendKeyText(slots.view(), keySlots, &key);
          LogTrace("KeyStr %s\n", key.c_str());
          // A row a join repeats is kept once; a row that cannot be indexed fails
          // the object instead of being taken for a repeat.
          if (index.Contains(key.c_str())) {
            LogDebug("HashKey %s Not Inserted\n", key.c_str());
            continue;
          }
          RowUnit* unit = slots.CopyToUnit(pool);
          if (!unit) return nullptr;
          if (!index.Add(key.c_str(), unit)) {
            LogError("Row with keyStr %s could not be indexed: out of memory\n", key.c_str());
            return nullptr;
          }
          AppendUnit(c, unit);
        }
        return c;
      });
}

RowUnit* CreateRowUnitFromResultSet(ResultSet* set, ResultRow* row, RowCollection* collection,
                                    const int32_t* resultPositions, MemPool* pool) {
  return NoThrow<RowUnit*>("CreateRowUnitFromResultSet", nullptr, [&]() -> RowUnit* {
    if (!set || !row || !collection || !resultPositions) return nullptr;
    // The collection gives the slot layout and resultPositions the result column of each slot. The
    // unit is neither indexed nor appended.
    ResultRowSlots slots(set, collection, resultPositions);
    return slots.Read(row) ? slots.CopyToUnit(pool) : nullptr;
  });
}

char* GenerateKeyString(RowUnit* unit, SelectQuery* query, char** columnList, MemPool* pool) {
  return NoThrow<char*>("GenerateKeyString", nullptr, [&]() -> char* {
    if (!query && !columnList) {
      LogError("Cannot construct keystring.  Both selectQueryPtr and columnList are NULL");
      return nullptr;
    }
    if (!unit || !pool) return nullptr;
    TableDefn* defn = GetTableDefn(unit->tableName);
    if (!defn) {
      LogError("No Table Definition found for table %s.\n", unit->tableName);
      return nullptr;
    }
    // A given column list takes precedence over the query's select list.
    char** names =
        columnList ? columnList : GetColumnListFromSelectQuery(unit->tableName, query, pool);
    int32_t* positions = GetColumnIndex(defn, names, pool);
    if (!positions) return nullptr;
    // The unit read through the columns' own layout.
    RowUnit view = *unit;
    view.positions = positions;
    int32_t count = 0;
    while (names[count]) ++count;
    // The view reads no more slots than there are names, and no more than the unit holds when its
    // valueCount is set. E.g. 4 names over a unit with valueCount 3 read 3 slots.
    view.valueCount = std::min(count, unit->valueCount > 0 ? unit->valueCount : count);
    // A collection on the stack that carries only the layout KeyOf reads.
    RowCollection layout{};
    layout.tableName = unit->tableName;
    layout.tableDefn = defn;
    layout.columnCount = view.valueCount;
    layout.positions = positions;
    return KeyOf(&view, &layout, pool);
  });
}

bool CheckForPKEntry(DataObject* object, const char* key, RowUnit* unit) {
  return NoThrow<bool>("CheckForPKEntry", false, [&]() -> bool {
    if (!object || !key) return false;
    // False both for a key already present and for a failed insert; true only when the key was
    // newly added together with the unit.
    if (ContainsHashKey(object->keyIndex, key)) {
      LogDebug("HashKey %s Not Inserted\n", key);
      return false;
    }
    if (!PutHashEntry(object->keyIndex, key, unit)) return false;
    LogTrace("HashKey Inserted\n");
    return true;
  });
}

// --- building by hand ----------------------------------------------------------

DataObject* CreateDataObject() {
  return NoThrow<DataObject*>("CreateDataObject", nullptr, [&]() -> DataObject* {
    // The object, its key index and its table list all live in one standalone pool, which is
    // destroyed whole on any failure.
    MemPool* pool = CreateStandalonePool();
    auto* object = PoolNew<DataObject>(pool);
    StringHashTable* index = PoolNew<StringHashTable>(pool);
    Vector* tables = PoolVector(pool);
    if (!object || !index || !tables || !InitHashTable(index, kDataObjectKeyBuckets)) {
      LogError("\nMEMORY ALLOCATION FOR DATAOBJECT FAILED\n");
      DestroyMemPool(pool);
      return nullptr;
    }
    object->pool = pool;
    object->keyIndex = index;
    object->tableList = tables;
    return object;
  });
}

bool AddTableToDO(DataObject* object, const char* tableName, char** columnNames) {
  return NoThrow<bool>("AddTableToDO", false, [&]() -> bool {
    if (!object || !tableName) return false;
    TableDefn* defn = GetTableDefn(tableName);
    if (!defn) {
      LogError("No definition for table %s.\n", tableName);
      return false;
    }
    // A table already in the object is refused, not merged.
    if (FindCollection(object, tableName)) return false;
    std::vector<int32_t> positions;
    // Named columns must all be in the definition; without names, the collection holds every
    // definition column.
    if (columnNames) {
      for (char** c = columnNames; *c; ++c) {
        const int32_t p = DefnPosition(defn, *c);
        if (p < 0) {
          LogError("Passed column %s is not present in DO.\n", *c);
          return false;
        }
        positions.push_back(p);
      }
    } else {
      for (int32_t p = 0; p < ColumnCountOf(defn); ++p) positions.push_back(p);
    }
    RowCollection* c = MakeCollection(tableName, defn, positions, object->pool, nullptr);
    return c && AddRowCollectionToDO(object, c);
  });
}

RowCollection* CreateRowCollection(const char* tableName, char** columnNames, uint8_t* columnTypes,
                                   MemPool* pool) {
  return NoThrow<RowCollection*>("CreateRowCollection", nullptr, [&]() -> RowCollection* {
    if (!tableName || !columnNames || !pool) return nullptr;
    TableDefn* defn = GetTableDefn(tableName);
    if (!defn) {
      LogError("No Table Definition found for table %s.\n", tableName);
      return nullptr;
    }
    std::vector<int32_t> positions;
    for (char** c = columnNames; *c; ++c) {
      const int32_t p = DefnPosition(defn, *c);
      if (p < 0) {
        LogError("Passed column %s is not present in DO.\n", *c);
        return nullptr;
      }
      positions.push_back(p);
    }
    std::vector<size_t> order;
    // order[i] maps sorted slot i back to the caller's index, so columnTypes follow columnNames in
    // the order the caller gave them.
    RowCollection* c = MakeCollection(tableName, defn, positions, pool, &order);
    // Types the caller gives override the definition's (the listing and
    // conversions use them).
    for (size_t i = 0; c && columnTypes && i < order.size(); ++i) {
      c->columnTypes[i] = columnTypes[order[i]];
    }
    return c;
  });
}

bool AddRowCollectionToDO(DataObject* object, RowCollection* collection) {
  // The collection is appended whatever its name; the table list gains the collection's own name
  // text only when it lacks that name, compared without case.
  if (!object || !collection) return false;
  collection->next = nullptr;
  if (object->lastCollection) {
    object->lastCollection->next = collection;
  } else {
    object->firstCollection = collection;
  }
  object->lastCollection = collection;
  bool listed = false;
  for (VectorNode* n = object->tableList->head; n && !listed; n = n->next) {
    listed = CompareStringNoCase(static_cast<const char*>(n->data), collection->tableName) == 0;
  }
  if (!listed) {
    if (!PoolAppend(object->tableList, collection->tableName, object->pool)) return false;
    object->tableCount = object->tableList->count;
  }
  return true;
}

RowUnit* CreateRowUnit(const char* tableName, char** values, int32_t* lengths, MemPool* pool) {
  return NoThrow<RowUnit*>("CreateRowUnit", nullptr, [&]() -> RowUnit* {
    if (!tableName) return nullptr;
    RowUnit* unit = nullptr;
    // With a pool, the unit and its name live in it; without one, both are heap allocations for
    // FreeRowUnit to release.
    if (pool) {
      unit = PoolNew<RowUnit>(pool);
      if (!unit || !PoolCopy(tableName, &unit->tableName, pool)) return nullptr;
    } else {
      unit = static_cast<RowUnit*>(calloc(1, sizeof(RowUnit)));
      if (!unit || AllocateAndCopyString(&unit->tableName, tableName) != kResultSuccess) {
        free(unit);
        return nullptr;
      }
    }
    // The value and length arrays are borrowed as given, not copied.
    unit->values = values;
    unit->lengths = lengths;
    // Until it joins an object a unit is read as a row of its definition.
    unit->valueCount = values ? ColumnCountOf(GetTableDefn(tableName)) : 0;
    return unit;
  });
}

bool AddRowUnitToRowCollection(RowUnit* unit, RowCollection* collection) {
  return NoThrow<bool>("AddRowUnitToRowCollection", false, [&]() -> bool {
    if (!unit || !collection) return false;
    // Appends without indexing a key or copying values, and the unit takes the collection's
    // positions.
    AppendUnit(collection, unit);
    return true;
  });
}

bool InsertRowUnit(RowUnit* unit, DataObject* object) {
  return NoThrow<bool>("InsertRowUnit", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside InsertRowUnit() @@@@@ \n");
    if (!unit || !object) return false;
    RowCollection* c = FindCollection(object, unit->tableName);
    if (!c) {
      LogError("The RowUnit belongs to Table %s, which is not in DO\n", unit->tableName);
      return false;
    }
    LogDebug("Inserting Row\n");
    MemPool* pool = object->pool;
    // The unit's values are read in the collection's slot order: value s goes to the collection's
    // slot s, whatever the unit's own positions are.
    const auto count = static_cast<size_t>(c->columnCount);
    auto** values = PoolNewArray<char*>(pool, count);
    auto* lengths = PoolNewArray<int32_t>(pool, count);
    if (!values || !lengths) return false;
    for (size_t s = 0; s < count; ++s) {
      const char* given = unit->values ? unit->values[s] : nullptr;
      const int32_t length = given && unit->lengths ? unit->lengths[s] : 0;
      ColumnDefnEntry* column = DefnColumn(c->tableDefn, c->positions[s]);
      // Each slot takes, in order of preference, the given value, a generated identifier when the
      // column names a generator, or the column default; otherwise it stays absent.
      if (given) {
        if (!PoolBytes(given, length, &values[s], pool)) return false;
        lengths[s] = length;
      } else if (column && column->generatorName) {
        const int32_t id = GenerateID(c->tableName, column);
        // A negative identifier from GenerateID is taken as failure, and nothing is added.
        if (id < 0) {
          LogError("No identifier could be drawn for column %s of table %s: the row is not added\n",
                   column->name, c->tableName);
          return false;
        }
        // The identifier is stored as its 4 bytes in the machine's own byte order.
        if (!PoolBytes(reinterpret_cast<const char*>(&id), 4, &values[s], pool)) return false;
        lengths[s] = 4;
      } else if (column && column->defaultValue) {
        if (!PoolBytes(column->defaultValue, column->defaultValueLength, &values[s], pool)) {
          return false;
        }
        lengths[s] = column->defaultValueLength;
      }
    }
    // The key is built from a copy of the unit that carries the filled values, so a failed or
    // repeated key leaves the caller's unit as it was.
    RowUnit filled = *unit;
    filled.values = values;
    filled.lengths = lengths;
    filled.valueCount = c->columnCount;
    filled.positions = c->positions;
    char* key = KeyOf(&filled, c, pool);
    if (!key) return false;
    if (ContainsHashKey(object->keyIndex, key)) {
      LogDebug("Row with keyStr %s already exists.\n", key);
      return false;
    }
    // The unit itself, not a copy, is indexed and appended. Only after that do its arrays switch
    // to the pool copies, and its state becomes kRowNew whatever it was before.
    if (!PutHashEntry(object->keyIndex, key, unit)) return false;
    unit->values = values;
    unit->lengths = lengths;
    unit->valueCount = c->columnCount;
    unit->state = kRowNew;
    AppendUnit(c, unit);
    return true;
  });
}

namespace {

// A unit over the values (in the collection's order) inserted into the
// object, which copies them; the two messages are the caller's.
bool MakeAndInsert(DataObject* object, const char* tableName, char** values, int32_t* lengths,
                   const char* cannotCreate, const char* cannotInsert) {
  RowUnit* unit = CreateRowUnit(tableName, values, lengths, object->pool);
  if (!unit) {
    LogError("%s", cannotCreate);
    return false;
  }
  if (!InsertRowUnit(unit, object)) {
    LogError("%s", cannotInsert);
    return false;
  }
  return true;
}

}  // namespace

bool InsertRowIntoDO(DataObject* object, const char* tableName, char** values, int32_t* lengths) {
  return NoThrow<bool>("InsertRowIntoDO", false, [&]() -> bool {
    if (!object) return false;
    return MakeAndInsert(object, tableName, values, lengths, "Cannot create rowUnit.\n",
                         "Cannot Insert RowUnit.\n");
  });
}

bool InsertStringRowIntoDO(DataObject* object, const char* tableName, char** texts) {
  return NoThrow<bool>("InsertStringRowIntoDO", false, [&]() -> bool {
    RowCollection* c = FindCollection(object, tableName);
    if (!c) {
      if (object && tableName) {
        LogError("The RowUnit belongs to Table %s, which is not in DO\n", tableName);
      }
      return false;
    }
    // The converted values point into the texts or into scratch space; the
    // insert copies them into the object's pool once.
    const auto count = static_cast<size_t>(c->columnCount);
    std::vector<char*> values(count, nullptr);
    // Lengths start at 4 for slots left absent. A text that does not convert leaves its slot
    // absent and does not fail the row.
    std::vector<int32_t> lengths(count, 4);
    // Each slot has its own scratch buffer, because a converted value may point into it until the
    // insert copies it.
    std::vector<std::array<char, kValueScratchSize>> scratch(count);
    // texts is read for the collection's slot count, so it must hold that many entries.
    for (size_t s = 0; texts && s < count; ++s) {
      if (!texts[s]) continue;
      int32_t n = static_cast<int32_t>(strlen(texts[s]));
      const char* bytes = nullptr;
      if (!ConvertStringToValueBytes(texts[s], &n, c->columnTypes[s], scratch[s].data(), &bytes)) {
        continue;
      }
      values[s] = const_cast<char*>(bytes);
      lengths[s] = n;
    }
    return MakeAndInsert(object, tableName, values.data(), lengths.data(),
                         "Cannot create RowUnit.\n", "Cannot insert RowUnit.\n");
  });
}

char** MakeColumnList(MemPool* pool, int32_t count, ...) {
  // count names follow as const char* arguments, and the list gets one spare entry past them; a
  // failed copy gives none.
  if (!pool || count < 0) return nullptr;
  auto** list = PoolNewArray<char*>(pool, static_cast<size_t>(count) + 1);
  va_list args;
  va_start(args, count);
  for (int32_t i = 0; list && i < count; ++i) {
    if (!PoolCopy(va_arg(args, const char*), &list[i], pool)) list = nullptr;
  }
  va_end(args);
  return list;
}

char** MakeStringColumnValuesList(MemPool* pool, int32_t count, ...) {
  if (!pool || count < 0) return nullptr;
  // Unlike MakeColumnList, there is no spare entry past the count.
  auto** list = PoolNewArray<char*>(pool, static_cast<size_t>(count));
  va_list args;
  va_start(args, count);
  for (int32_t i = 0; list && i < count; ++i) {
    if (!PoolCopy(va_arg(args, const char*), &list[i], pool)) list = nullptr;
  }
  va_end(args);
  return list;
}

int32_t* MakeLengthList(MemPool* pool, int32_t count, ...) {
  if (!pool || count < 0) return nullptr;
  auto* list = PoolNewArray<int32_t>(pool, static_cast<size_t>(count));
  va_list args;
  va_start(args, count);
  // The lengths are read as int32_t variable arguments.
  for (int32_t i = 0; list && i < count; ++i) list[i] = va_arg(args, int32_t);
  va_end(args);
  return list;
}

// --- reading -------------------------------------------------------------------

Vector* GetTableList(DataObject* object) {
  if (!object) {
    LogError("DataObjectPtr is NULL.\n");
    return nullptr;
  }
  return object->tableList;
}

bool ContainsTableInDO(DataObject* object, const char* tableName) {
  return NoThrow<bool>("ContainsTableInDO", false,
                       [&]() -> bool { return FindCollection(object, tableName) != nullptr; });
}

bool IsDOEmpty(DataObject* object) {
  // A null object counts as empty; a collection without rows does not.
  return NoThrow<bool>("IsDOEmpty", false,
                       [&]() -> bool { return !object || !object->firstCollection; });
}

RowCollection* GetRowCollection(DataObject* object, const char* tableName) {
  return NoThrow<RowCollection*>("GetRowCollection", nullptr, [&]() -> RowCollection* {
    RowCollection* c = FindCollection(object, tableName);
    if (!c) LogError("Table %s is not present in DO.\n", tableName ? tableName : "(null)");
    // The lookup also sets the object's cursor, to none when the table is missing.
    if (object) object->cursor = c;
    return c;
  });
}

Vector* GetColumnListFromDO(DataObject* object, const char* tableName) {
  return NoThrow<Vector*>("GetColumnListFromDO", nullptr, [&]() -> Vector* {
    RowCollection* c = FindCollection(object, tableName);
    if (!c) {
      LogError("rowCollectionPtr is NULL.\n");
      return nullptr;
    }
    // The vector is made with CreateVector, outside the object's pool, and holds the collection's
    // own name pointers.
    Vector* list = CreateVector();
    for (int32_t i = 0; list && i < c->columnCount; ++i) AddElementData(list, c->columnNames[i]);
    return list;
  });
}

RowUnit* GetFirstRowUnit(DataObject* object, const char* tableName) {
  // Goes through GetRowCollection, so it also moves the object's cursor.
  RowCollection* c = GetRowCollection(object, tableName);
  return c ? c->firstRowUnit : nullptr;
}

RowUnit* GetLastRowUnit(DataObject* object, const char* tableName) {
  return NoThrow<RowUnit*>("GetLastRowUnit", nullptr, [&]() -> RowUnit* {
    RowCollection* c = FindCollection(object, tableName);
    if (!c) {
      LogError("Table %s not present in DO\n", tableName ? tableName : "(null)");
      return nullptr;
    }
    return c->lastRowUnit;
  });
}

RowUnit* GetNthRowUnit(DataObject* object, int32_t n, const char* tableName) {
  RowCollection* c = GetRowCollection(object, tableName);
  if (!c) return nullptr;
  RowUnit* unit = c->firstRowUnit;
  // n counts from 1; an n below 1 or past the last unit fails with a log line.
  for (int32_t i = 1; unit && i < n; ++i) unit = unit->next;
  if (n < 1 || !unit) {
    LogError("Cannot get %d row. \n", n);
    return nullptr;
  }
  return unit;
}

RowUnit* GotoNextRowUnit(RowCollection* collection) {
  if (!collection) {
    LogError("RowCollectionPtr is NULL.\n");
    return nullptr;
  }
  if (!collection->firstRowUnit) {
    LogError("No RowUnits present in RowCollection.\n");
    return nullptr;
  }
  // The cursor starts before the first unit: the first call gives the first unit, each later call
  // the next one, and the call after the last gives none; the call after that starts over at the
  // first.
  collection->cursor = collection->cursor ? collection->cursor->next : collection->firstRowUnit;
  if (!collection->cursor) LogDebug("Reached end of rowUnits.\n");
  return collection->cursor;
}

char* GetFirstValue(DataObject* object, const char* columnName, const char* tableName,
                    int32_t* length) {
  return NoThrow<char*>("GetFirstValue", nullptr, [&]() -> char* {
    if (length) *length = 0;
    RowCollection* c = FindCollection(object, tableName);
    if (!c) {
      LogError(" Table %s is not present in DO\n", tableName ? tableName : "(null)");
      return nullptr;
    }
    const int32_t position = DefnPosition(c->tableDefn, columnName);
    if (position < 0) {
      LogError("Invalid Column Entered.\n");
      return nullptr;
    }
    const int32_t slot = SlotOf(c, position);
    if (slot < 0 || !c->firstRowUnit) return nullptr;
    // The first unit's stored value is returned itself, not a copy.
    if (length) *length = c->firstRowUnit->lengths[slot];
    return c->firstRowUnit->values[slot];
  });
}

char* GetColumnValueFromDO(DataObject* object, const char* tableName, const char* columnName,
                           int32_t n, int32_t* length) {
  return NoThrow<char*>("GetColumnValueFromDO", nullptr, [&]() -> char* {
    if (length) *length = 0;
    RowUnit* unit = GetNthRowUnit(object, n, tableName);
    if (!unit) return nullptr;
    RowCollection* c = FindCollection(object, tableName);
    // The collection is looked up again for its layout; GetNthRowUnit has already found the table.
    const int32_t slot = SlotOf(c, DefnPosition(c->tableDefn, columnName));
    if (slot < 0) {
      LogError("Passed column %s is not present in DO.\n", columnName ? columnName : "(null)");
      return nullptr;
    }
    char* copy = nullptr;
    // A copy in the object's pool; an absent value gives none with length 0.
    if (!PoolBytes(unit->values[slot], unit->lengths[slot], &copy, object->pool)) {
      LogError("Memcpy Failed.\n");
      return nullptr;
    }
    if (length && copy) *length = unit->lengths[slot];
    return copy;
  });
}

Vector* GetColumnValuesFromDO(DataObject* object, const char* columnName, const char* tableName) {
  return NoThrow<Vector*>("GetColumnValuesFromDO", nullptr, [&]() -> Vector* {
    RowCollection* c = FindCollection(object, tableName);
    if (!c) {
      LogError(" Table %s is not present in DO\n", tableName ? tableName : "(null)");
      return nullptr;
    }
    const int32_t slot = SlotOf(c, DefnPosition(c->tableDefn, columnName));
    if (slot < 0) {
      LogError("Passed column %s is not present in DO.\n", columnName ? columnName : "(null)");
      return nullptr;
    }
    // One pool ColumnValue per unit, in row order, units marked deleted included; an absent value
    // gives no data and length 0.
    Vector* list = PoolVector(object->pool);
    for (RowUnit* u = c->firstRowUnit; list && u; u = u->next) {
      auto* value = PoolNew<ColumnValue>(object->pool);
      if (!value || !PoolBytes(u->values[slot], u->lengths[slot], &value->data, object->pool) ||
          !PoolAppend(list, value, object->pool)) {
        LogError("Memcpy Failed.\n");
        return nullptr;
      }
      value->length = value->data ? u->lengths[slot] : 0;
    }
    return list;
  });
}

RowUnit* FindRowUnit(RowUnit* unit, DataObject* object) {
  return NoThrow<RowUnit*>("FindRowUnit", nullptr, [&]() -> RowUnit* {
    if (!unit || !object) return nullptr;
    RowCollection* c = FindCollection(object, unit->tableName);
    std::string key;
    // The key is built the way KeyOf builds it, against the table's collection when there is one;
    // a table without a primary key gives no key and so no match.
    TableDefn* defn = c ? c->tableDefn : GetTableDefn(unit->tableName);
    if (defn && defn->constraints && defn->constraints->primaryKeyCount > 0) {
      AppendKey(unit, c, defn, &key);
    }
    auto* found =
        static_cast<RowUnit*>(key.empty() ? nullptr : GetHashValue(object->keyIndex, key.c_str()));
    if (!found) LogError("Row to be found is not present in DO. \n");
    return found;
  });
}

namespace {

// Walks the table's units against the criteria under the store lock: each
// match is handed to visit, which returns false to stop.  False when the
// walk could not be made.
template <typename Visit>
bool WalkMatches(const char* tableName, DataObject* object, const char* criteria, Visit visit) {
  RowCollection* c = FindCollection(object, tableName);
  if (!c) {
    LogError(" Table %s is not present in DO\n", tableName ? tableName : "(null)");
    return false;
  }
  // The store lock is held for the whole walk, from binding the criteria until they are freed.
  ObjectLock lock(GetStoreLockKey());
  BoundCriteria* bound = BindCriteria(c->tableDefn, criteria);
  bool ok = bound != nullptr;
  std::vector<char*> values;
  std::vector<int32_t> lengths;
  for (RowUnit* u = c->firstRowUnit; ok && u; u = u->next) {
    // Each unit is widened to the full definition with defaults filled in, so the criteria see
    // every column; a required column with neither a value nor a default ends the walk as a
    // failure.
    if (!FullWidth(u, c, &values, &lengths)) {
      LogError("RowObject is NULL.\n");
      ok = false;
      break;
    }
    RowObject row{values.data(), lengths.data(), u->state, nullptr, nullptr};
    // visit runs only on a match, and a false from it stops the walk without making it fail.
    if (CriteriaMatchRow(bound, &row) && !visit(u)) break;
  }
  FreeBoundCriteria(bound);
  return ok;
}

}  // namespace

RowUnit* GetRowUnitOnCriteria(const char* tableName, DataObject* object, const char* criteria) {
  return NoThrow<RowUnit*>("GetRowUnitOnCriteria", nullptr, [&]() -> RowUnit* {
    RowUnit* found = nullptr;
    // Stops at the first match, so the result is that unit or none.
    const bool ok = WalkMatches(tableName, object, criteria, [&](RowUnit* u) {
      found = u;
      return false;
    });
    return ok ? found : nullptr;
  });
}

bool DeleteRowUnitOnCriteria(const char* tableName, DataObject* object, const char* criteria) {
  return NoThrow<bool>("DeleteRowUnitOnCriteria", false, [&]() -> bool {
    // Marks every match kRowDeleted; true even when nothing matched.
    return WalkMatches(tableName, object, criteria, [&](RowUnit* u) {
      u->state |= kRowDeleted;
      return true;
    });
  });
}

RowObject* GetRowObjectFromRowUnit(RowUnit* unit, DataObject* object) {
  return NoThrow<RowObject*>("GetRowObjectFromRowUnit", nullptr, [&]() -> RowObject* {
    RowCollection* c = CollectionOfUnit(object, unit);
    if (!c) return nullptr;
    std::vector<char*> values;
    std::vector<int32_t> lengths;
    // The row is the unit at full definition width with defaults filled in, copied into the
    // object's pool, and it keeps the unit's state.
    if (!FullWidth(unit, c, &values, &lengths)) return nullptr;
    MemPool* pool = object->pool;
    auto* row = PoolNew<RowObject>(pool);
    if (!row) return nullptr;
    row->values = PoolNewArray<char*>(pool, values.size());
    row->lengths = PoolNewArray<int32_t>(pool, values.size());
    if (!row->values || !row->lengths) return nullptr;
    for (size_t i = 0; i < values.size(); ++i) {
      if (!PoolBytes(values[i], lengths[i], &row->values[i], pool)) return nullptr;
      row->lengths[i] = lengths[i];
    }
    row->state = unit->state;
    return row;
  });
}

bool PrintDataObject(DataObject* object) {
  return NoThrow<bool>("PrintDataObject", false, [&]() -> bool {
    if (!object) {
      LogError("Cannot print DataObject.  dataObjectPtr is NULL\n");
      return false;
    }
    std::string text = "Tables selected in DataObject: \n";
    for (VectorNode* n = object->tableList->head; n; n = n->next) {
      text.append(static_cast<const char*>(n->data)).append("\n");
    }
    text.append("*************\n");
    for (RowCollection* c = object->firstCollection; c; c = c->next) {
      text.append("Table Name: ").append(c->tableName).append("\n");
      if (c->firstRowUnit) {
        for (int32_t i = 0; i < c->columnCount; ++i) {
          text.append(" ").append(c->columnNames[i]).append("\t");
        }
        text.append("RowState\n");
      }
      for (RowUnit* u = c->firstRowUnit; u; u = u->next) {
        for (int32_t i = 0; i < c->columnCount; ++i) {
          // Values print through PrintRowUnitValue using the collection's column types, and the
          // whole text goes to the log at DEBUG in one call.
          PrintRowUnitValue(u->values[i], u->lengths[i], c->columnTypes[i], &text);
        }
        text.append(std::to_string(u->state)).append("\n");
      }
      text.append("\n\n");
    }
    LogDebug("\n%s\n", text.c_str());
    return true;
  });
}

// --- changing -------------------------------------------------------------------

bool UpdateRowUnit(RowUnit* unit, DataObject* object) {
  return NoThrow<bool>("UpdateRowUnit", false, [&]() -> bool {
    RowUnit* found = unit ? FindRowUnit(unit, object) : nullptr;
    if (!found) {
      LogError("Row to be updated is not present in DO. \n");
      return false;
    }
    LogDebug("Updating Row\n");
    // When the unit found by key is not the given one, it takes a pool copy of the given values,
    // laid out by the collection; the given unit's slots are read through its own positions or the
    // collection's.
    if (found != unit) {
      // The object takes a copy of the given values: the caller's arrays may
      // go before the object does.
      RowCollection* c = FindCollection(object, found->tableName);
      RowUnit* copy = CopyUnit(unit, c, c, object->pool);
      if (!copy) return false;
      found->values = copy->values;
      found->lengths = copy->lengths;
    }
    // The unit is only marked modified here; nothing is written to the database.
    found->state |= kRowModified;
    return true;
  });
}

// Only the state changes; the unit stays in its collection and in the key index.
bool DeleteRowUnit(RowUnit* unit, DataObject* object) {
  (void)object;
  if (!unit) return false;
  unit->state |= kRowDeleted;
  return true;
}

namespace {

// The new value is a pool copy, and an absent value clears the slot to length 0; the unit is
// marked modified either way.
bool SetValue(RowUnit* unit, int32_t slot, const char* value, int32_t length, MemPool* pool) {
  char* copy = nullptr;
  if (!PoolBytes(value, length, &copy, pool)) {
    LogError("Memcpy Failed.\n");
    return false;
  }
  unit->values[slot] = copy;
  unit->lengths[slot] = copy ? length : 0;
  unit->state |= kRowModified;
  return true;
}

int32_t SlotForChange(DataObject* object, const char* tableName, const char* columnName,
                      RowCollection** collection) {
  RowCollection* c = FindCollection(object, tableName);
  *collection = c;
  if (!c) {
    LogError(" Table %s is not present in DO\n", tableName ? tableName : "(null)");
    return -1;
  }
  if (!columnName) {
    LogError("Passed column is not present in DO.\n");
    return -1;
  }
  const int32_t slot = SlotOf(c, DefnPosition(c->tableDefn, columnName));
  if (slot < 0) LogError("Passed column %s is not present in DO.\n", columnName);
  return slot;
}

}  // namespace

bool SetValueForRowUnit(const char* columnName, const char* tableName, const char* value,
                        int32_t length, DataObject* object) {
  return NoThrow<bool>("SetValueForRowUnit", false, [&]() -> bool {
    RowCollection* c = nullptr;
    const int32_t slot = SlotForChange(object, tableName, columnName, &c);
    if (slot < 0 || !c->lastRowUnit) return false;
    return SetValue(c->lastRowUnit, slot, value, length, object->pool);
  });
}

bool SetValueForAllRowUnits(const char* columnName, const char* tableName, const char* value,
                            int32_t length, DataObject* object) {
  return NoThrow<bool>("SetValueForAllRowUnits", false, [&]() -> bool {
    RowCollection* c = nullptr;
    const int32_t slot = SlotForChange(object, tableName, columnName, &c);
    if (slot < 0) return false;
    // Starts at the collection's cursor when one is set, so units before the cursor keep their
    // values; otherwise every unit is set.
    for (RowUnit* u = c->cursor ? c->cursor : c->firstRowUnit; u; u = u->next) {
      if (!SetValue(u, slot, value, length, object->pool)) return false;
    }
    return true;
  });
}

void FreeDataObject(DataObject* object) {
  NoThrowVoid("FreeDataObject", [&]() {
    if (!object) return;
    // FreeHashTable runs first, while the index struct, which lives in the pool, still exists.
    FreeHashTable(object->keyIndex);
    DestroyMemPool(object->pool);
  });
}

void FreeRowUnit(RowUnit* unit) {
  if (!unit) return;
  // For units made by CreateRowUnit without a pool: frees each value up to valueCount, then both
  // arrays, the name and the unit itself.
  for (int32_t i = 0; unit->values && i < unit->valueCount; ++i) free(unit->values[i]);
  free(unit->values);
  free(unit->lengths);
  free(unit->tableName);
  free(unit);
}

namespace {

// Depth-first: every table name references by a foreign key and that is still waiting is placed
// before name, then name itself. path holds the tables being placed, so a reference back into it
// (a cycle) is skipped and the cycle breaks there. Names compare exactly here, case included,
// unlike elsewhere in this file.
void PlaceTable(const char* name, std::vector<const char*>* remaining,
                std::vector<const char*>* placed, std::vector<const char*>* path) {
  path->push_back(name);
  TableDefn* defn = GetTableDefn(name);
  Vector* keys = defn && defn->constraints ? defn->constraints->foreignKeys : nullptr;
  for (VectorNode* n = keys ? keys->head : nullptr; n; n = n->next) {
    const char* ref = static_cast<ForeignKeyEntry*>(n->data)->referenceTable;
    if (!ref) continue;
    bool onPath = false;
    for (const char* p : *path) onPath = onPath || strcmp(p, ref) == 0;
    if (onPath) continue;  // a cycle ends here
    // The search starts at index 1 because index 0 is the outermost table being placed, which is
    // already on the path.
    for (size_t i = 1; i < remaining->size(); ++i) {
      if (strcmp((*remaining)[i], ref) == 0) {
        PlaceTable((*remaining)[i], remaining, placed, path);
        break;
      }
    }
  }
  path->pop_back();
  // name leaves remaining only here, so each table is placed once.
  auto at = std::find(remaining->begin(), remaining->end(), name);
  if (at != remaining->end()) {
    remaining->erase(at);
    placed->push_back(name);
  }
}

}  // namespace

// Tables that are referenced come before the tables that reference them; e.g. ORDER_LINE, which
// references ORDERS, and ORDERS come out as ORDERS, ORDER_LINE. Without a pool the result is a
// heap vector.
Vector* SortTableByFK(Vector* tableNames, MemPool* pool) {
  return NoThrow<Vector*>("SortTableByFK", nullptr, [&]() -> Vector* {
    if (!tableNames) return nullptr;
    std::vector<const char*> remaining;
    for (VectorNode* n = tableNames->head; n; n = n->next) {
      remaining.push_back(static_cast<const char*>(n->data));
    }
    std::vector<const char*> placed;
    std::vector<const char*> path;
    while (!remaining.empty()) PlaceTable(remaining.front(), &remaining, &placed, &path);
    Vector* sorted = pool ? PoolVector(pool) : CreateVector();
    for (const char* name : placed) {
      const bool added = pool ? PoolAppend(sorted, const_cast<char*>(name), pool)
                              : AddElementData(sorted, const_cast<char*>(name)) == kResultSuccess;
      if (!added) return nullptr;
    }
    return sorted;
  });
}

void SortTablesForDO(DataObject* object) {
  if (!object) return;
  Vector* sorted = SortTableByFK(object->tableList, object->pool);
  // When sorting fails, the old list stays.
  if (sorted) object->tableList = sorted;
}
