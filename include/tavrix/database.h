/**
@file
@brief Providers, data sources and the connection pool.

Providers, data sources and the connection pool: the registry of database
access providers, the data sources of connparams.txt, the table-to-data-
source map of dsn_table_map.txt, the pool of open connections per data
source, and statements, queries and transactions dispatched through the
provider that opened a connection.
*/
#ifndef TAVRIX_DATABASE_H
#define TAVRIX_DATABASE_H

#include "tavrix/base.h"

TAVRIX_BEGIN_DECLS

/// Fails with "InitDBProvider Failed as already initialized" when a provider
/// is loaded; else empties both slots, registers the ODBC provider, loads
/// "ODBC" and "SQLITE" and sets up the connection lists.
TAVRIX_API bool InitDBProvider(void);

/// One data source (a record of connparams.txt).  The texts are owned.
struct ConnParamsEntry {
  char* dsn;
  char* userId;
  char* password;  ///< absent when the file says NULL
  char* connectionName;
  uint8_t useConnectionString;
  char* connectionString;  ///< present only with useConnectionString
  char* providerName;
  char* dbType;  ///< MYSQL, PGSQL, FIREBIRD or SQLITE
};

struct DataSourceMapEntry {
  char* tableName;
  char* connectionName;
};

enum {
  kConnectionFree = -1,
  kConnectionShared = 1,
};

/// One open connection.
struct ConnectionHandle {
  void* nativeHandle;  ///< the provider's; freed by its disconnect
  char* connectionName;
  int32_t providerIndex;  ///< slot of the loaded provider that opened it
  int32_t owner;          ///< kConnectionFree, kConnectionShared or a thread id
  uint8_t inTransaction;
  uint32_t openedAt;  ///< seconds since 1970
  // Set by the provider when a call found the connection lost (the server
  // went away or ended the session); the next use opens it again.
  uint8_t lost;
  // Statements that ran in the open transaction: none means that nothing
  // died with a lost connection, so its first statement may run again.
  int32_t statementsInTransaction;
};

struct ConnectionPoolEntry {
  char* connectionName;
  Vector* connections;  ///< of ConnectionHandle*
};

enum {
  /// Hands the next piece of a streamed value to a statement: stores its
  /// address and length and returns anything but kNoMoreData, or returns
  /// kNoMoreData when the value is complete.
  kNoMoreData = 2,
};
typedef uint8_t (*DataSupplier)(char** data, int32_t* length, void* context);
/// Receives the pieces of a streamed column: each piece (length -1 for a NULL
/// value), then one call without data and length 0 when the value ends.
typedef uint8_t (*DataConsumer)(const char* data, int32_t length, void* context);

struct DBProvider {
  const char* name;
  ConnectionHandle* (*connect)(ConnParamsEntry* entry);
  uint8_t (*executeUpdate)(ConnectionHandle* connection, const char* statement);
  ResultSet* (*executeQuery)(ConnectionHandle* connection, const char* query);
  bool (*disconnect)(ConnectionHandle* connection);
  uint8_t (*beginTransaction)(ConnectionHandle* connection);
  uint8_t (*commitTransaction)(ConnectionHandle* connection);
  uint8_t (*rollbackTransaction)(ConnectionHandle* connection);
  uint8_t (*executeUpdateBlob)(ConnectionHandle* connection, const char* statement,
                               DataSupplier supplier, void* context);
  ResultSet* (*executeQueryBlob)(ConnectionHandle* connection, const char* query,
                                 DataConsumer consumer, void* context);
  // Optional: executeUpdate that also stores the number of rows touched.
  uint8_t (*executeUpdateRows)(ConnectionHandle* connection, const char* statement, int64_t* rows);
};

