#include "datastore/sequence.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "database/db_provider.h"
#include "database/odbc_provider.h"
#include "database/sql_dialect.h"
#include "datastore/table_source.h"
#include "model/column_value.h"
#include "model/result_set.h"
#include "model/table_defn.h"
#include "platform/machine.h"
#include "runtime/locktable.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"

namespace {

StringHashTable gs_state;
// Reservations of this process run one at a time: a pooled connection may
// be shared by every thread, and a reservation is a transaction on it.
std::mutex gs_reservation;

// A reservation that meets a concurrent writer (a deadlock, a serialization
// failure, an update conflict) is tried again after a growing wait: 10 ms,
// doubled each time up to one second, 12 attempts (about 6 seconds in all).
constexpr int kReservationAttempts = 12;
constexpr int kFirstWaitMs = 10;
constexpr int kLongestWaitMs = 1000;

// Whether this thread's last failed statement met another writer: SQLSTATE
// class 40 (serialization failure, deadlock), MariaDB's deadlock and lock
// wait time-out, SQLite's busy and locked.
bool MetConcurrentWriter() {
  int32_t native = 0;
  const char* state = LastOdbcFailureState(&native);
  if (state[0] == '4' && state[1] == '0') return true;
  if (native == 1213 || native == 1205) return true;
  return strcmp(state, "HY000") == 0 && (native == 5 || native == 6);
}

// The largest value already in the columns a sequence serves, so that a
// sequence new to SeqGenState starts above it; false when a column cannot
// be read.  Tables on the reservation's own data source are read on its
// connection (outside its transaction).
bool LargestInUse(const char* sequenceName, const char* connectionName,
                  ConnectionHandle* connection, int64_t* largest) {
  *largest = 0;
  Vector* tables = GetTableDefnList();
  for (VectorNode* t = tables ? tables->head : nullptr; t; t = t->next) {
    const auto* defn = static_cast<TableDefn*>(t->data);
    for (VectorNode* c = defn->columns ? defn->columns->head : nullptr; c; c = c->next) {
      const auto* column = static_cast<ColumnDefnEntry*>(c->data);
      if (!column->generatorName || strcmp(column->generatorName, sequenceName) != 0) continue;
      const char* source = GetDataSourceName(defn->name);
      const bool own = SameDataSource(source, connectionName);
      ConnectionHandle* handle = own ? connection : GetConnectionHandle(source);
      // A table the database does not have yet holds no value.
      const bool absent = TableExists(handle, defn->name) == 0;
      int64_t value = 0;
      const bool read =
          absent ||
          QueryInteger(handle, std::string("select max(") + column->name + ") from " + defn->name,
                       &value);
      if (!own && handle) ReleaseConnectionHandle(source);
      if (!read) {
        LogError("The largest %s of %s cannot be read for sequence %s\n", column->name, defn->name,
                 sequenceName);
        return false;
      }
      if (value > *largest) *largest = value;
    }
  }
  return true;
}

}  // namespace

void WaitBeforeRetry(int attempt) {
  int wait = kFirstWaitMs;
  for (int i = 1; i < attempt && wait < kLongestWaitMs; ++i) wait *= 2;
  if (wait > kLongestWaitMs) wait = kLongestWaitMs;
  // A little spread, so that two waiting processes do not meet again.
  wait += static_cast<int>(plat::CurrentThreadId() % 7);
  std::this_thread::sleep_for(std::chrono::milliseconds(wait));
}

