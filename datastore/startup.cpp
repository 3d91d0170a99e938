// The library's life cycle.
#include "datastore/startup.h"

#include <string>
#include <vector>

#include "database/db_init.h"
#include "database/db_provider.h"
#include "database/odbc_failure.h"
#include "database/odbc_provider.h"
#include "database/sql_dialect.h"
#include "datastore/default_data.h"
#include "datastore/persistence.h"
#include "datastore/personality.h"
#include "datastore/personality_file.h"
#include "datastore/sequence.h"
#include "datastore/table_data.h"
#include "datastore/table_source.h"
#include "model/data_dictionary.h"
#include "model/data_files.h"
#include "model/mempool.h"
#include "model/table_defn.h"
#include "runtime/conversions.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"

namespace {

// What start-up built, so that shut-down frees exactly that.
bool gs_poolStarted = false;
bool gs_logOpened = false;

// Empties the tables, sequences, connections, data sources and definitions.
void FreeLibraryLists() {
  UnLoadAllTable();
  FreeSequenceState();
  CloseAllConnections();
  FreeAllConnParamsEntries();
  FreeAllDataSourceMapEntries();
  FreeAllTableDefns();
}

// Creates every dictionary table its data source lacks, referenced tables
// first, and then the foreign keys that close cycles of the tables it
// created.  A table that is there already counts as done, and so does one
// that another process created first (the failed CREATE is then only a
// DEBUG line); one that cannot be created is an ERROR line, and start-up
// goes on.
void EnsureAllTables() {
  std::vector<const char*> created;
  for (const char* table : TablesInCreationOrder()) {
    const char* source = GetDataSourceName(table);
    ConnectionHandle* connection = GetConnectionHandle(source);
    if (connection && TableExists(connection, table) != 1) {
      char* text = GenerateCreateTableQuery(table);
      bool done = false;
      {
        QuietOdbcScope quiet;
        done = text && ExecuteUpdate(connection, text) == kResultSuccess;
      }
      free(text);
      if (done) {
        created.push_back(table);
      } else if (TableExists(connection, table) != 1) {
        int32_t native = 0;
        const char* state = LastOdbcFailureState(&native);
        LogError("Table %s cannot be created in data source %s (SQLSTATE %s, error %d)\n", table,
                 source ? source : "(default)", state, static_cast<int>(native));
      }
    }
    ReleaseConnectionHandle(source);
  }
  for (const char* table : created) {
    char* keys = GenerateAddedForeignKeys(table, nullptr);
    if (!keys) continue;
    const char* source = GetDataSourceName(table);
    ConnectionHandle* connection = GetConnectionHandle(source);
    if (!connection || !ExecuteLines(connection, keys)) {
      LogError("The foreign keys of table %s that close a cycle cannot be added: %s", table, keys);
    }
    ReleaseConnectionHandle(source);
    free(keys);
  }
}

// The row of SeqGenState that records that a database's default rows were
// written (or that it held rows before): written once, in the transaction
// that writes the default rows.
constexpr char kDefaultsMarker[] = "tavrix:default-data";
constexpr int kDecisionAttempts = 60;

// The table whose data source holds the marker: SeqGenState when the map
// names it, else the first dictionary table (as the sequences' fallback
// creates SeqGenState there).
const char* MarkerTable() {
  if (!gv_dsnMapValid || GetDataSourceMapEntry("SeqGenState")) return "SeqGenState";
  Vector* tables = GetTableDefnList();
  return tables && tables->head ? static_cast<TableDefn*>(tables->head->data)->name : nullptr;
}

int MarkerPresent(ConnectionHandle* connection) {
  ResultSet* set = ExecuteQuery(
      connection,
      (std::string("select * from SeqGenState where SEQNAME = '") + kDefaultsMarker + "'").c_str());
  if (!set) return -1;
  const int present = set->rowCount > 0 ? 1 : 0;
  FreeResultSet(set);
  return present;
}

// Whether every dictionary table the database has holds no row (a database
// made elsewhere, or by a library that kept no marker, is not new).
bool AllTablesEmpty(const char* markerSource, ConnectionHandle* held) {
  Vector* tables = GetTableDefnList();
  for (VectorNode* n = tables ? tables->head : nullptr; n; n = n->next) {
    const auto* defn = static_cast<TableDefn*>(n->data);
    if (CompareStringNoCase(defn->name, "SeqGenState") == 0) continue;
    const char* source = GetDataSourceName(defn->name);
    const bool own = SameDataSource(source, markerSource);
    ConnectionHandle* connection = own ? held : GetConnectionHandle(source);
    int64_t rows = 0;
    if (TableExists(connection, defn->name) == 1 &&
        !QueryInteger(connection, std::string("select count(*) from ") + defn->name, &rows)) {
      rows = -1;
    }
    if (!own) ReleaseConnectionHandle(source);
    if (rows != 0) return false;
  }
  return true;
}

enum class Decision { kExisting, kNew, kFailed };

// Decides once, for every process, whether the database is new.  The
// process whose INSERT of the marker succeeds decides; while its
// transaction is open, the others' INSERTs of the same key wait for it (or
// fail and try again), so they load only after the default rows are
// written.  A winner that fails rolls the marker back with the default
// rows, and the next start decides anew.  kNew leaves the transaction open
// on *connection for the caller to commit.
Decision DecideNewDatabase(const char* source, ConnectionHandle** connection) {
  *connection = GetConnectionHandle(source);
  if (!*connection) return Decision::kFailed;
  if (TableExists(*connection, "SeqGenState") != 1) CreateSequenceTable(MarkerTable());
  const std::string claim =
      std::string("insert into SeqGenState values ('") + kDefaultsMarker + "',0)";
  for (int attempt = 0; attempt < kDecisionAttempts; ++attempt) {
    if (attempt > 0) WaitBeforeRetry(attempt);
    if (MarkerPresent(*connection) == 1) return Decision::kExisting;
    if (BeginTransaction(*connection) == kResultSuccess) {
      bool claimed = false;
      {
        QuietOdbcScope quiet;
        claimed = ExecuteUpdate(*connection, claim.c_str()) == kResultSuccess;
      }
      if (claimed) {
        if (AllTablesEmpty(source, *connection)) return Decision::kNew;
        LogInfo("The database holds rows already: no default data is written\n");
        return CommitTransaction(*connection) == kResultSuccess ? Decision::kExisting
                                                                : Decision::kFailed;
      }
      // Another process holds or has just written the marker: look again.
      QuietOdbcScope quiet;
      RollbackTransaction(*connection);
    }
  }
  LogError("Whether the database is new cannot be decided: SeqGenState cannot be written\n");
  return Decision::kFailed;
}

}  // namespace

