/*
 * Shared helpers for the tavrix commands: they find the data folder, send the library's log to a
 * temporary file and parse its ERROR entries, load the folder's dictionary, table map and
 * connection parameters, and format text for output. Commands such as diff and migrate first
 * create a LibraryLog, then call OpenConnected (DataFolder, then OpenLibrary, which runs
 * LoadFolder and ChooseDialects, then the connections), and finish with CloseLibrary. The library
 * holds its state globally, so these functions share it only through the library's calls.
 * DisplayWidth and PrintAligned align tables by terminal columns rather than by bytes.
 */
#include "tools/tavrix/folder.h"

#include <sys/stat.h>
#include <tavrix/tavrix.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <regex>
#include <string>

namespace tavrix_tool {

namespace {

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string DataFolder(const Options& options) {
  // The relative ../data is checked first, so it wins over --root whenever the working directory
  // has one.
  if (IsDirectory("../data")) return "../data";
  if (!options.root.empty() && IsDirectory(options.root + "/data")) return options.root + "/data";
  std::cerr << "tavrix: no data folder: neither ../data nor "
            << (options.root.empty() ? std::string("<root>/data (no --root given)")
                                     : options.root + "/data")
            << " exists\n";
  return "";
}

LibraryLog::LibraryLog() {
  // If tmpfile fails, file_ stays null: the log is not redirected here, and Take returns an empty
  // list.
  file_ = tmpfile();
  InitLogDefaults();
  if (file_) SetLogFilePtr(file_);
  SetLogLevel(2);  // INFO and ERROR entries; Take() keeps the ERROR ones
}

LibraryLog::~LibraryLog() {
  // The log is pointed back at stderr before the file is closed, so the library is never left
  // holding a closed FILE.
  SetLogFilePtr(stderr);
  SetLogLevel(0);
  if (file_) fclose(file_);
}

std::vector<LoggedError> LibraryLog::Take() {
  std::vector<LoggedError> errors;
  if (!file_) return errors;
  fflush(file_);
  // read_ is the offset reached by the last call, so each call returns only the entries written
  // since then.
  fseek(file_, read_, SEEK_SET);
  std::string text;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
  read_ = ftell(file_);
  // Entries start with "[ stamp ] [ thread ] [ERROR] ".
  static const std::regex kEntry(R"(\[ [^\]]* \] \[ \d+ \] \[ERROR\] )");
  // A place: FILE (a Windows drive letter included), the line, the column.
  static const std::regex kPlace(R"(^((?:[A-Za-z]:)?[^:\n]+):(\d+)(?::(\d+))?: ([\s\S]*)$)");
  // starts holds pairs: the offset where an ERROR header begins, then the offset where its body
  // begins.
  std::vector<size_t> starts;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kEntry);
       it != std::sregex_iterator(); ++it) {
    starts.push_back(static_cast<size_t>(it->position()));
    starts.push_back(static_cast<size_t>(it->position() + it->length()));
  }
  for (size_t i = 0; i + 1 < starts.size(); i += 2) {
    // A body runs up to the next ERROR header or to the end of the new text.
    const size_t end = i + 2 < starts.size() ? starts[i + 2] : text.size();
    std::string body = text.substr(starts[i + 1], end - starts[i + 1]);
    while (!body.empty() && (body.back() == '\n' || body.back() == ' ')) body.pop_back();
    while (!body.empty() && (body.front() == '\n' || body.front() == '\t')) body.erase(0, 1);
    if (body.empty()) continue;
    LoggedError error;
    std::smatch m;
    if (std::regex_match(body, m, kPlace)) {
      error.file = m[1];
      error.line = std::atoi(m[2].str().c_str());
      error.column = m[3].matched ? std::atoi(m[3].str().c_str()) : 0;
      error.text = m[4];
    } else {
      error.text = body;
    }
    errors.push_back(error);
  }
  return errors;
}

