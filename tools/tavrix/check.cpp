// tavrix check: every file of the data folder read offline, each mistake
// the library's loaders report and each broken cross-reference printed as
// FILE:LINE[:COL]: error|warning: TEXT, then a summary on standard error.
#include <tavrix/tavrix.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tavrix/commands.h"
#include "tools/tavrix/folder.h"

namespace tavrix_tool {

namespace {

// One reported problem. A line or column of 0 is left out of the printed FILE:LINE:COL location,
// so file-level findings print as just FILE. The error flag picks the word "error" or "warning"
// and which count the finding adds to.
struct Finding {
  std::string file;
  int line = 0;
  int column = 0;
  bool error = true;
  std::string text;
};

// Exact, case-sensitive match against the four engine names, so "mysql" or "Sqlite" in
// connparams.txt is reported.
bool IsDialect(const std::string& type) {
  return type == "MYSQL" || type == "PGSQL" || type == "SQLITE" || type == "FIREBIRD";
}

// Lookups of the library (their "not found" lines are taken from the log
// and dropped: a missing name is a finding of its own).
bool TableDefined(const std::string& name) { return GetTableDefn(name.c_str()) != nullptr; }

// True when connparams.txt, as loaded, has an entry of that name.
bool SourceDefined(const std::string& name) { return GetConnParamsEntry(name.c_str()) != nullptr; }

// The first word of each line of a list file, with its line.
std::vector<std::pair<int, std::string>> ListedNames(const std::string& path) {
  std::vector<std::pair<int, std::string>> names;
  std::ifstream in(path);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::istringstream words(line);
    std::string first;
    if (words >> first) names.emplace_back(number, first);
  }
  return names;
}

// The cross-references: the map's tables and data sources, the data
// sources' types, and the tables of the load and save lists.
void CrossReferences(const std::string& folder, std::vector<std::string>* files,
                     std::vector<Finding>* findings) {
  // Each map line is a table name and an optional data source; words after the second are ignored.
  const std::string map = folder + "/dsn_table_map.txt";
  std::ifstream mapFile(map);
  int line = 0;
  for (std::string text; std::getline(mapFile, text);) {
    // Counted before the blank-line skip, so findings keep the file's own line numbers, starting
    // at 1.
    ++line;
    std::istringstream words(text);
    std::string name, source;
    if (!(words >> name)) continue;
    // A line with only a table name leaves source empty, and the data-source check below is
    // skipped.
    words >> source;
    if (!TableDefined(name)) {
      findings->push_back({map, line, 0, true, "table " + name + " is not in the data dictionary"});
    }
    if (!source.empty() && !SourceDefined(source)) {
      findings->push_back(
          {map, line, 0, true, "data source " + source + " is not in connparams.txt"});
    }
  }
  // Whitespace-separated fields: the ninth (index 8) is the database type and the seventh (index
  // 6) names the data source in the message. Lines with fewer than nine fields are not checked.
  const std::string params = folder + "/connparams.txt";
  line = 0;
  std::ifstream in(params);
  for (std::string text; std::getline(in, text);) {
    ++line;
    std::istringstream words(text);
    std::vector<std::string> fields;
    for (std::string w; words >> w;) fields.push_back(w);
    if (fields.size() >= 9 && !IsDialect(fields[8])) {
      findings->push_back({params, line, 0, true,
                           "database type " + fields[8] + " of data source " + fields[6] +
                               " is none of MYSQL, PGSQL, SQLITE, FIREBIRD"});
    }
  }
  Vector* tables = GetTableDefnList();
  if (tables && tables->count > 0 && (!GetConnParamsList() || GetConnParamsList()->count == 0)) {
    findings->push_back({params, 0, 0, true, "the folder defines tables but no data source"});
  }
  // A list that does not exist is skipped silently and not counted among the checked files.
  for (const char* list : {"loadtablelist.txt", "savetableslist.txt"}) {
    const std::string path = folder + "/" + list;
    std::ifstream exists(path);
    if (!exists) continue;
    files->push_back(path);
    for (const auto& [at, table] : ListedNames(path)) {
      if (!TableDefined(table)) {
        findings->push_back(
            {path, at, 0, true, "table " + table + " is not in the data dictionary"});
      }
    }
  }
}

// The names a personality file gives tables (DOMINANTTABLEID, tableid,
// dominanttableid, any case) must be dictionary tables.
void CheckPersonalities(const std::string& folder, std::vector<std::string>* files,
                        std::vector<Finding>* findings) {
  const std::string path = folder + "/personalities.xml";
  std::ifstream in(path);
  if (!in) return;
  files->push_back(path);
  // The attribute must start the line or follow whitespace, so a longer name ending in "tableid"
  // does not match. icase also accepts DominantTableId. Group 1 is the quoted value, which may be
  // empty.
  static const std::regex kTable(R"re((?:^|\s)(?:dominanttableid|tableid)\s*=\s*"([^"]*)")re",
                                 std::regex::icase);
  int line = 0;
  for (std::string text; std::getline(in, text);) {
    ++line;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kTable);
         it != std::sregex_iterator(); ++it) {
      const std::string table = (*it)[1];
      if (!TableDefined(table)) {
        findings->push_back(
            {path, line, 0, true, "personality table " + table + " is not in the data dictionary"});
      }
    }
  }
}

