#include "datastore/persistence.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "database/db_provider.h"
#include "database/odbc_failure.h"
#include "database/odbc_provider.h"
#include "database/sql_dialect.h"
#include "database/sql_generation.h"
#include "datastore/save_batch.h"
#include "datastore/save_failure.h"
#include "datastore/sequence.h"
#include "datastore/table_data.h"
#include "datastore/table_source.h"
#include "model/column_value.h"
#include "model/data_files.h"
#include "model/table_defn.h"
#include "model/text_reader.h"
#include "runtime/conversions.h"
#include "runtime/locktable.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"

namespace {

constexpr size_t kMaxListLine = 254;

// Runs a query on the table's connection, released right after.
ResultSet* RunQuery(const char* table, const std::string& statement, TableSource* source) {
  if (!OpenTableSource(table, false, source)) return nullptr;
  ResultSet* set = ExecuteQuery(source->handle, statement.c_str());
  CloseTableSource(source);
  return set;
}

int32_t DefinitionColumns(const TableDefn* defn) {
  return defn && defn->columns ? defn->columns->count : 0;
}

bool Mismatch(const char* table, int32_t columnCount, const TableDefn* defn) {
  if (columnCount == DefinitionColumns(defn)) return false;
  LogError(
      "\nLoadTable Failed for %s table as there is mismatch between table definition in "
      "datadictionary and actual table in database\n",
      table);
  return true;
}

// Converts every row of the result into the table (or view) in order.
bool AddRows(const char* target, const char* typesOf, ResultSet* set, const char* dialect) {
  while (GotoNextResultRow(set)) {
    RowObject* row = ConvertResultsetToRowobject(set, dialect, typesOf);
    if (!row) return false;
    if (!AddNewRow(target, row)) {
      TableData* table = GetTableDataByName(target);
      FreeRowObject(row, table ? table->columnCount : set->columnCount);
      return false;
    }
  }
  return true;
}

// A query's rows turned into rows of a table as they arrive, kept in order
// until the whole result has come: the table is not touched by a query that
// fails half way.
class RowLoader {
 public:
  RowLoader(const char* table, const TableDefn* defn) : table_(table), defn_(defn) {}
  RowLoader(const RowLoader&) = delete;
  RowLoader& operator=(const RowLoader&) = delete;
  ~RowLoader() { FreeRows(first_); }

  QueryRowSink Sink() { return QueryRowSink{OnColumns, OnRow, this}; }
  // The sink stopped the query: a definition that does not match, or a value
  // that does not convert (the rows before it are kept).
  bool mismatch() const { return mismatch_; }
  bool convertFailed() const { return convertFailed_; }

  // Adds the rows to the table in order; false when one is refused (the
  // rest are freed).
  bool AddTo(const char* target) {
    while (first_) {
      RowObject* row = first_;
      first_ = row->next;
      if (!AddNewRow(target, row)) {
        TableData* table = GetTableDataByName(target);
        FreeRowObject(row, table ? table->columnCount : count_);
        return false;
      }
    }
    last_ = nullptr;
    return true;
  }

 private:
  static bool OnColumns(ColumnInfo* const* columns, int32_t count, void* context) {
    auto* self = static_cast<RowLoader*>(context);
    if (Mismatch(self->table_, count, self->defn_)) {
      self->mismatch_ = true;
      return false;
    }
    self->columns_ = columns;
    self->count_ = count;
    self->types_.resize(static_cast<size_t>(count > 0 ? count : 1));
    TableColumnTypes(self->defn_, columns, count, self->types_.data());
    return true;
  }

  static bool OnRow(const char* const* values, const int32_t* lengths, void* context) {
    auto* self = static_cast<RowLoader*>(context);
    RowObject* row = ConvertValuesToRow(values, lengths, self->columns_, self->types_.data(),
                                        self->count_, self->table_);
    if (!row) {
      self->convertFailed_ = true;
      return false;
    }
    row->next = nullptr;
    if (self->last_) {
      self->last_->next = row;
    } else {
      self->first_ = row;
    }
    self->last_ = row;
    return true;
  }

  void FreeRows(RowObject* row) const {
    while (row) {
      RowObject* next = row->next;
      FreeRowObject(row, count_);
      row = next;
    }
  }

