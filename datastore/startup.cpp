// The library's life cycle.
#include "datastore/startup.h"

#include <string>
#include <vector>

#include "database/db_init.h"
#include "database/db_provider.h"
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

// A first start that created the tables of a new database and then failed
// drops them again, so that the next start finds a new database and
// completes it (default rows included) instead of taking it for an existing
// one.  Children go before their parents: the reverse of creation order.
void UndoFirstStart() {
  Vector* tables = GetTableDefnList();
  std::vector<std::string> names;
  for (VectorNode* n = tables ? tables->head : nullptr; n; n = n->next) {
    names.push_back(static_cast<TableDefn*>(n->data)->name);
  }
  bool all = true;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    TableSource source;
    const bool open = OpenTableSource(it->c_str(), false, &source);
    all = open && ExecuteUpdate(source.handle, ("DROP TABLE " + *it).c_str()) == kResultSuccess &&
          all;
    if (open) CloseTableSource(&source);
  }
  if (all) {
    LogError(
        "The tables this first start created were dropped again; the next start creates "
        "them anew\n");
  } else {
    LogError("Not every table this first start created could be dropped again\n");
  }
}

}  // namespace

void SetTavrixRoot(const char* root) {
  LogTrace("\n\t@@@@@ Inside SetTavrixRoot() @@@@@ \n");
  if (!root) LogDebug("Default Path Used");
  gv_tavrixRoot = root;
}

namespace {

// On an existing database: each dictionary table that its data source lacks
// (a table added to the dictionary later is never created by start-up).
void ReportMissingTables() {
  Vector* tables = GetTableDefnList();
  for (VectorNode* n = tables ? tables->head : nullptr; n; n = n->next) {
    const auto* defn = static_cast<TableDefn*>(n->data);
    const char* source = GetDataSourceName(defn->name);
    ConnectionHandle* connection = GetConnectionHandle(source);
    ResultSet* columns = connection ? ODBCCatalogColumns(connection, defn->name) : nullptr;
    ReleaseConnectionHandle(source);
    if (columns && columns->rowCount == 0) {
      LogError(
          "Table %s of the data dictionary is missing from data source %s: "
          "\"tavrix migrate --apply %s\" creates it\n",
          defn->name, source ? source : "(default)", source ? source : "");
    }
    FreeResultSet(columns);
  }
}

}  // namespace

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
    const bool created = CreateAllTables();
    if (!created) ReportMissingTables();
    if (!SequenceGenerator()) {
      LogError("SequenceGenerator failed.\n");
      if (created) UndoFirstStart();
      return false;
    }
    if (!LoadAllTables()) {
      LogError(
          "Error in loading tables from loadtablelist.txt.  Please check if there are any entries "
          "in "
          "your loadtablelist.txt or load the required tables manually.\n");
    }
    if (created && !SaveDefaultData()) {
      LogError("Cannot save default data.\n");
      UnLoadAllTable();
      UndoFirstStart();
      return false;
    }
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