// An attribute value with XML's five entities replaced.
std::string Unescaped(const std::string& text) {
  // Only these five named entities are replaced; numeric references such as &#38; stay as written.
  static const std::pair<const char*, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [entity, c] : kEntities) {
      const size_t n = strlen(entity);
      // Replaced text is never rescanned. For example, "&amp;lt;" becomes "&lt;", not "<".
      if (text.compare(i, n, entity) == 0) {
        out += c;
        i += n;
        replaced = true;
        break;
      }
    }
    // Anything else, including a lone '&', is copied unchanged.
    if (!replaced) out += text[i++];
  }
  return out;
}

// The files the default-data list names must exist, and their row elements
// must name tables, their attributes columns of those tables.
void CheckDefaultData(const std::string& folder, std::vector<std::string>* files,
                      std::vector<Finding>* findings) {
  const std::string list = folder + "/defaultdata.txt";
  std::ifstream exists(list);
  if (!exists) return;
  files->push_back(list);
  // Matches an opening or self-closing tag whose double-quoted attributes all sit on one line;
  // group 2 is the whole attribute run. Closing tags, single-quoted values and tags split over
  // lines do not match, so they go unchecked.
  static const std::regex kElement(
      R"re(<([A-Za-z_][A-Za-z0-9_]*)((?:\s+[A-Za-z_][A-Za-z0-9_]*\s*=\s*"[^"]*")*)\s*/?>)re");
  static const std::regex kAttribute(R"re(([A-Za-z_][A-Za-z0-9_]*)\s*=\s*"([^"]*)")re");
  for (const auto& [at, name] : ListedNames(list)) {
    const std::string path = folder + "/" + name;
    std::ifstream in(path);
    if (!in) {
      findings->push_back({list, at, 0, true, "data file " + name + " does not exist"});
      continue;
    }
    files->push_back(path);
    int line = 0;
    for (std::string text; std::getline(in, text);) {
      ++line;
      for (auto it = std::sregex_iterator(text.begin(), text.end(), kElement);
           it != std::sregex_iterator(); ++it) {
        const std::string table = (*it)[1];
        // Element names containing "List" (case-sensitive) are skipped and not looked up as
        // tables.
        if (table.find("List") != std::string::npos) continue;
        if (!TableDefined(table)) {
          findings->push_back(
              {path, line, 0, true, "element " + table + " is not a table of the data dictionary"});
          // An unknown table's attributes are not checked, so one bad element gives one finding.
          continue;
        }
        const std::string attributes = (*it)[2];
        for (auto a = std::sregex_iterator(attributes.begin(), attributes.end(), kAttribute);
             a != std::sregex_iterator(); ++a) {
          const std::string column = (*a)[1];
          const ColumnDefnEntry* entry = GetColumnDefnEntry(table.c_str(), column.c_str());
          if (!entry) {
            findings->push_back({path, line, 0, true,
                                 "attribute " + column + " of element " + table +
                                     " is not a column of table " + table});
            continue;
          }
          // Values with two colons or more are the import's symbols.
          const std::string value = Unescaped((*a)[2]);
          // For example, "a:b:c" is skipped, while a value with one colon, such as "12:30", is
          // still converted.
          if (std::count(value.begin(), value.end(), ':') >= 2) continue;
          int32_t length = static_cast<int32_t>(value.size());
          // length goes in as the value's byte count; the result is released with free below
          // whether or not it was used.
          char* converted = ConvertStringToValue(value.c_str(), &length, entry->dataType);
          // A column whose dataType is 0 is never reported for a failed conversion.
          if (!converted && entry->dataType != 0) {
            findings->push_back({path, line, 0, true,
                                 "value \"" + value + "\" of column " + column + " in table " +
                                     table + " does not convert to " +
                                     GetDataTypeName(entry->dataType)});
          }
          free(converted);
        }
      }
    }
  }
}

// The line of a column's element in the dictionary file, at or after the
// table's line; the table's line when it is not found.
int ColumnLine(const std::string& file, int tableLine, const std::string& column) {
  std::ifstream in(file);
  const std::regex element("<column\\s+name\\s*=\\s*\"" + column + "\"", std::regex::icase);
  int line = 0;
  for (std::string text; std::getline(in, text);) {
    if (++line >= tableLine && std::regex_search(text, element)) return line;
  }
  return tableLine;
}

// Table and column names the engine of the table's data source would
// refuse: longer than it takes, or a word it reserves.
void CheckNamesForEngines(std::vector<Finding>* findings) {
  // For each loaded table, checks its name and its columns' names against the dialect of its data
  // source.
  Vector* tables = GetTableDefnList();
  for (VectorNode* n = tables ? tables->head : nullptr; n; n = n->next) {
    const auto* defn = static_cast<const TableDefn*>(n->data);
    const std::string dialect = DialectOfTable(defn->name);
    // Tables with no dialect are skipped.
    if (dialect.empty()) continue;
    const std::string source = DataSourceOfTable(defn->name);
    char* origin = nullptr;
    int32_t tableLine = 0;
    GetTableDefnOrigin(defn->name, &origin, &tableLine);
    const std::string file = TakeText(origin);
    // A limit of 0 or less turns the length test off, leaving only the reserved-word test.
    const int32_t limit = GetSqlNameLimit(dialect.c_str());
    const std::string engine = "the " + dialect + " engine of data source " + source;
    // One name can give two findings: too long and also reserved.
    const auto check = [&](const std::string& name, const std::string& what, int line) {
      if (limit > 0 && name.size() > static_cast<size_t>(limit)) {
        findings->push_back({file, line, 0, true,
                             what + " is " + std::to_string(name.size()) + " bytes long: " +
                                 engine + " takes at most " + std::to_string(limit)});
      }
      if (IsReservedSqlWord(dialect.c_str(), name.c_str())) {
        findings->push_back({file, line, 0, true, what + " is a word " + engine + " reserves"});
      }
    };
    check(defn->name, "table name " + std::string(defn->name), tableLine);
    for (VectorNode* c = defn->columns ? defn->columns->head : nullptr; c; c = c->next) {
      const std::string column = static_cast<const ColumnDefnEntry*>(c->data)->name;
      // The same two tests are run first, so ColumnLine rereads the file only for columns that
      // will be reported.
      const bool bad = (limit > 0 && column.size() > static_cast<size_t>(limit)) ||
                       IsReservedSqlWord(dialect.c_str(), column.c_str());
      if (!bad) continue;
      check(column, "column name " + column + " of table " + defn->name,
            file.empty() ? 0 : ColumnLine(file, tableLine, column));
    }
  }
}

}  // namespace