void SetTavrixRoot(const char* root) {
  LogTrace("\n\t@@@@@ Inside SetTavrixRoot() @@@@@ \n");
  if (!root) LogDebug("Default Path Used");
  gv_tavrixRoot = root;
}

bool InitTavrix(const char* root) {
  return NoThrow<bool>("InitTavrix", false, [&]() -> bool {
    SetTavrixRoot(root);
    if (!gv_logFilePtr) {
      if (!InitLogDefaults() || !OpenLogFile()) return false;
      gs_logOpened = true;
    }
    if (!gs_poolStarted) {
      if (InitializeMemPool() != kResultSuccess) {
        LogError("InitializeMemPool failed.\n");
        return false;
      }
      gs_poolStarted = true;
    }
    if (!InitDBProvider()) LogError("InitDBProvider failed. Already initialized.\n");
    // A start-up after a failed one begins from empty lists.
    FreeLibraryLists();
    InitTableDefnList();
    InitConnectionLists();
    InitSqlDialects();
    InitSequenceState();
    switch (LoadDataFolder(true)) {
      case DataFolderStep::kDictionary:
        LogError("LoadAllDataDictFiles failed.\n");
        return false;
      case DataFolderStep::kMap:
        LogError("LoadDataSourceMapEntryFromFile failed.\n");
        return false;
      case DataFolderStep::kParams:
        LogError("LoadConnParamsEntryFromFile failed.\n");
        return false;
      case DataFolderStep::kDone:
        break;
    }
    Vector* sources = GetConnParamsList();
    if (sources->count == 0) {
      LogError("No entires in data source vector. InitTavrix failed.\n");
      return false;
    }
    const auto* first = static_cast<ConnParamsEntry*>(sources->head->data);
    if (!first->useConnectionString && first->dbType) {
      for (uint8_t index = 0; index < 4; ++index) {
        if (CompareStringNoCase(first->dbType, kDialectNames[index]) == 0) SetDSNMapValid(1, index);
      }
    }
    if (!EstablishDBConnections()) {
      LogError("EstablishDBConnections failed.\n");
      return false;
    }
    // Tables that exist already count as created: any number of processes
    // may start on a new database at once.
    EnsureAllTables();
    if (!SequenceGenerator()) {
      LogError("SequenceGenerator failed.\n");
      return false;
    }
    const char* markerTable = MarkerTable();
    const char* markerSource = markerTable ? GetDataSourceName(markerTable) : nullptr;
    ConnectionHandle* held = nullptr;
    // On a cluster whose every node takes writes, two processes starting on
    // two nodes may both claim a new database; the one whose COMMIT loses
    // the conflict wrote nothing, and decides again (and finds the other's
    // marker).
    for (int round = 1;; ++round) {
      const Decision decision = DecideNewDatabase(markerSource, &held);
      if (decision == Decision::kFailed) {
        if (held) ReleaseConnectionHandle(markerSource);
        return false;
      }
      // A new database's default rows are saved in the transaction that
      // holds the marker (on its data source): all of them and the marker,
      // or none.
      if (decision == Decision::kNew) JoinSavesToTransaction(markerSource, held);
      ClearLastOdbcFailure();
      if (!LoadAllTables()) {
        LogError(
            "Error in loading tables from loadtablelist.txt.  Please check if there are any "
            "entries in "
            "your loadtablelist.txt or load the required tables manually.\n");
      }
      if (decision != Decision::kNew) break;
      // A load that lost a conflict inside the marker's transaction ended
      // that transaction: nothing more can be written in it.
      const bool saved = !LastFailureEndedTransactionInConflict() && SaveDefaultData();
      EndJoinedSaves();
      if (saved && CommitTransaction(held) == kResultSuccess) break;
      const bool conflict = LastFailureEndedTransactionInConflict() && !held->lost;
      if (held->inTransaction) RollbackTransaction(held);
      ReleaseConnectionHandle(markerSource);
      UnLoadAllTable();
      if (conflict && round < kDecisionAttempts) {
        LogInfo(
            "The first start lost a conflict with another process's (SQLSTATE %s): it "
            "decides again whether the database is new\n",
            LastOdbcFailureState(nullptr));
        WaitBeforeRetry(round);
        continue;
      }
      LogError("Cannot save default data.\n");
      LogError("Nothing of the default data was written; the next start writes it\n");
      return false;
    }
    ReleaseConnectionHandle(markerSource);
    LogDebug(
        "\nWelcome to Tavrix.  You have successfully initialised the appropriate parameters, "
        "loaded "
        "the mentioned files/tables and established connection with the DB.\n");
    return true;
  });
}

void DeInitTavrix() {
  NoThrowVoid("DeInitTavrix", [&]() {
    LogTrace("Inside DeInitTavrix.\n");
    FreeAllPersonalities();
    FreeLibraryLists();
    FreeSqlDialects();
    if (gs_poolStarted) {
      TerminateMemPool();
      gs_poolStarted = false;
    }
    if (gs_logOpened) {
      CloseLogFile();
      FreeLogParams();
      gs_logOpened = false;
    }
  });
}
