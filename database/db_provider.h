// Database access: the registry of database access providers (two of them
// loaded at a time), the data sources of connparams.txt, the table-to-data-
// source map of dsn_table_map.txt and the pool of open connections per data
// source, handed out per thread.  Statements, queries and transactions on a
// connection dispatch through the provider that opened it.
#pragma once

#include <tavrix/database.h>

#include <cstdint>

#include "../model/result_set.h"
#include "../runtime/vector.h"

inline constexpr int32_t kProviderSlotCount = 2;
// Connections older than this (in seconds) are replaced when handed out.
inline constexpr uint32_t kConnectionMaxAge = 27900;
// Empties both provider slots.
void ClearProviderSlots();

// Connections.
// A lost connection opened again in place, for the same data source, so
// that every holder of the handle goes on with it; false when that fails.
bool ReopenConnection(ConnectionHandle* connection);
