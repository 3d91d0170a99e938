/*
 * Holds two process-wide lists: the connection parameters, one entry per data source, and the map
 * from table names to data-source names. Each can be loaded from a whitespace-separated text file
 * or built with the Create and Add calls. Once added, an entry belongs to its list: the Delete and
 * FreeAll calls remove and free it, and the Get calls return pointers into the lists. A table's
 * provider or database type comes from chained lookups, where the map gives its connection name
 * and the parameters entry of that name holds the rest.
 */
#include "database/db_provider.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "model/text_reader.h"
#include "platform/machine.h"
#include "runtime/conversions.h"
#include "runtime/datetime.h"
#include "runtime/locktable.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

namespace {

// Zero-filled vectors are valid empty lists, so every list can be read before
// (and after) its set-up call.
Vector gs_connParams;
Vector gs_dataSourceMap;

// Longest token and rest of line of the text files.
constexpr size_t kMaxToken = 255;
constexpr size_t kMaxRestOfLine = 254;

// A copy that may only fail when there was a text to copy.
bool CopyField(const char* text, char** field) {
  *field = CopyOrNull(text);
  return !text || *field;
}

// Opens the path, or else <root>/data/<name>.
FILE* OpenDataFile(const char* path, const char* name) {
  // The given path is tried first. When it is null or does not open and gv_tavrixRoot is set,
  // <root>/data/<name> is tried: root "/opt/t" and name "connparams.txt" give
  // "/opt/t/data/connparams.txt".
  FILE* file = path ? fopen(path, "rb") : nullptr;
  if (file || !gv_tavrixRoot) return file;
  const std::string rooted = std::string(gv_tavrixRoot) + "/data/" + name;
  LogDebug("Opening %s\n", rooted.c_str());
  return fopen(rooted.c_str(), "rb");
}

// The line numbers of a small text file: where each line starts, read once,
// so that a token's line is known from the file's position after it.
class LineCounter {
 public:
  // Reads the rest of the file once, recording the absolute offset just after each newline, then
  // seeks back so token reading starts where it was.
  explicit LineCounter(FILE* file) {
    const long start = ftell(file);
    long at = start;
    for (int c; (c = fgetc(file)) != EOF; ++at) {
      if (c == '\n') starts_.push_back(at + 1);
    }
    fseek(file, start, SEEK_SET);
  }
  // The line (from 1) of a token of length n that was just read.
  int32_t LineBefore(FILE* file, size_t n) const {
    const long tokenStart = ftell(file) - static_cast<long>(n);
    return static_cast<int32_t>(std::upper_bound(starts_.begin(), starts_.end(), tokenStart) -
                                starts_.begin() + 1);
  }

 private:
  std::vector<long> starts_;  // offsets of the lines after the first
};

void LogTooLong(const char* file, const char* what, size_t maximum) {
  LogError("%s: %s longer than %zu characters; reading stopped there\n", file, what, maximum);
}
void FreeMapEntry(DataSourceMapEntry* entry) {
  free(entry->tableName);
  free(entry->connectionName);
  free(entry);
}

}  // namespace

// ---------------------------------------------------------------------------
// Data sources

