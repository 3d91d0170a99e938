/*
 * Holds the database layer's shared state in file-scope lists: registered providers, a fixed table
 * of loaded provider slots, data-source parameters read from connparams.txt, a table-to-connection
 * map read from dsn_table_map.txt, and a pool with one entry of open connections per data source.
 * Each connection records the slot of the provider that opened it, and every statement, query and
 * transaction call goes through that slot's function table. Those calls reopen a connection marked
 * lost and run once more when no earlier transaction work could have died with it. Providers must
 * be loaded and parameters read before EstablishDBConnections or EstablishDBConnectionPool fill
 * the pool. GetConnectionHandle and ReleaseConnectionHandle then hand pooled connections to
 * threads under one mutex.
 */
#include "database/db_provider.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "database/odbc_provider.h"
#include "database/text_reader.h"
#include "platform/platform.h"
#include "runtime/conversions.h"
#include "runtime/datetime.h"
#include "runtime/locktable.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

namespace {

// Zero-filled vectors are valid empty lists, so every list can be read before
// (and after) its set-up call.
Vector gs_providers;
// Loaded providers by slot: FindFreeProviderSlot fills the lowest empty slot, and
// FindProviderIndex searches only up to the first empty one; a connection keeps its slot number
// for its whole life.
const DBProvider* gs_loadedProviders[kProviderSlotCount];
// Parameter entries in file order; the first one is the default used by GetDefaultConnectionName
// and LoadDataSourceProvider.
Vector gs_connParams;
// Table-name to connection-name entries, matched without regard to case.
Vector gs_dataSourceMap;
// ConnectionPoolEntry items, one per data source established, each owning a vector of
// ConnectionHandle pointers.
Vector gs_connectionPool;

// Taking and giving back a pooled connection is one guarded step, so two
// threads never take the same free connection.
std::mutex gs_poolMutex;

// Longest token and rest of line of the text files.
constexpr size_t kMaxToken = 255;
constexpr size_t kMaxRestOfLine = 254;

// A null text gives null without allocating; otherwise the heap copy belongs to the caller, who
// frees it.
char* CopyOrNull(const char* text) {
  char* copy = nullptr;
  if (text) AllocateAndCopyString(&copy, text);
  return copy;
}

// A copy that may only fail when there was a text to copy.
bool CopyField(const char* text, char** field) {
  *field = CopyOrNull(text);
  // Null in gives a null field and true; a real text gives true only if its copy was made, e.g. an
  // allocation failure on "abc" gives false.
  return !text || *field;
}

const DBProvider* ProviderOf(const ConnectionHandle* connection) {
  // A slot out of range or since unloaded yields null, which the callers treat as failure.
  if (connection->providerIndex < 0 || connection->providerIndex >= kProviderSlotCount) {
    return nullptr;
  }
  return gs_loadedProviders[connection->providerIndex];
}

// Opens the path, or else <root>/data/<name>.
FILE* OpenDataFile(const char* path, const char* name) {
  // An explicit path is tried first; the rooted fallback is used only when that fails and a root
  // is known.
  FILE* file = path ? fopen(path, "r") : nullptr;
  if (file || !gv_tavrixRoot) return file;
  // For a root "/srv/t" and name "connparams.txt" this opens "/srv/t/data/connparams.txt".
  const std::string rooted = std::string(gv_tavrixRoot) + "/data/" + name;
  LogDebug("Opening %s\n", rooted.c_str());
  return fopen(rooted.c_str(), "r");
}

void LogTooLong(const char* file, const char* what, size_t maximum) {
  LogError("%s: %s longer than %zu characters; reading stopped there\n", file, what, maximum);
}

int32_t OwnerValue(Vector* connections) {
  // With exactly one connection in the pool entry all threads share it under kConnectionShared;
  // otherwise the owner is the calling thread's id, so Get and Release must run on the same
  // thread.
  if (connections->count == 1) return kConnectionShared;
  return static_cast<int32_t>(plat::CurrentThreadId());
}

// A named lookup is an exact, case-sensitive match; with no name, GetConnectionHandle (false) gets
// an entry only when exactly one is pooled, while ReleaseConnectionHandle (true) always gets the
// first.
ConnectionPoolEntry* FindPoolEntry(const char* connectionName, bool firstWithoutName) {
  if (gs_connectionPool.count == 0) return nullptr;
  if (!connectionName) {
    if (!firstWithoutName && gs_connectionPool.count != 1) return nullptr;
    return static_cast<ConnectionPoolEntry*>(gs_connectionPool.head->data);
  }
  for (VectorNode* n = gs_connectionPool.head; n; n = n->next) {
    auto* entry = static_cast<ConnectionPoolEntry*>(n->data);
    if (entry->connectionName && strcmp(entry->connectionName, connectionName) == 0) return entry;
  }
  return nullptr;
}

ConnectionPoolEntry* CreatePoolEntry() {
  // calloc leaves the name null until EstablishForDataSource sets it, so FreePoolEntry can run on
  // a half-built entry.
  auto* entry = static_cast<ConnectionPoolEntry*>(calloc(1, sizeof(ConnectionPoolEntry)));
  if (!entry) return nullptr;
  entry->connections = CreateVector();
  if (!entry->connections) {
    free(entry);
    return nullptr;
  }
  return entry;
}

void FreePoolEntry(ConnectionPoolEntry* entry) {
  while (entry->connections->count > 0) {
    // Index 0 is removed before closing, so the loop ends even when a close fails.
    auto* connection = static_cast<ConnectionHandle*>(ElementAt(entry->connections, 0)->data);
    DeleteElementAt(entry->connections, 0);
    // CloseDBConnection frees the handle only when it returns true; on false the handle is still
    // owned here.
    if (!CloseDBConnection(connection)) {
      // Its provider is gone: nothing can close the native handle any more.
      free(connection->connectionName);
      free(connection);
    }
  }
  // The vector itself came from CreateVector, so after emptying it the vector's memory is freed
  // too.
  FreeVector(entry->connections);
  free(entry->connections);
  free(entry->connectionName);
  free(entry);
}

// Opens count connections for the data source into a new pool entry; count
// 0 is the single connection of EstablishDBConnections, which stops at the
// first failure.  Returns false when the pool entry could not be allocated
// or (single connection) the connection did not open.
bool EstablishForDataSource(ConnParamsEntry* source, int32_t count) {
  ConnectionPoolEntry* entry = CreatePoolEntry();
  if (!entry) {
    LogError("Unable to allocate memory for connection pool\n");
    return false;
  }
  // Only for log lines; a null connection name prints as empty.
  const char* name = source->connectionName ? source->connectionName : "";
  if (count == 0) {
    ConnectionHandle* connection = OpenDBConnection(source);
    if (!connection) {
      LogError("Cannot establish connection.\n");
      FreePoolEntry(entry);
      return false;
    }
    AddElementData(entry->connections, connection);
    LogDebug(" %s : Connection Established\n", name);
  } else {
    // Failed opens are skipped: with count 5 and two failures the entry holds three connections,
    // and even zero still counts as success.
    for (int32_t i = 0; i < count; ++i) {
      ConnectionHandle* connection = OpenDBConnection(source);
      if (!connection) continue;
      AddElementData(entry->connections, connection);
      LogDebug(" %d : %s : Connection Established\n", i, name);
    }
  }
  // The name is copied after the connections so that a failed single open never leaves a named
  // entry behind.
  entry->connectionName = CopyOrNull(source->connectionName);
  AddElementData(&gs_connectionPool, entry);
  return true;
}

void FreeMapEntry(DataSourceMapEntry* entry) {
  free(entry->tableName);
  free(entry->connectionName);
  free(entry);
}

}  // namespace

