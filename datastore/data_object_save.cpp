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
#include "datastore/save_batch.h"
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

// One statement of a save: the unit, what it does, and its shape (its
// text is written when it is sent a statement a row).
struct Step {
  RowUnit* unit;
  RowChange change;
  std::string tableName;
  RowShape shape;
  std::string nextVersion;  // an update of a unit holding the row version: the version written
  std::vector<std::string> indexStatements;
  TableDefn* defn = nullptr;
  int32_t version = -1;       // the row-version column's position when the unit holds it
  int32_t versionSlot = -1;   // and its slot in the unit
  std::vector<char*> values;  // the row at full width (borrowed values), for the failure record
  std::vector<int32_t> lengths;
};

// The statement of one unit (and the index-table entries that go with it),
// or false with the messages.  Units without a change add no step.
bool PlanUnit(RowUnit* unit, RowCollection* c, const std::vector<uint8_t>& keys,
              std::vector<Step>* steps) {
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
  Step step{unit, change, c->tableName, {}, {}, {}, nullptr, -1, -1, {}, {}};
  step.shape = ShapeOf(keys, &row, change, held.data(), version);
  if (change == RowChange::kUpdate && version >= 0) {
    const uint8_t type = ColumnAtPosition(c->tableDefn, version)->dataType;
    const std::string next =
        std::to_string(static_cast<int64_t>(ReadIntegerValue(unit->values[versionSlot],
                                                             unit->lengths[versionSlot], type)) +
                       1);
    int32_t nextLength = 0;
    char* bytes = ConvertStringToValue(next.c_str(), &nextLength, type);
    if (!bytes) {
      RecordSaveFailure(c->tableName, c->tableDefn, &row, kSaveFailureOther, "out of memory");
      return false;
    }
    step.nextVersion.assign(bytes, static_cast<size_t>(nextLength));
    free(bytes);
  }
  step.defn = c->tableDefn;
  step.version = version;
  step.versionSlot = versionSlot;
  step.values = std::move(values);
  step.lengths = std::move(lengths);
  if (change != RowChange::kUpdate &&
      !IndexStatementsForRow(c->tableName, &row, &step.indexStatements)) {
    return false;
  }
  steps->push_back(std::move(step));
  return true;
}

// How a run of the steps ended.
enum class StepsRun { kSaved, kFailed, kNarrow };

// The step's row at full width (its values borrowed).
RowObject RowOf(Step& step) {
  return RowObject{step.values.data(), step.lengths.data(), step.unit->state, nullptr, nullptr};
}

// Sends one step as a statement text.  False with the failure recorded.
bool RunStep(Step& step, ConnectionHandle* handle) {
  RowObject row = RowOf(step);
  const char* table = step.tableName.c_str();
  char* text =
      GenerateRowStatement(table, step.change, &row, step.shape.written.data(), step.version);
  if (!text) {
    LogError("QueryPtr is NULL.\n");
    RecordSaveFailure(table, step.defn, &row, kSaveFailureOther,
                      "no statement could be written for the row");
    return false;
  }
  const std::string statement = text;
  free(text);
  int64_t touched = -1;
  if (ExecuteUpdateRows(handle, statement.c_str(), &touched) != kResultSuccess) {
    LogError("Error in executing update query \n");
    LogError("QUERY : %s\n", statement.c_str());
    RecordSaveFailure(table, step.defn, &row, FailureKindOfLastStatement(),
                      "the engine refused the statement");
    return false;
  }
  if (!CheckTouched(table, step.defn, &row, step.change, touched, step.version, handle)) {
    LogError("QUERY : %s\n", statement.c_str());
    return false;
  }
  return true;
}

// Sends steps [first, end), all of one table and shape, as one statement
// over their rows.
BatchOutcome RunStepsInBulk(std::vector<Step>* steps, size_t first, size_t end,
                            ConnectionHandle* handle) {
  Step& lead = (*steps)[first];
  std::vector<RowObject> objects;
  objects.reserve(end - first);
  for (size_t k = first; k < end; ++k) objects.push_back(RowOf((*steps)[k]));
  std::vector<BatchRow> rows;
  rows.reserve(objects.size());
  for (size_t k = first; k < end; ++k) {
    const Step& step = (*steps)[k];
    rows.push_back(BatchRow{&objects[k - first],
                            step.nextVersion.empty() ? nullptr : step.nextVersion.data(),
                            static_cast<int32_t>(step.nextVersion.size())});
  }
  std::vector<int64_t> touched;
  size_t refused = 0;
  const BatchOutcome outcome = WriteBatch(handle, lead.tableName.c_str(), lead.defn, lead.shape,
                                          lead.version, rows, &touched, &refused);
  if (outcome != BatchOutcome::kWritten) return outcome;
  for (size_t k = 0; k < rows.size(); ++k) {
    const Step& step = (*steps)[first + k];
    if (touched[k] != 0 || step.change == RowChange::kInsert) continue;
    if (!CheckTouched(step.tableName.c_str(), step.defn, &objects[k], step.change, touched[k],
                      step.version, handle)) {
      return BatchOutcome::kRefused;
    }
  }
  return BatchOutcome::kWritten;
}