/// Provider registry (InitDBProvider, which also registers the ODBC
/// provider, is in db_init.h).
TAVRIX_API void InitProviderList(void);
TAVRIX_API void FreeProviderList(void);
TAVRIX_API bool RegisterProvider(const DBProvider* provider);
TAVRIX_API const DBProvider* GetRegisteredProvider(const char* name);
TAVRIX_API int32_t FindFreeProviderSlot(void);
TAVRIX_API int32_t FindProviderIndex(const char* name);
TAVRIX_API bool LoadProvider(const char* name);
TAVRIX_API bool UnloadProvider(const char* name);
TAVRIX_API bool LoadDataSourceProvider(void);
/// The provider loaded in a slot, or none.
TAVRIX_API const DBProvider* GetLoadedProvider(int32_t slot);
TAVRIX_API ConnectionHandle* OpenDBConnection(ConnParamsEntry* entry);
TAVRIX_API bool CloseDBConnection(ConnectionHandle* connection);
TAVRIX_API uint8_t ExecuteUpdate(ConnectionHandle* connection, const char* statement);
/// ExecuteUpdate that also stores how many rows the statement touched (-1
/// when the provider cannot tell).
TAVRIX_API uint8_t ExecuteUpdateRows(ConnectionHandle* connection, const char* statement,
                                     int64_t* rows);
TAVRIX_API uint8_t ExecuteUpdateBlob(ConnectionHandle* connection, const char* statement,
                                     DataSupplier supplier, void* context);
TAVRIX_API ResultSet* ExecuteQuery(ConnectionHandle* connection, const char* query);
TAVRIX_API ResultSet* ExecuteQueryBlob(ConnectionHandle* connection, const char* query,
                                       DataConsumer consumer, void* context);
TAVRIX_API uint8_t BeginTransaction(ConnectionHandle* connection);
TAVRIX_API uint8_t CommitTransaction(ConnectionHandle* connection);
TAVRIX_API uint8_t RollbackTransaction(ConnectionHandle* connection);

/// Data sources and the pool.
TAVRIX_API void InitConnectionLists(void);
TAVRIX_API bool LoadConnParamsEntryFromFile(const char* path);
TAVRIX_API ConnParamsEntry* CreateConnParamsEntry(const char* dsn, const char* userId,
                                                  const char* password, const char* connectionName,
                                                  uint8_t useConnectionString,
                                                  const char* connectionString,
                                                  const char* providerName, const char* dbType);
TAVRIX_API void FreeConnParamsEntry(ConnParamsEntry* entry);
TAVRIX_API bool AddConnParamsEntry(ConnParamsEntry* entry);
TAVRIX_API bool DeleteConnParamsEntry(const char* connectionName);
TAVRIX_API ConnParamsEntry* GetConnParamsEntry(const char* connectionName);
TAVRIX_API const char* GetDefaultConnectionName(void);
TAVRIX_API void FreeAllConnParamsEntries(void);
/// The data-source list (ConnParamsEntry*, in file order); read it, never
/// change it.
TAVRIX_API Vector* GetConnParamsList(void);
TAVRIX_API bool EstablishDBConnections(void);
TAVRIX_API bool EstablishDBConnectionPool(int32_t count);
TAVRIX_API ConnectionHandle* GetConnectionHandle(const char* connectionName);
TAVRIX_API bool ReleaseConnectionHandle(const char* connectionName);
TAVRIX_API void CloseAllConnections(void);
/// The pool (ConnectionPoolEntry*, in data-source order); read it, never
/// change it.
TAVRIX_API Vector* GetConnectionPool(void);

/// The data-source map and lookups.
TAVRIX_API bool LoadDataSourceMapEntryFromFile(const char* path);
TAVRIX_API DataSourceMapEntry* CreateDataSourceMapEntry(const char* tableName,
                                                        const char* connectionName);
TAVRIX_API bool AddDataSourceMapEntry(DataSourceMapEntry* entry);
TAVRIX_API DataSourceMapEntry* GetDataSourceMapEntry(const char* tableName);
TAVRIX_API bool DeleteDataSourceMapEntry(const char* tableName);
TAVRIX_API void FreeAllDataSourceMapEntries(void);
TAVRIX_API const char* GetDataSourceName(const char* tableName);
TAVRIX_API const char* GetProviderName(const char* connectionName);
TAVRIX_API const char* GetDBType(const char* connectionName);

TAVRIX_END_DECLS

#endif /* TAVRIX_DATABASE_H */
