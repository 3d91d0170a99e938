/*
 * Chooses the connection and dialect for a table's statements, and answers what a save must ask
 * the database after running its statements. It tells whether a COMMIT whose answer was lost was
 * carried out, whether a stored row equals the in-memory one, and whether an UPDATE or DELETE that
 * touched nothing is a failure. Rows are named by KeyCondition, the where-part of the DELETE
 * generated for the row. Reads that may reach a lagging Galera node are wrapped in a CausalReads
 * object, which sets wsrep_sync_wait for its lifetime and restores it afterwards. Failures come
 * back as false, -1 or kCannotTell instead of exceptions.
 */
#include "datastore/table_source.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "database/db_provider.h"
#include "database/odbc_failure.h"
#include "database/odbc_provider.h"
#include "database/sql_dialect.h"
#include "datastore/save_failure.h"
#include "model/column_value.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"

bool OpenTableSource(const char* table, bool alwaysMap, TableSource* source) {
  return NoThrow<bool>("OpenTableSource", false, [&]() -> bool {
    // When the map does not decide and alwaysMap is false, the connection stays as the caller set
    // it and the default dialect applies; the modulo keeps the index below 4.
    if (gv_dsnMapValid || alwaysMap) {
      DataSourceMapEntry* entry = GetDataSourceMapEntry(table);
      if (!entry) return false;
      source->connection = entry->connectionName;
      // With alwaysMap but no valid map, the connection comes from the map while the dialect stays
      // the default one.
      source->dialect =
          gv_dsnMapValid ? GetDBType(entry->connectionName) : kDialectNames[gv_defaultDialect % 4];
    } else {
      source->dialect = kDialectNames[gv_defaultDialect % 4];
    }
    source->handle = GetConnectionHandle(source->connection);
    // True only when a handle was obtained; each such open must be matched by CloseTableSource.
    return source->handle != nullptr;
  });
}

void CloseTableSource(TableSource* source) {
  // The handle is given back by connection name, and only when one was taken; clearing it makes a
  // second close do nothing.
  if (source->handle) ReleaseConnectionHandle(source->connection);
  source->handle = nullptr;
}

std::string KeyCondition(const char* table, RowObject* row) {
  return NoThrow<std::string>("KeyCondition", std::string(), [&]() -> std::string {
    // The condition is the part of the generated DELETE after its first " where " (7 characters):
    // "delete from T where ID=7" gives "ID=7". No statement, or one without a where, gives an
    // empty condition.
    char* remove = GenerateDeleteQuery(table, row);
    const char* where = remove ? strstr(remove, " where ") : nullptr;
    std::string condition = where ? where + 7 : "";
    free(remove);
    return condition;
  });
}

bool QueryInteger(ConnectionHandle* handle, const std::string& query, int64_t* value) {
  return NoThrow<bool>("QueryInteger", false, [&]() -> bool {
    // A null handle or a failed query gives false; a query with no row, or a NULL first value,
    // gives true with 0.
    ResultSet* set = handle ? ExecuteQuery(handle, query.c_str()) : nullptr;
    if (!set) return false;
    *value = 0;
    if (GotoNextResultRow(set) && set->cursor->values && set->cursor->values->data) {
      char* text = ConvertValueToString(set->cursor->values->data, set->cursor->values->length,
                                        set->columns[0]->dataType);
      // The value's text is read in base 10, so "42" gives 42 and text that is not a number gives
      // 0.
      if (text) *value = strtoll(text, nullptr, 10);
      free(text);
    }
    FreeResultSet(set);
    return true;
  });
}

int TableExists(ConnectionHandle* connection, const char* table) {
  ResultSet* columns = connection ? ODBCCatalogColumns(connection, table) : nullptr;
  if (!columns) return -1;
  // 1 when the catalog lists at least one column of the table.
  const int exists = columns->rowCount > 0 ? 1 : 0;
  FreeResultSet(columns);
  return exists;
}