bool LoadConnParamsEntryFromFile(const char* path) {
  // A record is ten tokens, then the rest of the line as the connection string. Tokens 2, 3, 4, 6,
  // 7, 8 and 9 give the DSN, user, password ("NULL" for none), connection name, provider, database
  // type and the YES flag; token 1 must be a decimal number, and tokens 0 and 5 are read but not
  // stored.
  return NoThrow<bool>("LoadConnParamsEntryFromFile", false, [&]() -> bool {
    FILE* file = OpenDataFile(path, "connparams.txt");
    if (!file) {
      LogError("Cannot open Connection Parameters File.\n");
      return false;
    }
    const char* fileName = path ? path : "connparams.txt";
    const LineCounter lines(file);
    std::string tokens[10];
    std::string rest;
    for (;;) {
      bool complete = true;
      bool badNumber = false;
      int32_t line = 0;
      // Stops at the first token that is missing, too long or (the second) not a number. The line
      // is taken from the first token, so messages name the line the record starts on.
      for (int i = 0; i < 10 && complete; ++i) {
        const TextRead read = ReadFileToken(file, &tokens[i], kMaxToken);
        if (read == TextRead::kTooLong) LogTooLong(fileName, "token", kMaxToken);
        complete = read == TextRead::kRead;
        if (complete && i == 0) line = lines.LineBefore(file, tokens[0].size());
        // The second token is a decimal number.
        if (complete && i == 1) {
          char* end = nullptr;
          strtol(tokens[1].c_str(), &end, 10);
          // The number must fill the whole token: "12" passes, while "12a" and "" fail, because
          // end must have moved and must stop on the terminating NUL. The parsed value itself is
          // not kept.
          complete = end && *end == '\0' && end != tokens[1].c_str();
          badNumber = !complete;
        }
      }
      if (badNumber) {
        // The line is left out; the next line is a record of its own.
        LogError("%s:%d: the second field \"%s\" is not a number: the line is left out\n", fileName,
                 static_cast<int>(line), tokens[1].c_str());
        // Skips the rest of the bad line so the next line is read as a new record; reaching the
        // end of the file here ends the load.
        if (ReadRestOfLine(file, &rest, kMaxRestOfLine) == TextRead::kEnd) break;
        continue;
      }
      if (!complete) {
        // The line is 0 when not even a first token was read, which is the normal end of the file,
        // so only a record cut short is logged.
        if (line > 0) {
          LogError(
              "%s:%d: a data source needs ten fields and a connection string; the file "
              "ends first\n",
              fileName, static_cast<int>(line));
        }
        break;
      }
      const TextRead read = ReadRestOfLine(file, &rest, kMaxRestOfLine);
      if (read == TextRead::kTooLong) LogTooLong(fileName, "connection string", kMaxRestOfLine - 1);
      // A connection string that is too long or missing ends the load; records added before it
      // stay in the list.
      if (read != TextRead::kRead) break;

      // YES in any letter case keeps the connection string; any other flag drops it.
      const bool useConnectionString = CompareStringNoCase(tokens[9].c_str(), "YES") == 0;
      // Drops the first character of the rest of the line; an empty rest yields an empty string
      // instead of throwing out_of_range.
      const std::string connectionString = rest.empty() ? std::string() : rest.substr(1);
      ConnParamsEntry* entry = CreateConnParamsEntry(
          tokens[2].c_str(), tokens[3].c_str(), tokens[4] == "NULL" ? nullptr : tokens[4].c_str(),
          tokens[6].c_str(), useConnectionString ? 1 : 0,
          useConnectionString ? connectionString.c_str() : nullptr, tokens[7].c_str(),
          tokens[8].c_str());
      // An entry that cannot be added is freed here, and one that cannot be created is skipped.
      // Once the file has opened, the result is true either way.
      if (entry && !AddConnParamsEntry(entry)) FreeConnParamsEntry(entry);
    }
    fclose(file);
    return true;
  });
}

ConnParamsEntry* CreateConnParamsEntry(const char* dsn, const char* userId, const char* password,
                                       const char* connectionName, uint8_t useConnectionString,
                                       const char* connectionString, const char* providerName,
                                       const char* dbType) {
  // Each text field is copied, so the caller keeps its own strings; the connection string is
  // stored only when useConnectionString is non-zero. A failed copy frees the partly filled entry,
  // whose other fields calloc left null, and returns null.
  return NoThrow<ConnParamsEntry*>("CreateConnParamsEntry", nullptr, [&]() -> ConnParamsEntry* {
    auto* entry = static_cast<ConnParamsEntry*>(calloc(1, sizeof(ConnParamsEntry)));
    if (!entry) return nullptr;
    entry->useConnectionString = useConnectionString;
    const bool copied =
        CopyField(dsn, &entry->dsn) && CopyField(userId, &entry->userId) &&
        CopyField(password, &entry->password) &&
        CopyField(connectionName, &entry->connectionName) &&
        CopyField(useConnectionString ? connectionString : nullptr, &entry->connectionString) &&
        CopyField(providerName, &entry->providerName) && CopyField(dbType, &entry->dbType);
    if (!copied) {
      FreeConnParamsEntry(entry);
      return nullptr;
    }
    return entry;
  });
}

void FreeConnParamsEntry(ConnParamsEntry* entry) {
  NoThrowVoid("FreeConnParamsEntry", [&]() {
    if (!entry) return;
    free(entry->dsn);
    free(entry->userId);
    free(entry->password);
    free(entry->connectionName);
    free(entry->connectionString);
    free(entry->providerName);
    free(entry->dbType);
    free(entry);
  });
}

// On true the list owns the entry; on false it stays the caller's, and the loaders free it.
bool AddConnParamsEntry(ConnParamsEntry* entry) {
  return NoThrow<bool>("AddConnParamsEntry", false, [&]() -> bool {
    if (!entry) return false;
    return AddElementData(&gs_connParams, entry) == kResultSuccess;
  });
}

