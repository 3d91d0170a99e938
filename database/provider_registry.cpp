/*
 * Keeps two provider tables: a list of every registered provider, and a fixed array of loaded
 * slots whose index each connection stores in providerIndex, so every call on a connection finds
 * its provider through that slot. A provider is registered, then loaded into a slot, and only then
 * can connections be opened with it. Statements, queries and transactions run through the loaded
 * provider with a loss guard: a connection marked lost is opened again in place, and a failed call
 * is run once more when nothing already written could have died with the old connection. A count
 * of statements run inside the open transaction decides whether that retry is allowed.
 */
#include "database/db_provider.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "model/result_set.h"
#include "model/text_reader.h"
#include "platform/machine.h"
#include "runtime/conversions.h"
#include "runtime/datetime.h"
#include "runtime/locktable.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

namespace {

// Every provider handed to RegisterProvider, in registration order; duplicates of a name stay, and
// GetRegisteredProvider returns the first of them.
Vector gs_providers;
// Loaded providers by slot. A connection's providerIndex is an index here, so clearing a slot
// leaves that slot's open connections without a provider, and ProviderOf then gives null for them.
const DBProvider* gs_loadedProviders[kProviderSlotCount];

// A negative index or one past kProviderSlotCount gives null instead of a read outside the array.
const DBProvider* ProviderOf(const ConnectionHandle* connection) {
  if (connection->providerIndex < 0 || connection->providerIndex >= kProviderSlotCount) {
    return nullptr;
  }
  return gs_loadedProviders[connection->providerIndex];
}

}  // namespace

// ---------------------------------------------------------------------------
// Provider registry

void InitProviderList() {
  // Only an empty list is initialised, so calling this again after registrations keeps them.
  if (gs_providers.count == 0) InitVector(&gs_providers, nullptr);
}

// Empties the registration list only; the loaded slots keep their pointers until UnloadProvider or
// ClearProviderSlots.
void FreeProviderList() {
  while (gs_providers.count > 0) DeleteElementAt(&gs_providers, 0);
}

// The pointer itself is stored, not a copy, so the provider must outlive its registration; null is
// refused.
bool RegisterProvider(const DBProvider* provider) {
  if (!provider) return false;
  return AddElementData(&gs_providers, const_cast<DBProvider*>(provider)) == kResultSuccess;
}