bool SameDataSource(const char* source, const char* other) {
  // Without the map everything is one data source; two missing names are equal, and one missing
  // name never equals a present one.
  if (!gv_dsnMapValid) return true;
  if (!source || !other) return source == other;
  return strcmp(source, other) == 0;
}

namespace {

// On a MariaDB Galera cluster the reopened connection may reach a node that
// has not applied the transaction yet: reads there wait for what the
// cluster has committed (a causal read) while the object lives.  Elsewhere
// (the setting is unknown, or another engine) nothing changes.
class CausalReads {
 public:
  CausalReads(const char* table, ConnectionHandle* handle) : handle_(handle) {
    const SqlDialect* dialect = GetSqlDialectForTable(table);
    if (!dialect || strcmp(dialect->name, "MYSQL") != 0) return;
    QuietOdbcScope quiet;
    // If the variable cannot be read, nothing is set and so nothing is restored.
    if (!QueryInteger(handle_, "select @@session.wsrep_sync_wait", &before_)) return;
    // Bit 1 makes reads wait for causality; when it is already set the session is left alone and
    // set_ stays false. For example, 4 becomes 5 here and goes back to 4 at destruction.
    set_ = (before_ & 1) == 0 &&
           ExecuteUpdate(
               handle_, ("SET SESSION wsrep_sync_wait = " + std::to_string(before_ | 1)).c_str()) ==
               kResultSuccess;
  }
  // Restores the exact earlier value, and only when the constructor changed it.
  ~CausalReads() {
    if (!set_) return;
    QuietOdbcScope quiet;
    ExecuteUpdate(handle_, ("SET SESSION wsrep_sync_wait = " + std::to_string(before_)).c_str());
  }
  CausalReads(const CausalReads&) = delete;
  CausalReads& operator=(const CausalReads&) = delete;

 private:
  ConnectionHandle* handle_;
  int64_t before_ = 0;
  bool set_ = false;
};

}  // namespace

void LogCommitCannotBeTold(const char* table) {
  LogError(
      "Whether the lost COMMIT of %s was carried out cannot be told: the save is "
      "reported failed\n",
      table);
}