// Removes and frees only the first entry whose name matches exactly; a null or unknown name gives
// false.
bool DeleteConnParamsEntry(const char* connectionName) {
  return NoThrow<bool>("DeleteConnParamsEntry", false, [&]() -> bool {
    if (!connectionName) return false;
    for (int32_t i = 0; i < gs_connParams.count; ++i) {
      auto* entry = static_cast<ConnParamsEntry*>(ElementAt(&gs_connParams, i)->data);
      if (entry->connectionName && strcmp(entry->connectionName, connectionName) == 0) {
        DeleteElementAt(&gs_connParams, i);
        FreeConnParamsEntry(entry);
        return true;
      }
    }
    return false;
  });
}

// The first exact, case-sensitive match. The pointer stays owned by the list and is freed with its
// entry.
ConnParamsEntry* GetConnParamsEntry(const char* connectionName) {
  return NoThrow<ConnParamsEntry*>("GetConnParamsEntry", nullptr, [&]() -> ConnParamsEntry* {
    if (!connectionName) return nullptr;
    for (VectorNode* n = gs_connParams.head; n; n = n->next) {
      auto* entry = static_cast<ConnParamsEntry*>(n->data);
      if (entry->connectionName && strcmp(entry->connectionName, connectionName) == 0) return entry;
    }
    return nullptr;
  });
}

// The default is the first entry added. Its name may be null, which is logged and then returned as
// it is.
const char* GetDefaultConnectionName() {
  return NoThrow<const char*>("GetDefaultConnectionName", nullptr, [&]() -> const char* {
    if (gs_connParams.count == 0) return nullptr;
    const auto* first = static_cast<ConnParamsEntry*>(ElementAt(&gs_connParams, 0)->data);
    if (!first->connectionName) LogError("Connection Name IS NULL\n");
    return first->connectionName;
  });
}

// Each entry leaves the list before it is freed, so the list ends empty but usable.
void FreeAllConnParamsEntries() {
  NoThrowVoid("FreeAllConnParamsEntries", [&]() {
    while (gs_connParams.count > 0) {
      auto* entry = static_cast<ConnParamsEntry*>(ElementAt(&gs_connParams, 0)->data);
      DeleteElementAt(&gs_connParams, 0);
      FreeConnParamsEntry(entry);
    }
  });
}

Vector* GetConnParamsList() {
  return NoThrow<Vector*>("GetConnParamsList", nullptr,
                          [&]() -> Vector* { return &gs_connParams; });
}

// ---------------------------------------------------------------------------
// The data-source map

bool LoadDataSourceMapEntryFromFile(const char* path) {
  // Each record is a table name followed by a data-source name. A table name that is not an
  // identifier, or a pair split over two lines, is only logged; the entry is still added.
  return NoThrow<bool>("LoadDataSourceMapEntryFromFile", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside LoadDataSourceMapEntryFromFile() @@@@@ \n");
    FILE* file = OpenDataFile(path, "dsn_table_map.txt");
    if (!file) {
      LogError("Cannot open DataSourceMap Entry File.\n");
      return false;
    }
    const char* fileName = path ? path : "dsn_table_map.txt";
    const LineCounter lines(file);
    std::string table;
    std::string connection;
    for (;;) {
      TextRead read = ReadFileToken(file, &table, kMaxToken);
      // The line comes from the table token and is 0 when none was read, so a normal end of file
      // logs nothing.
      const int32_t line = read == TextRead::kRead ? lines.LineBefore(file, table.size()) : 0;
      if (read == TextRead::kRead) read = ReadFileToken(file, &connection, kMaxToken);
      if (read == TextRead::kTooLong) LogTooLong(fileName, "token", kMaxToken);
      if (read == TextRead::kEnd && line > 0) {
        LogError("%s:%d: table %s has no data source: the file ends first\n", fileName,
                 static_cast<int>(line), table.c_str());
      }
      if (read != TextRead::kRead) break;
      if (lines.LineBefore(file, connection.size()) != line) {
        LogError("%s:%d: table %s and its data source %s are not on one line\n", fileName,
                 static_cast<int>(line), table.c_str(), connection.c_str());
      }
      if (!IsSqlIdentifier(table.c_str())) {
        LogError("%s:%d: table name \"%s\" is not an identifier\n", fileName,
                 static_cast<int>(line), table.c_str());
      }
      DataSourceMapEntry* entry = CreateDataSourceMapEntry(table.c_str(), connection.c_str());
      if (entry && !AddDataSourceMapEntry(entry)) FreeMapEntry(entry);
    }
    fclose(file);
    return true;
  });
}