bool LoadFolder(const Options& options, const std::string& folder,
                std::vector<std::string>* files) {
  // The root is set before the lists are initialised and the files are loaded.
  if (!options.root.empty()) SetTavrixRoot(options.root.c_str());
  InitTableDefnList();
  InitConnectionLists();
  const std::string list = folder + "/datadictionary.txt";
  if (!Exists(list)) {
    std::cerr << "tavrix: " << list << ": no such file\n";
    return false;
  }
  // The list's path is added before it is loaded, so files names it even when the load fails.
  files->push_back(list);
  if (!LoadDataDictFiles(folder.c_str())) {
    std::cerr << "tavrix: " << list << ": cannot be read\n";
    return false;
  }
  // The documents the list names, for the count of files.
  if (FILE* f = fopen(list.c_str(), "r")) {
    char name[512];
    while (fscanf(f, "%511s", name) == 1) files->push_back(folder + "/" + name);
    fclose(f);
  }
  const std::string map = folder + "/dsn_table_map.txt";
  // The table map and the connection parameters are optional: when a file is missing it is skipped
  // without a message.
  if (Exists(map)) {
    files->push_back(map);
    LoadDataSourceMapEntryFromFile(map.c_str());
  }
  const std::string params = folder + "/connparams.txt";
  if (Exists(params)) {
    files->push_back(params);
    LoadConnParamsEntryFromFile(params.c_str());
  }
  return true;
}

std::string DataSourceOfTable(const char* table) {
  const DataSourceMapEntry* entry = GetDataSourceMapEntry(table);
  const char* source = entry ? entry->connectionName : nullptr;
  // A table the map does not name, or a map entry without a connection, falls back to the default
  // connection; when there is none, the result is empty.
  if (!source) source = GetDefaultConnectionName();
  return source ? source : "";
}

std::string DialectOfTable(const char* table) {
  const char* connection = GetDataSourceName(table);
  const char* type = connection ? GetDBType(connection) : nullptr;
  if (!type) {
    // Tables the map does not name live in the first data source.
    const char* first = GetDefaultConnectionName();
    type = first ? GetDBType(first) : nullptr;
  }
  return type ? type : "";
}

// Opens the library on the folder as start-up does, without creating or
// loading anything: providers, dialects, dictionary, data sources, pool.
void ChooseDialects() {
  // The early returns below leave the dialects just as InitSqlDialects set them.
  InitSqlDialects();
  Vector* sources = GetConnParamsList();
  if (!sources || !sources->head) return;
  const auto* first = static_cast<const ConnParamsEntry*>(sources->head->data);
  if (first->useConnectionString || !first->dbType) return;
  static const char* const kNames[4] = {"MYSQL", "PGSQL", "FIREBIRD", "SQLITE"};
  // Compares the first data source's type against the four names without regard to case, and
  // passes the index of the name that matches.
  for (uint8_t i = 0; i < 4; ++i) {
    if (CompareStringNoCase(first->dbType, kNames[i]) == 0) SetDSNMapValid(1, i);
  }
}

bool OpenLibrary(const Options& options, const std::string& folder) {
  // The memory pool and the provider come first; ChooseDialects runs only after LoadFolder,
  // because it reads the connection parameters loaded there.
  InitializeMemPool();
  InitDBProvider();
  std::vector<std::string> files;
  if (!LoadFolder(options, folder, &files)) return false;
  ChooseDialects();
  return true;
}

void CloseLibrary() {
  // The memory pools stay until the program ends: data objects freed later
  // give their memory back to them.
  UnLoadAllTable();
  CloseAllConnections();
  FreeSqlDialects();
  FreeAllConnParamsEntries();
  FreeAllDataSourceMapEntries();
  FreeAllTableDefns();
}

int OpenConnected(const Options& options) {
  const std::string folder = DataFolder(options);
  if (folder.empty()) return kExitFile;
  if (!OpenLibrary(options, folder)) return kExitFile;
  // Only this failure calls CloseLibrary; a folder that was not found or could not be read returns
  // before the connections are attempted.
  if (!EstablishDBConnections()) {
    std::cerr << "tavrix: a data source could not be reached (tavrix ping says why)\n";
    CloseLibrary();
    return kExitDataSource;
  }
  return kExitClean;
}

