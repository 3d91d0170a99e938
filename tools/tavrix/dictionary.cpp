// tavrix dictionary: a data dictionary written from a database's own
// catalog (SQLTables, SQLColumns, SQLPrimaryKeys, SQLForeignKeys), so that
// adopting an existing database starts with one command.  Each column gets
// the nearest type the dictionary accepts, with a comment where the engine's
// type does not map exactly.
#include <tavrix/tavrix.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tavrix/commands.h"
#include "tools/tavrix/folder.h"

namespace tavrix_tool {

namespace {

// ODBC's SQL type codes as the catalog reports them in DATA_TYPE.
enum SqlTypeCode {
  kChar = 1,
  kNumeric = 2,
  kDecimal = 3,
  kInteger = 4,
  kSmallint = 5,
  kFloat = 6,
  kReal = 7,
  kDouble = 8,
  // 9 to 11 are the ODBC 2 date and time codes and 91 to 93 their ODBC 3 forms; MapColumn treats
  // each pair alike.
  kDate = 9,
  kTime = 10,
  kTimestamp = 11,
  kVarchar = 12,
  kTypeDate = 91,
  kTypeTime = 92,
  kTypeTimestamp = 93,
  kLongVarchar = -1,
  kBinary = -2,
  kVarbinary = -3,
  kLongVarbinary = -4,
  kBigint = -5,
  kTinyint = -6,
  kBit = -7,
  kWChar = -8,
  kWVarchar = -9,
  kWLongVarchar = -10,
};

std::string Lower(std::string text) {
  // The unsigned char cast keeps tolower defined for bytes above 127.
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// A letter or underscore, then letters, digits and underscores only. For example, "2nd_sales" and
// "order items" are rejected.
bool IsIdentifier(const std::string& name) {
  if (name.empty() || !(isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) {
    return false;
  }
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

struct Column {
  std::string name;
  std::string type;  // the dictionary's type name
  // A size of 0 writes no max-size element.
  int size = 0;      // max-size, 0: none
  bool nullable = true;
  std::string comment;  // where the mapping is not exact
};

// The dictionary type nearest to the engine's: by the ODBC type code, and
// by the engine's type name where drivers report booleans as text.
Column MapColumn(ResultSet* set) {
  // Reads the current row of a SQLColumns result by column name.
  Column c;
  c.name = ResultText(set, "COLUMN_NAME");
  // An empty DATA_TYPE gives 0, which falls to the default case: TEXT with a comment.
  const int code = std::atoi(ResultText(set, "DATA_TYPE").c_str());
  const std::string engineType = ResultText(set, "TYPE_NAME");
  const std::string typeName = Lower(engineType);
  // Drivers that answer with ODBC 2 names say PRECISION and SCALE.
  std::string sizeText = ResultText(set, "COLUMN_SIZE");
  if (sizeText.empty()) sizeText = ResultText(set, "PRECISION");
  const int size = std::atoi(sizeText.c_str());
  std::string digits = ResultText(set, "DECIMAL_DIGITS");
  if (digits.empty()) digits = ResultText(set, "SCALE");
  // Only "0" (no nulls) makes a column required; an empty or unknown answer counts as nullable.
  c.nullable = ResultText(set, "NULLABLE") != "0";
  const auto inexact = [&](const std::string& why) {
    c.comment = "the engine's type " + engineType + " " + why;
  };
  // Checked before the code, so a boolean reported with a character or bit code still maps to
  // BOOLEAN.
  if (typeName == "bool" || typeName == "boolean") {
    c.type = "BOOLEAN";
    return c;
  }
  // MariaDB reports unsigned integers with the signed codes.
  if (typeName.find("unsigned") != std::string::npos) {
    // For example, "int unsigned" with code 4 becomes KES_SQL_UNSIGNED_INT. Unsigned names with
    // other codes fall through to the switch.
    const char* unsignedType = code == kTinyint    ? "KES_SQL_UNSIGNED_TINYINT"
                               : code == kSmallint ? "KES_SQL_UNSIGNED_SMALLINT"
                               : code == kInteger  ? "KES_SQL_UNSIGNED_INT"
                               : code == kBigint   ? "KES_SQL_UNSIGNED_LONG_INT"
                                                   : nullptr;
    if (unsignedType) {
      c.type = unsignedType;
      return c;
    }
  }
  switch (code) {
    case kChar:
    case kVarchar:
    case kWChar:
    case kWVarchar:
      c.type = "CHAR";
      // An unknown or zero size becomes 255.
      c.size = size > 0 ? size : 255;
      if (code == kChar || code == kWChar)
        inexact("has a fixed length; the dictionary's CHAR varies");
      // This replaces the fixed-length comment, so CHAR(300) keeps only the text-column comment.
      if (c.size >= 256) c.comment = "256 characters or more: created as a text column";
      break;
    case kLongVarchar:
    case kWLongVarchar:
      c.type = "TEXT";
      break;
    case kTinyint:
      c.type = "KES_SQL_TINYINT";
      break;
    case kSmallint:
      c.type = "KES_SQL_SMALLINT";
      break;
    case kInteger:
      c.type = "INTEGER";
      break;
    case kBigint:
      c.type = "BIGINT";
      break;
    case kReal:
      c.type = "KES_SQL_REAL";
      break;
    case kFloat:
    case kDouble:
      c.type = "KES_SQL_DOUBLE";
      break;
    case kNumeric:
    case kDecimal:
      // No size is kept. For example, NUMERIC(10,2) gets the comment "the engine's type NUMERIC
      // (10,2) is created as the library's own precision".
      c.type = code == kNumeric ? "KES_SQL_NUMERIC" : "KES_SQL_DECIMAL";
      {
        std::string precision = "(";
        precision += std::to_string(size);
        if (!digits.empty()) precision += "," + digits;
        precision += ") is created as the library's own precision";
        inexact(precision);
      }
      break;
    case kDate:
    case kTypeDate:
      c.type = "DATE";
      break;
    case kTime:
    case kTypeTime:
      c.type = "TIME";
      break;
    case kTimestamp:
    case kTypeTimestamp:
      c.type = "DATETIME";
      break;
    case kBit:
      c.type = "BOOLEAN";
      break;
    case kBinary:
    case kVarbinary:
    case kLongVarbinary:
      c.type = "BLOB";
      break;
    default:
      // Any code not listed, or a missing one, becomes TEXT with a comment.
      c.type = "TEXT";
      inexact("has no nearer type in the dictionary");
      break;
  }
  return c;
}

// A comment's text cannot hold "--".
std::string CommentText(std::string text) {
  // Each "--" becomes "- -", and the search resumes at the replaced spot, so a run of dashes is
  // split fully: "---" ends as "- - -".
  for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at)) {
    text.replace(at, 2, "- -");
  }
  return text;
}

struct ForeignKey {
  std::string name;
  std::string table;
  // Column pairs in catalog row order. cascade is set when DELETE_RULE is 0, ODBC's cascade rule.
  std::vector<std::pair<std::string, std::string>> columns;  // local, referenced
  bool cascade = false;
};

// One table of the data source as dictionary XML; false when the catalog
// could not be read.
bool WriteTable(ConnectionHandle* connection, const std::string& table, std::ostream& out) {
  ResultSet* columns = ODBCCatalogColumns(connection, table.c_str());
  ResultSet* keys = ODBCCatalogPrimaryKeys(connection, table.c_str());
  ResultSet* foreign = ODBCCatalogForeignKeys(connection, table.c_str());
  // Only a failed columns query fails the table; a missing key or foreign-key result just writes
  // none.
  const bool read = columns != nullptr;
  std::vector<Column> list;
  std::vector<std::pair<int, std::string>> key;
  std::vector<ForeignKey> references;
  while (columns && GotoNextResultRow(columns)) list.push_back(MapColumn(columns));
  while (keys && GotoNextResultRow(keys)) {
    // Pairs of KEY_SEQ and column; sorting puts the key columns in sequence order.
    key.emplace_back(std::atoi(ResultText(keys, "KEY_SEQ").c_str()),
                     ResultText(keys, "COLUMN_NAME"));
  }
  std::sort(key.begin(), key.end());
  while (foreign && GotoNextResultRow(foreign)) {
    const std::string name = ResultText(foreign, "FK_NAME");
    const std::string referenced = ResultText(foreign, "PKTABLE_NAME");
    const int sequence = std::atoi(ResultText(foreign, "KEY_SEQ").c_str());
    // A key is its name's rows; without names, a key sequence of 1 starts one.
    auto at = std::find_if(references.begin(), references.end(), [&](const ForeignKey& k) {
      // Rows with a name join the key of that name wherever it is in the list. Unnamed rows with
      // sequence above 1 join the last key only when it references the same table. For example,
      // unnamed rows (Orders,1),(Orders,2),(Orders,1) give two keys: two columns, then one.
      return !name.empty() ? k.name == name
                           : sequence > 1 && k.table == referenced && &k == &references.back();
    });
    if (at == references.end()) {
      references.push_back({name, referenced, {}, ResultText(foreign, "DELETE_RULE") == "0"});
      at = references.end() - 1;
    }
    at->columns.emplace_back(ResultText(foreign, "FKCOLUMN_NAME"),
                             ResultText(foreign, "PKCOLUMN_NAME"));
  }
  FreeResultSet(columns);
  FreeResultSet(keys);
  FreeResultSet(foreign);
  // Returns only after all three results are freed.
  if (!read) return false;

  out << "  <table name=\"" << XmlAttribute(table) << "\">\n    <columns>\n";
  for (const Column& c : list) {
    // The mapping comment sits just above its column's element.
    if (!c.comment.empty()) out << "      <!-- " << CommentText(c.comment) << " -->\n";
    out << "      <column name=\"" << XmlAttribute(c.name) << "\"><data-type>" << c.type
        << "</data-type>";
    if (c.size > 0) out << "<max-size>" << c.size << "</max-size>";
    if (!c.nullable) out << "<nullable>false</nullable>";
    out << "</column>\n";
  }
  out << "    </columns>\n";
  if (!key.empty()) {
    out << "    <primary-key>";
    for (const auto& k : key)
      out << "<primary-key-column>" << XmlAttribute(k.second) << "</primary-key-column>";
    out << "</primary-key>\n";
  }
  if (!references.empty()) {
    out << "    <foreign-keys>\n";
    for (const ForeignKey& k : references) {
      out << "      <foreign-key reference-table-name=\"" << XmlAttribute(k.table) << "\">\n"
          << "        <fk-columns>\n";
      for (const auto& [local, referenced] : k.columns) {
        out << "          <fk-column><fk-local-column>" << XmlAttribute(local)
            << "</fk-local-column><fk-reference-column>" << XmlAttribute(referenced)
            << "</fk-reference-column></fk-column>\n";
      }
      out << "        </fk-columns>\n";
      if (k.cascade) out << "        <fk-constraints>ON-DELETE-CASCADE</fk-constraints>\n";
      out << "      </foreign-key>\n";
    }
    out << "    </foreign-keys>\n";
  }
  out << "  </table>\n";
  return true;
}

}  // namespace

// LibraryLog is created before OpenConnected, so connection errors are held until a catalog fails
// and are printed then.
int RunDictionary(const Options& options, const std::vector<std::string>& sources,
                  const std::string& output, const std::string& mapOutput) {
  LibraryLog log;
  if (const int status = OpenConnected(options); status != kExitClean) return status;
  std::vector<std::string> names = sources;
  if (names.empty()) {
    Vector* list = GetConnParamsList();
    for (VectorNode* n = list ? list->head : nullptr; n; n = n->next) {
      const auto* source = static_cast<const ConnParamsEntry*>(n->data);
      if (source->connectionName) names.emplace_back(source->connectionName);
    }
  }
  std::ostringstream text;
  std::ostringstream map;
  text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data-dictionary>\n"
       << "  <description>Written by tavrix dictionary from the catalog of data source"
       << (names.size() == 1 ? " " : "s ");
  for (size_t i = 0; i < names.size(); ++i) text << (i ? ", " : "") << XmlAttribute(names[i]);
  text << "</description>\n";
  int status = kExitClean;
  size_t written = 0;
  for (const std::string& source : names) {
    // A source missing from connparams.txt is skipped with kExitUsage while the others are still
    // written. status keeps the last failure's kind.
    if (!GetConnParamsEntry(source.c_str())) {
      std::cerr << "tavrix dictionary: no data source " << source << " in connparams.txt\n";
      status = kExitUsage;
      continue;
    }
    ConnectionHandle* connection = GetConnectionHandle(source.c_str());
    ResultSet* tables = connection ? ODBCCatalogTables(connection) : nullptr;
    if (!tables) {
      for (const LoggedError& e : log.Take()) std::cerr << "tavrix dictionary: " << e.text << "\n";
      std::cerr << "tavrix dictionary: the catalog of data source " << source
                << " could not be read\n";
      ReleaseConnectionHandle(source.c_str());
      status = kExitDataSource;
      continue;
    }
    std::vector<std::string> found;
    while (GotoNextResultRow(tables)) found.push_back(ResultText(tables, "TABLE_NAME"));
    FreeResultSet(tables);
    for (const std::string& table : found) {
      // A non-identifier name is noted in the XML and on standard error, and gets no map line.
      if (!IsIdentifier(table)) {
        text << "  <!-- "
             << CommentText("table \"" + table + "\" of data source " + source +
                            " is left out: its name is not an identifier")
             << " -->\n";
        std::cerr << "tavrix dictionary: " << source << ": table \"" << table
                  << "\" is left out (its name is not an identifier)\n";
        continue;
      }
      if (!WriteTable(connection, table, text)) {
        std::cerr << "tavrix dictionary: the columns of " << source << "." << table
                  << " could not be read\n";
        status = kExitDataSource;
        continue;
      }
      // Map lines are "table source", the layout check reads from dsn_table_map.txt; only tables
      // actually written get one.
      map << table << " " << source << "\n";
      ++written;
    }
    ReleaseConnectionHandle(source.c_str());
  }
  text << "</data-dictionary>\n";
  // All connections are closed before any output is written; a write failure returns kExitFile
  // whatever status was.
  CloseLibrary();
  // An empty path means standard output. Binary mode writes "\n" unchanged, and success is the
  // stream's state after writing.
  const auto write = [](const std::string& path, const std::string& content) {
    if (path.empty()) {
      std::cout << content;
      return true;
    }
    std::ofstream file(path, std::ios::binary);
    file << content;
    return static_cast<bool>(file);
  };
  if (!write(output, text.str())) {
    std::cerr << "tavrix dictionary: cannot write " << output << "\n";
    return kExitFile;
  }
  if (!mapOutput.empty() && !write(mapOutput, map.str())) {
    std::cerr << "tavrix dictionary: cannot write " << mapOutput << "\n";
    return kExitFile;
  }
  std::cerr << written << (written == 1 ? " table" : " tables") << " written"
            << (output.empty() ? "" : " to " + output) << "\n";
  // kExitClean unless a data source was unknown or a catalog could not be read.
  return status;
}

}  // namespace tavrix_tool