const DBProvider* GetRegisteredProvider(const char* name) {
  // Linear search by exact, case-sensitive name; entries with a null name are passed over.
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

// First empty slot from the front, or -1 when all kProviderSlotCount slots are taken.
int32_t FindFreeProviderSlot() {
  for (int32_t i = 0; i < kProviderSlotCount; ++i) {
    if (!gs_loadedProviders[i]) return i;
  }
  return -1;
}

int32_t FindProviderIndex(const char* name) {
  if (!name) return -1;
  // The scan ends at the first empty slot, and with a name loaded in two slots the lower one is
  // returned.
  for (int32_t i = 0; i < kProviderSlotCount && gs_loadedProviders[i]; ++i) {
    if (gs_loadedProviders[i]->name && strcmp(gs_loadedProviders[i]->name, name) == 0) return i;
  }
  return -1;
}

// Fills the first free slot with the registered provider of the name. When none is registered the
// slot is set back to null, so it stays free and false is returned. Loading a name already loaded
// takes a second slot.
bool LoadProvider(const char* name) {
  const int32_t slot = FindFreeProviderSlot();
  if (slot < 0) return false;
  gs_loadedProviders[slot] = GetRegisteredProvider(name);
  return gs_loadedProviders[slot] != nullptr;
}

// Clears only the lowest slot holding the name.
bool UnloadProvider(const char* name) {
  const int32_t slot = FindProviderIndex(name);
  if (slot < 0) return false;
  gs_loadedProviders[slot] = nullptr;
  return true;
}

// Loads the provider named by dbType of the first connection parameter entry; the other entries
// are not looked at.
bool LoadDataSourceProvider() {
  return NoThrow<bool>("LoadDataSourceProvider", false, [&]() -> bool {
    if (GetConnParamsList()->count == 0) {
      LogError("Cannot Load DB provider.\n");
      return false;
    }
    const auto* first = static_cast<ConnParamsEntry*>(ElementAt(GetConnParamsList(), 0)->data);
    if (!LoadProvider(first->dbType)) {
      LogError("Cannot Load %s provider.\n", first->dbType ? first->dbType : "(null)");
      return false;
    }
    return true;
  });
}

void ClearProviderSlots() {
  for (auto& slot : gs_loadedProviders) slot = nullptr;
}

const DBProvider* GetLoadedProvider(int32_t slot) {
  if (slot < 0 || slot >= kProviderSlotCount) return nullptr;
  return gs_loadedProviders[slot];
}

// ---------------------------------------------------------------------------
// Connections

ConnectionHandle* OpenDBConnection(ConnParamsEntry* entry) {
  return NoThrow<ConnectionHandle*>("OpenDBConnection", nullptr, [&]() -> ConnectionHandle* {
    LogTrace("## Inside OpenDBConnection ##\n");
    if (!entry) return nullptr;
    // The provider is searched among loaded slots by entry->providerName, so a provider that is
    // registered but not loaded gives null here.
    const int32_t slot = FindProviderIndex(entry->providerName);
    if (slot < 0) return nullptr;
    ConnectionHandle* connection = gs_loadedProviders[slot]->connect(entry);
    if (!connection) return nullptr;
    // Stamped after connect: the slot index ties the handle to its provider for every later call,
    // and the handle starts free, outside a transaction, with its opening time.
    connection->providerIndex = slot;
    connection->owner = kConnectionFree;
    connection->inTransaction = 0;
    connection->openedAt = GetCurrentTimeInSeconds();
    return connection;
  });
}

bool CloseDBConnection(ConnectionHandle* connection) {
  return NoThrow<bool>("CloseDBConnection", false, [&]() -> bool {
    if (!connection) return false;
    const DBProvider* provider = ProviderOf(connection);
    if (!provider) return false;
    // Name and handle are released with free() after disconnect. A handle whose slot is empty is
    // neither disconnected nor freed, and false is returned.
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
  // A handle whose provider slot is empty gives null here without a log line.
  return ProviderOf(connection);
}

static constexpr const char* kNoUpdate = " No Query To be Updated \n";
static constexpr const char* kNoQuery = " No Query To be Executed \n";

// A lost connection opened again in place: the provider's native connection
// is closed and a new one opened for the same data source, so that every
// holder of the handle goes on with it.  Whatever transaction it had died
// with the old one.
bool ReopenConnection(ConnectionHandle* connection) {
  const DBProvider* provider = ProviderOf(connection);
  ConnParamsEntry* source = GetConnParamsEntry(connection->connectionName);
  if (!provider || !source) {
    LogError("Connection %s cannot be opened again: its data source is unknown\n",
             connection->connectionName ? connection->connectionName : "(unnamed)");
    return false;
  }
  // The lock is held from here until the function returns, across disconnect, connect and the swap
  // of the native handle.
  ObjectLock lock(connection);
  provider->disconnect(connection);
  // Cleared because the transaction died with the old native connection; RunOnce begins a new one
  // when it retries a transaction's first statement.
  connection->inTransaction = 0;
  connection->statementsInTransaction = 0;
  // connect builds a whole new handle, and only its nativeHandle is taken over below, so the
  // caller's handle keeps its name, slot index and owner.
  ConnectionHandle* fresh = provider->connect(source);
  // On failure the handle stays disconnected with lost still set, so the next ReadyForUse tries to
  // open it again.
  if (!fresh) {
    LogError("Connection %s could not be opened again after its loss\n",
             connection->connectionName ? connection->connectionName : "(unnamed)");
    return false;
  }
  connection->nativeHandle = fresh->nativeHandle;
  // The fresh handle's own name and shell are freed; its native handle now belongs to connection.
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
  // Inside a transaction a lost connection is not reopened here: the call runs and fails, and
  // RunOnce then decides whether a retry is allowed.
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
  // Result{} is each caller's failure value: 0 for uint8_t, null for ResultSet*, false for bool.
  if (!ReadyForUse(connection)) return Result{};
  Result result = call();
  // A failure on a connection not marked lost is returned as it is; only failures that left lost
  // set are retried.
  if (result || !connection->lost) return result;
  const bool inTransaction = connection->inTransaction != 0;
  // Example: after BeginTransaction and one successful update (count 1), a statement that fails
  // with the connection lost is returned failed, since that update died with the old connection.
  if (inTransaction && connection->statementsInTransaction > 0) return result;
  if (!ReopenConnection(connection)) return result;
  // ReopenConnection cleared inTransaction, so the transaction is begun again and the flag set
  // back before its first statement is run once more.
  if (inTransaction) {
    if (provider->beginTransaction(connection) != kResultSuccess) return result;
    connection->inTransaction = 1;
  }
  LogInfo("Running the call again on the new connection\n");
  // The second run is final: its result is returned even if the connection was lost again.
  return call();
}

// A statement that ran in a transaction: from now on the transaction holds
// changes that a lost connection would take with it.
static void CountStatement(ConnectionHandle* connection, bool ran) {
  // Counted only on success, so a transaction whose statements have all failed still counts zero
  // and its next statement may be retried.
  if (ran && connection->inTransaction) ++connection->statementsInTransaction;
}

uint8_t ExecuteUpdate(ConnectionHandle* connection, const char* statement) {
  return NoThrow<uint8_t>("ExecuteUpdate", 0, [&]() -> uint8_t {
    const DBProvider* provider = ProviderToRun(connection, statement, "ExecuteUpdate", kNoUpdate);
    if (!provider) return 0;
    const uint8_t result = RunOnce<uint8_t>(connection, provider, [&]() -> uint8_t {
      return provider->executeUpdate(connection, statement) == kResultSuccess ? 1 : 0;
    });
    CountStatement(connection, result == 1);
    return result;
  });
}

uint8_t ExecuteUpdateRows(ConnectionHandle* connection, const char* statement, int64_t* rows) {
  return NoThrow<uint8_t>("ExecuteUpdateRows", 0, [&]() -> uint8_t {
    // Set before any check, so the caller sees -1 whenever the count was not filled, early
    // failures included.
    if (rows) *rows = -1;
    const DBProvider* provider = ProviderToRun(connection, statement, "ExecuteUpdate", kNoUpdate);
    if (!provider) return 0;
    const uint8_t result = RunOnce<uint8_t>(connection, provider, [&]() -> uint8_t {
      // A provider without executeUpdateRows runs the plain update and leaves rows at -1.
      const uint8_t r = provider->executeUpdateRows
                            ? provider->executeUpdateRows(connection, statement, rows)
                            : provider->executeUpdate(connection, statement);
      return r == 1 ? 1 : 0;
    });
    CountStatement(connection, result == 1);
    return result;
  });
}

uint8_t ExecuteBatch(ConnectionHandle* connection, BatchStatement* batch) {
  return NoThrow<uint8_t>("ExecuteBatch", 0, [&]() -> uint8_t {
    if (!batch) return 0;
    // Reset before any check so every result field reads -1 unless the provider fills it; touched
    // is reset only when the array is given, for rowCount entries.
    batch->total = -1;
    batch->failedRow = -1;
    for (int32_t i = 0; batch->touched && i < batch->rowCount; ++i) batch->touched[i] = -1;
    const DBProvider* provider =
        ProviderToRun(connection, batch->statement, "ExecuteBatch", kNoUpdate);
    // A provider without executeBatch fails here; HasBatches lets a caller check that beforehand.
    if (!provider || !provider->executeBatch) return 0;
    // An empty batch succeeds without reaching the provider and without reopening a lost
    // connection.
    if (batch->rowCount <= 0) return 1;
    const uint8_t result = RunOnce<uint8_t>(connection, provider, [&]() -> uint8_t {
      return provider->executeBatch(connection, batch) == 1 ? 1 : 0;
    });
    CountStatement(connection, result == 1);
    return result;
  });
}

bool HasBatches(const ConnectionHandle* connection) {
  const DBProvider* provider = connection ? ProviderOf(connection) : nullptr;
  return provider && provider->executeBatch;
}

uint8_t ExecuteUpdateBlob(ConnectionHandle* connection, const char* statement,
                          DataSupplier supplier, void* context) {
  return NoThrow<uint8_t>("ExecuteUpdateBlob", 0, [&]() -> uint8_t {
    const DBProvider* provider =
        ProviderToRun(connection, statement, "ExecuteUpdateBlob", kNoUpdate);
    // A streamed value cannot be sent twice: the call is not run again.
    if (!provider || !ReadyForUse(connection)) return 0;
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

bool ExecuteQueryRows(ConnectionHandle* connection, const char* query, const QueryRowSink* sink) {
  return NoThrow<bool>("ExecuteQueryRows", false, [&]() -> bool {
    const DBProvider* provider = ProviderToRun(connection, query, "ExecuteQuery", kNoQuery);
    if (!provider || !sink) return false;
    // The sink sees whether anything reached it: a query is run again on a
    // new connection only when nothing did.
    struct Watch {
      const QueryRowSink* sink;
      // Set by either callback before forwarding, so even a sink that stops at once counts as
      // reached.
      bool reached = false;
      static bool Columns(ColumnInfo* const* columns, int32_t count, void* context) {
        auto* w = static_cast<Watch*>(context);
        w->reached = true;
        // A callback missing from the caller's sink counts as a request to go on.
        return !w->sink->columns || w->sink->columns(columns, count, w->sink->context);
      }
      static bool Row(const char* const* values, const int32_t* lengths, void* context) {
        auto* w = static_cast<Watch*>(context);
        w->reached = true;
        return !w->sink->row || w->sink->row(values, lengths, w->sink->context);
      }
    } watch{sink};
    // This sink is handed to the provider instead of the caller's, so every callback passes
    // through Watch.
    const QueryRowSink watched{Watch::Columns, Watch::Row, &watch};
    auto run = [&]() -> bool {
      // On RunOnce's second run this returns false rather than delivering a result's columns or
      // rows to the sink twice.
      if (watch.reached) return false;  // the sink has part of a result already
      if (provider->executeQueryRows)
        return provider->executeQueryRows(connection, query, &watched);
      // A provider without row streaming runs the whole query into a result set, replays it
      // through the same watched sink and frees the set.
      ResultSet* set = provider->executeQuery(connection, query);
      const bool fed = set && FeedResultSet(set, &watched);
      FreeResultSet(set);
      return fed;
    };
    const bool ok = RunOnce<bool>(connection, provider, run);
    CountStatement(connection, ok);
    return ok;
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
    // Reset before the begin so the new transaction counts from zero; inTransaction is set only
    // after success, so a begin that fails on a lost connection is retried like any call outside a
    // transaction.
    connection->statementsInTransaction = 0;
    const uint8_t result = RunOnce<uint8_t>(connection, provider, [&]() -> uint8_t {
      return provider->beginTransaction(connection) == kResultSuccess ? 1 : 0;
    });
    if (result == 1) connection->inTransaction = 1;
    return result;
  });
}

uint8_t CommitTransaction(ConnectionHandle* connection) {
  return NoThrow<uint8_t>("CommitTransaction", 0, [&]() -> uint8_t {
    // Without an open transaction nothing is sent and 0 is returned.
    if (!connection || !connection->inTransaction) return 0;
    const DBProvider* provider = ProviderOf(connection);
    if (!provider) return 0;
    const uint8_t result = provider->commitTransaction(connection);
    // Cleared whatever the commit returned, so after a failed commit the handle is outside a
    // transaction.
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
    // As with commit, both fields are cleared whether or not the rollback succeeded.
    const uint8_t result = provider->rollbackTransaction(connection);
    connection->inTransaction = 0;
    connection->statementsInTransaction = 0;
    return result;
  });
}