// ---------------------------------------------------------------------------
// Provider registry

bool InitDBProvider() {
  return NoThrow<bool>("InitDBProvider", false, [&]() -> bool {
    // A filled slot 0 means a previous call already loaded a provider; a second call changes
    // nothing and reports failure.
    if (gs_loadedProviders[0]) {
      LogError("InitDBProvider Failed as already initialized\n");
      return false;
    }
    for (auto& slot : gs_loadedProviders) slot = nullptr;
    // Registration must come before loading, because LoadProvider only finds names in the
    // registered list.
    RegisterODBCProvider();
    // Each load result is ignored here; a name that is not registered leaves its slot empty.
    LoadProvider("ODBC");
    LoadProvider("SQLITE");
    InitConnectionLists();
    return true;
  });
}

void InitProviderList() {
  // Initialized only while empty, so a repeated call keeps the providers already registered.
  if (gs_providers.count == 0) InitVector(&gs_providers, nullptr);
}

void FreeProviderList() {
  while (gs_providers.count > 0) DeleteElementAt(&gs_providers, 0);
}

bool RegisterProvider(const DBProvider* provider) {
  if (!provider) return false;
  // The vector stores plain data pointers; the provider is only ever read back as const.
  return AddElementData(&gs_providers, const_cast<DBProvider*>(provider)) == kResultSuccess;
}

const DBProvider* GetRegisteredProvider(const char* name) {
  return NoThrow<const DBProvider*>("GetRegisteredProvider", nullptr, [&]() -> const DBProvider* {
    if (!name) return nullptr;
    for (int32_t i = 0; i < gs_providers.count; ++i) {
      VectorNode* node = ElementAt(&gs_providers, i);
      const auto* provider = static_cast<const DBProvider*>(node ? node->data : nullptr);
      if (provider && provider->name && strcmp(provider->name, name) == 0) return provider;
    }
    return nullptr;
  });
}

// The lowest empty slot, or -1 when all kProviderSlotCount slots hold a provider.
int32_t FindFreeProviderSlot() {
  for (int32_t i = 0; i < kProviderSlotCount; ++i) {
    if (!gs_loadedProviders[i]) return i;
  }
  return -1;
}

int32_t FindProviderIndex(const char* name) {
  if (!name) return -1;
  // The walk stops at the first empty slot; the same provider loaded twice is found in its lower
  // slot.
  for (int32_t i = 0; i < kProviderSlotCount && gs_loadedProviders[i]; ++i) {
    if (gs_loadedProviders[i]->name && strcmp(gs_loadedProviders[i]->name, name) == 0) return i;
  }
  return -1;
}

