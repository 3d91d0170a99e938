// The database layer's start-up: the provider registry with the ODBC
// provider registered and loaded, and the empty data-source lists.  Kept
// apart from the registry so that the registry never knows a provider by
// name.
#pragma once

// Fails with "InitDBProvider Failed as already initialized" when a provider
// is loaded; else empties both slots, registers the ODBC provider, loads
// "ODBC" and "SQLITE" and sets up the connection lists.
bool InitDBProvider();
