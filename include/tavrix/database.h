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
#include "tavrix/result_set.h"

TAVRIX_BEGIN_DECLS

/// Fails with "InitDBProvider Failed as already initialized" when a provider
/// is loaded; else empties both slots, registers the ODBC provider, loads
/// "ODBC" and "SQLITE" and sets up the connection lists.
TAVRIX_API bool InitDBProvider(void);

/// One data source (a record of connparams.txt).  The texts are owned.
struct ConnParamsEntry {
  char* dsn;                    ///< the ODBC data source name
  char* userId;                 ///< the user, or none
  char* password;               ///< absent when the file says NULL
  char* connectionName;         ///< the name tables are mapped to
  uint8_t useConnectionString;  ///< 1 when connectionString is used instead of the DSN
  char* connectionString;       ///< present only with useConnectionString
  char* providerName;           ///< the provider that opens it ("ODBC")
  char* dbType;                 ///< MYSQL, PGSQL, FIREBIRD or SQLITE
};

/** One line of dsn_table_map.txt: a table and the data source it lives in. */
struct DataSourceMapEntry {
  char* tableName;       ///< the table
  char* connectionName;  ///< the data source's connection name
};

enum {
  kConnectionFree = -1,
  kConnectionShared = 1,
};

/// One open connection.
struct ConnectionHandle {
  void* nativeHandle;     ///< the provider's; freed by its disconnect
  char* connectionName;   ///< the data source's connection name
  int32_t providerIndex;  ///< slot of the loaded provider that opened it
  int32_t owner;          ///< kConnectionFree, kConnectionShared or a thread id
  uint8_t inTransaction;  ///< 1 while a transaction is open
  uint32_t openedAt;      ///< seconds since 1970
  // Set by the provider when a call found the connection lost (the server
  // went away or ended the session); the next use opens it again.
  uint8_t lost;  ///< 1 when a call found the connection lost; its next use opens it again
  // Statements that ran in the open transaction: none means that nothing
  // died with a lost connection, so its first statement may run again.
  int32_t statementsInTransaction;  ///< the statements run in the open transaction
};

/** The open connections of one data source. */
struct ConnectionPoolEntry {
  char* connectionName;  ///< the data source's connection name
  Vector* connections;   ///< of ConnectionHandle*
};

enum {
  kNoMoreData = 2, /**< what a DataSupplier returns when the value is complete */
};
/// Hands the next piece of a streamed value to a statement: stores its
/// address and length and returns anything but kNoMoreData, or returns
/// kNoMoreData when the value is complete.
typedef uint8_t (*DataSupplier)(char** data, int32_t* length, void* context);
/// Receives the pieces of a streamed column: each piece (length -1 for a NULL
/// value), then one call without data and length 0 when the value ends.
typedef uint8_t (*DataConsumer)(const char* data, int32_t length, void* context);

/** One statement with parameter markers run over many rows of values: a
 * save's INSERT, UPDATE or DELETE of one shape.  The caller fills the first
 * six fields; the provider fills the last three. */
struct BatchStatement {
  const char* statement;      ///< the text, one ? a parameter
  int32_t parameterCount;     ///< the parameters of a row
  const uint8_t* types;       ///< the column type (KES_SQL_...) of each parameter
  int32_t rowCount;           ///< the rows
  const char* const* values;  ///< rowCount x parameterCount values, row by row; none is NULL
  const int32_t* lengths;     ///< parallel to values
  int64_t* touched;   ///< rowCount entries: the rows each row's run touched, -1 when not told
  int64_t total;      ///< the rows all runs touched together, -1 when not told
  int32_t failedRow;  ///< the row the engine refused, -1 when it did not say which
};

/** A database access provider: a name and the operations every connection it opens dispatches to.
 */