namespace {

// The name as an SQL text literal's content: quotes doubled.
std::string Quoted(const char* name) {
  std::string out;
  for (const char* c = name; *c; ++c) {
    out += *c;
    if (*c == '\'') out += '\'';
  }
  return out;
}

// An integer column value of any integer or text type.
bool ReadInteger(const char* value, int32_t length, uint8_t type, int64_t* out) {
  if (!value) return false;
  if (type >= KES_SQL_TINYINT && type <= KES_SQL_UNSIGNED_LONG_INT) {
    *out = static_cast<int64_t>(ReadIntegerValue(value, length, type));
    return length > 0;
  }
  char* end = nullptr;
  const long long v = strtoll(value, &end, 10);
  if (end == value) return false;
  *out = v;
  return true;
}

bool StoreState(const char* sequenceName, int32_t next, int32_t end) {
  auto* state = static_cast<SequenceState*>(malloc(sizeof(SequenceState)));
  if (!state) {
    LogError("Memory allocation Failed\n");
    return false;
  }
  state->next = next;
  state->end = end;
  auto* old = static_cast<SequenceState*>(GetHashValue(&gs_state, sequenceName));
  if (!PutHashEntry(&gs_state, sequenceName, state)) {
    LogError("Memory allocation Failed\n");
    free(state);
    return false;
  }
  free(old);
  return true;
}

enum class Reserved { kDone, kFailed, kRetry, kNew };

// One reservation transaction, which verifies itself: the row is locked,
// the batch end is read, then moved by a compare-and-set UPDATE that must
// touch exactly the row as it was read.  A writer that moved it in between (another process,
// or another node of a cluster) makes it touch nothing, and the reservation
// is tried again; so two reservations never share a batch.  When there is
// no row the sequence is new (kNew): the caller reads the largest value in
// use and calls again with it as floor, and the first batch is inserted
// above it; a holder that inserted it first makes this insert fail (SEQNAME
// is the table's key) and the reservation is tried again.
Reserved Reserve(ConnectionHandle* connection, const std::string& name, const int64_t* floor,
                 int32_t* next, int32_t* end) {
  ClearLastOdbcFailure();
  if (BeginTransaction(connection) != kResultSuccess) return Reserved::kRetry;
  auto fail = [&](Reserved how) {
    RollbackTransaction(connection);
    return how;
  };
  // The row is locked first (an UPDATE that changes nothing): the read
  // below is then this holder's, and SQLite takes its write lock before it
  // reads, so that two readers never wait for each other's upgrade.
  const std::string lock =
      "update SeqGenState set CURRENTBATCHEND = CURRENTBATCHEND where SEQNAME = '" + name + "';";
  int64_t locked = -1;
  if (!ExecuteUpdateRows(connection, lock.c_str(), &locked)) {
    LogError("ExecuteUpdate Failed for update\n");
    return fail(MetConcurrentWriter() ? Reserved::kRetry : Reserved::kFailed);
  }
  const std::string query = "select * from SeqGenState where SEQNAME = '" + name + "';";
  LogTrace("Query %s\n", query.c_str());
  ResultSet* rows = ExecuteQuery(connection, query.c_str());
  if (!rows) {
    if (MetConcurrentWriter()) return fail(Reserved::kRetry);
    LogError("Table doesn't Exists for UpdateSeqGen\n");
    return fail(Reserved::kFailed);
  }
  if (rows->rowCount > 0) {
    GotoNextResultRow(rows);
    int32_t length = 0;
    const char* value = GetResultValueByName("CURRENTBATCHEND", &length, rows);
    int64_t batchEnd = 0;
    const bool read =
        ReadInteger(value, length, GetResultColumnType("CURRENTBATCHEND", rows), &batchEnd);
    FreeResultSet(rows);
    if (!read) {
      LogError("CURRENTBATCHEND of %s is not a number\n", name.c_str());
      return fail(Reserved::kFailed);
    }
    if (batchEnd > INT32_MAX - kSequenceBatch) {
      LogError("Sequence %s is used up: its identifiers are 4-byte integers\n", name.c_str());
      return fail(Reserved::kFailed);
    }
    const std::string update =
        "update SeqGenState set CURRENTBATCHEND = " + std::to_string(batchEnd + kSequenceBatch) +
        " where SEQNAME = '" + name + "' and CURRENTBATCHEND = " + std::to_string(batchEnd) + ";";
    LogTrace("Update Query %s\n", update.c_str());
    int64_t touched = -1;
    if (!ExecuteUpdateRows(connection, update.c_str(), &touched)) {
      LogError("ExecuteUpdate Failed for update\n");
      return fail(MetConcurrentWriter() ? Reserved::kRetry : Reserved::kFailed);
    }
    // Another writer moved the batch end since it was read.
    if (touched != 1) return fail(Reserved::kRetry);
    *next = static_cast<int32_t>(batchEnd + 1);
    *end = static_cast<int32_t>(batchEnd + kSequenceBatch);
  } else {
    FreeResultSet(rows);
    if (!floor) {
      QuietOdbcScope quiet;  // an expected rollback: the floor is read outside it
      return fail(Reserved::kNew);
    }
    if (*floor > INT32_MAX - kSequenceBatch) {
      LogError("Sequence %s cannot start above %lld: its identifiers are 4-byte integers\n",
               name.c_str(), static_cast<long long>(*floor));
      return fail(Reserved::kFailed);
    }
    const int32_t start = static_cast<int32_t>(*floor);
    const std::string insert = "insert into SeqGenState values ('" + name + "'," +
                               std::to_string(start + kSequenceBatch) + ");";
    LogTrace("Insert Query %s\n", insert.c_str());
    if (!ExecuteUpdate(connection, insert.c_str())) {
      LogError("ExecuteUpdate Failed for insert\n");
      return fail(Reserved::kRetry);
    }
    *next = start + 1;
    *end = start + kSequenceBatch;
  }
  return CommitTransaction(connection) == kResultSuccess ? Reserved::kDone : Reserved::kRetry;
}

}  // namespace