  const char* table_;
  const TableDefn* defn_;
  ColumnInfo* const* columns_ = nullptr;
  int32_t count_ = 0;
  std::vector<uint8_t> types_;
  RowObject* first_ = nullptr;
  RowObject* last_ = nullptr;
  bool mismatch_ = false;
  bool convertFailed_ = false;
};

// Whether the dialect turns query rows into table rows as the four built-in
// dialects do.
bool HasBuiltInRowConversion(const char* dialect) {
  const SqlDialect* d = FindSqlDialect(dialect);
  if (!d) return false;
  for (const SqlDialect* builtIn :
       {GetMysqlDialect(), GetPgsqlDialect(), GetSqliteDialect(), GetFirebirdDialect()}) {
    if (builtIn && d->convResultsetToRowobject == builtIn->convResultsetToRowobject) return true;
  }
  return false;
}

// LoadTable from a whole result set (freed here).
bool LoadResultSet(const char* tableName, const TableDefn* defn, ResultSet* set,
                   const char* dialect) {
  if (!set) {
    LogError("Error in executing select query for %s\n", tableName);
    return false;
  }
  bool ok = false;
  if (!Mismatch(tableName, set->columnCount, defn)) {
    if (!CreateTable(tableName)) {
      LogError("CreateTable Failed \n");
    } else {
      ok = AddRows(tableName, tableName, set, dialect);
    }
  }
  FreeResultSet(set);
  return ok;
}

// One line of a table list: the name and, when the rest holds a select, the
// statement.
void LoadListLine(const std::string& line) {
  const size_t blank = line.find(' ');
  if (blank == std::string::npos) {
    if (!line.empty()) LoadTable(line.c_str());
    return;
  }
  const std::string name = line.substr(0, blank);
  const std::string rest = line.substr(blank + 1);
  if (rest.find("select") != std::string::npos || rest.find("SELECT") != std::string::npos) {
    LogTrace("LOADTABLE_QUERY : %s\n", rest.c_str());
    LoadTableByQuery(name.c_str(), rest.c_str());
    return;
  }
  LogTrace("LOADTABLE : %s\n", name.c_str());
  LoadTable(name.c_str());
}

void LoadList(FILE* file, const char* path) {
  std::string line;
  for (;;) {
    const TextRead read = ReadRestOfLine(file, &line, kMaxListLine);
    if (read == TextRead::kEnd) break;
    if (read == TextRead::kTooLong) {
      LogError("%s: a line longer than %zu characters is left out\n", path, kMaxListLine);
      continue;
    }
    LoadListLine(line);
  }
  fclose(file);
}

// The saves of one thread that run inside a transaction someone else holds
// (start-up's decision on a new database): their statements join it, and
// its holder commits or rolls back.
struct JoinedTransaction {
  bool active = false;
  const char* connection = nullptr;  // the data source's name (none: the only one)
  ConnectionHandle* handle = nullptr;
};
thread_local JoinedTransaction gs_joined;

// One row's part of a save: the statement sent and, for a versioned row,
// the version it holds once the save is committed.
struct SavedRow {
  RowObject* row;
  RowChange change;
  char* nextVersion = nullptr;
  int32_t nextVersionLength = 0;
};

// Which of a table's changes a step writes: inserts and updates go out with
// referenced tables first, deletes with referencing tables first.
enum class SavePart { kAll, kWrites, kDeletes };

// One table's part of a save: the rows written, which take their new states
// once the transaction is committed.  Version buffers not taken by a row
// are freed with it.
struct TableSave {
  TableData* table;
  std::vector<SavedRow> saved;
  RowObject* duplicateInsert = nullptr;  // a new row the engine refused as a duplicate
  explicit TableSave(TableData* t) : table(t) {}
  TableSave(const TableSave&) = delete;
  TableSave& operator=(const TableSave&) = delete;
  TableSave(TableSave&& other) noexcept
      : table(other.table), saved(std::move(other.saved)), duplicateInsert(other.duplicateInsert) {
    other.saved.clear();
  }
  TableSave& operator=(TableSave&&) = delete;
  ~TableSave() { Forget(); }
  // The steps of a try that wrote nothing are forgotten.
  void Forget() {
    for (SavedRow& s : saved) free(s.nextVersion);
    saved.clear();
  }
};

// A row the database now holds as it is: no longer new or changed.
void MarkInDatabase(RowObject* row) {
  row->state = kRowInDatabase;
  free(row->changed);
  row->changed = nullptr;
}

// Whether an UPDATE of a row with a version, which matched no row, had
// been written already: the database holds the row with exactly the values
// and the next version this save writes (its own earlier COMMIT, whose
// answer was lost).
bool UpdateAlreadyWritten(const TableData* table, RowObject* row, SavedRow& step,
                          ConnectionHandle* handle) {
  const int32_t version = RowVersionIndex(table->tableDefn);
  const SqlDialect* dialect = GetSqlDialectForTable(table->name);
  if (step.change != RowChange::kUpdate || !step.nextVersion || version < 0 || !dialect) {
    return false;
  }
  std::swap(row->values[version], step.nextVersion);
  std::swap(row->lengths[version], step.nextVersionLength);
  const bool same = SameRowInDatabase(table->name, table->tableDefn, row, dialect->name, handle);
  std::swap(row->values[version], step.nextVersion);
  std::swap(row->lengths[version], step.nextVersionLength);
  return same;
}

bool PartTakes(SavePart part, RowChange change) {
  if (part == SavePart::kAll) return true;
  return (change == RowChange::kDelete) == (part == SavePart::kDeletes);
}

// How a try wrote a table's changes.
enum class Written {
  kAll,     // every row
  kFailed,  // a row was refused: the failure is recorded with it; the caller rolls back
  kNarrow,  // a batch failed or counted short without naming its row: the caller
            // rolls back and runs the save again a statement a row
};

// The row's step of the save, its next version computed: a new row without
// a version starts at 1 (written into the row), an update moves it on by
// one (from none: to 1) once the save is committed.  False (recorded) when
// memory runs out.
bool TakeStep(TableSave* save, RowObject* row, RowChange change) {
  TableData* table = save->table;
  const int32_t version = RowVersionIndex(table->tableDefn);
  const ColumnDefnEntry* versionColumn = ColumnAtPosition(table->tableDefn, version);
  SavedRow step{row, change};
  const bool versionless = versionColumn && !row->values[version];
  if (versionColumn && (change == RowChange::kUpdate || versionless)) {
    const int64_t next =
        versionless ? 1
                    : static_cast<int64_t>(ReadIntegerValue(
                          row->values[version], row->lengths[version], versionColumn->dataType)) +
                          1;
    step.nextVersion = ConvertStringToValue(std::to_string(next).c_str(), &step.nextVersionLength,
                                            versionColumn->dataType);
    if (!step.nextVersion) {
      RecordSaveFailure(table->name, table->tableDefn, row, kSaveFailureOther, "out of memory");
      return false;
    }
    if (change == RowChange::kInsert) {
      row->values[version] = step.nextVersion;
      row->lengths[version] = step.nextVersionLength;
      step.nextVersion = nullptr;
    }
  }
  save->saved.push_back(step);
  return true;
}

// Whether a row's statement that touched the given rows did its work: one
// that touched none may have been written by an earlier COMMIT whose answer
// was lost, or met a row another process changed or deleted (recorded).
bool TouchedAccepted(TableSave* save, SavedRow& step, int64_t touched, ConnectionHandle* handle) {
  TableData* table = save->table;
  if (touched == 0 && UpdateAlreadyWritten(table, step.row, step, handle)) {
    LogInfo(
        "The change of the row %s of %s is in the database already, with the save's values "
        "and version (an earlier COMMIT whose answer was lost wrote it): it counts as saved\n",
        RowKeyText(table->tableDefn, step.row).c_str(), table->name);
    return true;
  }
  return CheckTouched(table->name, table->tableDefn, step.row, step.change, touched,
                      RowVersionIndex(table->tableDefn), handle);
}

// Sends the table's changes of the part a statement text a row.  kFailed
// (the failure recorded with its row) at the first row the engine refuses
// or that matched nothing.
Written WriteTableChangesRowByRow(TableSave* save, ConnectionHandle* handle, SavePart part) {
  TableData* table = save->table;
  const int32_t version = RowVersionIndex(table->tableDefn);
  for (RowObject* row = table->firstRow; row; row = row->next) {
    const RowChange change = RowChangeOf(row->state);
    if (change == RowChange::kNone || change == RowChange::kInvalid) continue;
    if (!PartTakes(part, change)) continue;
    if (!TakeStep(save, row, change)) return Written::kFailed;
    char* statement = GenerateRowStatement(table->name, change, row, row->changed, version);
    int64_t touched = -1;
    bool ok = true;
    if (!statement || ExecuteUpdateRows(handle, statement, &touched) != kResultSuccess) {
      LogError("Error in executing update query \n");
      LogError("QUERY : %s\n", statement ? statement : "(null)");
      const int kind = statement ? FailureKindOfLastStatement() : kSaveFailureOther;
      if (kind == kSaveFailureDuplicate && change == RowChange::kInsert)
        save->duplicateInsert = row;
      RecordSaveFailure(table->name, table->tableDefn, row, kind,
                        statement ? "the engine refused the statement"
                                  : "no statement could be written for the row");
      ok = false;
    } else if (!TouchedAccepted(save, save->saved.back(), touched, handle)) {
      LogError("QUERY : %s\n", statement);
      ok = false;
    }
    free(statement);
    if (!ok) return Written::kFailed;
  }
  return Written::kAll;
}

// The rows of one shape in a run of the save, by their steps' indexes.
struct ShapeGroup {
  RowShape shape;
  std::vector<size_t> steps;
};

// Sends the groups of a run, in the order their shapes first came.
Written WriteGroups(TableSave* save, ConnectionHandle* handle, std::vector<ShapeGroup>* groups) {
  TableData* table = save->table;
  const int32_t version = RowVersionIndex(table->tableDefn);
  std::vector<BatchRow> rows;
  std::vector<int64_t> touched;
  for (ShapeGroup& group : *groups) {
    rows.clear();
    for (size_t i : group.steps) {
      const SavedRow& step = save->saved[i];
      rows.push_back(BatchRow{step.row, step.nextVersion, step.nextVersionLength});
    }
    size_t refused = 0;
    const BatchOutcome outcome = WriteBatch(handle, table->name, table->tableDefn, group.shape,
                                            version, rows, &touched, &refused);
    if (outcome == BatchOutcome::kNarrow) return Written::kNarrow;
    if (outcome == BatchOutcome::kRefused) {
      if (group.shape.change == RowChange::kInsert &&
          FailureKindOfLastStatement() == kSaveFailureDuplicate) {
        save->duplicateInsert = rows[refused].row;
      }
      return Written::kFailed;
    }
    for (size_t k = 0; k < rows.size(); ++k) {
      if (touched[k] != 0 || group.shape.change == RowChange::kInsert) continue;
      if (!TouchedAccepted(save, save->saved[group.steps[k]], touched[k], handle)) {
        return Written::kFailed;
      }
    }
  }
  groups->clear();
  return Written::kAll;
}

// Sends the table's changes of the part in bulk: the rows in the table's
// order, each run of one kind of change (inserts, updates, deletes) a
// statement a shape over all its rows, so that an order the table's own
// rows need (a new parent row before its new child, a deleted row before a
// new one with its key) is kept.
Written WriteTableChangesInBulk(TableSave* save, ConnectionHandle* handle, SavePart part) {
  TableData* table = save->table;
  const int32_t version = RowVersionIndex(table->tableDefn);
  const std::vector<uint8_t> keys = KeyColumns(table->tableDefn);
  std::vector<ShapeGroup> groups;
  RowChange run = RowChange::kNone;
  for (RowObject* row = table->firstRow; row; row = row->next) {
    const RowChange change = RowChangeOf(row->state);
    if (change == RowChange::kNone || change == RowChange::kInvalid) continue;
    if (!PartTakes(part, change)) continue;
    if (change != run) {
      const Written written = WriteGroups(save, handle, &groups);
      if (written != Written::kAll) return written;
      run = change;
    }
    if (!TakeStep(save, row, change)) return Written::kFailed;
    RowShape shape = ShapeOf(keys, row, change, row->changed, version);
    ShapeGroup* group = nullptr;
    for (ShapeGroup& g : groups) {
      if (g.shape == shape) group = &g;
    }
    if (!group) {
      groups.push_back(ShapeGroup{std::move(shape), {}});
      group = &groups.back();
    }
    group->steps.push_back(save->saved.size() - 1);
  }
  return WriteGroups(save, handle, &groups);
}

Written WriteTableChanges(TableSave* save, ConnectionHandle* handle, SavePart part, bool bulk) {
  return bulk ? WriteTableChangesInBulk(save, handle, part)
              : WriteTableChangesRowByRow(save, handle, part);
}

// The committed rows take their new states: deleted rows leave the table,
// the others are in the database with their new versions.
void SettleSavedRows(TableSave* save) {
  TableData* table = save->table;
  const int32_t version = RowVersionIndex(table->tableDefn);
  for (SavedRow& s : save->saved) {
    if (s.change == RowChange::kDelete) {
      s.row->state = kRowDeleted;
      DeleteRowObject(table->name, s.row);
      continue;
    }
    MarkInDatabase(s.row);
    if (s.nextVersion) {
      free(s.row->values[version]);
      s.row->values[version] = s.nextVersion;
      s.row->lengths[version] = s.nextVersionLength;
      s.nextVersion = nullptr;
    }
  }
  save->saved.clear();
}

// Whether the saves of a table run inside the transaction start-up holds.
bool JoinsHeldTransaction(const char* table) {
  return gs_joined.active && GetDataSourceMapEntry(table) &&
         SameDataSource(GetDataSourceName(table), gs_joined.connection);
}

// Whether a COMMIT whose answer was lost was carried out, told by the first
// row the save inserted.  A save that inserted nothing cannot tell: its
// rows keep their changes, which the next save settles.  Anything but
// carried out is recorded as the save's failure.
bool CommitCarriedOut(std::vector<TableSave>* saves, ConnectionHandle* handle) {
  const TableData* table = nullptr;
  const SavedRow* step = nullptr;
  for (const TableSave& save : *saves) {
    for (const SavedRow& s : save.saved) {
      if (step && (step->change == RowChange::kInsert || s.change != RowChange::kInsert)) continue;
      table = save.table;
      step = &s;
    }
  }
  if (!step) return false;
  CommitVerdict verdict = CommitVerdict::kCannotTell;
  if (step->change == RowChange::kInsert) {
    verdict =
        CommittedDespiteLoss(table->name, KeyCondition(table->name, step->row).c_str(), handle);
  } else {
    LogCommitCannotBeTold(table->name);
  }
  if (verdict == CommitVerdict::kCannotTell) {
    RecordSaveFailure(table->name, table->tableDefn, step->row, kSaveFailureInDoubt,
                      "whether the COMMIT was carried out cannot be told: the rows keep their "
                      "changes, and the next save settles them");
  } else if (verdict == CommitVerdict::kNotCarriedOut) {
    RecordSaveFailure(table->name, table->tableDefn, nullptr, kSaveFailureOther,
                      "the COMMIT failed: nothing of the save was written");
  }
  return verdict == CommitVerdict::kCarriedOut;
}

// One try of a save of the tables (all of one data source, in reference
// order) in one transaction: inserts and updates in the given order, then
// deletes in the reverse order.  All or nothing; kFailed with the failure
// recorded, kNarrow (rolled back, nothing recorded) when a batch failed
// without naming its row.
Written TrySaveInOneTransaction(std::vector<TableSave>* saves, TableSource* source, bool joined,
                                bool bulk) {
  const TableData* first = saves->front().table;
  bool ok = joined || BeginTransaction(source->handle) == kResultSuccess;
  if (!ok) {
    RecordSaveFailure(first->name, first->tableDefn, nullptr, kSaveFailureOther,
                      "the transaction could not be begun");
  }
  const bool several = saves->size() > 1;
  Written written = ok ? Written::kAll : Written::kFailed;
  for (size_t i = 0; written == Written::kAll && i < saves->size(); ++i) {
    written = WriteTableChanges(&(*saves)[i], source->handle,
                                several ? SavePart::kWrites : SavePart::kAll, bulk);
  }
  for (size_t i = saves->size(); written == Written::kAll && several && i-- > 0;) {
    written = WriteTableChanges(&(*saves)[i], source->handle, SavePart::kDeletes, bulk);
  }
  if (joined) return written;  // the holder of the transaction commits it
  if (written != Written::kAll) {
    if (ok) RollbackTransaction(source->handle);
    return written;
  }
  ok = CommitTransaction(source->handle) == kResultSuccess;
  // A COMMIT whose answer was lost with the connection (or cut off by the
  // query timeout) may have been carried out all the same.
  if (!ok && source->handle->lost) {
    return CommitCarriedOut(saves, source->handle) ? Written::kAll : Written::kFailed;
  }
  if (!ok) {
    RecordSaveFailure(first->name, first->tableDefn, nullptr, kSaveFailureOther,
                      "the COMMIT failed: nothing of the save was written");
  }
  return ok ? Written::kAll : Written::kFailed;
}

// Saves the tables of one data source in one transaction.  A try that lost
// a conflict (a deadlock or serialization victim: nothing of it was
// written) runs again after a growing wait, up to TAVRIX_SAVE_RETRIES
// times.  False with the failure recorded.
bool SaveTablesInOneTransaction(std::vector<TableSave>* saves) {
  if (saves->empty()) return true;
  const TableData* first = saves->front().table;
  TableSource source;
  const bool joined = JoinsHeldTransaction(first->name);
  if (joined) {
    source.handle = gs_joined.handle;
  } else if (!OpenTableSource(first->name, true, &source)) {
    RecordSaveFailure(first->name, first->tableDefn, nullptr, kSaveFailureOther,
                      "no connection to its data source");
    return false;
  }
  // The source is handed back on every way out, a thrown exception included,
  // and a transaction still open then is rolled back first.
  struct Close {
    TableSource* source;
    bool joined;
    ~Close() {
      SaveMayRunAgain(false);
      if (joined) return;
      if (source->handle && source->handle->inTransaction) RollbackTransaction(source->handle);
      CloseTableSource(source);
    }
  } close{&source, joined};
  // Inside a transaction someone else holds, a lost conflict is the
  // holder's to handle.
  const int32_t retries = joined ? 0 : SaveRetries();
  // In bulk unless the transaction is someone else's: a batch that cannot
  // name its row needs the try rolled back to find it.
  bool bulk = !joined;
  for (const TableSave& save : *saves) bulk = bulk && SavesInBulk(save.table->name, source.handle);
  for (int32_t attempt = 0;;) {
    SaveMayRunAgain(attempt < retries);
    ClearLastOdbcFailure();
    for (TableSave& save : *saves) save.duplicateInsert = nullptr;
    const Written written = TrySaveInOneTransaction(saves, &source, joined, bulk);
    if (written == Written::kAll) break;
    if (written == Written::kNarrow) {
      // Nothing was written: the save runs again a statement a row, which
      // names the row a batch could not.
      for (TableSave& save : *saves) save.Forget();
      bulk = false;
      continue;
    }
    const bool conflict = LastFailureEndedTransactionInConflict();
    // A new row refused as a duplicate of a row that holds exactly its
    // values is its own, written by an earlier COMMIT whose answer was
    // lost: it counts as saved, and the save runs again without it.
    bool replayed = false;
    for (TableSave& save : *saves) {
      if (joined || !save.duplicateInsert || source.handle->lost) continue;
      if (!SameRowInDatabase(save.table->name, save.table->tableDefn, save.duplicateInsert,
                             source.dialect, source.handle)) {
        continue;
      }
      LogInfo(
          "The new row %s of %s is in the database already, with the save's values (an "
          "earlier COMMIT whose answer was lost wrote it): it counts as saved\n",
          RowKeyText(save.table->tableDefn, save.duplicateInsert).c_str(), save.table->name);
      MarkInDatabase(save.duplicateInsert);
      replayed = true;
    }
    if (!replayed) {
      if (attempt >= retries || !conflict || source.handle->lost) return false;
      ++attempt;
    }
    // Nothing was written: the rows' steps are taken again.
    for (TableSave& save : *saves) save.Forget();
    if (!replayed) WaitBeforeRetry(attempt);
  }
  for (TableSave& save : *saves) SettleSavedRows(&save);
  return true;
}

// SaveTable inside the public edge.
bool SaveTableUnguarded(const char* tableName) {
  LogTrace("\n\t@@@@@ Inside SaveTable() @@@@@ \n");
  TableData* table = GetTableDataByName(tableName);
  if (!table) {
    RecordSaveFailure(tableName, nullptr, nullptr, kSaveFailureOther, "the table is not loaded");
    return false;
  }
  ObjectLock lock(GetStoreLockKey());
  std::vector<TableSave> saves;
  saves.emplace_back(table);
  if (!SaveTablesInOneTransaction(&saves)) return false;
  ClearSaveFailure();
  return true;
}

// Saves several tables: referenced tables' inserts and updates first and
// referencing tables' deletes first, one transaction per data source.
// Every data source is tried (with stopAtFailure: none after the first that
// fails); the first failure is the one GetLastSaveFailure names.
bool SaveTablesUnguarded(const std::vector<std::string>& names, bool stopAtFailure) {
  std::vector<const char*> given;
  FirstSaveFailure failure;
  bool all = true;
  for (const std::string& name : names) {
    TableData* table = GetTableDataByName(name.c_str());
    if (!table) {
      RecordSaveFailure(name.c_str(), nullptr, nullptr, kSaveFailureOther,
                        "the table is not loaded");
      failure.Note(false);
      all = false;
      continue;
    }
    bool seen = false;
    for (const char* g : given) seen = seen || CompareStringNoCase(g, table->name) == 0;
    if (!seen) given.push_back(table->name);
  }
  if (!all && stopAtFailure) {
    failure.Settle();
    return false;
  }
  ObjectLock lock(GetStoreLockKey());
  // The tables grouped by data source, each group in reference order.
  std::vector<std::vector<TableSave>> groups;
  std::vector<const char*> groupSources;
  for (const char* name : ReferenceOrder(given, nullptr)) {
    const char* source = GetDataSourceName(name);
    size_t g = 0;
    while (g < groups.size() && !SameDataSource(groupSources[g], source)) ++g;
    if (g == groups.size()) {
      groups.emplace_back();
      groupSources.push_back(source);
    }
    groups[g].emplace_back(GetTableDataByName(name));
  }
  for (std::vector<TableSave>& group : groups) {
    const bool saved = SaveTablesInOneTransaction(&group);
    failure.Note(saved);
    all = all && saved;
    if (!saved && stopAtFailure) break;
  }
  if (all) {
    ClearSaveFailure();
  } else {
    failure.Settle();
  }
  return all;
}

}  // namespace