struct DBProvider {
  const char* name;  ///< the name it is registered and loaded under
  ConnectionHandle* (*connect)(
      ConnParamsEntry* entry);  ///< opens a connection of a data source, or none
  uint8_t (*executeUpdate)(ConnectionHandle* connection,
                           const char* statement);  ///< runs a statement: 1 or 0
  ResultSet* (*executeQuery)(ConnectionHandle* connection,
                             const char* query);  ///< runs a query into a new result set, or none
  bool (*disconnect)(ConnectionHandle* connection);            ///< closes the connection
  uint8_t (*beginTransaction)(ConnectionHandle* connection);   ///< begins a transaction: 1 or 0
  uint8_t (*commitTransaction)(ConnectionHandle* connection);  ///< commits the transaction: 1 or 0
  uint8_t (*rollbackTransaction)(
      ConnectionHandle* connection);  ///< rolls the transaction back: 1 or 0
  uint8_t (*executeUpdateBlob)(ConnectionHandle* connection, const char* statement,
                               DataSupplier supplier,
                               void* context);  ///< runs a statement with a streamed value: 1 or 0
  ResultSet* (*executeQueryBlob)(
      ConnectionHandle* connection, const char* query, DataConsumer consumer,
      void* context);  ///< runs a query, streaming its binary columns: a result set or none
  /// Optional: executeUpdate that also stores the number of rows touched.
  uint8_t (*executeUpdateRows)(ConnectionHandle* connection, const char* statement, int64_t* rows);
  /// Optional: runs a query and hands its rows to the sink as they arrive;
  /// true when every row was delivered.  Without it ExecuteQueryRows reads
  /// the whole result set first.
  bool (*executeQueryRows)(ConnectionHandle* connection, const char* query,
                           const QueryRowSink* sink);
  /// Optional: runs one statement over rows of parameters (see
  /// BatchStatement): 1 when every row ran, else 0.  Without it saves send
  /// a statement text a row.
  uint8_t (*executeBatch)(ConnectionHandle* connection, BatchStatement* batch);
};

/// Provider registry (InitDBProvider, which also registers the ODBC
/// provider, is in db_init.h).
TAVRIX_API void InitProviderList(void);
/** Takes: none. Returns: none. create the empty registered-provider list; remove all its elements
 */
TAVRIX_API void FreeProviderList(void);
/** Takes: DBProvider. Returns: flag. appends it to the registered list */
TAVRIX_API bool RegisterProvider(const DBProvider* provider);
/** Takes: name. Returns: DBProvider or none. first registered provider whose name equals the
 * argument, case-sensitively */
TAVRIX_API const DBProvider* GetRegisteredProvider(const char* name);
/** Takes: none. Returns: slot index or -1. the first empty slot, scanning from 0 and stopping at
 * the first empty one */
TAVRIX_API int32_t FindFreeProviderSlot(void);
/** Takes: name. Returns: slot index or -1. scans the slots in order, stopping at the first empty
 * slot; case-sensitive name comparison */
TAVRIX_API int32_t FindProviderIndex(const char* name);
/** Takes: name. Returns: flag. takes FindFreeProviderSlot (none: false), stores
 * GetRegisteredProvider(name) there; true when that is a provider */
TAVRIX_API bool LoadProvider(const char* name);
/** Takes: name. Returns: flag. empties the slot of the loaded provider of that name (scan stops
 * at the first empty slot) */
TAVRIX_API bool UnloadProvider(const char* name);
/** Takes: none. Returns: flag. LoadProvider with the dbType of the first data source; with no
 * data source logs "Cannot Load DB provider.\\n", when loading fails logs "Cannot Load \%s
 * provider.\\n" with that name */
TAVRIX_API bool LoadDataSourceProvider(void);
/// The provider loaded in a slot, or none.
TAVRIX_API const DBProvider* GetLoadedProvider(int32_t slot);
/** Takes: ConnParamsEntry. Returns: ConnectionHandle or none. logs [TRACE] "\#\# Inside
 * OpenDBConnection \#\#\\n"; finds the slot of the entry's providerName (none: fails); calls its
 * connect; on success sets provider index, owner -1, in transaction off, opened at = now */
TAVRIX_API ConnectionHandle* OpenDBConnection(ConnParamsEntry* entry);
/** Takes: connection. Returns: flag. empty provider slot: false; else the provider's disconnect,
 * then frees the name and the record; true */
