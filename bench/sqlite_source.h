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

}  // namespace hvbench