bool LoadTable(const char* tableName) {
  return NoThrow<bool>("LoadTable", false, [&]() -> bool {
    LogTrace("\nLoading Table : %s\n", tableName ? tableName : "(null)");
    if (!tableName) return false;
    TableDefn* defn = GetTableDefn(tableName);
    if (!defn) {
      LogError("Error in getting Table Definition for %s\n", tableName);
      return false;
    }
    // The rows go straight from the fetch into table rows: no result set is
    // held beside them.
    RowLoader loader(tableName, defn);
    const QueryRowSink sink = loader.Sink();
    TableSource source;
    bool ran = false;
    if (OpenTableSource(tableName, false, &source)) {
      const std::string query = std::string("select * from ") + tableName;
      if (!HasBuiltInRowConversion(source.dialect)) {
        // A dialect of the user's own converts rows its way, from a result set.
        ResultSet* set = ExecuteQuery(source.handle, query.c_str());
        CloseTableSource(&source);
        return LoadResultSet(tableName, defn, set, source.dialect);
      }
      ran = ExecuteQueryRows(source.handle, query.c_str(), &sink);
      CloseTableSource(&source);
    }
    if (loader.mismatch()) return false;
    if (!ran && !loader.convertFailed()) {
      LogError("Error in executing select query for %s\n", tableName);
      return false;
    }
    if (!CreateTable(tableName)) {
      LogError("CreateTable Failed \n");
      return false;
    }
    // A value that does not convert fails the load after the rows before it.
    return loader.AddTo(tableName) && ran;
  });
}

