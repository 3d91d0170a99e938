/**
@file
@brief The ODBC provider.

The ODBC provider: connections through the ODBC driver manager,
statements, queries whose columns become result-set values, streamed
binary parameters and columns, transactions, and data sources created
through the ODBC installer.
*/
#ifndef TAVRIX_ODBC_H
#define TAVRIX_ODBC_H

#include "tavrix/base.h"
#include "tavrix/database.h"

TAVRIX_BEGIN_DECLS

/// Registers the provider under the name "ODBC" (once).
TAVRIX_API bool RegisterODBCProvider(void);
/** The ODBC provider record (name "ODBC"), static; never freed. */
TAVRIX_API const DBProvider* GetODBCProvider(void);

/** Takes: ConnParamsEntry. Returns: new ConnectionHandle or none. */
TAVRIX_API ConnectionHandle* ODBCConnect(ConnParamsEntry* entry);
/** Takes: connection, statement text. Returns: 1 success, 0 failure. */
TAVRIX_API uint8_t ODBCExecuteUpdate(ConnectionHandle* connection, const char* statement);
/// ODBCExecuteUpdate that also tells how many rows the statement touched.
TAVRIX_API uint8_t ODBCExecuteUpdateRows(ConnectionHandle* connection, const char* statement,
                                         int64_t* rows);
/** Takes: connection, statement text with one parameter marker, data supplier, context. Returns:
 * 1 or 0. */
TAVRIX_API uint8_t ODBCExecuteUpdateBlob(ConnectionHandle* connection, const char* statement,
                                         DataSupplier supplier, void* context);
/// Runs one statement over rows of parameters (see BatchStatement): arrays
/// of parameters where the driver runs them, row by row where it does not
/// (Firebird's).  TAVRIX_ODBC_SAVE_ROWS sets the rows an execution carries.
TAVRIX_API uint8_t ODBCExecuteBatch(ConnectionHandle* connection, BatchStatement* batch);
/** Takes: connection, query text. Returns: ResultSet, or none. */
TAVRIX_API ResultSet* ODBCExecuteQuery(ConnectionHandle* connection, const char* query);
/// Runs a query and hands its rows to the sink as they arrive: fetched in
/// blocks of bound column arrays where the driver can do it.
/// TAVRIX_ODBC_FETCH_ROWS sets the rows a fetch brings for every query: 0
/// reads each value with SQLGetData, 1 one bound row a fetch, N blocks of N.
TAVRIX_API bool ODBCExecuteQueryRows(ConnectionHandle* connection, const char* query,
                                     const QueryRowSink* sink);
/** Takes: connection, query text, data consumer, context. Returns: ResultSet, or none. */
TAVRIX_API ResultSet* ODBCExecuteQueryBlob(ConnectionHandle* connection, const char* query,
                                           DataConsumer consumer, void* context);
/** Takes: connection. Returns: false for no connection, else true. */
TAVRIX_API bool ODBCDisconnect(ConnectionHandle* connection);
/** Takes: connection. Returns: 1 success, 0 failure. */
TAVRIX_API uint8_t ODBCBeginTransaction(ConnectionHandle* connection);
/** Takes: connection. Returns: 1 success, 0 failure. */
TAVRIX_API uint8_t ODBCCommitTransaction(ConnectionHandle* connection);
/** Takes: connection. Returns: 1 success, 0 failure. */
TAVRIX_API uint8_t ODBCRollbackTransaction(ConnectionHandle* connection);
/// Logs the first diagnostic record of an ODBC connection handle (HDBC).
TAVRIX_API void ODBCPrintDiagnostics(void* odbcConnection);
/// A date (type 16), time (17) or date-time (18) column text as a new 11-byte
/// date value; *length is set to 11.
TAVRIX_API char* ODBCConvertDateTime(const char* text, int32_t* length, uint8_t type);

/** Takes: path. Returns: false when the file cannot be opened, else true. */
TAVRIX_API bool CreateDSNsFromFile(const char* path);
/** Takes: data source name, description, server, user, password, database, driver name. Returns:
 * flag. */
TAVRIX_API bool CreateDSN(const char* dsn, const char* description, const char* server,
                          const char* user, const char* password, const char* database,
                          const char* driverName);

/** What a connection reaches: "driver NAME VERSION, database PRODUCT VERSION"
 * as the driver reports them ("?" where it does not).  New text to free, or
 * none for no connection or no memory. */
TAVRIX_API char* ODBCGetServerInfo(ConnectionHandle* connection);

/** The database's own description of a table's columns (ODBC's SQLColumns,
 * trying the name as written, in lower case and in upper case): a result set
 * with the standard catalog columns (COLUMN_NAME, TYPE_NAME, COLUMN_SIZE,
 * NULLABLE, ...), one row per column, empty when the table does not exist.
 * Free it with FreeResultSet; none when the call fails. */
TAVRIX_API ResultSet* ODBCCatalogColumns(ConnectionHandle* connection, const char* table);

/** The database's user tables (ODBC's SQLTables for the type TABLE): a result set with the
 * standard catalog columns (TABLE_CAT, TABLE_SCHEM, TABLE_NAME, TABLE_TYPE, REMARKS). Free it with
 * FreeResultSet; none when the call fails. */
TAVRIX_API ResultSet* ODBCCatalogTables(ConnectionHandle* connection);
/** A table's primary key as the database describes it (ODBC's SQLPrimaryKeys, the name as the
 * catalog spells it): COLUMN_NAME and KEY_SEQ per key column. Free it with FreeResultSet; none
 * when the call fails. */
TAVRIX_API ResultSet* ODBCCatalogPrimaryKeys(ConnectionHandle* connection, const char* table);
/** The foreign keys a table holds (ODBC's SQLForeignKeys with the table as the foreign-key
 * table): PKTABLE_NAME, PKCOLUMN_NAME, FKCOLUMN_NAME, KEY_SEQ, FK_NAME per column of each key.
 * Free it with FreeResultSet; none when the call fails. */
TAVRIX_API ResultSet* ODBCCatalogForeignKeys(ConnectionHandle* connection, const char* table);

TAVRIX_END_DECLS

#endif /* TAVRIX_ODBC_H */