bool LoadProvider(const char* name) {
  const int32_t slot = FindFreeProviderSlot();
  if (slot < 0) return false;
  // A name not registered stores null, so the slot stays free and false is returned.
  gs_loadedProviders[slot] = GetRegisteredProvider(name);
  return gs_loadedProviders[slot] != nullptr;
}

bool UnloadProvider(const char* name) {
  const int32_t slot = FindProviderIndex(name);
  if (slot < 0) return false;
  // Connections opened through this slot now get null from ProviderOf, so every later call on them
  // fails and CloseDBConnection returns false.
  gs_loadedProviders[slot] = nullptr;
  return true;
}

// Loads the provider named by the first parameter entry's dbType; it fails when no parameters were
// read.
bool LoadDataSourceProvider() {
  return NoThrow<bool>("LoadDataSourceProvider", false, [&]() -> bool {
    if (gs_connParams.count == 0) {
      LogError("Cannot Load DB provider.\n");
      return false;
    }
    const auto* first = static_cast<ConnParamsEntry*>(ElementAt(&gs_connParams, 0)->data);
    if (!LoadProvider(first->dbType)) {
      LogError("Cannot Load %s provider.\n", first->dbType ? first->dbType : "(null)");
      return false;
    }
    return true;
  });
}

const DBProvider* GetLoadedProvider(int32_t slot) {
  if (slot < 0 || slot >= kProviderSlotCount) return nullptr;
  return gs_loadedProviders[slot];
}

// ---------------------------------------------------------------------------
// Connections

ConnectionHandle* OpenDBConnection(ConnParamsEntry* entry) {
  // The provider's connect builds the handle; this fills in the layer's own bookkeeping on it.
  return NoThrow<ConnectionHandle*>("OpenDBConnection", nullptr, [&]() -> ConnectionHandle* {
    LogTrace("## Inside OpenDBConnection ##\n");
    if (!entry) return nullptr;
    // The entry's providerName selects the slot, so that provider must already be loaded.
    const int32_t slot = FindProviderIndex(entry->providerName);
    if (slot < 0) return nullptr;
    ConnectionHandle* connection = gs_loadedProviders[slot]->connect(entry);
    if (!connection) return nullptr;
    connection->providerIndex = slot;
    connection->owner = kConnectionFree;
    connection->inTransaction = 0;
    // The open time drives the stale check in GetConnectionHandle.
    connection->openedAt = GetCurrentTimeInSeconds();
    return connection;
  });
}

// On true the handle and its name are freed and must not be used again; on false nothing was
// freed.
bool CloseDBConnection(ConnectionHandle* connection) {
  return NoThrow<bool>("CloseDBConnection", false, [&]() -> bool {
    if (!connection) return false;
    const DBProvider* provider = ProviderOf(connection);
    if (!provider) return false;
    provider->disconnect(connection);
    free(connection->connectionName);
    free(connection);
    return true;
  });
}

// The provider that runs a statement or query on the connection, or none
// (with the operation's message when the connection or the text is missing).
static const DBProvider* ProviderToRun(ConnectionHandle* connection, const char* text,
                                       const char* operation, const char* noText) {
  if (!connection) {
    LogError("ConnectionHandle NULL in %s for Query %s \n", operation, text ? text : "(null)");
    return nullptr;
  }
  if (!text) {
    LogError("%s", noText);
    return nullptr;
  }
  // Can still be null when the connection's provider slot has been unloaded.
  return ProviderOf(connection);
}

static constexpr const char* kNoUpdate = " No Query To be Updated \n";
static constexpr const char* kNoQuery = " No Query To be Executed \n";

// A lost connection opened again in place: the provider's native connection
// is closed and a new one opened for the same data source, so that every
// holder of the handle goes on with it.  Whatever transaction it had died
// with the old one.
static bool ReopenConnection(ConnectionHandle* connection) {
  const DBProvider* provider = ProviderOf(connection);
  // The data source is found by the handle's own connection name, so a handle whose name matches
  // no parameter entry cannot be reopened.
  ConnParamsEntry* source = GetConnParamsEntry(connection->connectionName);
  if (!provider || !source) {
    LogError("Connection %s cannot be opened again: its data source is unknown\n",
             connection->connectionName ? connection->connectionName : "(unnamed)");
    return false;
  }
  // The handle stays locked from the disconnect until its new native handle is in place.
  ObjectLock lock(connection);
  provider->disconnect(connection);
  // Whatever transaction was open is gone with the old native connection, so its state is cleared.
  connection->inTransaction = 0;
  connection->statementsInTransaction = 0;
  ConnectionHandle* fresh = provider->connect(source);
  if (!fresh) {
    LogError("Connection %s could not be opened again after its loss\n",
             connection->connectionName ? connection->connectionName : "(unnamed)");
    return false;
  }
  // Only the native handle moves across; the old handle keeps its slot, owner and name, and the
  // new shell is freed without a disconnect because its native handle now lives on.
  connection->nativeHandle = fresh->nativeHandle;
  free(fresh->connectionName);
  free(fresh);
  connection->lost = 0;
  connection->openedAt = GetCurrentTimeInSeconds();
  LogInfo("Connection %s opened again after its loss\n",
          connection->connectionName ? connection->connectionName : "(unnamed)");
  return true;
}