bool LoadTableByQuery(const char* tableName, const char* query) {
  return NoThrow<bool>("LoadTableByQuery", false, [&]() -> bool {
    LogTrace("\nLoading Table : %s\n", tableName ? tableName : "(null)");
    LogTrace("\nSelect Query  : %s\n", query ? query : "(null)");
    if (!tableName || !query) return false;
    TableSource source;
    ResultSet* set = RunQuery(tableName, query, &source);
    if (!set) LogError("Error in executing select query \n");
    TableDefn* defn = GetTableDefn(tableName);
    if (set && (!defn || Mismatch(tableName, set->columnCount, defn))) {
      FreeResultSet(set);
      return false;
    }
    if (!CreateTable(tableName)) {
      FreeResultSet(set);
      return false;
    }
    const bool ok = !set || AddRows(tableName, tableName, set, source.dialect);
    FreeResultSet(set);
    return ok;
  });
}

bool LoadViewByQuery(const char* viewName, const char* baseTableName, const char* query) {
  return NoThrow<bool>("LoadViewByQuery", false, [&]() -> bool {
    LogTrace("\nLoading View Data : %s\n", viewName ? viewName : "(null)");
    if (!viewName || !baseTableName || !query) return false;
    TableSource source;
    ResultSet* set = RunQuery(baseTableName, query, &source);
    if (!set) LogError("Error in executing select query \n");
    TableDefn* defn = GetTableDefn(baseTableName);
    if (!defn || !defn->columns || (set && Mismatch(viewName, set->columnCount, defn))) {
      FreeResultSet(set);
      return false;
    }
    Vector* columns = CreateVector();
    for (VectorNode* n = defn->columns->head; columns && n; n = n->next) {
      auto* column = static_cast<ColumnDefnEntry*>(n->data);
      LogTrace("%s\t", column->name);
      ViewColumnDefn* viewColumn = CreateViewColumnDefn(column->name, 0, 0, column);
      if (viewColumn) AddElementData(columns, viewColumn);
    }
    auto** bases = static_cast<char**>(calloc(1, sizeof(char*)));
    if (bases) bases[0] = strdup(baseTableName);
    CustomViewDefn* view =
        columns && bases && bases[0] ? CreateCustomViewDefn(1, bases, columns) : nullptr;
    if (!view || !CreateCustomViewData(viewName, view)) {
      if (view) {
        FreeCustomViewDefn(view);
      } else {
        if (bases) free(bases[0]);
        free(bases);
        if (columns) {
          for (VectorNode* n = columns->head; n; n = n->next) free(n->data);
          FreeVector(columns);
          free(columns);
        }
      }
      FreeResultSet(set);
      return false;
    }
    const bool ok = !set || AddRows(viewName, baseTableName, set, source.dialect);
    FreeResultSet(set);
    return ok;
  });
}

