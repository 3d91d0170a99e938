/**
@file
@brief SQL statements.

SQL statements: the four dialects (MYSQL, PGSQL, SQLITE, FIREBIRD) that
turn select queries, rows and table definitions into statement texts and
query results back into rows; the registry that chooses a table's
dialect; table and database creation.
*/
#ifndef TAVRIX_SQL_H
#define TAVRIX_SQL_H

#include "tavrix/base.h"

TAVRIX_BEGIN_DECLS

/** An SQL dialect: its name and the statement writers of its engine. */
struct SqlDialect {
  const char* name;                             ///< MYSQL, PGSQL, SQLITE or FIREBIRD
  char* (*genSelectQuery)(SelectQuery* query);  ///< writes a select query's text
  char* (*genUpdateQuery)(const char* tableName, RowObject* row);  ///< writes a row's UPDATE
  char* (*genInsertQuery)(const char* tableName, RowObject* row);  ///< writes a row's INSERT
  char* (*genDeleteQuery)(const char* tableName, RowObject* row);  ///< writes a row's DELETE
  char* (*genCreateQuery)(const char* tableName);  ///< writes a table's CREATE TABLE
  RowObject* (*convResultsetToRowobject)(
      ResultSet* set,
      const char* tableName);  ///< turns the cursor row of a result set into a new row
};

// The dialects' own operations.
/** Takes: select query structure. Returns: heap text or none. */
TAVRIX_API char* MysqlGenSelectQuery(SelectQuery* query);
/** Takes: table name, row object. Returns: heap text or none. */
TAVRIX_API char* MysqlGenUpdateQuery(const char* tableName, RowObject* row);
/** Takes: table name, row object. Returns: heap text or none. */
TAVRIX_API char* MysqlGenInsertQuery(const char* tableName, RowObject* row);
/** Takes: table name, row object. Returns: heap text or none. */
TAVRIX_API char* MysqlGenDelteQuery(const char* tableName, RowObject* row);
/** Takes: a table name. Returns: the MYSQL CREATE TABLE text for its definition, new text to
 * free, or none. */
TAVRIX_API char* MysqlGenCreateQuery(const char* tableName);
/** Takes: result set, table name. Returns: new row object or none. */
TAVRIX_API RowObject* MysqlConvResultsetToRowobject(ResultSet* set, const char* tableName);
/** Takes: a select query. Returns: its PGSQL select text, new text to free, or none. */
TAVRIX_API char* PgsqlGenSelectQuery(SelectQuery* query);
/** Takes: a table name and a row. Returns: the PGSQL UPDATE text for the row (its key in the
 * WHERE clause), new text to free, or none. */
TAVRIX_API char* PgsqlGenUpdateQuery(const char* tableName, RowObject* row);
/** Takes: a table name and a row. Returns: the PGSQL INSERT text for the row, new text to free,
 * or none. */
TAVRIX_API char* PgsqlGenInsertQuery(const char* tableName, RowObject* row);
/** Takes: a table name and a row. Returns: the PGSQL DELETE text for the row (its key in the
 * WHERE clause), new text to free, or none. */
TAVRIX_API char* PgsqlGenDeleteQuery(const char* tableName, RowObject* row);
/** Takes: a table name. Returns: the PGSQL CREATE TABLE text for its definition, new text to
 * free, or none. */
TAVRIX_API char* PgsqlGenCreateQuery(const char* tableName);
/** Takes: a result set and a table name. Returns: the cursor row as a new row of the table (state
 * 1; free it with FreeRowObject), or none. */
TAVRIX_API RowObject* PgsqlConvResultsetToRowobject(ResultSet* set, const char* tableName);
/** Takes: a select query. Returns: its SQLITE select text, new text to free, or none. */
TAVRIX_API char* SqliteGenSelectQuery(SelectQuery* query);
/** Takes: a table name and a row. Returns: the SQLITE UPDATE text for the row (its key in the
 * WHERE clause), new text to free, or none. */
TAVRIX_API char* SqliteGenUpdateQuery(const char* tableName, RowObject* row);
/** Takes: a table name and a row. Returns: the SQLITE INSERT text for the row, new text to free,
 * or none. */
TAVRIX_API char* SqliteGenInsertQuery(const char* tableName, RowObject* row);
/** Takes: a table name and a row. Returns: the SQLITE DELETE text for the row (its key in the
 * WHERE clause), new text to free, or none. */
TAVRIX_API char* SqliteGenDeleteQuery(const char* tableName, RowObject* row);
/** Takes: a table name. Returns: the SQLITE CREATE TABLE text for its definition, new text to
 * free, or none. */
TAVRIX_API char* SqliteGenCreateQuery(const char* tableName);
/** Takes: a result set and a table name. Returns: the cursor row as a new row of the table (state
 * 1; free it with FreeRowObject), or none. */
TAVRIX_API RowObject* SqliteConvResultsetToRowobject(ResultSet* set, const char* tableName);
/** Takes: a select query. Returns: its FIREBIRD select text, new text to free, or none. */
TAVRIX_API char* FirebirdGenSelectQuery(SelectQuery* query);
/** Takes: a table name and a row. Returns: the FIREBIRD UPDATE text for the row (its key in the
 * WHERE clause), new text to free, or none. */
TAVRIX_API char* FirebirdGenUpdateQuery(const char* tableName, RowObject* row);
/** Takes: a table name and a row. Returns: the FIREBIRD INSERT text for the row, new text to
 * free, or none. */