// A connection already known lost outside a transaction is opened again
// before its next use.  False when that fails.
static bool ReadyForUse(ConnectionHandle* connection) {
  // While a transaction is open a lost connection is not reopened here, so the call runs, fails
  // and leaves the choice to RunOnce.
  if (!connection->lost || connection->inTransaction) return true;
  return ReopenConnection(connection);
}

// Runs a call that fails with a false value; when it failed because the
// connection was lost before anything was written (outside a transaction,
// or at the transaction's first statement), runs it once more on the
// connection opened again.  A statement later in a transaction is never run
// again: the ones before it died with the old connection.
template <typename Result, typename Call>
static Result RunOnce(ConnectionHandle* connection, const DBProvider* provider, Call call) {
  // Result{} is 0 or null, the same value a failed call returns.
  if (!ReadyForUse(connection)) return Result{};
  Result result = call();
  // Only a failure on a connection marked lost is tried again.
  if (result || !connection->lost) return result;
  const bool inTransaction = connection->inTransaction != 0;
  // Example: a transaction that has already run two statements returns the failure, while one that
  // has run none is reopened below.
  if (inTransaction && connection->statementsInTransaction > 0) return result;
  if (!ReopenConnection(connection)) return result;
  if (inTransaction) {
    // ReopenConnection cleared inTransaction, so the transaction is begun again before the second
    // run.
    if (provider->beginTransaction(connection) != 1) return result;
    connection->inTransaction = 1;
  }
  LogInfo("Running the call again on the new connection\n");
  return call();
}

// A statement that ran in a transaction: from now on the transaction holds
// changes that a lost connection would take with it.
static void CountStatement(ConnectionHandle* connection, bool ran) {
  // Only successful calls inside a transaction count, which is what stops RunOnce from retrying
  // later statements.
  if (ran && connection->inTransaction) ++connection->statementsInTransaction;
}

uint8_t ExecuteUpdate(ConnectionHandle* connection, const char* statement) {
  return NoThrow<uint8_t>("ExecuteUpdate", 0, [&]() -> uint8_t {
    const DBProvider* provider = ProviderToRun(connection, statement, "ExecuteUpdate", kNoUpdate);
    if (!provider) return 0;
    const uint8_t result = RunOnce<uint8_t>(connection, provider, [&]() -> uint8_t {
      // Any provider result other than 1 becomes 0.
      return provider->executeUpdate(connection, statement) == 1 ? 1 : 0;
    });
    CountStatement(connection, result == 1);
    return result;
  });
}

uint8_t ExecuteUpdateRows(ConnectionHandle* connection, const char* statement, int64_t* rows) {
  return NoThrow<uint8_t>("ExecuteUpdateRows", 0, [&]() -> uint8_t {
    // The row count reads -1 unless the provider writes one.
    if (rows) *rows = -1;
    const DBProvider* provider = ProviderToRun(connection, statement, "ExecuteUpdate", kNoUpdate);
    if (!provider) return 0;
    const uint8_t result = RunOnce<uint8_t>(connection, provider, [&]() -> uint8_t {
      // Providers without executeUpdateRows fall back to executeUpdate, leaving the row count at
      // -1.
      const uint8_t r = provider->executeUpdateRows
                            ? provider->executeUpdateRows(connection, statement, rows)
                            : provider->executeUpdate(connection, statement);
      return r == 1 ? 1 : 0;
    });
    CountStatement(connection, result == 1);
    return result;
  });
}

uint8_t ExecuteUpdateBlob(ConnectionHandle* connection, const char* statement,
                          DataSupplier supplier, void* context) {
  return NoThrow<uint8_t>("ExecuteUpdateBlob", 0, [&]() -> uint8_t {
    const DBProvider* provider =
        ProviderToRun(connection, statement, "ExecuteUpdateBlob", kNoUpdate);
    // A streamed value cannot be sent twice: the call is not run again.
    if (!provider || !ReadyForUse(connection)) return 0;
    // The provider's value is returned as it is; only 1 counts as a statement.
    const uint8_t result = provider->executeUpdateBlob(connection, statement, supplier, context);
    CountStatement(connection, result == 1);
    return result;
  });
}

ResultSet* ExecuteQuery(ConnectionHandle* connection, const char* query) {
  return NoThrow<ResultSet*>("ExecuteQuery", nullptr, [&]() -> ResultSet* {
    const DBProvider* provider = ProviderToRun(connection, query, "ExecuteQuery", kNoQuery);
    if (!provider) return nullptr;
    ResultSet* set = RunOnce<ResultSet*>(connection, provider, [&]() -> ResultSet* {
      return provider->executeQuery(connection, query);
    });
    CountStatement(connection, set != nullptr);
    return set;
  });
}

ResultSet* ExecuteQueryBlob(ConnectionHandle* connection, const char* query, DataConsumer consumer,
                            void* context) {
  return NoThrow<ResultSet*>("ExecuteQueryBlob", nullptr, [&]() -> ResultSet* {
    const DBProvider* provider = ProviderToRun(connection, query, "ExecuteQueryBlob", kNoQuery);
    // The consumer has had pieces already: the call is not run again.
    if (!provider || !ReadyForUse(connection)) return nullptr;
    ResultSet* set = provider->executeQueryBlob(connection, query, consumer, context);
    CountStatement(connection, set != nullptr);
    return set;
  });
}

