// The database layer's start-up: the provider registry with the ODBC
// provider registered and loaded, and the empty data-source lists.  Kept
// apart from the registry so that the registry never knows a provider by
// name.
#pragma once

#include <tavrix/database.h>

// The data-folder files every start-up reads, in this order: the data
// dictionary (datadictionary.txt and its documents), "dsn_table_map.txt"
// and "connparams.txt".  Returns the step that failed (at the first failure
// when stopAtFailure, else after trying them all), or kDone.
enum class DataFolderStep { kDone, kDictionary, kMap, kParams };
DataFolderStep LoadDataFolder(bool stopAtFailure);
