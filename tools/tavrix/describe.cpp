// tavrix tables and tavrix describe: what the data dictionary defines, as
// the library loaded it.
#include <tavrix/tavrix.h>

#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "tools/tavrix/commands.h"
#include "tools/tavrix/folder.h"

namespace tavrix_tool {

namespace {

// Builds the table's JSON: columns, key, foreign keys, the tables whose foreign keys point here
// and where it was defined. PrintText reads exactly these keys.
nlohmann::json Describe(const TableDefn* table) {
  nlohmann::json columns = nlohmann::json::array();
  for (VectorNode* n = table->columns ? table->columns->head : nullptr; n; n = n->next) {
    const auto* c = static_cast<const ColumnDefnEntry*>(n->data);
    nlohmann::json column = {
        {"name", c->name},
        {"type", GetDataTypeName(c->dataType) ? GetDataTypeName(c->dataType) : "?"},
        {"size", c->maxSize},
        {"nullable", c->nullable != 0}};
    if (c->defaultValue) {
      // The stored default is turned to text by its length and data type; a column with no default
      // gets JSON null.
      column["default"] =
          TakeText(ConvertValueToString(c->defaultValue, c->defaultValueLength, c->dataType));
    } else {
      column["default"] = nullptr;
    }
    columns.push_back(column);
  }
  nlohmann::json key = nlohmann::json::array();
  const ConstraintDefn* k = table->constraints;
  // No constraints gives an empty key, and null key entries are skipped.
  for (int32_t i = 0; k && i < k->primaryKeyCount; ++i) {
    if (k->primaryKeyColumns[i]) key.push_back(k->primaryKeyColumns[i]);
  }
  nlohmann::json out = nlohmann::json::array();
  Vector* fks = k ? k->foreignKeys : nullptr;
  for (VectorNode* n = fks ? fks->head : nullptr; n; n = n->next) {
    const auto* fk = static_cast<const ForeignKeyEntry*>(n->data);
    // Missing parts become empty strings, so PrintText's get<std::string> never meets null.
    out.push_back({{"column", fk->localColumn ? fk->localColumn : ""},
                   {"table", fk->referenceTable ? fk->referenceTable : ""},
                   {"references", fk->referenceColumn ? fk->referenceColumn : ""}});
  }
  nlohmann::json in = nlohmann::json::array();
  Vector* all = GetTableDefnList();
  // Scans every loaded table's foreign keys. The table name is compared without case, and a table
  // that references itself lists itself here.
  for (VectorNode* t = all ? all->head : nullptr; t; t = t->next) {
    const auto* other = static_cast<const TableDefn*>(t->data);
    Vector* keys = other->constraints ? other->constraints->foreignKeys : nullptr;
    for (VectorNode* n = keys ? keys->head : nullptr; n; n = n->next) {
      const auto* fk = static_cast<const ForeignKeyEntry*>(n->data);
      if (fk->referenceTable && CompareStringNoCase(fk->referenceTable, table->name) == 0) {
        in.push_back({{"table", other->name},
                      {"column", fk->localColumn ? fk->localColumn : ""},
                      {"references", fk->referenceColumn ? fk->referenceColumn : ""}});
      }
    }
  }
  char* file = nullptr;
  int32_t line = 0;
  nlohmann::json origin = nullptr;
  // On success the file name is copied into the JSON and then freed; otherwise definedAt stays
  // null and PrintText prints no location.
  if (GetTableDefnOrigin(table->name, &file, &line)) {
    origin = {{"file", file}, {"line", line}};
    free(file);
  }
  return {{"table", table->name},
          {"description", table->description ? table->description : ""},
          {"columns", columns},
          {"key", key},
          {"foreignKeys", out},
          {"referencedBy", in},
          {"dataSource", DataSourceOfTable(table->name)},
          {"dialect", DialectOfTable(table->name)},
          {"definedAt", origin}};
}

void PrintText(const nlohmann::json& d) {
  std::cout << "table " << d["table"].get<std::string>();
  if (!d["definedAt"].is_null()) {
    std::cout << "  (" << d["definedAt"]["file"].get<std::string>() << ":"
              << d["definedAt"]["line"].get<int>() << ")";
  }
  std::cout << "\n";
  if (!d["description"].get<std::string>().empty()) {
    std::cout << "  " << d["description"].get<std::string>() << "\n";
  }
  std::cout << "  data source " << d["dataSource"].get<std::string>() << ", dialect "
            << d["dialect"].get<std::string>() << "\n";
  // The first row is the header; PrintAligned lines the rows up in columns.
  std::vector<std::vector<std::string>> lines{{"column", "type", "size", "nullable", "default"}};
  for (const auto& c : d["columns"]) {
    lines.push_back({c["name"].get<std::string>(), c["type"].get<std::string>(),
                     std::to_string(c["size"].get<int>()), c["nullable"].get<bool>() ? "yes" : "no",
                     c["default"].is_null() ? "" : c["default"].get<std::string>()});
  }
  PrintAligned(lines, "  ", false);
  std::cout << "  key:";
  for (const auto& k : d["key"]) std::cout << " " << k.get<std::string>();
  std::cout << "\n";
  for (const auto& fk : d["foreignKeys"]) {
    std::cout << "  foreign key " << fk["column"].get<std::string>() << " -> "
              << fk["table"].get<std::string>() << "." << fk["references"].get<std::string>()
              << "\n";
  }
  for (const auto& fk : d["referencedBy"]) {
    std::cout << "  referenced by " << fk["table"].get<std::string>() << "."
              << fk["column"].get<std::string>() << "\n";
  }
}

}  // namespace

// Lists one row per table, in the loaded list's order; a table with no column list counts 0
// columns.
int RunTables(const Options& options) {
  const std::string folder = DataFolder(options);
  if (folder.empty()) return kExitFile;
  LibraryLog log;
  std::vector<std::string> files;
  if (!LoadFolder(options, folder, &files)) return kExitFile;
  nlohmann::json list = nlohmann::json::array();
  std::vector<std::vector<std::string>> lines;
  Vector* tables = GetTableDefnList();
  for (VectorNode* n = tables ? tables->head : nullptr; n; n = n->next) {
    const auto* t = static_cast<const TableDefn*>(n->data);
    const int32_t columns = t->columns ? t->columns->count : 0;
    if (Json(options)) {
      list.push_back(
          {{"table", t->name}, {"columns", columns}, {"dataSource", DataSourceOfTable(t->name)}});
    } else {
      lines.push_back({t->name, std::to_string(columns) + " columns", DataSourceOfTable(t->name)});
    }
  }
  if (Json(options)) {
    std::cout << list.dump(2) << "\n";
  } else {
    PrintAligned(lines, "", false);
  }
  // The loaded state is released after printing, in both output modes.
  FreeAllConnParamsEntries();
  FreeAllDataSourceMapEntries();
  FreeAllTableDefns();
  return kExitClean;
}

int RunDescribe(const Options& options, const std::string& table) {
  const std::string folder = DataFolder(options);
  if (folder.empty()) return kExitFile;
  LibraryLog log;
  std::vector<std::string> files;
  if (!LoadFolder(options, folder, &files)) return kExitFile;
  const TableDefn* defn = GetTableDefn(table.c_str());
  int status = kExitClean;
  // An unknown table still reaches the release calls below before its status is returned.
  if (!defn) {
    std::cerr << "tavrix: table " << table << " is not in the data dictionary\n";
    status = kExitUsage;
  } else if (Json(options)) {
    std::cout << Describe(defn).dump(2) << "\n";
  } else {
    PrintText(Describe(defn));
  }
  FreeAllConnParamsEntries();
  FreeAllDataSourceMapEntries();
  FreeAllTableDefns();
  return status;
}

}  // namespace tavrix_tool