uint8_t BeginTransaction(ConnectionHandle* connection) {
  return NoThrow<uint8_t>("BeginTransaction", 0, [&]() -> uint8_t {
    if (!connection) return 0;
    const DBProvider* provider = ProviderOf(connection);
    if (!provider) return 0;
    // Reset before beginning so a retry in RunOnce sees a transaction with no statements yet.
    connection->statementsInTransaction = 0;
    const uint8_t result = RunOnce<uint8_t>(connection, provider, [&]() -> uint8_t {
      return provider->beginTransaction(connection) == 1 ? 1 : 0;
    });
    // The flag is set only after the provider reports success.
    if (result == 1) connection->inTransaction = 1;
    return result;
  });
}

uint8_t CommitTransaction(ConnectionHandle* connection) {
  return NoThrow<uint8_t>("CommitTransaction", 0, [&]() -> uint8_t {
    // Without an open transaction the provider is not called and 0 is returned.
    if (!connection || !connection->inTransaction) return 0;
    const DBProvider* provider = ProviderOf(connection);
    if (!provider) return 0;
    const uint8_t result = provider->commitTransaction(connection);
    // The flags are cleared whatever the provider returned, so a failed commit still ends the
    // transaction on this side.
    connection->inTransaction = 0;
    connection->statementsInTransaction = 0;
    return result;
  });
}

uint8_t RollbackTransaction(ConnectionHandle* connection) {
  return NoThrow<uint8_t>("RollbackTransaction", 0, [&]() -> uint8_t {
    if (!connection || !connection->inTransaction) return 0;
    const DBProvider* provider = ProviderOf(connection);
    if (!provider) return 0;
    const uint8_t result = provider->rollbackTransaction(connection);
    // As with commit, a failed rollback still clears the transaction state here.
    connection->inTransaction = 0;
    connection->statementsInTransaction = 0;
    return result;
  });
}

// ---------------------------------------------------------------------------
// Data sources and the pool

void InitConnectionLists() {
  // Each list is initialized only while empty, so a repeated call keeps loaded entries.
  if (gs_connParams.count == 0) InitVector(&gs_connParams, nullptr);
  if (gs_connectionPool.count == 0) InitVector(&gs_connectionPool, nullptr);
}

bool LoadConnParamsEntryFromFile(const char* path) {
  return NoThrow<bool>("LoadConnParamsEntryFromFile", false, [&]() -> bool {
    FILE* file = OpenDataFile(path, "connparams.txt");
    if (!file) {
      LogError("Cannot open Connection Parameters File.\n");
      return false;
    }
    const char* fileName = path ? path : "connparams.txt";
    // Each line holds ten tokens, then the rest of the line: 2 dsn, 3 user id, 4 password (literal
    // NULL for none), 6 connection name, 7 provider name, 8 db type, 9 YES to use the connection
    // string; tokens 0 and 5 are read but unused.
    std::string tokens[10];
    std::string rest;
    for (;;) {
      bool complete = true;
      // Stops at the first token that is not read cleanly, whether at end of file or too long.
      for (int i = 0; i < 10 && complete; ++i) {
        const TextRead read = ReadFileToken(file, &tokens[i], kMaxToken);
        if (read == TextRead::kTooLong) LogTooLong(fileName, "token", kMaxToken);
        complete = read == TextRead::kRead;
        // The second token is a decimal number.
        if (complete && i == 1) {
          char* end = nullptr;
          // The whole token must be consumed: "12" passes, while "12a" or an empty token ends the
          // reading of the file.
          strtol(tokens[1].c_str(), &end, 10);
          complete = end && *end == '\0' && end != tokens[1].c_str();
        }
      }
      // Any incomplete line ends the file; entries read before it are kept and true is still
      // returned.
      if (!complete) break;
      const TextRead read = ReadRestOfLine(file, &rest, kMaxRestOfLine);
      if (read == TextRead::kTooLong) LogTooLong(fileName, "connection string", kMaxRestOfLine - 1);
      if (read != TextRead::kRead) break;

      const bool useConnectionString = CompareStringNoCase(tokens[9].c_str(), "YES") == 0;
      // The first character of the rest is dropped, e.g. " DRIVER=x" becomes "DRIVER=x".
      const std::string connectionString = rest.empty() ? std::string() : rest.substr(1);
      ConnParamsEntry* entry = CreateConnParamsEntry(
          tokens[2].c_str(), tokens[3].c_str(), tokens[4] == "NULL" ? nullptr : tokens[4].c_str(),
          tokens[6].c_str(), useConnectionString ? 1 : 0,
          useConnectionString ? connectionString.c_str() : nullptr, tokens[7].c_str(),
          tokens[8].c_str());
      // A line whose entry could not be built or added is skipped without a message.
      if (entry && !AddConnParamsEntry(entry)) FreeConnParamsEntry(entry);
    }
    fclose(file);
    // True even when the file held no complete line.
    return true;
  });
}

