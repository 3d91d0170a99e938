// The commands of the tavrix tool; each returns the tool's exit status.
#pragma once

#include <string>
#include <vector>

#include "tools/tavrix/folder.h"

namespace tavrix_tool {

// Checks the data folder offline. werror makes warnings fail the exit status as errors do.
int RunCheck(const Options& options, bool werror);
int RunTables(const Options& options);
// table is looked up by name; an unknown table prints a message and returns kExitUsage.
int RunDescribe(const Options& options, const std::string& table);
int RunSql(const Options& options, const std::string& dialect,
           const std::vector<std::string>& tables);
int RunPing(const Options& options, const std::vector<std::string>& sources);
int RunSelect(const Options& options, const std::string& table, const std::string& criteria);
int RunDiff(const Options& options, const std::vector<std::string>& sources);
int RunMigrate(const Options& options, bool apply, const std::vector<std::string>& sources);
int RunExport(const Options& options, const std::vector<std::string>& tables,
              const std::string& output);
int RunImport(const Options& options, const std::string& path, bool dryRun);
int RunPersonality(const Options& options, const std::string& name);
int RunFetch(const Options& options, const std::string& name, const std::string& criteria);
// engine: "sqlite" or "firebird" (any case).
int RunInit(const Options& options, const std::string& directory, const std::string& engine);
// An empty sources list means every data source in connparams.txt. An empty output writes the
// dictionary to standard output, and an empty mapOutput writes no map.
int RunDictionary(const Options& options, const std::vector<std::string>& sources,
                  const std::string& output, const std::string& mapOutput);

}  // namespace tavrix_tool