bool InitSequenceState() {
  if (gs_state.buckets) return true;
  return InitHashTable(&gs_state, 50);
}

void FreeSequenceState() {
  NoThrowVoid("FreeSequenceState", [&]() {
    if (!gs_state.buckets) return;
    for (int32_t i = 0; i < gs_state.bucketCount; ++i) {
      for (HashEntry* e = gs_state.buckets[i]; e; e = e->next) free(e->value);
    }
    FreeHashTable(&gs_state);
  });
}

StringHashTable* GetSequenceState() {
  return NoThrow<StringHashTable*>("GetSequenceState", nullptr,
                                   [&]() -> StringHashTable* { return &gs_state; });
}

bool UpdateSeqGen(const char* tableName, const char* sequenceName) {
  return NoThrow<bool>("UpdateSeqGen", false, [&]() -> bool {
    LogTrace("Inside UpdateSeqGen \n");
    if (!sequenceName || (!gs_state.buckets && !InitSequenceState())) return false;
    const std::string name = Quoted(sequenceName);
    const char* connectionName = tableName ? GetDataSourceName(tableName) : nullptr;
    std::lock_guard<std::mutex> guard(gs_reservation);
    ConnectionHandle* connection = GetConnectionHandle(connectionName);
    if (!connection) {
      LogError("Table doesn't Exists for UpdateSeqGen\n");
      return false;
    }
    int32_t next = 0;
    int32_t end = 0;
    Reserved result = Reserved::kRetry;
    int64_t floor = 0;
    bool floorRead = false;
    for (int attempt = 0; attempt < kReservationAttempts; ++attempt) {
      if (attempt > 0) WaitBeforeRetry(attempt);
      result = Reserve(connection, name, floorRead ? &floor : nullptr, &next, &end);
      if (result == Reserved::kNew) {
        if (!LargestInUse(sequenceName, connectionName, connection, &floor)) {
          result = Reserved::kFailed;
          break;
        }
        floorRead = true;
        result = Reserve(connection, name, &floor, &next, &end);
      }
      if (result != Reserved::kRetry) break;
    }
    ReleaseConnectionHandle(connectionName);
    return result == Reserved::kDone && StoreState(sequenceName, next, end);
  });
}

