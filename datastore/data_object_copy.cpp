/*
 * Copies a data object's rows into a new object, or folds one object's rows into another.
 * CloneDataObject rebuilds each collection with the source's column layout in the copy's own pool,
 * deep-copies every unit into it and enters each unit's key in the copy's index. Any failure frees
 * the partly built copy and yields null. MergeDataObject writes into the target's pool and index,
 * adding collections the target lacks, and settles each source unit by its state against the unit
 * the target holds under the same key. Both run their work through NoThrow with null as the
 * fallback result.
 */
#include "datastore/data_object.h"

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
#include "datastore/data_object_internal.h"
#include "datastore/sequence.h"
#include "datastore/table_source.h"
#include "model/column_value.h"
#include "model/pool_list.h"
#include "runtime/conversions.h"
#include "runtime/datetime.h"
#include "runtime/locktable.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

using namespace data_object_internal;

// --- cloning and merging -------------------------------------------------------------

DataObject* CloneDataObject(DataObject* object) {
  return NoThrow<DataObject*>("CloneDataObject", nullptr, [&]() -> DataObject* {
    if (!object) return nullptr;
    DataObject* copy = CreateDataObject();
    if (!copy) return nullptr;
    MemPool* pool = copy->pool;
    copy->tableCount = object->tableCount;
    // The query pointer is shared with the source, not copied into the copy's pool.
    copy->selectQuery = object->selectQuery;
    bool ok = true;
    // Table names are copied into the copy's pool, so freeing the source leaves them intact.
    for (VectorNode* n = object->tableList->head; ok && n; n = n->next) {
      char* name = nullptr;
      ok = PoolCopy(static_cast<const char*>(n->data), &name, pool) &&
           PoolAppend(copy->tableList, name, pool);
    }
    for (RowCollection* c = object->firstCollection; ok && c; c = c->next) {
      if (!GetTableDefn(c->tableName)) {
        LogError("No Table Definition found for table %s.\n", c->tableName);
        ok = false;
        break;
      }
      // The source collection is already laid out in definition order, so MakeCollection gives the
      // clone the same slots.
      std::vector<int32_t> positions(c->positions, c->positions + c->columnCount);
      RowCollection* clone = MakeCollection(c->tableName, c->tableDefn, positions, pool, nullptr);
      if (!clone) {
        LogError("MEMEORY_ALLOCATION_FAILURE.\n");
        ok = false;
        break;
      }
      // One type byte per column, so columnCount bytes cover them all.
      memcpy(clone->columnTypes, c->columnTypes, static_cast<size_t>(c->columnCount));
      for (RowUnit* u = c->firstRowUnit; ok && u; u = u->next) {
        RowUnit* unit = CopyUnit(u, c, clone, pool);
        char* key = unit ? KeyOf(unit, clone, pool) : nullptr;
        // A failed copy, or a key already in the copy's index, abandons the whole clone.
        if (!key || !CheckForPKEntry(copy, key, unit)) {
          LogError("Cannot add the newRowUnit into hash table.\n");
          ok = false;
          break;
        }
        AppendUnit(clone, unit);
      }
      clone->next = nullptr;
      if (copy->lastCollection) {
        copy->lastCollection->next = clone;
      } else {
        copy->firstCollection = clone;
      }
      copy->lastCollection = clone;
    }
    if (!ok) {
      // Freeing the copy's pool releases every collection and unit built so far.
      FreeDataObject(copy);
      return nullptr;
    }
    return copy;
  });
}

DataObject* MergeDataObject(DataObject* target, DataObject* source) {
  return NoThrow<DataObject*>("MergeDataObject", nullptr, [&]() -> DataObject* {
    LogTrace("\n\t@@@@@ Inside MergeDataObject() @@@@@ \n");
    if (!target || !source || !target->pool || !target->keyIndex || !target->tableList) {
      return nullptr;
    }
    MemPool* pool = target->pool;
    for (RowCollection* from = source->firstCollection; from; from = from->next) {
      RowCollection* to = FindCollection(target, from->tableName);
      if (!to) {
        std::vector<int32_t> positions(from->positions, from->positions + from->columnCount);
        to = MakeCollection(from->tableName, from->tableDefn, positions, pool, nullptr);
        if (!to || !AddRowCollectionToDO(target, to)) return nullptr;
        // Types are set only for a collection made here; CopyUnit matches values by definition
        // position, so an existing collection with other columns still merges.
        memcpy(to->columnTypes, from->columnTypes, static_cast<size_t>(from->columnCount));
      }
      for (RowUnit* u = from->firstRowUnit; u; u = u->next) {
        if (u->state == (kRowNew | kRowDeleted))
          continue;  // never in the database: nothing to merge
        RowUnit* copy = CopyUnit(u, from, to, pool);
        char* key = copy ? KeyOf(copy, to, pool) : nullptr;
        if (!key) return nullptr;
        auto* present = static_cast<RowUnit*>(GetHashValue(target->keyIndex, key));
        // States are compared whole: for example, a unit that is only kRowInDatabase, when the key
        // is present, changes nothing.
        if (present && u->state == (kRowInDatabase | kRowModified)) {
          // The source's change replaces the target's values.
          present->values = copy->values;
          present->lengths = copy->lengths;
          present->state |= kRowModified;
        } else if (present && u->state == (kRowInDatabase | kRowDeleted)) {
          present->state |= kRowDeleted;
        } else if (!present) {
          if (!CheckForPKEntry(target, key, copy)) return nullptr;
          AppendUnit(to, copy);
        }
        // A new or unchanged row whose key the target holds already stays the target's.
      }
    }
    // Recounted from tableList, which includes any table whose collection was added above.
    target->tableCount = target->tableList->count;
    return target;
  });
}