// LibraryLog is created before LoadFolder so the loaders' messages are captured. After the first
// Take, the cross-reference checks run, and their lookup messages are taken and dropped at the
// end.
int RunCheck(const Options& options, bool werror) {
  const std::string folder = DataFolder(options);
  if (folder.empty()) return kExitFile;
  LibraryLog log;
  std::vector<std::string> files;
  if (!LoadFolder(options, folder, &files)) return kExitFile;
  std::vector<Finding> findings;
  for (const LoggedError& e : log.Take()) {
    // Messages that name no file are attributed to the folder itself.
    findings.push_back({e.file.empty() ? folder : e.file, e.line, e.column, true, e.text});
  }
  CrossReferences(folder, &files, &findings);
  CheckPersonalities(folder, &files, &findings);
  CheckDefaultData(folder, &files, &findings);
  CheckNamesForEngines(&findings);
  log.Take();  // lookups of the cross-references are not findings

  int errors = 0;
  int warnings = 0;
  // In JSON mode, findings are gathered into one object printed after the loop; in text mode, each
  // is printed as it comes. The summary goes to standard error in both modes.
  nlohmann::json list = nlohmann::json::array();
  for (const Finding& f : findings) {
    (f.error ? errors : warnings) += 1;
    if (Json(options)) {
      list.push_back({{"file", f.file},
                      {"line", f.line},
                      {"column", f.column},
                      {"severity", f.error ? "error" : "warning"},
                      {"message", f.text}});
      continue;
    }
    std::cout << f.file;
    if (f.line > 0) std::cout << ":" << f.line;
    if (f.column > 0) std::cout << ":" << f.column;
    std::cout << ": " << (f.error ? "error" : "warning") << ": " << f.text << "\n";
  }
  if (Json(options)) {
    std::cout << nlohmann::json{{"files", files.size()},
                                {"errors", errors},
                                {"warnings", warnings},
                                {"findings", list}}
                     .dump(2)
              << "\n";
  }
  std::cerr << errors << (errors == 1 ? " error, " : " errors, ") << warnings
            << (warnings == 1 ? " warning" : " warnings") << " in " << files.size()
            << (files.size() == 1 ? " file" : " files") << "\n";
  // Releases what LoadFolder loaded before returning.
  FreeAllConnParamsEntries();
  FreeAllDataSourceMapEntries();
  FreeAllTableDefns();
  // Any error gives kExitProblems; warnings do so only when werror is set.
  return errors > 0 || (werror && warnings > 0) ? kExitProblems : kExitClean;
}

}  // namespace tavrix_tool
