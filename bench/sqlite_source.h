// The benchmarks' database: a SQLite file (or another connection string)
// reached through the ODBC provider as the data source "b", with the given
// tables mapped to it.  Any data source set up before is dropped first.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "database/db_provider.h"
#include "database/odbc_provider.h"
#include "database/sql_dialect.h"
#include "model/table_defn.h"
#include "tavrix/values.h"

namespace hvbench {

// A connection string as the data source "b" of the dialect dbType (the
// index of kDialectNames), with the given tables mapped to it.
inline void UseDataSource(const std::string& connection, const char* user, const char* dbType,
                          uint8_t dialect, std::initializer_list<const char*> tables) {
  RegisterODBCProvider();
  if (FindProviderIndex("ODBC") < 0) LoadProvider("ODBC");
  InitConnectionLists();
  InitSqlDialects();
  CloseAllConnections();
  FreeAllConnParamsEntries();
  FreeAllDataSourceMapEntries();
  AddConnParamsEntry(
      CreateConnParamsEntry("bench", user, nullptr, "b", 1, connection.c_str(), "ODBC", dbType));
  for (const char* table : tables) AddDataSourceMapEntry(CreateDataSourceMapEntry(table, "b"));
  SetDSNMapValid(1, dialect);
}

// The connection string of the file, for peers that connect themselves.
inline std::string UseSqliteFile(const std::string& file,
                                 std::initializer_list<const char*> tables) {
  const std::string connection = "DRIVER={SQLite3};Database=" + file;
  UseDataSource(connection, nullptr, "SQLITE", 3, tables);
  return connection;
}

// The benchmarks' table of five columns: ID (the key), NAME, QTY, PRICE and
// ON_DAY (names every engine takes unquoted), as the only definition.
inline void DefineFiveColumnTable(const char* name) {
  FreeAllTableDefns();
  InitTableDefnList();
  Vector* columns = CreateVector();
  AddElementData(
      columns, CreateColumnDefn("ID", KES_SQL_INT, nullptr, 0, 0, nullptr, nullptr, 0, 0, nullptr));
  AddElementData(columns, CreateColumnDefn("NAME", KES_SQL_VARCHAR, nullptr, 0, 0, nullptr, nullptr,
                                           40, 1, nullptr));
  AddElementData(columns, CreateColumnDefn("QTY", KES_SQL_INT, nullptr, 0, 0, nullptr, nullptr, 0,
                                           1, nullptr));
  AddElementData(columns, CreateColumnDefn("PRICE", KES_SQL_DOUBLE, nullptr, 0, 0, nullptr, nullptr,
                                           0, 1, nullptr));
  AddElementData(columns, CreateColumnDefn("ON_DAY", KES_SQL_DATE, nullptr, 0, 0, nullptr, nullptr,
                                           0, 1, nullptr));
  const char* key[] = {"ID"};
  AddTableDefn(CreateTableDefn(name, nullptr, columns, CreateConstraintDefn(key, 1)));
}

}  // namespace hvbench