TAVRIX_API char* FirebirdGenInsertQuery(const char* tableName, RowObject* row);
/** Takes: a table name and a row. Returns: the FIREBIRD DELETE text for the row (its key in the
 * WHERE clause), new text to free, or none. */
TAVRIX_API char* FirebirdGenDeleteQuery(const char* tableName, RowObject* row);
/** Takes: a table name. Returns: the FIREBIRD CREATE TABLE text for its definition, new text to
 * free, or none. */
TAVRIX_API char* FirebirdGenCreateQuery(const char* tableName);
/** Takes: a result set and a table name. Returns: the cursor row as a new row of the table (state
 * 1; free it with FreeRowObject), or none. */
TAVRIX_API RowObject* FirebirdConvResultsetToRowobject(ResultSet* set, const char* tableName);

/** Takes: status (8 bits), dialect index (8 bits). Returns: none. logs a [TRACE] entry line;
 * status 1: gv_dsnMapValid on, the index is ignored; status 0: gv_dsnMapValid off,
 * gv_defaultDialect = index, then LoadProvider with that dialect's name (result ignored); any
 * other status: logs "\\nInvalid Status\\n" and changes ... */
TAVRIX_API void SetDSNMapValid(uint8_t status, uint8_t dialectIndex);
/** Takes: none. Returns: none. create the dialect list and register PGSQL, MYSQL, SQLITE,
 * FIREBIRD in that order */
TAVRIX_API void InitSqlDialects(void);
/** Takes: none. Returns: none. remove all elements */
TAVRIX_API void FreeSqlDialects(void);
/** Takes: SqlDialect. Returns: flag. appends */
TAVRIX_API bool RegisterSqlDialect(const SqlDialect* dialect);
/** Takes: name. Returns: SqlDialect or none. first dialect whose name equals the argument
 * ignoring case */
TAVRIX_API const SqlDialect* FindSqlDialect(const char* name);
/** Takes: select query structure. Returns: text or none. dialect dispatch; logs "Generated Select
 * Query: \%s\\n" */
TAVRIX_API char* GenerateSelectQuery(SelectQuery* query);
/** Takes: table name, row object. Returns: text or none. logs "Generated Update Query: \%s\\n" */
TAVRIX_API char* GenerateUpdateQuery(const char* tableName, RowObject* row);
/** Takes: table name, row object. Returns: text or none. logs "Generated Insert Query: \%s\\n" */
TAVRIX_API char* GenerateInsertQuery(const char* tableName, RowObject* row);
/** Takes: table name, row object. Returns: text or none. logs "Generated Delete Query: \%s\\n" */
TAVRIX_API char* GenerateDeleteQuery(const char* tableName, RowObject* row);
/** Takes: table name. Returns: text or none. logs "Generated Create Table Query: \%s\\n" */
TAVRIX_API char* GenerateCreateTableQuery(const char* tableName);
/** Takes: table name, dialect name (none: the table's own dialect). Returns: the ALTER TABLE
 * statements, one per line, that add the table's foreign keys which close a cycle of references
 * (its CREATE TABLE leaves them out, so that the tables can be created in reference order), new
 * text to free; none when the table has no such key or the dialect keeps them in its CREATE TABLE
 * (SQLITE, which checks references only when rows are written). */
TAVRIX_API char* GenerateAddedForeignKeys(const char* tableName, const char* dialectName);
/** Takes: result set, dialect name, table name. Returns: row object or none.
 * FindSqlDialect(dialect name) then its convResultsetToRowobject; no dialect: none */
TAVRIX_API RowObject* ConvertResultsetToRowobject(ResultSet* set, const char* dialectName,
                                                  const char* tableName);
/** Takes: none. Returns: flag. creates every table of the data dictionary */
TAVRIX_API bool CreateAllTables(void);
/** Takes: table name, connection name. Returns: flag. create-table text for the table (dialect
 * from GetDBType(connection name) when gv_dsnMapValid is on, else the default dialect), run with
 * ExecuteUpdate on GetConnectionHandle(connection name), then ReleaseConnectionHandle(connection
 * name) and the text freed; returns ... */
TAVRIX_API bool CreateTableInDataSource(const char* tableName, const char* connectionName);
/** Takes: database name. Returns: flag. runs "create database \%s" on the default connection */
TAVRIX_API bool CreateDB(const char* databaseName);

/** Takes: a dialect name, a word. Returns: true when the dialect's engine reserves the word
 * (compared without regard to case), so that it cannot name a table or column unquoted. */
TAVRIX_API bool IsReservedSqlWord(const char* dialectName, const char* word);
/** Takes: a dialect name. Returns: the longest table or column name its engine takes, in bytes
 * (FIREBIRD 31, PGSQL 63, MYSQL 64); 0 when the library knows of no limit (SQLITE, or an unknown
 * dialect). */
TAVRIX_API int32_t GetSqlNameLimit(const char* dialectName);

/// The four dialect records, in the form the registry holds them.
TAVRIX_API const SqlDialect* GetMysqlDialect(void);
/** The PGSQL dialect record, static; never freed. */
TAVRIX_API const SqlDialect* GetPgsqlDialect(void);
/** The SQLITE dialect record, static; never freed. */
TAVRIX_API const SqlDialect* GetSqliteDialect(void);
/** The FIREBIRD dialect record, static; never freed. */
TAVRIX_API const SqlDialect* GetFirebirdDialect(void);

TAVRIX_END_DECLS

#endif /* TAVRIX_SQL_H */
