// tavrix sql: the CREATE TABLE texts of the dictionary's tables, written by
// the same dialect code the library runs at start-up.
#include <tavrix/tavrix.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "tools/tavrix/commands.h"
#include "tools/tavrix/folder.h"

namespace tavrix_tool {

namespace {

char* CreateText(const std::string& dialect, const char* table) {
  if (dialect.empty()) return GenerateCreateTableQuery(table);
  if (dialect == "MYSQL") return MysqlGenCreateQuery(table);
  if (dialect == "PGSQL") return PgsqlGenCreateQuery(table);
  if (dialect == "SQLITE") return SqliteGenCreateQuery(table);
  return FirebirdGenCreateQuery(table);
}

}  // namespace

int RunSql(const Options& options, const std::string& dialect,
           const std::vector<std::string>& tables) {
  if (!dialect.empty() && dialect != "MYSQL" && dialect != "PGSQL" && dialect != "SQLITE" &&
      dialect != "FIREBIRD") {
    std::cerr << "tavrix sql: unknown dialect " << dialect
              << " (MYSQL, PGSQL, SQLITE or FIREBIRD)\n";
    return kExitUsage;
  }
  const std::string folder = DataFolder(options);
  if (folder.empty()) return kExitFile;
  LibraryLog log;
  std::vector<std::string> files;
  if (!LoadFolder(options, folder, &files)) return kExitFile;
  ChooseDialects();
  // Referenced tables first, as start-up and migrate create them; the keys
  // that close a cycle follow the last CREATE TABLE.
  const std::vector<std::string> ordered =
      InReferenceOrder(tables.empty() ? DictionaryTables() : tables);
  std::string addedKeys;
  int status = kExitClean;
  for (const std::string& name : ordered) {
    if (!GetTableDefn(name.c_str())) {
      std::cerr << "tavrix sql: table " << name << " is not in the data dictionary\n";
      status = kExitUsage;
      continue;
    }
    char* text = CreateText(dialect, name.c_str());
    if (!text) {
      std::cerr << "tavrix sql: no CREATE TABLE text for " << name << "\n";
      status = kExitProblems;
      continue;
    }
    const std::string statement = text;
    free(text);
    std::cout << statement << (statement.empty() || statement.back() != '\n' ? "\n" : "");
    addedKeys += TakeText(
        GenerateAddedForeignKeys(name.c_str(), dialect.empty() ? nullptr : dialect.c_str()));
  }
  if (!addedKeys.empty()) std::cout << addedKeys << "\n";
  FreeSqlDialects();
  FreeAllConnParamsEntries();
  FreeAllDataSourceMapEntries();
  FreeAllTableDefns();
  return status;
}

}  // namespace tavrix_tool