TAVRIX_API bool CloseDBConnection(ConnectionHandle* connection);
/** Takes: connection, statement text. Returns: 1 or 0. no connection: logs "ConnectionHandle NULL
 * in ExecuteUpdate for Query \%s \\n" with the text; no text: logs " No Query To be Updated
 * \\n"; empty provider slot: 0 without message; else the provider's executeUpdate */
TAVRIX_API uint8_t ExecuteUpdate(ConnectionHandle* connection, const char* statement);
/// ExecuteUpdate that also stores how many rows the statement touched (-1
/// when the provider cannot tell).
TAVRIX_API uint8_t ExecuteUpdateRows(ConnectionHandle* connection, const char* statement,
                                     int64_t* rows);
/// Runs one statement over rows of parameters through the connection's
/// provider (see BatchStatement); 1 when every row ran, else 0.  A provider
/// without batches gives 0 at once with failedRow -1 and nothing run:
/// HasBatches tells beforehand.
TAVRIX_API uint8_t ExecuteBatch(ConnectionHandle* connection, BatchStatement* batch);
/// Whether the connection's provider runs batches.
TAVRIX_API bool HasBatches(const ConnectionHandle* connection);
/** Takes: connection, statement text, supplier, supplier context. Returns: 1 or 0. as
 * ExecuteUpdate with "ConnectionHandle NULL in ExecuteUpdateBlob for Query \%s \\n" and " No
 * Query To be Updated \\n"; dispatches to executeUpdateBlob */
TAVRIX_API uint8_t ExecuteUpdateBlob(ConnectionHandle* connection, const char* statement,
                                     DataSupplier supplier, void* context);
/** Takes: connection, query text. Returns: result set or none. as above with "ConnectionHandle
 * NULL in ExecuteQuery for Query \%s \\n" and " No Query To be Executed \\n"; dispatches to
 * executeQuery */
TAVRIX_API ResultSet* ExecuteQuery(ConnectionHandle* connection, const char* query);
/// Runs a query and hands its columns, then each row, to the sink as they
/// arrive, with the values ExecuteQuery would give; no result set is built.
/// True when every row was delivered; false when the query failed or the
/// sink stopped it (the rows delivered before stay the sink's).  A lost
/// connection is opened again and the query run again only when the sink
/// had nothing yet.
TAVRIX_API bool ExecuteQueryRows(ConnectionHandle* connection, const char* query,
                                 const QueryRowSink* sink);
/** Takes: connection, query text, consumer, consumer context. Returns: result set or none. as
 * above with "ConnectionHandle NULL in ExecuteQueryBlob for Query \%s \\n" and " No Query To be
 * Executed \\n"; dispatches to executeQueryBlob */
TAVRIX_API ResultSet* ExecuteQueryBlob(ConnectionHandle* connection, const char* query,
                                       DataConsumer consumer, void* context);
/** Takes: connection. Returns: provider's result. empty slot: false; calls beginTransaction; a
 * result of 1 sets in transaction */
TAVRIX_API uint8_t BeginTransaction(ConnectionHandle* connection);
/** Takes: connection. Returns: provider's result. not in transaction or empty slot: false; calls
 * commitTransaction and clears in transaction whatever the result */
TAVRIX_API uint8_t CommitTransaction(ConnectionHandle* connection);
/** Takes: connection. Returns: provider's result. as commit, with rollbackTransaction */
TAVRIX_API uint8_t RollbackTransaction(ConnectionHandle* connection);

// Data sources and the pool.
/** Takes: none. Returns: none. creates the empty data-source list and the empty ConnectionPool */
TAVRIX_API void InitConnectionLists(void);
/** Takes: path. Returns: flag. reads connparams.txt */
TAVRIX_API bool LoadConnParamsEntryFromFile(const char* path);
/** Takes: field values. Returns: entry or none. copies every text given; a failed copy frees the
 * half-built entry and yields none */
TAVRIX_API ConnParamsEntry* CreateConnParamsEntry(const char* dsn, const char* userId,
                                                  const char* password, const char* connectionName,
                                                  uint8_t useConnectionString,
                                                  const char* connectionString,
                                                  const char* providerName, const char* dbType);
