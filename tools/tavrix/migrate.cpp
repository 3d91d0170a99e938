// tavrix diff and tavrix migrate: the data dictionary against the
// database's own catalog, and the statements that add what the database
// lacks (CREATE TABLE, ALTER TABLE ... ADD column).  Nothing is ever
// dropped, narrowed or rewritten.
#include <tavrix/tavrix.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/tavrix/commands.h"
#include "tools/tavrix/folder.h"

namespace tavrix_tool {

namespace {

struct Difference {
  Difference(std::string s, std::string t, std::string c, std::string x, std::string st)
      : source(std::move(s)),
        table(std::move(t)),
        column(std::move(c)),
        text(std::move(x)),
        statement(std::move(st)) {}
  std::string source;
  std::string table;
  std::string column;  // empty for a missing table
  std::string text;
  std::string statement;  // what adds it, or empty when nothing may
  std::string keys;       // a missing table's keys that close a cycle, one a line
};

struct CatalogColumn {
  int size = 0;
  int nullable = 2;  // 0 no NULLs, 1 NULLs, 2 unknown
};

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

// The column's definition inside the table's CREATE TABLE text, as the
// library writes it ("QTY int NOT NULL").
std::string ColumnDefinition(const std::string& createText, const std::string& column) {
  std::istringstream lines(createText);
  for (std::string line; std::getline(lines, line);) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    line.erase(0, start);
    const size_t end = line.find_first_of(" \t");
    if (end == std::string::npos || Upper(line.substr(0, end)) != Upper(column)) continue;
    while (!line.empty() && (line.back() == ',' || line.back() == ' ' || line.back() == '\r')) {
      line.pop_back();
    }
    return line;
  }
  return "";
}

// Compares every table of the dictionary (of the asked data sources) with
// the catalog.  False when a data source could not be read.
bool Compare(const std::vector<std::string>& sources, std::vector<Difference>* differences) {
  // Referenced tables first, so that missing tables are created in an
  // order the engine accepts.
  for (const std::string& name : InReferenceOrder(DictionaryTables())) {
    const TableDefn* defn = GetTableDefn(name.c_str());
    const std::string source = DataSourceOfTable(defn->name);
    if (!sources.empty() && std::find(sources.begin(), sources.end(), source) == sources.end()) {
      continue;
    }
    ConnectionHandle* connection = GetConnectionHandle(source.c_str());
    ResultSet* catalog = connection ? ODBCCatalogColumns(connection, defn->name) : nullptr;
    ReleaseConnectionHandle(source.c_str());
    if (!catalog) {
      std::cerr << "tavrix: the catalog of data source " << source << " could not be read for "
                << defn->name << "\n";
      return false;
    }
    char* create = GenerateCreateTableQuery(defn->name);
    const std::string createText = create ? create : "";
    free(create);
    if (catalog->rowCount == 0) {
      differences->push_back({source, defn->name, "", "missing table", createText});
      differences->back().keys = TakeText(GenerateAddedForeignKeys(defn->name, nullptr));
      FreeResultSet(catalog);
      continue;
    }
    std::map<std::string, CatalogColumn> present;
    std::vector<std::string> order;  // the database's column order
    while (GotoNextResultRow(catalog)) {
      order.push_back(Upper(ResultText(catalog, "COLUMN_NAME")));
      CatalogColumn c;
      c.size = std::atoi(ResultText(catalog, "COLUMN_SIZE").c_str());
      const std::string nullable = ResultText(catalog, "NULLABLE");
      c.nullable = nullable.empty() ? 2 : std::atoi(nullable.c_str());
      present[Upper(ResultText(catalog, "COLUMN_NAME"))] = c;
    }
    FreeResultSet(catalog);
    const bool firebird = Upper(DialectOfTable(defn->name)) == "FIREBIRD";
    // The library reads and writes a table's columns by position, so the
    // database's columns must come in the dictionary's order, and a column
    // can only be added after every column the database has.
    size_t position = 0;
    bool pastTheDatabase = false;
    for (VectorNode* c = defn->columns ? defn->columns->head : nullptr; c; c = c->next) {
      const auto* column = static_cast<const ColumnDefnEntry*>(c->data);
      const auto found = present.find(Upper(column->name));
      if (found != present.end()) {
        if (pastTheDatabase || position >= order.size() || order[position] != Upper(column->name)) {
          differences->push_back(
              {source, defn->name, column->name,
               "is not where the dictionary has it (the library reads and writes columns by "
               "position)",
               ""});
        }
        ++position;
      } else {
        pastTheDatabase = true;
      }
      if (found == present.end()) {
        bool later = false;  // a column the database has comes after this one
        for (VectorNode* k = c->next; k; k = k->next) {
          if (present.count(Upper(static_cast<const ColumnDefnEntry*>(k->data)->name)))
            later = true;
        }
        if (later) {
          differences->push_back(
              {source, defn->name, column->name,
               "missing column, before columns the database has: add new columns at the end of "
               "the table's column list",
               ""});
          continue;
        }
        const std::string definition = ColumnDefinition(createText, column->name);
        differences->push_back({source, defn->name, column->name, "missing column",
                                definition.empty()
                                    ? ""
                                    : std::string("ALTER TABLE ") + defn->name +
                                          (firebird ? " ADD " : " ADD COLUMN ") + definition});
        continue;
      }
      const CatalogColumn& have = found->second;
      if (have.nullable != 2 && (have.nullable == 1) != (column->nullable != 0)) {
        differences->push_back({source, defn->name, column->name,
                                column->nullable
                                    ? "nullable in the dictionary, NOT NULL in the database"
                                    : "NOT NULL in the dictionary, nullable in the database",
                                ""});
      }
      const bool text = column->dataType == KES_SQL_CHAR || column->dataType == KES_SQL_VARCHAR;
      if (text && column->maxSize > 0 && have.size > 0 && have.size != column->maxSize) {
        differences->push_back({source, defn->name, column->name,
                                "size " + std::to_string(column->maxSize) + " in the dictionary, " +
                                    std::to_string(have.size) + " in the database",
                                ""});
      }
    }
  }
  return true;
}

std::string Place(const Difference& d) {
  return d.source + ": " + d.table + (d.column.empty() ? "" : "." + d.column);
}

}  // namespace

