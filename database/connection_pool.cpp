/*
 * Keeps a process-wide pool of open database connections, with one pool entry per data source of
 * the connection-parameters list, each holding a list of connection handles. After
 * InitConnectionLists, EstablishDBConnections or EstablishDBConnectionPool fill the pool.
 * GetConnectionHandle then gives a caller the connection it already holds or marks a free one as
 * its own, reopening lost ones and replacing ones older than kConnectionMaxAge.
 * ReleaseConnectionHandle marks the connection free again, and one mutex serializes taking and
 * releasing. CloseAllConnections empties the pool and frees each entry.
 */
#include "database/db_provider.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "model/text_reader.h"
#include "platform/machine.h"
#include "runtime/conversions.h"
#include "runtime/datetime.h"
#include "runtime/locktable.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

namespace {

Vector gs_connectionPool;  // zero-filled: a valid empty list

// Taking and giving back a pooled connection is one guarded step, so two
// threads never take the same free connection.
std::mutex gs_poolMutex;

// The owner mark of a taken connection. When the entry holds a single connection, every thread
// shares it as kConnectionShared; with more, each thread's connection carries its thread id. Get
// and release compute the mark the same way, so a release finds the connection its thread took.
int32_t OwnerValue(Vector* connections) {
  if (connections->count == 1) return kConnectionShared;
  return static_cast<int32_t>(plat::CurrentThreadId());
}

// A named lookup matches names exactly and case-sensitively, skipping entries without a name. A
// nameless lookup returns the head entry only when the pool has one entry, unless firstWithoutName
// is set, which takes the head even among several.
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
  auto* entry = static_cast<ConnectionPoolEntry*>(calloc(1, sizeof(ConnectionPoolEntry)));
  if (!entry) return nullptr;
  entry->connections = CreateVector();
  if (!entry->connections) {
    free(entry);
    return nullptr;
  }
  return entry;
}

// Closes and frees each connection of the entry, then the list, the name and the entry itself; the
// caller must already have taken the entry out of the pool list.
void FreePoolEntry(ConnectionPoolEntry* entry) {
  while (entry->connections->count > 0) {
    auto* connection = static_cast<ConnectionHandle*>(ElementAt(entry->connections, 0)->data);
    DeleteElementAt(entry->connections, 0);
    if (!CloseDBConnection(connection)) {
      // Its provider is gone: nothing can close the native handle any more.
      free(connection->connectionName);
      free(connection);
    }
  }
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
  // The empty string is only for the log lines; the entry's stored name copies the source's name,
  // null included.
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
    // Failed opens are skipped, so an entry may hold fewer than count connections, even none, and
    // the data source still counts as established.
    for (int32_t i = 0; i < count; ++i) {
      ConnectionHandle* connection = OpenDBConnection(source);
      if (!connection) continue;
      AddElementData(entry->connections, connection);
      LogDebug(" %d : %s : Connection Established\n", i, name);
    }
  }
  // Set after the opens. FindPoolEntry matches on this name, so an entry with a null name is found
  // by no named lookup.
  entry->connectionName = CopyOrNull(source->connectionName);
  AddElementData(&gs_connectionPool, entry);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// The pool

void InitConnectionLists() {
  // Each list is initialized only while it is empty, so a repeated call keeps entries already
  // loaded.
  if (GetConnParamsList()->count == 0) InitVector(GetConnParamsList(), nullptr);
  if (gs_connectionPool.count == 0) InitVector(&gs_connectionPool, nullptr);
}

bool EstablishDBConnections() {
  return NoThrow<bool>("EstablishDBConnections", false, [&]() -> bool {
    // One connection per data source, in list order. The first failure returns false, and entries
    // made before it stay in the pool.
    for (int32_t i = 0; i < GetConnParamsList()->count; ++i) {
      auto* source = static_cast<ConnParamsEntry*>(ElementAt(GetConnParamsList(), i)->data);
      if (!EstablishForDataSource(source, 0)) return false;
    }
    return true;
  });
}

bool EstablishDBConnectionPool(int32_t count) {
  return NoThrow<bool>("EstablishDBConnectionPool", false, [&]() -> bool {
    if (GetConnParamsList()->count == 0) {
      LogError("There is no entry in data source vector\n");
      return false;
    }
    // A count of 0 or below, say -3, opens 5 connections per data source.
    if (count <= 0) count = 5;
    for (int32_t i = 0; i < GetConnParamsList()->count; ++i) {
      auto* source = static_cast<ConnParamsEntry*>(ElementAt(GetConnParamsList(), i)->data);
      if (!EstablishForDataSource(source, count)) return false;
    }
    return true;
  });
}