// The index-table entries that go with a step.
bool RunIndexStatements(const Step& step, ConnectionHandle* handle) {
  for (const std::string& s : step.indexStatements) {
    if (ExecuteUpdate(handle, s.c_str()) != kResultSuccess) {
      LogError("Cannot Add Entry Into Index Table\n");
      return false;
    }
  }
  return true;
}

// Which data source's transaction a table's statements run in.
std::string SourceKey(const std::string& table) {
  DataSourceMapEntry* entry = gv_dsnMapValid ? GetDataSourceMapEntry(table.c_str()) : nullptr;
  return entry ? entry->connectionName : "";
}

// Runs the steps, each data source's in one transaction; on success every
// unit takes state 1.  On failure nothing is committed and no state moves;
// kNarrow (rolled back, nothing recorded) when a batch failed without
// naming its row.
StepsRun RunSteps(std::vector<Step>* steps, bool bulk) {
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
  for (size_t i = 0; ok && i < steps->size();) {
    Step& step = (*steps)[i];
    TableSource* source = sourceFor(step.tableName);
    if (!source) {
      ok = false;
      break;
    }
    // In bulk: the run of steps of one table and shape that follow each
    // other, one statement over all of them.
    size_t end = i + 1;
    if (bulk && SavesInBulk(step.tableName.c_str(), source->handle)) {
      while (end < steps->size() && (*steps)[end].tableName == step.tableName &&
             (*steps)[end].shape == step.shape) {
        ++end;
      }
      const BatchOutcome outcome = RunStepsInBulk(steps, i, end, source->handle);
      if (outcome == BatchOutcome::kNarrow) return StepsRun::kNarrow;
      ok = outcome == BatchOutcome::kWritten;
    } else {
      ok = RunStep(step, source->handle);
    }
    for (size_t k = i; ok && k < end; ++k) ok = RunIndexStatements((*steps)[k], source->handle);
    i = end;
  }
  for (Open& o : open) {
    if (ok) {
      ok = CommitTransaction(o.source.handle) == kResultSuccess;
      // A COMMIT whose answer was lost with the connection may have been
      // carried out all the same: an inserted row of that source tells.
      for (Step& step : *steps) {
        if (ok || !o.source.handle->lost) break;
        if (step.change != RowChange::kInsert || SourceKey(step.tableName) != o.key) continue;
        RowObject row = RowOf(step);
        const std::string key = KeyCondition(step.tableName.c_str(), &row);
        if (key.empty()) continue;
        const CommitVerdict verdict =
            CommittedDespiteLoss(step.tableName.c_str(), key.c_str(), o.source.handle);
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
    return StepsRun::kFailed;
  }
  ClearSaveFailure();
  for (Step& step : *steps) {
    step.unit->state = kRowInDatabase;
    // The version the row now holds, written over the unit's own value.
    if (step.change == RowChange::kUpdate && step.version >= 0) {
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
  return StepsRun::kSaved;
}

// Runs the steps in bulk, and a statement a row when a batch could not name
// its row.
bool RunAllSteps(std::vector<Step>* steps) {
  const StepsRun run = RunSteps(steps, true);
  if (run == StepsRun::kNarrow) return RunSteps(steps, false) == StepsRun::kSaved;
  return run == StepsRun::kSaved;
}

// The steps of collections in save order: inserts and updates parents
// first, then deletes children first (a parent row cannot go before its
// children where the engine enforces the foreign keys).
bool PlanAndRun(const std::vector<RowCollection*>& ordered) {
  std::vector<Step> steps;
  std::vector<Step> deletes;
  for (RowCollection* c : ordered) {
    std::vector<Step> planned;
    const std::vector<uint8_t> keys = KeyColumns(c->tableDefn);
    for (RowUnit* u = c->firstRowUnit; u; u = u->next) {
      if (!PlanUnit(u, c, keys, &planned)) return false;
    }
    for (Step& s : planned) {
      (s.change == RowChange::kDelete ? deletes : steps).push_back(std::move(s));
    }
  }
  std::vector<Step> all = std::move(steps);
  for (auto it = deletes.rbegin(); it != deletes.rend(); ++it) all.push_back(std::move(*it));
  return all.empty() || RunAllSteps(&all);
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
    if (!PlanUnit(unit, c, KeyColumns(c->tableDefn), &steps)) return false;
    return steps.empty() || RunAllSteps(&steps);
  });
}