int RunDiff(const Options& options, const std::vector<std::string>& sources) {
  LibraryLog log;
  if (const int status = OpenConnected(options); status != kExitClean) return status;
  std::vector<Difference> differences;
  const bool read = Compare(sources, &differences);
  nlohmann::json list = nlohmann::json::array();
  for (const Difference& d : differences) {
    if (Json(options)) {
      list.push_back(
          {{"dataSource", d.source},
           {"table", d.table},
           {"column", d.column.empty() ? nlohmann::json(nullptr) : nlohmann::json(d.column)},
           {"difference", d.text}});
    } else {
      std::cout << Place(d) << ": " << d.text << "\n";
    }
  }
  if (Json(options)) std::cout << list.dump(2) << "\n";
  CloseLibrary();
  if (!read) return kExitDataSource;
  return differences.empty() ? kExitClean : kExitProblems;
}

int RunMigrate(const Options& options, bool apply, const std::vector<std::string>& sources) {
  LibraryLog log;
  if (const int status = OpenConnected(options); status != kExitClean) return status;
  std::vector<Difference> differences;
  if (!Compare(sources, &differences)) {
    CloseLibrary();
    return kExitDataSource;
  }
  // The statements of each data source, referenced tables first; the keys
  // that close cycles once every table of the source is there.
  std::vector<std::pair<std::string, std::vector<std::string>>> plan;
  std::map<std::string, std::vector<std::string>> keys;
  for (const Difference& d : differences) {
    if (d.statement.empty()) {
      if (!d.column.empty()) std::cerr << "left as it is: " << Place(d) << ": " << d.text << "\n";
      continue;
    }
    auto at =
        std::find_if(plan.begin(), plan.end(), [&](const auto& p) { return p.first == d.source; });
    if (at == plan.end()) at = plan.insert(plan.end(), {d.source, {}});
    at->second.push_back(d.statement);
    std::istringstream lines(d.keys);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) keys[d.source].push_back(line);
    }
  }
  for (auto& [source, statements] : plan) {
    for (const std::string& k : keys[source]) statements.push_back(k);
  }
  int status = kExitClean;
  for (const auto& [source, statements] : plan) {
    for (const std::string& s : statements) {
      std::string shown = s;
      while (!shown.empty() && (shown.back() == '\n' || shown.back() == ' ')) shown.pop_back();
      std::cout << shown << (shown.empty() || shown.back() == ';' ? "" : ";") << "\n";
    }
    if (!apply) continue;
    ConnectionHandle* connection = GetConnectionHandle(source.c_str());
    // MariaDB ends a transaction at every definition statement; the others
    // take them all or none.
    const char* type = GetDBType(source.c_str());
    const bool transaction = !type || Upper(type) != "MYSQL";
    bool ok = connection && (!transaction || BeginTransaction(connection) == kResultSuccess);
    for (size_t i = 0; ok && i < statements.size(); ++i) {
      ok = ExecuteUpdate(connection, statements[i].c_str()) == kResultSuccess;
    }
    if (ok && transaction) ok = CommitTransaction(connection) == kResultSuccess;
    if (!ok) {
      if (connection && transaction && connection->inTransaction) RollbackTransaction(connection);
      for (const LoggedError& e : log.Take()) std::cerr << "tavrix migrate: " << e.text << "\n";
      std::cerr << "tavrix migrate: data source " << source << " was not changed"
                << (transaction ? "" : " past the statement that failed") << "\n";
      status = kExitDataSource;
    } else {
      std::cerr << "applied " << statements.size() << " statement"
                << (statements.size() == 1 ? "" : "s") << " to " << source << "\n";
    }
    ReleaseConnectionHandle(source.c_str());
  }
  if (plan.empty()) std::cerr << "nothing to add: the databases hold every table and column\n";
  CloseLibrary();
  return status;
}

}  // namespace tavrix_tool