ConnParamsEntry* CreateConnParamsEntry(const char* dsn, const char* userId, const char* password,
                                       const char* connectionName, uint8_t useConnectionString,
                                       const char* connectionString, const char* providerName,
                                       const char* dbType) {
  return NoThrow<ConnParamsEntry*>("CreateConnParamsEntry", nullptr, [&]() -> ConnParamsEntry* {
    // calloc leaves every field null, so FreeConnParamsEntry can free an entry filled only in
    // part.
    auto* entry = static_cast<ConnParamsEntry*>(calloc(1, sizeof(ConnParamsEntry)));
    if (!entry) return nullptr;
    entry->useConnectionString = useConnectionString;
    // The chain stops at the first failed copy; fields not reached stay null.
    const bool copied =
        CopyField(dsn, &entry->dsn) && CopyField(userId, &entry->userId) &&
        CopyField(password, &entry->password) &&
        CopyField(connectionName, &entry->connectionName) &&
        CopyField(useConnectionString ? connectionString : nullptr, &entry->connectionString) &&
        CopyField(providerName, &entry->providerName) && CopyField(dbType, &entry->dbType);
    if (!copied) {
      FreeConnParamsEntry(entry);
      return nullptr;
    }
    return entry;
  });
}

void FreeConnParamsEntry(ConnParamsEntry* entry) {
  NoThrowVoid("FreeConnParamsEntry", [&]() {
    if (!entry) return;
    free(entry->dsn);
    free(entry->userId);
    free(entry->password);
    free(entry->connectionName);
    free(entry->connectionString);
    free(entry->providerName);
    free(entry->dbType);
    free(entry);
  });
}

bool AddConnParamsEntry(ConnParamsEntry* entry) {
  return NoThrow<bool>("AddConnParamsEntry", false, [&]() -> bool {
    if (!entry) return false;
    return AddElementData(&gs_connParams, entry) == kResultSuccess;
  });
}

bool DeleteConnParamsEntry(const char* connectionName) {
  return NoThrow<bool>("DeleteConnParamsEntry", false, [&]() -> bool {
    if (!connectionName) return false;
    // Only the first entry with that name is removed; duplicates stay in the list.
    for (int32_t i = 0; i < gs_connParams.count; ++i) {
      auto* entry = static_cast<ConnParamsEntry*>(ElementAt(&gs_connParams, i)->data);
      if (entry->connectionName && strcmp(entry->connectionName, connectionName) == 0) {
        DeleteElementAt(&gs_connParams, i);
        FreeConnParamsEntry(entry);
        return true;
      }
    }
    return false;
  });
}

ConnParamsEntry* GetConnParamsEntry(const char* connectionName) {
  return NoThrow<ConnParamsEntry*>("GetConnParamsEntry", nullptr, [&]() -> ConnParamsEntry* {
    // An exact, case-sensitive match; the first entry with the name wins.
    if (!connectionName) return nullptr;
    for (VectorNode* n = gs_connParams.head; n; n = n->next) {
      auto* entry = static_cast<ConnParamsEntry*>(n->data);
      if (entry->connectionName && strcmp(entry->connectionName, connectionName) == 0) return entry;
    }
    return nullptr;
  });
}

const char* GetDefaultConnectionName() {
  return NoThrow<const char*>("GetDefaultConnectionName", nullptr, [&]() -> const char* {
    if (gs_connParams.count == 0) return nullptr;
    const auto* first = static_cast<ConnParamsEntry*>(ElementAt(&gs_connParams, 0)->data);
    if (!first->connectionName) LogError("Connection Name IS NULL\n");
    // The pointer belongs to the entry and lives only until that entry is deleted or freed.
    return first->connectionName;
  });
}

void FreeAllConnParamsEntries() {
  NoThrowVoid("FreeAllConnParamsEntries", [&]() {
    while (gs_connParams.count > 0) {
      auto* entry = static_cast<ConnParamsEntry*>(ElementAt(&gs_connParams, 0)->data);
      DeleteElementAt(&gs_connParams, 0);
      FreeConnParamsEntry(entry);
    }
  });
}

Vector* GetConnParamsList() {
  // The live list itself, not a copy; callers see every later change.
  return NoThrow<Vector*>("GetConnParamsList", nullptr,
                          [&]() -> Vector* { return &gs_connParams; });
}

bool EstablishDBConnections() {
  return NoThrow<bool>("EstablishDBConnections", false, [&]() -> bool {
    // One connection per data source; the first failure stops the loop, and pool entries already
    // made stay in the pool.
    for (int32_t i = 0; i < gs_connParams.count; ++i) {
      auto* source = static_cast<ConnParamsEntry*>(ElementAt(&gs_connParams, i)->data);
      if (!EstablishForDataSource(source, 0)) return false;
    }
    return true;
  });
}

bool EstablishDBConnectionPool(int32_t count) {
  return NoThrow<bool>("EstablishDBConnectionPool", false, [&]() -> bool {
    if (gs_connParams.count == 0) {
      LogError("There is no entry in data source vector\n");
      return false;
    }
    // A count of zero or below means five connections per data source.
    if (count <= 0) count = 5;
    for (int32_t i = 0; i < gs_connParams.count; ++i) {
      auto* source = static_cast<ConnParamsEntry*>(ElementAt(&gs_connParams, i)->data);
      // In pool mode this fails only when a pool entry cannot be allocated, since failed opens are
      // skipped.
      if (!EstablishForDataSource(source, count)) return false;
    }
    return true;
  });
}