DataSourceMapEntry* CreateDataSourceMapEntry(const char* tableName, const char* connectionName) {
  return NoThrow<DataSourceMapEntry*>(
      "CreateDataSourceMapEntry", nullptr, [&]() -> DataSourceMapEntry* {
        LogTrace("\n\t@@@@@ Inside CreateDataSourceMapEntry() @@@@@ \n");
        auto* entry = static_cast<DataSourceMapEntry*>(calloc(1, sizeof(DataSourceMapEntry)));
        if (!entry) return nullptr;
        if (!CopyField(tableName, &entry->tableName) ||
            !CopyField(connectionName, &entry->connectionName)) {
          FreeMapEntry(entry);
          return nullptr;
        }
        return entry;
      });
}

bool AddDataSourceMapEntry(DataSourceMapEntry* entry) {
  return NoThrow<bool>("AddDataSourceMapEntry", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside AddDataSourceMapEntry() @@@@@ \n");
    if (!entry) return false;
    return AddElementData(&gs_dataSourceMap, entry) == kResultSuccess;
  });
}

// Table names compare without letter case, unlike connection names. The first match wins, so a
// duplicate table added later is never returned.
DataSourceMapEntry* GetDataSourceMapEntry(const char* tableName) {
  return NoThrow<DataSourceMapEntry*>(
      "GetDataSourceMapEntry", nullptr, [&]() -> DataSourceMapEntry* {
        LogTrace("\n\t@@@@@ Inside GetDataSourceMapEntry() @@@@@ \n");
        if (!tableName) return nullptr;
        for (VectorNode* n = gs_dataSourceMap.head; n; n = n->next) {
          auto* entry = static_cast<DataSourceMapEntry*>(n->data);
          if (entry->tableName && CompareStringNoCase(entry->tableName, tableName) == 0)
            return entry;
        }
        return nullptr;
      });
}

// Removes and frees only the first case-insensitive match; a null or unknown name gives false.
bool DeleteDataSourceMapEntry(const char* tableName) {
  return NoThrow<bool>("DeleteDataSourceMapEntry", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside DeleteDataSourceMapEntry() @@@@@ \n");
    if (!tableName) return false;
    for (int32_t i = 0; i < gs_dataSourceMap.count; ++i) {
      auto* entry = static_cast<DataSourceMapEntry*>(ElementAt(&gs_dataSourceMap, i)->data);
      if (entry->tableName && CompareStringNoCase(entry->tableName, tableName) == 0) {
        DeleteElementAt(&gs_dataSourceMap, i);
        FreeMapEntry(entry);
        return true;
      }
    }
    return false;
  });
}

void FreeAllDataSourceMapEntries() {
  NoThrowVoid("FreeAllDataSourceMapEntries", [&]() {
    LogTrace("\n\t@@@@@ Inside FreeAllDataSourceMapEntries() @@@@@ \n");
    while (gs_dataSourceMap.count > 0) {
      auto* entry = static_cast<DataSourceMapEntry*>(ElementAt(&gs_dataSourceMap, 0)->data);
      DeleteElementAt(&gs_dataSourceMap, 0);
      FreeMapEntry(entry);
    }
  });
}

// A null or unmapped table is logged and gives null; the returned name belongs to the map entry.
const char* GetDataSourceName(const char* tableName) {
  return NoThrow<const char*>("GetDataSourceName", nullptr, [&]() -> const char* {
    DataSourceMapEntry* entry = GetDataSourceMapEntry(tableName);
    if (!entry) {
      LogError("No DataSourceMap Entry for Table name %s \n", tableName ? tableName : "(null)");
      return nullptr;
    }
    return entry->connectionName;
  });
}

// An unknown connection name gives null without a log, unlike GetDBType.
const char* GetProviderName(const char* connectionName) {
  return NoThrow<const char*>("GetProviderName", nullptr, [&]() -> const char* {
    ConnParamsEntry* entry = GetConnParamsEntry(connectionName);
    return entry ? entry->providerName : nullptr;
  });
}

const char* GetDBType(const char* connectionName) {
  return NoThrow<const char*>("GetDBType", nullptr, [&]() -> const char* {
    ConnParamsEntry* entry = GetConnParamsEntry(connectionName);
    if (!entry) {
      LogError("dbConnPtr is NULL for Connection Name %s \n",
               connectionName ? connectionName : "(null)");
      return nullptr;
    }
    return entry->dbType;
  });
}
