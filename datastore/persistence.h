// Moving table contents between the database and the in-memory store:
// loading tables (whole, by query, as a custom view, from the load list)
// and saving their changes, each table's statements in one transaction.
#pragma once

#include <tavrix/startup.h>

struct ConnectionHandle;

// While start-up holds the transaction that decides whether a database is
// new, the saves of this thread on that connection's data source run inside
// it (no BEGIN or COMMIT of their own); the holder commits or rolls back.
// The name is kept, not copied: a name of the data-source map.
void JoinSavesToTransaction(const char* connectionName, ConnectionHandle* handle);
void EndJoinedSaves();