ConnectionHandle* GetConnectionHandle(const char* connectionName) {
  return NoThrow<ConnectionHandle*>("GetConnectionHandle", nullptr, [&]() -> ConnectionHandle* {
    // The time is read before the lock and compared with each connection's open time below.
    const uint32_t now = GetCurrentTimeInSeconds();
    std::lock_guard<std::mutex> guard(gs_poolMutex);
    // A null name finds an entry only when exactly one data source is pooled.
    ConnectionPoolEntry* entry = FindPoolEntry(connectionName, false);
    if (!entry) return nullptr;
    Vector* connections = entry->connections;
    const int32_t owner = OwnerValue(connections);

    // The pool's lists change only under the pool lock held here: they are
    // walked directly.
    VectorNode* held = nullptr;
    // First pass: a connection this owner already holds is returned again, so repeated gets from
    // one thread take no more connections.
    for (VectorNode* n = connections->head; n && !held; n = n->next) {
      if (static_cast<ConnectionHandle*>(n->data)->owner == owner) held = n;
    }
    // Second pass claims the first free connection for this owner.
    for (VectorNode* n = connections->head; n && !held; n = n->next) {
      auto* connection = static_cast<ConnectionHandle*>(n->data);
      if (connection->owner == kConnectionFree) {
        connection->owner = owner;
        held = n;
      }
    }
    // When every connection is held by other owners, null is returned at once without waiting.
    if (!held) return nullptr;
    auto* answer = static_cast<ConnectionHandle*>(held->data);
    // A connection found lost is opened again at once, whatever its age.
    if (answer->lost && !answer->inTransaction) {
      // ReopenConnection resets the open time; on failure the claim is given back so another
      // caller can try.
      if (!ReopenConnection(answer)) {
        answer->owner = kConnectionFree;
        return nullptr;
      }
      return answer;
    }
    // Unsigned subtraction keeps the age right across a wrap of the seconds counter, e.g. openedAt
    // 4294967290 and now 10 gives an age of 16.
    if (static_cast<uint32_t>(now - answer->openedAt) <= kConnectionMaxAge) return answer;

    // Stale: replace it with a new connection to the same data source.
    ConnParamsEntry* source = GetConnParamsEntry(answer->connectionName);
    if (!source) {
      LogError("Cannot return connection handle. Error in fetching connection parameters.\n");
      return nullptr;
    }
    // The node is removed before closing so the list never holds a freed handle.
    DeleteElement(connections, held);
    CloseDBConnection(answer);
    ConnectionHandle* fresh = OpenDBConnection(source);
    if (!fresh) {
      LogError(
          "Cannot return connection handle. Error in opening connection while re-establishing "
          "connection hanlde.\n");
      return nullptr;
    }
    // The new connection goes to the end of the list and takes over the caller's owner value,
    // since OpenDBConnection marked it free.
    AddElementData(connections, fresh);
    fresh->owner = owner;
    LogDebug(" %s : Connection Established\n", fresh->connectionName ? fresh->connectionName : "");
    return fresh;
  });
}

// The owner value is worked out as in GetConnectionHandle, so with more than one connection only
// the thread that took one can release it.
bool ReleaseConnectionHandle(const char* connectionName) {
  return NoThrow<bool>("ReleaseConnectionHandle", false, [&]() -> bool {
    std::lock_guard<std::mutex> guard(gs_poolMutex);
    ConnectionPoolEntry* entry = FindPoolEntry(connectionName, true);
    if (!entry) return false;
    const int32_t owner = OwnerValue(entry->connections);
    for (VectorNode* n = entry->connections->head; n; n = n->next) {
      auto* connection = static_cast<ConnectionHandle*>(n->data);
      // Only the first connection held by this owner is freed.
      if (connection->owner == owner) {
        connection->owner = kConnectionFree;
        return true;
      }
    }
    return false;
  });
}

void CloseAllConnections() {
  NoThrowVoid("CloseAllConnections", [&]() {
    // The pool lock keeps Get and Release out while the entries and their connections are freed.
    std::lock_guard<std::mutex> guard(gs_poolMutex);
    while (gs_connectionPool.count > 0) {
      auto* entry = static_cast<ConnectionPoolEntry*>(ElementAt(&gs_connectionPool, 0)->data);
      DeleteElementAt(&gs_connectionPool, 0);
      FreePoolEntry(entry);
    }
  });
}

Vector* GetConnectionPool() {
  // The live pool list, read without taking the pool lock.
  return NoThrow<Vector*>("GetConnectionPool", nullptr,
                          [&]() -> Vector* { return &gs_connectionPool; });
}

// ---------------------------------------------------------------------------
// The data-source map

