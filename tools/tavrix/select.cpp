// tavrix select, export and import: a table loaded from its data source and
// the rows its criteria text selects, as an aligned table, CSV (RFC 4180),
// JSON or the table-data XML that the library imports; whole tables written
// as that XML, and such a file read back and saved, one transaction a table.
#include <tavrix/tavrix.h>

#ifdef _WIN32
#include <io.h>
// On Windows, isatty is mapped to _isatty so Progress and the export and import messages compile
// unchanged.
#define isatty _isatty
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tools/tavrix/commands.h"
#include "tools/tavrix/folder.h"

namespace tavrix_tool {

namespace {

using Row = std::vector<std::optional<std::string>>;

// Null becomes an empty field. A value holding a comma, quote, CR or LF is wrapped in quotes with
// each quote doubled, so a"b becomes "a""b".
std::string CsvField(const std::optional<std::string>& value) {
  if (!value) return "";
  const std::string& v = *value;
  if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
  std::string quoted = "\"";
  for (char c : v) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// A value as the tool shows and exports it: the library's text, except
// that booleans read "true" and "false" (the words the import reads back).
std::optional<std::string> ValueText(const char* value, int32_t length, uint8_t type) {
  if (!value) return std::nullopt;
  // A boolean reads true only when its first byte is 1; any other byte, or a zero length, reads
  // false.
  if (type == KES_SQL_BOOLEAN) return std::string(length > 0 && value[0] == 1 ? "true" : "false");
  char* text = ConvertValueToString(value, length, type);
  std::optional<std::string> out = text ? std::optional<std::string>(text) : std::nullopt;
  free(text);
  return out;
}

// A text value as an import attribute.  The import reads a text with two or
// more colons as a symbol (Table:Column:n) and keeps what follows the second
// colon, so such a text is written after two colons of its own
// ("::a: b: c" reads back as "a: b: c").
std::string ExportText(const std::string& text, uint8_t type) {
  // Only character, text, CLOB and BLOB columns get the prefix; other types are written unchanged
  // even with colons, such as the value "12:30:00" in a time column.
  const bool textual = type == KES_SQL_CHAR || type == KES_SQL_VARCHAR || type == KES_SQL_TEXT ||
                       type == KES_SQL_CLOB || type == KES_SQL_BLOB;
  if (textual && std::count(text.begin(), text.end(), ':') >= 2) return "::" + text;
  return text;
}

// Null becomes JSON null and booleans become JSON booleans. Types from KES_SQL_TINYINT through
// KES_SQL_REAL become numbers when their text parses as one; anything else stays a string.
nlohmann::json JsonValue(const std::optional<std::string>& value, uint8_t type) {
  if (!value) return nullptr;
  if (type == KES_SQL_BOOLEAN) return *value == "true";
  if (type >= KES_SQL_TINYINT && type <= KES_SQL_REAL) {
    // With exceptions off, parse returns a discarded value instead of throwing, so is_number
    // rejects text that is not a number.
    const nlohmann::json number = nlohmann::json::parse(*value, nullptr, false);
    if (number.is_number()) return number;
  }
  return *value;
}

}  // namespace

// The format is checked, the library is opened on the folder, the table is loaded and rows are
// selected by the criteria. Every row is copied into text, and then the chosen format is written.
int RunSelect(const Options& options, const std::string& table, const std::string& criteria) {
  const std::string format = options.format;
  // The format is checked before the folder is opened, so a wrong format fails before any library
  // work.
  if (format != "text" && format != "csv" && format != "json" && format != "xml") {
    std::cerr << "tavrix select: unknown format " << format << " (text, csv, json or xml)\n";
    return kExitUsage;
  }
  const std::string folder = DataFolder(options);
  if (folder.empty()) return kExitFile;
  LibraryLog log;
  if (!OpenLibrary(options, folder)) return kExitFile;
  const TableDefn* defn = GetTableDefn(table.c_str());
  if (!defn) {
    std::cerr << "tavrix select: table " << table << " is not in the data dictionary\n";
    CloseLibrary();
    return kExitUsage;
  }
  // Errors logged while opening are discarded so that only load and select errors are printed.
  log.Take();
  if (!EstablishDBConnections() || !LoadTable(table.c_str())) {
    for (const LoggedError& e : log.Take()) std::cerr << "tavrix select: " << e.text << "\n";
    std::cerr << "tavrix select: table " << table << " could not be loaded from its data source\n";
    CloseLibrary();
    return kExitDataSource;
  }
  // Empty criteria are passed as null, which selects every row.
  ResultData* rows = SelectRows(table.c_str(), criteria.empty() ? nullptr : criteria.c_str());
  // Where the criteria do not parse, or name what is not a column.
  const std::vector<LoggedError> said = log.Take();
  for (const LoggedError& e : said) std::cerr << "tavrix select: " << e.text << "\n";
  // A null result is taken as bad criteria; the generic message is printed only when the library
  // logged nothing itself.
  if (!rows) {
    if (said.empty())
      std::cerr << "tavrix select: the criteria \"" << criteria << "\" do not parse\n";
    CloseLibrary();
    return kExitUsage;
  }
  std::vector<std::string> names;
  std::vector<uint8_t> types;
  // Names and types follow the dictionary's column order, and each row's values and lengths are
  // read by that same index i.
  for (VectorNode* n = defn->columns ? defn->columns->head : nullptr; n; n = n->next) {
    const auto* c = static_cast<const ColumnDefnEntry*>(n->data);
    names.push_back(c->name);
    types.push_back(c->dataType);
  }
  std::vector<Row> values;
  while (RowObject* row = GotoNextRowObject(rows)) {
    Row r;
    for (size_t i = 0; i < names.size(); ++i) {
      r.push_back(ValueText(row->values[i], row->lengths[i], types[i]));
    }
    values.push_back(r);
  }
  // All rows are copied into strings before the result is freed, so the output code below no
  // longer depends on the library's rows.
  FreeResultData(rows);

  if (format == "csv") {
    for (size_t i = 0; i < names.size(); ++i) std::cout << (i ? "," : "") << CsvField(names[i]);
    // CSV records end in CRLF, as RFC 4180 asks.
    std::cout << "\r\n";
    for (const Row& r : values) {
      for (size_t i = 0; i < r.size(); ++i) std::cout << (i ? "," : "") << CsvField(r[i]);
      std::cout << "\r\n";
    }
  } else if (format == "json") {
    nlohmann::json list = nlohmann::json::array();
    for (const Row& r : values) {
      nlohmann::json object = nlohmann::json::object();
      // Keys are the column names; nlohmann::json objects keep keys sorted, so the column order is
      // not kept in JSON output.
      for (size_t i = 0; i < r.size(); ++i) object[names[i]] = JsonValue(r[i], types[i]);
      list.push_back(object);
    }
    std::cout << list.dump(2) << "\n";
  } else if (format == "xml") {
    std::cout << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<List>\n";
    for (const Row& r : values) {
      std::cout << "  <" << table;
      for (size_t i = 0; i < r.size(); ++i) {
        // Null columns get no attribute at all, rather than an empty one.
        if (r[i]) {
          std::cout << " " << names[i] << "=\"" << XmlAttribute(ExportText(*r[i], types[i]))
                    << "\"";
        }
      }
      std::cout << "/>\n";
    }
    std::cout << "</List>\n";
  } else {
    std::vector<std::vector<std::string>> lines{names};
    for (const Row& r : values) {
      std::vector<std::string> cells;
      for (const auto& v : r) cells.push_back(v ? *v : "NULL");
      lines.push_back(cells);
    }
    PrintAligned(lines, "", true);
    // The row count goes to standard error so that standard output holds only the table.
    std::cerr << values.size() << (values.size() == 1 ? " row\n" : " rows\n");
  }
  CloseLibrary();
  return kExitClean;
}

}  // namespace tavrix_tool

namespace tavrix_tool {

namespace {

// The rows of a loaded table as the table-data XML of the library's import:
// one element per row, one attribute per column that holds a value.
bool WriteTableXml(const char* table, std::ostream& out, size_t* count) {
  // Both the definition and the selected rows must be present; otherwise false is returned before
  // anything is written.
  const TableDefn* defn = GetTableDefn(table);
  ResultData* rows = SelectRows(table, nullptr);
  if (!defn || !rows) return false;
  std::vector<std::pair<std::string, uint8_t>> columns;
  for (VectorNode* n = defn->columns ? defn->columns->head : nullptr; n; n = n->next) {
    const auto* c = static_cast<const ColumnDefnEntry*>(n->data);
    columns.emplace_back(c->name, c->dataType);
  }
  *count = 0;
  while (RowObject* row = GotoNextRowObject(rows)) {
    out << "  <" << table;
    for (size_t i = 0; i < columns.size(); ++i) {
      const std::optional<std::string> text =
          ValueText(row->values[i], row->lengths[i], columns[i].second);
      if (text) {
        out << " " << columns[i].first << "=\""
            << XmlAttribute(ExportText(*text, columns[i].second)) << "\"";
      }
    }
    out << "/>\n";
    ++*count;
  }
  FreeResultData(rows);
  return true;
}

// Progress on standard error, only when it is a terminal.
void Progress(const std::string& text) {
  // Each progress text starts with a carriage return and has no newline, so it overwrites the
  // previous one on a terminal; when standard error is redirected, nothing is written.
  if (isatty(2)) std::cerr << "\r" << text << std::flush;
}

}  // namespace

// The named tables, or every dictionary table when none are named, are written into one List
// document, either to the output file or to standard output.
int RunExport(const Options& options, const std::vector<std::string>& asked,
              const std::string& output) {
  const std::string folder = DataFolder(options);
  if (folder.empty()) return kExitFile;
  LibraryLog log;
  if (!OpenLibrary(options, folder)) return kExitFile;
  const std::vector<std::string> tables = asked.empty() ? DictionaryTables() : asked;
  // Every name is checked before any connection is made, so one unknown table stops the export
  // before anything is written.
  for (const std::string& table : tables) {
    if (!GetTableDefn(table.c_str())) {
      std::cerr << "tavrix export: table " << table << " is not in the data dictionary\n";
      CloseLibrary();
      return kExitUsage;
    }
  }
  if (!EstablishDBConnections()) {
    std::cerr << "tavrix export: a data source could not be reached (tavrix ping says why)\n";
    CloseLibrary();
    return kExitDataSource;
  }
  std::ofstream file;
  if (!output.empty()) {
    // Binary mode writes the newlines as given, with no conversion on Windows.
    file.open(output, std::ios::binary);
    if (!file) {
      std::cerr << "tavrix export: cannot write " << output << "\n";
      CloseLibrary();
      return kExitFile;
    }
  }
  // With no output path the XML goes to standard output, and the per-table counts below are
  // skipped.
  std::ostream& out = output.empty() ? std::cout : file;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<List>\n";
  int status = kExitClean;
  for (const std::string& table : tables) {
    Progress("exporting " + table + " ...");
    size_t count = 0;
    // The first table that cannot be loaded or selected stops the export; the closing List tag is
    // still written after the tables exported so far.
    if (!LoadTable(table.c_str()) || !WriteTableXml(table.c_str(), out, &count)) {
      std::cerr << "tavrix export: table " << table << " could not be loaded\n";
      status = kExitDataSource;
      break;
    }
    if (!output.empty())
      std::cerr << (isatty(2) ? "\r" : "") << table << ": " << count << " rows exported\n";
  }
  out << "</List>\n";
  CloseLibrary();
  return status;
}

// The table-data XML is read and each logged error is reported as file:line: error. Unless dryRun,
// every loaded table is then saved together; a dry run only prints the row counts.
int RunImport(const Options& options, const std::string& path, bool dryRun) {
  const std::string folder = DataFolder(options);
  if (folder.empty()) return kExitFile;
  // The stream only checks that the file can be opened; the library reads it by path.
  std::ifstream readable(path);
  if (!readable) {
    std::cerr << "tavrix import: cannot read " << path << "\n";
    return kExitFile;
  }
  LibraryLog log;
  if (!OpenLibrary(options, folder)) return kExitFile;
  // A dry run needs no data source, so connections are made only when the tables will be saved.
  if (!dryRun && !EstablishDBConnections()) {
    std::cerr << "tavrix import: a data source could not be reached (tavrix ping says why)\n";
    CloseLibrary();
    return kExitDataSource;
  }
  Progress("reading " + path + " ...");
  const bool read = LoadTableDataFromXMLFile(path.c_str());
  int status = kExitClean;
  // Any logged read error sets kExitProblems even when the read returns true. An error without a
  // file name shows the import path, and a line appears only when it is above zero.
  for (const LoggedError& e : log.Take()) {
    std::cerr << (e.file.empty() ? path : e.file);
    if (e.line > 0) std::cerr << ":" << e.line;
    std::cerr << ": error: " << e.text << "\n";
    status = kExitProblems;
  }
  if (!read) {
    std::cerr << "tavrix import: " << path << " could not be imported\n";
    CloseLibrary();
    return kExitProblems;
  }
  // Every table of the file in one transaction per data source, referenced
  // tables first: all of it or nothing.
  std::vector<const char*> names;
  std::vector<int32_t> counts;
  // The names point into the library's loaded table data, so they are used only before
  // CloseLibrary.
  Vector* loaded = GetTableDataList();
  for (VectorNode* n = loaded ? loaded->head : nullptr; n; n = n->next) {
    const auto* table = static_cast<const TableData*>(n->data);
    names.push_back(table->name);
    counts.push_back(table->rowCount);
  }
  if (dryRun) {
    for (size_t i = 0; i < names.size(); ++i) {
      std::cout << names[i] << ": " << counts[i] << " rows would be imported\n";
    }
  } else {
    Progress("saving " + std::to_string(names.size()) + " tables ...");
    if (!SaveTablesTogether(names.data(), static_cast<int32_t>(names.size()))) {
      if (isatty(2)) std::cerr << "\n";
      for (const LoggedError& e : log.Take()) std::cerr << "tavrix import: " << e.text << "\n";
      TavrixSaveFailure failure{};
      if (GetLastSaveFailure(&failure)) {
        static const char* const kKinds[] = {"", "changed elsewhere", "missing", "duplicate",
                                             "refused"};
        // Kinds outside 1 to 4 are shown with the label for 4, so kind 0 and kind 7 both print
        // "refused".
        const int kind = failure.kind >= 1 && failure.kind <= 4 ? failure.kind : 4;
        std::cerr << "tavrix import: " << failure.table;
        // The key and the SQLSTATE are printed only when their first character is not zero.
        if (failure.key[0]) std::cerr << ": the row " << failure.key;
        std::cerr << " (" << kKinds[kind] << (failure.sqlstate[0] ? ", SQLSTATE " : "")
                  << failure.sqlstate << ") failed the save\n";
      }
      std::vector<std::string> sources;
      for (const char* name : names) {
        // The distinct data sources of the saved tables are gathered in first-seen order.
        const std::string source = DataSourceOfTable(name);
        if (std::find(sources.begin(), sources.end(), source) == sources.end())
          sources.push_back(source);
      }
      // With a single data source the whole file was one transaction, so the failure left nothing
      // saved.
      if (sources.size() <= 1) {
        std::cout << "nothing imported: the import was rolled back\n";
      } else {
        // One transaction per data source: the ones saved before stay.
        std::cout << "the import stopped: the data source of " << failure.table
                  << " was rolled back; data sources saved before it keep their rows\n";
      }
      status = kExitDataSource;
    } else {
      if (isatty(2)) std::cerr << "\n";
      for (size_t i = 0; i < names.size(); ++i) {
        std::cout << names[i] << ": " << counts[i] << " rows imported\n";
      }
    }
  }
  CloseLibrary();
  return status;
}

}  // namespace tavrix_tool