std::string TakeText(char* owned) {
  // A null pointer gives an empty string; free(nullptr) does nothing.
  std::string text = owned ? owned : "";
  free(owned);
  return text;
}

bool Json(const Options& options) { return options.format == "json"; }

std::vector<std::string> DictionaryTables() {
  std::vector<std::string> names;
  Vector* all = GetTableDefnList();
  for (VectorNode* n = all ? all->head : nullptr; n; n = n->next) {
    names.emplace_back(static_cast<const TableDefn*>(n->data)->name);
  }
  return names;
}

std::vector<std::string> InReferenceOrder(const std::vector<std::string>& names) {
  std::vector<const char*> order;
  // order points into the strings of names, which stay alive for the call; the reordered pointers
  // are copied back into new strings.
  for (const std::string& name : names) order.push_back(name.c_str());
  OrderTablesByReferences(order.data(), static_cast<int32_t>(order.size()));
  return {order.begin(), order.end()};
}

std::string ResultText(ResultSet* set, const char* column) {
  int32_t length = 0;
  const char* value = GetResultValueByName(column, &length, set);
  return value ? TakeText(ConvertValueToString(value, length, GetResultColumnType(column, set)))
               : "";
}

// The apostrophe is not escaped, so the result belongs inside double quotes; for example, a<b"c
// becomes a&lt;b&quot;c.
std::string XmlAttribute(const std::string& v) {
  std::string out;
  for (char c : v) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '\t':
        out += "&#9;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace tavrix_tool

namespace tavrix_tool {

namespace {

// A code point's width: 0 for combining marks, 2 for East Asian wide and
// full-width ranges, else 1.
int CodePointWidth(uint32_t c) {
  if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
      (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
      (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200B) {
    return 0;
  }
  static const uint32_t kWide[][2] = {
      {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
      {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
      {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
      {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
  };
  // The first range that contains c gives 2; a code point outside every range is 1 column wide.
  for (const auto& range : kWide) {
    if (c >= range[0] && c <= range[1]) return 2;
  }
  return 1;
}

}  // namespace

size_t DisplayWidth(const std::string& text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length; for example, 0xC3 has 0x6 in its top three bits, so
    // its length is 2.
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 1;
    // The mask keeps the payload bits of the lead byte: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
    // For example, C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    uint32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
    bool whole = i + length <= text.size();
    for (size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      whole = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // A byte that does not start a whole sequence counts as one column.
    if (!whole) {
      // This covers a sequence cut short at the end of the text, or one broken by a byte that is
      // not a continuation byte.
      ++width;
      ++i;
      continue;
    }
    width += static_cast<size_t>(CodePointWidth(c));
    i += length;
  }
  return width;
}

void PrintAligned(const std::vector<std::vector<std::string>>& rows, const std::string& indent,
                  bool rule) {
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    // Rows may differ in length; each column is as wide as its widest cell in any row that has it.
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(row[i]));
  }
  const auto line = [&](const std::vector<std::string>& cells) {
    std::string out = indent;
    for (size_t i = 0; i < cells.size(); ++i) {
      out += (i ? "  " : "") + cells[i];
      // widths[i] is at least the cell's width, because it was taken from these rows. For example,
      // with Name and NoteId in column 0, Name is followed by 2 pad blanks, then the 2-blank gap.
      if (i + 1 < cells.size()) out += std::string(widths[i] - DisplayWidth(cells[i]), ' ');
    }
    std::cout << out << "\n";
  };
  for (size_t r = 0; r < rows.size(); ++r) {
    line(rows[r]);
    if (r == 0 && rule) {
      std::vector<std::string> dashes;
      // The rule has as many cells as the header, each dash run as wide as its column.
      for (size_t i = 0; i < rows[0].size(); ++i) dashes.push_back(std::string(widths[i], '-'));
      line(dashes);
    }
  }
}

}  // namespace tavrix_tool