/** Takes: entry. Returns: none. copies every text given; a failed copy frees the half-built entry
 * and yields none */
TAVRIX_API void FreeConnParamsEntry(ConnParamsEntry* entry);
/** Takes: entry. Returns: flag. appends to the data-source list */
TAVRIX_API bool AddConnParamsEntry(ConnParamsEntry* entry);
/** Takes: connection name. Returns: flag. frees and removes the first entry of that
 * connectionName (case-sensitive) */
TAVRIX_API bool DeleteConnParamsEntry(const char* connectionName);
/** Takes: connection name. Returns: entry or none. first entry of that connectionName (case-
 * sensitive); none for an absent name or an empty list */
TAVRIX_API ConnParamsEntry* GetConnParamsEntry(const char* connectionName);
/** Takes: none. Returns: text or none. connectionName of the first data source; logs "Connection
 * Name IS NULL\\n" when that entry has none */
TAVRIX_API const char* GetDefaultConnectionName(void);
/** Takes: none. Returns: none. frees and removes every data source */
TAVRIX_API void FreeAllConnParamsEntries(void);
/// The data-source list (ConnParamsEntry*, in file order); read it, never
/// change it.
TAVRIX_API Vector* GetConnParamsList(void);
/** Takes: none. Returns: flag. one pooled connection per data source */
TAVRIX_API bool EstablishDBConnections(void);
/** Takes: count (0 means 5). Returns: flag. that many pooled connections per data source */
TAVRIX_API bool EstablishDBConnectionPool(int32_t count);
/** Takes: connection name or none. Returns: connection or none. hands a pooled connection to the
 * calling thread */
TAVRIX_API ConnectionHandle* GetConnectionHandle(const char* connectionName);
/** Takes: connection name or none. Returns: flag. gives the calling thread's connection back */
TAVRIX_API bool ReleaseConnectionHandle(const char* connectionName);
/** Takes: none. Returns: none. CloseDBConnection on every connection of every pool entry, frees
 * every entry and empties the pool */
TAVRIX_API void CloseAllConnections(void);
/// The pool (ConnectionPoolEntry*, in data-source order); read it, never
/// change it.
TAVRIX_API Vector* GetConnectionPool(void);

// The data-source map and lookups.
/** Takes: path. Returns: flag. reads dsn_table_map.txt */
TAVRIX_API bool LoadDataSourceMapEntryFromFile(const char* path);
/** Takes: table name, connection name. Returns: entry or none. logs a [TRACE] entry line; copies
 * both texts */
TAVRIX_API DataSourceMapEntry* CreateDataSourceMapEntry(const char* tableName,
                                                        const char* connectionName);
/** Takes: entry. Returns: flag. logs a [TRACE] entry line; appends */
TAVRIX_API bool AddDataSourceMapEntry(DataSourceMapEntry* entry);
/** Takes: table name. Returns: entry or none. logs a [TRACE] entry line; first entry whose table
 * name equals the argument ignoring case */
TAVRIX_API DataSourceMapEntry* GetDataSourceMapEntry(const char* tableName);
/** Takes: table name. Returns: flag. logs a [TRACE] entry line; frees and removes the first entry
 * of that table name (ignoring case) */
TAVRIX_API bool DeleteDataSourceMapEntry(const char* tableName);
/** Takes: none. Returns: none. logs a [TRACE] entry line; frees all entries */
TAVRIX_API void FreeAllDataSourceMapEntries(void);
/** Takes: table name. Returns: connection name or none. GetDataSourceMapEntry; none found: logs
 * "No DataSourceMap Entry for Table name \%s \\n" */
TAVRIX_API const char* GetDataSourceName(const char* tableName);
/** Takes: connection name. Returns: text. providerName of GetConnParamsEntry */
TAVRIX_API const char* GetProviderName(const char* connectionName);
/** Takes: connection name. Returns: text or none. dbType of GetConnParamsEntry; none found: logs
 * "dbConnPtr is NULL for Connection Name \%s \\n" */
TAVRIX_API const char* GetDBType(const char* connectionName);

TAVRIX_END_DECLS

#endif /* TAVRIX_DATABASE_H */
