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

struct SqlDialect {
  const char* name;
  char* (*genSelectQuery)(SelectQuery* query);
  char* (*genUpdateQuery)(const char* tableName, RowObject* row);
  char* (*genInsertQuery)(const char* tableName, RowObject* row);
  char* (*genDeleteQuery)(const char* tableName, RowObject* row);
  char* (*genCreateQuery)(const char* tableName);
  RowObject* (*convResultsetToRowobject)(ResultSet* set, const char* tableName);
};

/// The dialects' own operations.
TAVRIX_API char* MysqlGenSelectQuery(SelectQuery* query);
TAVRIX_API char* MysqlGenUpdateQuery(const char* tableName, RowObject* row);
TAVRIX_API char* MysqlGenInsertQuery(const char* tableName, RowObject* row);
TAVRIX_API char* MysqlGenDelteQuery(const char* tableName, RowObject* row);
TAVRIX_API char* MysqlGenCreateQuery(const char* tableName);
TAVRIX_API RowObject* MysqlConvResultsetToRowobject(ResultSet* set, const char* tableName);
TAVRIX_API char* PgsqlGenSelectQuery(SelectQuery* query);
TAVRIX_API char* PgsqlGenUpdateQuery(const char* tableName, RowObject* row);
TAVRIX_API char* PgsqlGenInsertQuery(const char* tableName, RowObject* row);
TAVRIX_API char* PgsqlGenDeleteQuery(const char* tableName, RowObject* row);
TAVRIX_API char* PgsqlGenCreateQuery(const char* tableName);
TAVRIX_API RowObject* PgsqlConvResultsetToRowobject(ResultSet* set, const char* tableName);
TAVRIX_API char* SqliteGenSelectQuery(SelectQuery* query);
TAVRIX_API char* SqliteGenUpdateQuery(const char* tableName, RowObject* row);
TAVRIX_API char* SqliteGenInsertQuery(const char* tableName, RowObject* row);
TAVRIX_API char* SqliteGenDeleteQuery(const char* tableName, RowObject* row);
TAVRIX_API char* SqliteGenCreateQuery(const char* tableName);
TAVRIX_API RowObject* SqliteConvResultsetToRowobject(ResultSet* set, const char* tableName);
TAVRIX_API char* FirebirdGenSelectQuery(SelectQuery* query);
TAVRIX_API char* FirebirdGenUpdateQuery(const char* tableName, RowObject* row);
TAVRIX_API char* FirebirdGenInsertQuery(const char* tableName, RowObject* row);
TAVRIX_API char* FirebirdGenDeleteQuery(const char* tableName, RowObject* row);
TAVRIX_API char* FirebirdGenCreateQuery(const char* tableName);
TAVRIX_API RowObject* FirebirdConvResultsetToRowobject(ResultSet* set, const char* tableName);

TAVRIX_API void SetDSNMapValid(uint8_t status, uint8_t dialectIndex);
TAVRIX_API void InitSqlDialects(void);
TAVRIX_API void FreeSqlDialects(void);
TAVRIX_API bool RegisterSqlDialect(const SqlDialect* dialect);
TAVRIX_API const SqlDialect* FindSqlDialect(const char* name);
TAVRIX_API char* GenerateSelectQuery(SelectQuery* query);
TAVRIX_API char* GenerateUpdateQuery(const char* tableName, RowObject* row);
TAVRIX_API char* GenerateInsertQuery(const char* tableName, RowObject* row);
TAVRIX_API char* GenerateDeleteQuery(const char* tableName, RowObject* row);
TAVRIX_API char* GenerateCreateTableQuery(const char* tableName);
TAVRIX_API RowObject* ConvertResultsetToRowobject(ResultSet* set, const char* dialectName,
                                                  const char* tableName);
TAVRIX_API bool CreateAllTables(void);
TAVRIX_API bool CreateTableInDataSource(const char* tableName, const char* connectionName);
TAVRIX_API bool CreateDB(const char* databaseName);

/// The four dialect records, in the form the registry holds them.
TAVRIX_API const SqlDialect* GetMysqlDialect(void);
TAVRIX_API const SqlDialect* GetPgsqlDialect(void);
TAVRIX_API const SqlDialect* GetSqliteDialect(void);
TAVRIX_API const SqlDialect* GetFirebirdDialect(void);

TAVRIX_END_DECLS

#endif /* TAVRIX_SQL_H */