bool LoadTablesFromFile(const char* path) {
  return NoThrow<bool>("LoadTablesFromFile", false, [&]() -> bool {
    FILE* file = path ? fopen(path, "r") : nullptr;
    if (!file) return false;
    LoadList(file, path);
    return true;
  });
}

bool LoadAllTables() {
  return NoThrow<bool>("LoadAllTables", false, [&]() -> bool {
    FILE* file = fopen((RelativeDataDirectory() + "loadtablelist.txt").c_str(), "r");
    if (!file) file = OpenRootedDataFile("loadtablelist.txt", nullptr);
    if (!file) {
      LogError("Cannot open LoadTableList Entry File.\n");
      return false;
    }
    LoadList(file, "loadtablelist.txt");
    return true;
  });
}

bool ReloadTableData() {
  UnLoadAllTable();
  return LoadAllTables();
}

bool SaveTable(const char* tableName) {
  return NoThrow("SaveTable", false, [&] { return SaveTableUnguarded(tableName); });
}

bool SaveAllTables() {
  return NoThrow<bool>("SaveAllTables", false, [&]() -> bool {
    Vector* tables = GetTableDataList();
    std::vector<std::string> names;
    for (VectorNode* n = tables->head; n; n = n->next)
      names.push_back(static_cast<TableData*>(n->data)->name);
    SaveTablesUnguarded(names, false);
    return true;
  });
}

