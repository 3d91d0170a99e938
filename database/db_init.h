// The database layer's start-up: the provider registry with the ODBC
// provider registered and loaded, and the empty data-source lists.  Kept
// apart from the registry so that the registry never knows a provider by
// name.
#pragma once

#include <tavrix/database.h>