ConnectionHandle* GetConnectionHandle(const char* connectionName) {
  return NoThrow<ConnectionHandle*>("GetConnectionHandle", nullptr, [&]() -> ConnectionHandle* {
    const uint32_t now = GetCurrentTimeInSeconds();
    std::lock_guard<std::mutex> guard(gs_poolMutex);
    // Passing false means a nameless request is served only when the pool has exactly one entry.
    ConnectionPoolEntry* entry = FindPoolEntry(connectionName, false);
    if (!entry) return nullptr;
    Vector* connections = entry->connections;
    const int32_t owner = OwnerValue(connections);

    // The pool's lists change only under the pool lock held here: they are
    // walked directly.
    VectorNode* held = nullptr;
    // First pass: a connection this owner already holds is returned again, so repeated gets from
    // one thread return the same connection. With a single connection the owner is
    // kConnectionShared, so every caller gets that one at once.
    for (VectorNode* n = connections->head; n && !held; n = n->next) {
      if (static_cast<ConnectionHandle*>(n->data)->owner == owner) held = n;
    }
    // Second pass: the first free connection is claimed while the lock is held, so two threads
    // never claim it both.
    for (VectorNode* n = connections->head; n && !held; n = n->next) {
      auto* connection = static_cast<ConnectionHandle*>(n->data);
      if (connection->owner == kConnectionFree) {
        connection->owner = owner;
        held = n;
      }
    }
    if (!held) return nullptr;
    auto* answer = static_cast<ConnectionHandle*>(held->data);
    // A connection found lost is opened again at once, whatever its age.
    if (answer->lost && !answer->inTransaction) {
      if (!ReopenConnection(answer)) {
        answer->owner = kConnectionFree;
        return nullptr;
      }
      return answer;
    }
    // The unsigned difference stays right across a wrap of the seconds counter: openedAt
    // 4294967290 and now 5 give an age of 11.
    if (static_cast<uint32_t>(now - answer->openedAt) <= kConnectionMaxAge) return answer;

    // Stale: replace it with a new connection to the same data source.
    ConnParamsEntry* source = GetConnParamsEntry(answer->connectionName);
    if (!source) {
      LogError("Cannot return connection handle. Error in fetching connection parameters.\n");
      return nullptr;
    }
    // The stale handle leaves the list before it is closed. The fresh one is appended with the
    // same owner, so the caller keeps its claim.
    DeleteElement(connections, held);
    CloseDBConnection(answer);
    ConnectionHandle* fresh = OpenDBConnection(source);
    if (!fresh) {
      LogError(
          "Cannot return connection handle. Error in opening connection while re-establishing "
          "connection hanlde.\n");
      return nullptr;
    }
    AddElementData(connections, fresh);
    fresh->owner = owner;
    LogDebug(" %s : Connection Established\n", fresh->connectionName ? fresh->connectionName : "");
    return fresh;
  });
}

// A nameless release uses the head entry even among several. Only the first connection marked with
// the caller's owner value is freed; true means one was found.
bool ReleaseConnectionHandle(const char* connectionName) {
  return NoThrow<bool>("ReleaseConnectionHandle", false, [&]() -> bool {
    std::lock_guard<std::mutex> guard(gs_poolMutex);
    ConnectionPoolEntry* entry = FindPoolEntry(connectionName, true);
    if (!entry) return false;
    const int32_t owner = OwnerValue(entry->connections);
    for (VectorNode* n = entry->connections->head; n; n = n->next) {
      auto* connection = static_cast<ConnectionHandle*>(n->data);
      if (connection->owner == owner) {
        connection->owner = kConnectionFree;
        return true;
      }
    }
    return false;
  });
}

// Each entry leaves the pool before it is freed, so the pool stays a valid list throughout; it
// ends empty and can be filled again.
void CloseAllConnections() {
  NoThrowVoid("CloseAllConnections", [&]() {
    std::lock_guard<std::mutex> guard(gs_poolMutex);
    while (gs_connectionPool.count > 0) {
      auto* entry = static_cast<ConnectionPoolEntry*>(ElementAt(&gs_connectionPool, 0)->data);
      DeleteElementAt(&gs_connectionPool, 0);
      FreePoolEntry(entry);
    }
  });
}

Vector* GetConnectionPool() {
  return NoThrow<Vector*>("GetConnectionPool", nullptr,
                          [&]() -> Vector* { return &gs_connectionPool; });
}