CommitVerdict CommittedDespiteLoss(const char* table, const char* keyCondition,
                                   ConnectionHandle* handle) {
  return NoThrow<CommitVerdict>(
      "CommittedDespiteLoss", CommitVerdict::kCannotTell, [&]() -> CommitVerdict {
        // Without a key condition nothing names the row the transaction inserted.
        if (!keyCondition || !*keyCondition) {
          LogCommitCannotBeTold(table);
          return CommitVerdict::kCannotTell;
        }
        const std::string query =
            std::string("select count(*) from ") + table + " where " + keyCondition;
        // The server (or the node, or the promoted standby) is given
        // TAVRIX_COMMIT_CHECK_WAIT seconds to answer.
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::seconds(CommitCheckWaitSeconds());
        // The first attempt runs at once and later ones every 250 ms until the deadline; a failed
        // read retries, and the first successful read gives the verdict.
        for (int attempt = 0;; ++attempt) {
          if (attempt > 0) {
            if (std::chrono::steady_clock::now() >= until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
          }
          int64_t rows = 0;
          bool read = false;
          {
            // Scoped so the session setting is restored before the verdict is logged or the next
            // sleep starts.
            CausalReads causal(table, handle);
            read = QueryInteger(handle, query, &rows);
          }
          if (!read) continue;
          // Any nonzero count means the COMMIT was carried out.
          const bool found = rows != 0;
          LogError(found ? "The lost COMMIT of %s was carried out: the save is complete\n"
                         : "The lost COMMIT of %s was not carried out: nothing of the save was "
                           "written\n",
                   table);
          return found ? CommitVerdict::kCarriedOut : CommitVerdict::kNotCarriedOut;
        }
        LogCommitCannotBeTold(table);
        return CommitVerdict::kCannotTell;
      });
}

bool SameRowInDatabase(const char* table, const TableDefn* defn, RowObject* row,
                       const char* dialect, ConnectionHandle* handle) {
  return NoThrow<bool>("SameRowInDatabase", false, [&]() -> bool {
    const std::string key = KeyCondition(table, row);
    // A row without a complete key, or a missing definition, column list or dialect, counts as not
    // the same.
    if (key.empty() || !defn || !defn->columns || !dialect) return false;
    ResultSet* set = nullptr;
    {
      CausalReads causal(table, handle);
      // The causal read covers only the select; the conversion happens after the setting is
      // restored.
      set = ExecuteQuery(handle, (std::string("select * from ") + table + " where " + key).c_str());
    }
    RowObject* stored = nullptr;
    // A result whose column count differs from the definition's is not converted, and only its
    // first row is compared.
    if (set && set->columnCount == defn->columns->count && GotoNextResultRow(set)) {
      stored = ConvertResultsetToRowobject(set, dialect, table);
    }
    FreeResultSet(set);
    if (!stored) return false;
    // Compared as the values' texts: the widths a value is held in may
    // differ (an imported SMALLINT in four bytes, a read one in two).
    bool same = true;
    int32_t i = 0;
    for (VectorNode* n = defn->columns->head; n && same; n = n->next, ++i) {
      const auto* c = static_cast<const ColumnDefnEntry*>(n->data);
      // A NULL matches only another NULL.
      if (!row->values[i] || !stored->values[i]) {
        same = !row->values[i] && !stored->values[i];
        continue;
      }
      std::string mine;
      std::string theirs;
      same = AppendValueText(row->values[i], row->lengths[i], c->dataType, &mine) &&
             AppendValueText(stored->values[i], stored->lengths[i], c->dataType, &theirs) &&
             mine == theirs;
    }
    // The converted copy is freed with the definition's column count.
    FreeRowObject(stored, defn->columns->count);
    return same;
  });
}

namespace {

// Whether the table holds a row matching the condition, read on the save's
// connection inside its transaction; -1 when the read failed.
int RowPresent(ConnectionHandle* handle, const char* table, const std::string& condition) {
  int64_t rows = 0;
  // An empty condition counts as a failed read, the same as a failed query.
  if (condition.empty() ||
      !QueryInteger(handle, std::string("select count(*) from ") + table + " where " + condition,
                    &rows)) {
    return -1;
  }
  return rows != 0 ? 1 : 0;
}

}  // namespace

bool CheckTouched(const char* table, const TableDefn* defn, RowObject* row, RowChange change,
                  int64_t touched, int32_t version, ConnectionHandle* handle) {
  // A statement that touched any row, and any INSERT, passes without a read.
  if (touched != 0 || change == RowChange::kInsert) return true;
  const std::string key = KeyCondition(table, row);
  if (change == RowChange::kDelete) {
    // A DELETE without a row version that touched nothing is success; with a version, the row is
    // read: absent is success, while present or unreadable is a conflict.
    if (version < 0) return true;
    const int present = RowPresent(handle, table, key);
    if (present == 0) return true;
    RecordSaveFailure(table, defn, row, kSaveFailureConflict,
                      present > 0 ? "the row was changed by another process since it was loaded"
                                  : "whether the row is still there cannot be read");
    return false;
  }
  // An UPDATE with a row version that touched nothing is a conflict, decided without a read.
  if (version >= 0) {
    RecordSaveFailure(table, defn, row, kSaveFailureConflict,
                      "the row was changed or deleted by another process since it was loaded");
    return false;
  }
  // An UPDATE without a version: a row still present is taken as success, an absent one as
  // missing, and an unreadable table as another failure.
  const int present = RowPresent(handle, table, key);
  if (present > 0) return true;
  RecordSaveFailure(table, defn, row, present == 0 ? kSaveFailureMissing : kSaveFailureOther,
                    present == 0 ? "the UPDATE matched no row: it was deleted by another process"
                                 : "the UPDATE matched no row and the table cannot be read");
  return false;
}