bool CreateSequenceTable(const char* tableName) {
  const char* connectionName = tableName ? GetDataSourceName(tableName) : nullptr;
  ConnectionHandle* connection = GetConnectionHandle(connectionName);
  if (!connection) return false;
  // As the dictionary defines it, when it does.
  char* defined = GetTableDefn("SeqGenState") ? GenerateCreateTableQuery("SeqGenState") : nullptr;
  const bool created =
      ExecuteUpdate(connection, defined ? defined
                                        : "CREATE TABLE SeqGenState (SEQNAME VARCHAR(100) NOT "
                                          "NULL PRIMARY KEY, CURRENTBATCHEND INTEGER)") ==
      kResultSuccess;
  free(defined);
  ReleaseConnectionHandle(connectionName);
  if (created) LogInfo("Created the table SeqGenState for the sequences\n");
  return created;
}

// Every sequence must get its first batch: one that cannot (the table
// SeqGenState neither readable nor creatable) fails the start-up instead of
// handing out -1 later.
bool SequenceGenerator() {
  return NoThrow<bool>("SequenceGenerator", false, [&]() -> bool {
    LogTrace("Inside SequenceGenerator\n");
    Vector* tables = GetTableDefnList();
    bool all = true;
    for (VectorNode* node = tables ? tables->head : nullptr; node; node = node->next) {
      auto* defn = static_cast<TableDefn*>(node->data);
      if (!defn->columns || !defn->columns->head) return false;
      for (VectorNode* c = defn->columns->head; c; c = c->next) {
        auto* column = static_cast<ColumnDefnEntry*>(c->data);
        if (!column->generatorName) continue;
        ObjectLock lock(&gs_state);
        if (UpdateSeqGen(defn->name, column->generatorName)) continue;
        // Another process may have created the table first: read it again
        // whether or not this creation succeeded.
        CreateSequenceTable(defn->name);
        if (UpdateSeqGen(defn->name, column->generatorName)) continue;
        LogError("No batch could be reserved for sequence %s of %s.%s\n", column->generatorName,
                 defn->name, column->name);
        all = false;
      }
    }
    return all;
  });
}

namespace {

// Draws from a sequence whose entry is locked by the caller; refills a used
// batch (the reservation is tried twice).
int32_t Draw(const char* tableName, const char* sequenceName) {
  for (int refills = 0;; ++refills) {
    auto* state = static_cast<SequenceState*>(GetHashValue(&gs_state, sequenceName));
    if (!state) {
      LogError("No Value for AutoId key %s \n", sequenceName);
      return -1;
    }
    if (state->end >= state->next) {
      const int32_t taken = state->next++;
      LogTrace("AutoGenerated Value %d \n", taken);
      return taken;
    }
    if (refills == 2) {
      LogError("Cannot reserve a new batch for AutoId key %s\n", sequenceName);
      return -1;
    }
    UpdateSeqGen(tableName, sequenceName);
  }
}

}  // namespace

int32_t GenerateID(const char* tableName, ColumnDefnEntry* column) {
  return NoThrow<int32_t>("GenerateID", -1, [&]() -> int32_t {
    LogTrace("Inside GenerateID \n");
    if (!column || !column->generatorName) return -1;
    LogTrace("AutoId Key %s\n", column->generatorName);
    HashEntry* entry = GetHashEntry(&gs_state, column->generatorName);
    if (!entry) {
      LogTrace("Cannot generate ID for key %s.\n", column->generatorName);
      return -1;
    }
    ObjectLock lock(entry);
    return Draw(tableName, column->generatorName);
  });
}

int32_t GenerateInstanceID() {
  return NoThrow<int32_t>("GenerateInstanceID", -1, [&]() -> int32_t {
    LogTrace("Inside GenerateInstanceID \n");
    HashEntry* entry = GetHashEntry(&gs_state, "INSTANCE_ID");
    if (!entry) {
      LogError("No Value for AutoId key %s \n", "INSTANCE_ID");
      return -1;
    }
    ObjectLock lock(entry);
    return Draw(nullptr, "INSTANCE_ID");
  });
}
