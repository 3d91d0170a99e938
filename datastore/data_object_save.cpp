#include "datastore/data_object_save.h"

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
#include "database/odbc_provider.h"
#include "database/sql_dialect.h"
#include "datastore/data_object_internal.h"
#include "datastore/personality_index.h"
#include "datastore/save_failure.h"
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

// --- saving -----------------------------------------------------------------------

namespace {

// One statement of a save: the unit, what it does, and the text.
struct Step {
  RowUnit* unit;
  RowChange change;
  std::string tableName;
  std::string statement;
  std::vector<std::string> indexStatements;
  std::string keyCondition;  // an insert's row, to tell a lost COMMIT's outcome
  TableDefn* defn = nullptr;
  int32_t version = -1;       // the row-version column's position when the unit holds it
  int32_t versionSlot = -1;   // and its slot in the unit
  std::vector<char*> values;  // the row at full width (borrowed values), for the failure record
  std::vector<int32_t> lengths;
};

// The statement of one unit (and the index-table entries that go with it),
// or false with the messages.  Units without a change add no step.
bool PlanUnit(RowUnit* unit, RowCollection* c, std::vector<Step>* steps, bool* keyWanted) {
  std::vector<char*> values;
  std::vector<int32_t> lengths;
  if (!FullWidth(unit, c, &values, &lengths)) {
    LogError("Cannot convert RowUnit to RowObject.\n");
    return false;
  }
  LogDebug("RowState %d\n", unit->state);
  const RowChange change = RowChangeOf(unit->state);
  if (change == RowChange::kNone) return true;
  if (change == RowChange::kInvalid) {
    LogError("Invalid State for keyStr.  Cannot Save.\n");
    return false;
  }
  RowObject row{values.data(), lengths.data(), unit->state, nullptr, nullptr};
  // An update writes the columns the unit holds, never the ones it left
  // out; a row version the unit holds is matched and moved on.
  std::vector<uint8_t> held(values.size(), 0);
  int32_t version = RowVersionIndex(c->tableDefn);
  int32_t versionSlot = -1;
  for (int32_t slot = 0; slot < unit->valueCount; ++slot) {
    const int32_t p = PositionIn(unit, c, slot);
    if (p < 0 || p >= static_cast<int32_t>(held.size())) continue;
    held[static_cast<size_t>(p)] = 1;
    if (p == version) versionSlot = slot;
  }
  if (versionSlot < 0 || !unit->values[versionSlot]) version = -1;
  char* statement = change == RowChange::kUpdate
                        ? GenerateSaveUpdate(c->tableName, &row, held.data(), version)
                    : change == RowChange::kDelete ? GenerateSaveDelete(c->tableName, &row, version)
                                                   : GenerateInsertQuery(c->tableName, &row);
  if (!statement) {
    LogError("QueryPtr is NULL.\n");
    RecordSaveFailure(c->tableName, c->tableDefn, &row, kSaveFailureOther,
                      "no statement could be written for the row");
    return false;
  }
  Step step{unit, change, c->tableName, statement, {}, {}, nullptr, -1, -1, {}, {}};
  free(statement);
  step.defn = c->tableDefn;
  step.version = version;
  step.versionSlot = versionSlot;
  step.values = std::move(values);
  step.lengths = std::move(lengths);
  // One inserted row of the table is enough to tell a lost COMMIT's outcome.
  if (change == RowChange::kInsert && *keyWanted) {
    step.keyCondition = KeyCondition(c->tableName, &row);
    *keyWanted = step.keyCondition.empty();
  }
  if (change != RowChange::kUpdate &&
      !IndexStatementsForRow(c->tableName, &row, &step.indexStatements)) {
    return false;
  }
  steps->push_back(std::move(step));
  return true;
}

// Which data source's transaction a table's statements run in.
std::string SourceKey(const std::string& table) {
  DataSourceMapEntry* entry = gv_dsnMapValid ? GetDataSourceMapEntry(table.c_str()) : nullptr;
  return entry ? entry->connectionName : "";
}

// Runs the steps, each data source's in one transaction; on success every
// unit takes state 1.  On failure nothing is committed and no state moves.
bool RunSteps(std::vector<Step>* steps) {
  ClearSaveFailure();
  struct Open {
    TableSource source;
    std::string key;
  };
  std::vector<Open> open;
  // Every source is handed back on every way out, a thrown exception
  // included, and a transaction still open then is rolled back first.
  struct CloseAll {
    std::vector<Open>* open;
    ~CloseAll() {
      for (Open& o : *open) {
        if (o.source.handle && o.source.handle->inTransaction) {
          RollbackTransaction(o.source.handle);
        }
        CloseTableSource(&o.source);
      }
    }
  } closeAll{&open};
  open.reserve(4);
  auto sourceFor = [&](const std::string& table) -> TableSource* {
    const std::string key = SourceKey(table);
    for (Open& o : open) {
      if (o.key == key) return &o.source;
    }
    Open o;
    o.key = key;
    if (!OpenTableSource(table.c_str(), false, &o.source)) return nullptr;
    if (BeginTransaction(o.source.handle) != kResultSuccess) {
      CloseTableSource(&o.source);
      return nullptr;
    }
    try {
      open.push_back(o);
    } catch (...) {
      RollbackTransaction(o.source.handle);
      CloseTableSource(&o.source);
      throw;
    }
    return &open.back().source;
  };
  bool ok = true;
  for (Step& step : *steps) {
    TableSource* source = sourceFor(step.tableName);
    if (!source) {
      ok = false;
      break;
    }
    RowObject row{step.values.data(), step.lengths.data(), step.unit->state, nullptr, nullptr};
    int64_t touched = -1;
    if (ExecuteUpdateRows(source->handle, step.statement.c_str(), &touched) != kResultSuccess) {
      LogError("Error in executing update query \n");
      LogError("QUERY : %s\n", step.statement.c_str());
      RecordSaveFailure(step.tableName.c_str(), step.defn, &row, FailureKindOfLastStatement(),
                        "the engine refused the statement");
      ok = false;
      break;
    }
    if (!CheckTouched(step.tableName.c_str(), step.defn, &row, step.change, touched, step.version,
                      source->handle)) {
      LogError("QUERY : %s\n", step.statement.c_str());
      ok = false;
      break;
    }
    for (const std::string& s : step.indexStatements) {
      if (ExecuteUpdate(source->handle, s.c_str()) != kResultSuccess) {
        LogError("Cannot Add Entry Into Index Table\n");
        ok = false;
        break;
      }
    }
    if (!ok) break;
  }
  for (Open& o : open) {
    if (ok) {
      ok = CommitTransaction(o.source.handle) == kResultSuccess;
      // A COMMIT whose answer was lost with the connection may have been
      // carried out all the same: an inserted row of that source tells.
      for (const Step& step : *steps) {
        if (ok || !o.source.handle->lost) break;
        if (step.keyCondition.empty() || SourceKey(step.tableName) != o.key) continue;
        const CommitVerdict verdict = CommittedDespiteLoss(
            step.tableName.c_str(), step.keyCondition.c_str(), o.source.handle);
        ok = verdict == CommitVerdict::kCarriedOut;
        if (verdict == CommitVerdict::kCannotTell) {
          RecordSaveFailure(step.tableName.c_str(), nullptr, nullptr, kSaveFailureInDoubt,
                            "whether the COMMIT was carried out cannot be told");
        }
        break;
      }
    } else {
      RollbackTransaction(o.source.handle);
    }
  }
  if (!ok) {
    if (!HasSaveFailure()) {
      RecordSaveFailure(steps->empty() ? "" : (*steps)[0].tableName.c_str(), nullptr, nullptr,
                        kSaveFailureOther, "the transaction could not be begun or committed");
    }
    return false;
  }
  ClearSaveFailure();
  for (Step& step : *steps) {
    step.unit->state = kRowInDatabase;
    // The version the row now holds, written over the unit's own value.
    if (step.change == RowChange::kUpdate && step.versionSlot >= 0) {
      char* value = step.unit->values[step.versionSlot];
      const int32_t length = step.unit->lengths[step.versionSlot];
      const uint8_t type = ColumnAtPosition(step.defn, step.version)->dataType;
      const std::string next =
          std::to_string(static_cast<int64_t>(ReadIntegerValue(value, length, type)) + 1);
      char scratch[kValueScratchSize];
      const char* bytes = nullptr;
      int32_t nextLength = 0;
      if (ConvertStringToValueBytes(next.c_str(), &nextLength, type, scratch, &bytes) &&
          nextLength == length) {
        memcpy(value, bytes, static_cast<size_t>(length));
      }
    }
  }
  return true;
}

// The steps of collections in save order: inserts and updates parents
// first, then deletes children first (a parent row cannot go before its
// children where the engine enforces the foreign keys).
bool PlanAndRun(const std::vector<RowCollection*>& ordered) {
  std::vector<Step> steps;
  std::vector<Step> deletes;
  for (RowCollection* c : ordered) {
    std::vector<Step> planned;
    bool keyWanted = true;
    for (RowUnit* u = c->firstRowUnit; u; u = u->next) {
      if (!PlanUnit(u, c, &planned, &keyWanted)) return false;
    }
    for (Step& s : planned) {
      (s.change == RowChange::kDelete ? deletes : steps).push_back(std::move(s));
    }
  }
  std::vector<Step> all = std::move(steps);
  for (auto it = deletes.rbegin(); it != deletes.rend(); ++it) all.push_back(std::move(*it));
  return all.empty() || RunSteps(&all);
}

}  // namespace

bool SaveDataObject(DataObject* object) {
  return NoThrow<bool>("SaveDataObject", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside SaveDataObject() @@@@@ \n");
    if (!object) return false;
    SortTablesForDO(object);
    std::vector<RowCollection*> ordered;
    for (VectorNode* n = object->tableList->head; n; n = n->next) {
      RowCollection* c = FindCollection(object, static_cast<const char*>(n->data));
      if (c && std::find(ordered.begin(), ordered.end(), c) == ordered.end()) ordered.push_back(c);
    }
    return PlanAndRun(ordered);
  });
}

bool SaveRowCollection(RowCollection* collection, DataObject* object) {
  return NoThrow<bool>("SaveRowCollection", false, [&]() -> bool {
    (void)object;
    if (!collection) return false;
    return PlanAndRun({collection});
  });
}

bool SaveRowUnit(RowUnit* unit, DataObject* object) {
  return NoThrow<bool>("SaveRowUnit", false, [&]() -> bool {
    RowCollection* c = CollectionOfUnit(object, unit);
    if (!c) return false;
    std::vector<Step> steps;
    bool keyWanted = true;
    if (!PlanUnit(unit, c, &steps, &keyWanted)) return false;
    return steps.empty() || RunSteps(&steps);
  });
}