bool SaveTablesFromList() {
  return NoThrow<bool>("SaveTablesFromList", false, [&]() -> bool {
    FILE* file = OpenRootedDataFile("savetableslist.txt", nullptr);
    if (!file) {
      LogError("No tables to be saved.\n");
      return true;
    }
    std::string line;
    std::vector<std::string> names;
    for (;;) {
      const TextRead read = ReadRestOfLine(file, &line, kMaxListLine);
      if (read == TextRead::kEnd) break;
      if (read == TextRead::kTooLong) continue;
      const std::string name = line.substr(0, line.find(' '));
      if (!name.empty()) names.push_back(name);
    }
    fclose(file);
    SaveTablesUnguarded(names, false);
    return true;
  });
}

bool SaveTablesTogether(const char* const* names, int32_t count) {
  return NoThrow<bool>("SaveTablesTogether", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside SaveTablesTogether() @@@@@ \n");
    std::vector<std::string> list;
    for (int32_t i = 0; names && i < count; ++i) {
      if (names[i]) list.emplace_back(names[i]);
    }
    return SaveTablesUnguarded(list, true);
  });
}

void JoinSavesToTransaction(const char* connectionName, ConnectionHandle* handle) {
  gs_joined.active = handle != nullptr;
  gs_joined.connection = connectionName;
  gs_joined.handle = handle;
}