bool LoadDataSourceMapEntryFromFile(const char* path) {
  return NoThrow<bool>("LoadDataSourceMapEntryFromFile", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside LoadDataSourceMapEntryFromFile() @@@@@ \n");
    FILE* file = OpenDataFile(path, "dsn_table_map.txt");
    if (!file) {
      LogError("Cannot open DataSourceMap Entry File.\n");
      return false;
    }
    const char* fileName = path ? path : "dsn_table_map.txt";
    std::string table;
    std::string connection;
    for (;;) {
      // Lines pair a table name with a connection name; a missing second token ends the file like
      // end of input.
      TextRead read = ReadFileToken(file, &table, kMaxToken);
      if (read == TextRead::kRead) read = ReadFileToken(file, &connection, kMaxToken);
      // A too-long token from either read is logged before reading stops.
      if (read == TextRead::kTooLong) LogTooLong(fileName, "token", kMaxToken);
      if (read != TextRead::kRead) break;
      DataSourceMapEntry* entry = CreateDataSourceMapEntry(table.c_str(), connection.c_str());
      // An entry that could not be built or added is skipped without a message.
      if (entry && !AddDataSourceMapEntry(entry)) FreeMapEntry(entry);
    }
    fclose(file);
    return true;
  });
}

DataSourceMapEntry* CreateDataSourceMapEntry(const char* tableName, const char* connectionName) {
  return NoThrow<DataSourceMapEntry*>(
      "CreateDataSourceMapEntry", nullptr, [&]() -> DataSourceMapEntry* {
        LogTrace("\n\t@@@@@ Inside CreateDataSourceMapEntry() @@@@@ \n");
        auto* entry = static_cast<DataSourceMapEntry*>(calloc(1, sizeof(DataSourceMapEntry)));
        // calloc leaves both names null, so FreeMapEntry can free an entry filled only in part.
        if (!entry) return nullptr;
        if (!CopyField(tableName, &entry->tableName) ||
            !CopyField(connectionName, &entry->connectionName)) {
          FreeMapEntry(entry);
          return nullptr;
        }
        return entry;
      });
}

bool AddDataSourceMapEntry(DataSourceMapEntry* entry) {
  return NoThrow<bool>("AddDataSourceMapEntry", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside AddDataSourceMapEntry() @@@@@ \n");
    if (!entry) return false;
    return AddElementData(&gs_dataSourceMap, entry) == kResultSuccess;
  });
}

DataSourceMapEntry* GetDataSourceMapEntry(const char* tableName) {
  return NoThrow<DataSourceMapEntry*>(
      "GetDataSourceMapEntry", nullptr, [&]() -> DataSourceMapEntry* {
        LogTrace("\n\t@@@@@ Inside GetDataSourceMapEntry() @@@@@ \n");
        if (!tableName) return nullptr;
        for (VectorNode* n = gs_dataSourceMap.head; n; n = n->next) {
          auto* entry = static_cast<DataSourceMapEntry*>(n->data);
          // Table names match without regard to case; the first match wins.
          if (entry->tableName && CompareStringNoCase(entry->tableName, tableName) == 0)
            return entry;
        }
        return nullptr;
      });
}

bool DeleteDataSourceMapEntry(const char* tableName) {
  return NoThrow<bool>("DeleteDataSourceMapEntry", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside DeleteDataSourceMapEntry() @@@@@ \n");
    if (!tableName) return false;
    for (int32_t i = 0; i < gs_dataSourceMap.count; ++i) {
      auto* entry = static_cast<DataSourceMapEntry*>(ElementAt(&gs_dataSourceMap, i)->data);
      // Only the first matching entry is removed; duplicates stay.
      if (entry->tableName && CompareStringNoCase(entry->tableName, tableName) == 0) {
        DeleteElementAt(&gs_dataSourceMap, i);
        FreeMapEntry(entry);
        return true;
      }
    }
    return false;
  });
}

void FreeAllDataSourceMapEntries() {
  NoThrowVoid("FreeAllDataSourceMapEntries", [&]() {
    LogTrace("\n\t@@@@@ Inside FreeAllDataSourceMapEntries() @@@@@ \n");
    while (gs_dataSourceMap.count > 0) {
      auto* entry = static_cast<DataSourceMapEntry*>(ElementAt(&gs_dataSourceMap, 0)->data);
      DeleteElementAt(&gs_dataSourceMap, 0);
      FreeMapEntry(entry);
    }
  });
}

const char* GetDataSourceName(const char* tableName) {
  return NoThrow<const char*>("GetDataSourceName", nullptr, [&]() -> const char* {
    DataSourceMapEntry* entry = GetDataSourceMapEntry(tableName);
    if (!entry) {
      LogError("No DataSourceMap Entry for Table name %s \n", tableName ? tableName : "(null)");
      return nullptr;
    }
    // The connection name is the key GetConnParamsEntry looks up, and it lives only as long as the
    // map entry.
    return entry->connectionName;
  });
}

const char* GetProviderName(const char* connectionName) {
  return NoThrow<const char*>("GetProviderName", nullptr, [&]() -> const char* {
    ConnParamsEntry* entry = GetConnParamsEntry(connectionName);
    // A connection name with no entry gives null without a log line, unlike GetDBType.
    return entry ? entry->providerName : nullptr;
  });
}

const char* GetDBType(const char* connectionName) {
  return NoThrow<const char*>("GetDBType", nullptr, [&]() -> const char* {
    ConnParamsEntry* entry = GetConnParamsEntry(connectionName);
    if (!entry) {
      LogError("dbConnPtr is NULL for Connection Name %s \n",
               connectionName ? connectionName : "(null)");
      return nullptr;
    }
    return entry->dbType;
  });
}
