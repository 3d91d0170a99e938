// tavrix ping: connects to each data source and says what it reached, or
// the driver's SQLSTATE and message.  Passwords are never printed.
#include <tavrix/tavrix.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "tools/tavrix/commands.h"
#include "tools/tavrix/folder.h"

namespace tavrix_tool {

// Each data source in the connection list is opened and closed, and the result is reported as
// server info or the logged errors, either as text lines or as one JSON array. Asked-for names
// missing from the list give kExitUsage.
int RunPing(const Options& options, const std::vector<std::string>& sources) {
  const std::string folder = DataFolder(options);
  if (folder.empty()) return kExitFile;
  LibraryLog log;
  InitDBProvider();
  std::vector<std::string> files;
  if (!LoadFolder(options, folder, &files)) return kExitFile;
  // Errors logged while loading the folder are discarded, so only connection errors reach the
  // report below.
  log.Take();
  int status = kExitClean;
  nlohmann::json results = nlohmann::json::array();
  // asked is a copy that loses each name as it is matched, so the names left after the loop were
  // never found; a name given twice is matched only once.
  std::vector<std::string> asked = sources;
  Vector* list = GetConnParamsList();
  for (VectorNode* n = list ? list->head : nullptr; n; n = n->next) {
    auto* source = static_cast<ConnParamsEntry*>(n->data);
    const std::string name = source->connectionName ? source->connectionName : "";
    // With no names given, every listed source is pinged.
    if (!sources.empty()) {
      const auto at = std::find(asked.begin(), asked.end(), name);
      if (at == asked.end()) continue;
      asked.erase(at);
    }
    ConnectionHandle* connection = OpenDBConnection(source);
    std::string outcome;
    bool ok = connection != nullptr;
    if (ok) {
      char* info = ODBCGetServerInfo(connection);
      outcome = info ? info : "connected";
      free(info);
      CloseDBConnection(connection);
    } else {
      // On failure, the errors logged during the open are joined with "; ", for example "a; b".
      for (const LoggedError& e : log.Take()) {
        if (!outcome.empty()) outcome += "; ";
        outcome += e.text;
      }
      if (outcome.empty()) outcome = "the connection could not be opened";
      // Any failed connection sets kExitDataSource, but a missing name found after the loop
      // replaces it with kExitUsage.
      status = kExitDataSource;
    }
    if (Json(options)) {
      results.push_back({{"dataSource", name}, {"ok", ok}, {"result", outcome}});
    } else {
      std::cout << name << ": " << (ok ? "ok: " : "failed: ") << outcome << "\n";
    }
  }
  for (const std::string& missing : asked) {
    std::cerr << "tavrix ping: no data source " << missing << " in connparams.txt\n";
    status = kExitUsage;
  }
  if (Json(options)) std::cout << results.dump(2) << "\n";
  FreeAllConnParamsEntries();
  FreeAllDataSourceMapEntries();
  FreeAllTableDefns();
  return status;
}

}  // namespace tavrix_tool