void EndJoinedSaves() { gs_joined = JoinedTransaction{}; }

bool DiscardRowChanges(const char* tableName, RowObject* row) {
  return NoThrow<bool>("DiscardRowChanges", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside DiscardRowChanges() @@@@@ \n");
    TableData* table = tableName ? GetTableDataByName(tableName) : nullptr;
    if (!table || !row || table->kind != kTableKind) return false;
    bool member = false;
    for (RowObject* r = table->firstRow; r && !member; r = r->next) member = r == row;
    if (!member) {
      LogError("DiscardRowChanges: the row is not a row of %s\n", table->name);
      return false;
    }
    ObjectLock lock(GetStoreLockKey());
    // A row the database never had simply leaves.
    if (!(row->state & kRowInDatabase)) return DeleteRowObject(table->name, row);
    const std::string key = KeyCondition(table->name, row);
    if (key.empty()) return false;
    TableSource source;
    if (!OpenTableSource(table->name, true, &source)) return false;
    const std::string query = std::string("select * from ") + table->name + " where " + key;
    ResultSet* set = ExecuteQuery(source.handle, query.c_str());
    CloseTableSource(&source);
    if (!set) {
      LogError("DiscardRowChanges: the row of %s cannot be read again\n", table->name);
      return false;
    }
    RowObject* fresh = nullptr;
    bool ok = set->columnCount == table->columnCount;
    if (ok && GotoNextResultRow(set)) {
      fresh = ConvertResultsetToRowobject(set, source.dialect, table->name);
      ok = fresh != nullptr;
    }
    FreeResultSet(set);
    if (!ok) return false;
    if (!fresh) {
      // Gone from the database: it leaves the table too.
      row->state = kRowNew;
      return DeleteRowObject(table->name, row);
    }
    // The database's values replace the row's; the row counts as saved.
    std::swap(row->values, fresh->values);
    std::swap(row->lengths, fresh->lengths);
    FreeRowObject(fresh, table->columnCount);
    MarkInDatabase(row);
    return true;
  });
}
