/*
 * Registers ODBC data sources with the installer. CreateDSNsFromFile reads lines of six
 * whitespace-separated tokens (data source, description, server, user, password, database),
 * followed by the driver name as the rest of the line, and hands each line to CreateDSN. CreateDSN
 * builds the NUL-separated attribute list and calls SQLConfigDataSource.
 */
#include "database/odbc_provider.h"

#include <cstdio>
#include <string>
#include <vector>

#include "model/text_reader.h"
#include "runtime/conversions.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

// The ODBC headers need the Windows types on Windows.  They come last, so
// their macros reach none of the declarations above.
#ifdef _WIN32
#include <windows.h>
#endif
#include <odbcinst.h>
#include <sql.h>

namespace {

// Longest token and driver name of a DSN file, and longest attribute list.
constexpr size_t kMaxToken = 255;
constexpr size_t kMaxRestOfLine = 254;
constexpr size_t kMaxAttributes = 255;

}  // namespace

bool CreateDSNsFromFile(const char* path) {
  return NoThrow<bool>("CreateDSNsFromFile", false, [&]() -> bool {
    FILE* file = path ? fopen(path, "r") : nullptr;
    if (!file) {
      LogError("Error opening File %s \n", path ? path : "(null)");
      return false;
    }
    // Reused for every line; each read overwrites them.
    std::string tokens[6];
    std::string driver;
    for (;;) {
      bool complete = true;
      for (int i = 0; i < 6 && complete; ++i) {
        const TextRead read = ReadFileToken(file, &tokens[i], kMaxToken);
        if (read == TextRead::kTooLong) {
          LogError("%s: token longer than %zu characters; reading stopped there\n", path,
                   kMaxToken);
        }
        complete = read == TextRead::kRead;
      }
      // End of file or an overlong token ends reading, and the tokens of a partial last line are
      // dropped.
      if (!complete) break;
      const TextRead read = ReadRestOfLine(file, &driver, kMaxRestOfLine);
      if (read == TextRead::kTooLong) {
        LogError("%s: driver name longer than %zu characters; reading stopped there\n", path,
                 kMaxRestOfLine);
      }
      if (read != TextRead::kRead) break;
      // Drops the blanks between the sixth token and the driver name, so "  SQLite3" becomes
      // "SQLite3".
      driver.erase(0, driver.find_first_not_of(" \t"));
      if (!CreateDSN(tokens[0].c_str(), tokens[1].c_str(), tokens[2].c_str(), tokens[3].c_str(),
                     tokens[4].c_str(), tokens[5].c_str(), driver.c_str())) {
        // A data source that fails is logged, and the lines after it are still read.
        LogError("Creating DSN %s Failed\n", tokens[0].c_str());
      }
    }
    fclose(file);
    // Also true when some data sources failed; false only when the file cannot be opened.
    return true;
  });
}

bool CreateDSN(const char* dsn, const char* description, const char* server, const char* user,
               const char* password, const char* database, const char* driverName) {
  return NoThrow<bool>("CreateDSN", false, [&]() -> bool {
    if (!driverName || !dsn) {
      LogError("DriverName or DSN name is NULL \n");
      return false;
    }
    const char* const keys[] = {"DSN", "DESCRIPTION", "SERVER", "UID", "PWD", "DATABASE"};
    const char* const values[] = {dsn, description, server, user, password, database};
    // The installer reads NUL-separated pairs ended by a second NUL; each
    // value stays whole inside its pair, whatever it holds.
    std::vector<char> pairs;
    size_t length = 0;
    for (int i = 0; i < 6; ++i) {
      // A missing value, or one spelled NULL in any case, leaves out its key entirely.
      if (!values[i] || CompareStringNoCase(values[i], "NULL") == 0) continue;
      const std::string pair = std::string(keys[i]) + "=" + values[i];
      pairs.insert(pairs.end(), pair.begin(), pair.end());
      pairs.push_back('\0');
      // Each pair counts with its NUL, so "DSN=a" adds 6; the closing NUL is not counted against
      // the limit.
      length += pair.size() + 1;
    }
    if (length > kMaxAttributes) {
      LogError("Attributes of DSN %s longer than %zu characters refused\n", dsn, kMaxAttributes);
      return false;
    }
    // With no pairs, the list is just the two closing NULs.
    if (pairs.empty()) pairs.push_back('\0');
    pairs.push_back('\0');
    // No window is given, so the installer shows no dialog.
    if (!SQLConfigDataSource(nullptr, ODBC_ADD_DSN, driverName, pairs.data())) {
      LogError("SQLConfigDataSource returned FALSE \n");
      DWORD code = 0;
      char message[SQL_MAX_MESSAGE_LENGTH] = {0};
      WORD length = 0;
      // Only the installer's first error record is read, at DEBUG.
      if (SQLInstallerError(1, &code, message, sizeof(message), &length) == SQL_SUCCESS) {
        LogDebug("ODBC installer: %lu %s\n", static_cast<unsigned long>(code), message);
      }
      return false;
    }
    return true;
  });
}
