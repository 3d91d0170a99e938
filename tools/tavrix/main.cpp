// The tavrix command: a tool for the people who write Tavrix data folders,
// built on the library's public interface only.
//   tavrix [--root DIR] [--format text|json] COMMAND [ARGS]
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tools/tavrix/commands.h"
#include "tools/tavrix/folder.h"

namespace {

using namespace tavrix_tool;

// A root's own odbc.ini (as tavrix init writes it) names its data sources
// when the caller has not chosen one.
void UseRootOdbcIni(const std::string& root) {
  const char* chosen = getenv("ODBCINI");
  // A non-empty ODBCINI set by the caller always wins; without --root, nothing changes.
  if (root.empty() || (chosen && *chosen)) return;
  const std::string ini = root + "/odbc.ini";
  struct stat info {};
  if (stat(ini.c_str(), &info) != 0) return;
#ifdef _WIN32
  _putenv_s("ODBCINI", ini.c_str());
#else
  // Only reached when ODBCINI is unset or empty, so overwriting it loses nothing.
  setenv("ODBCINI", ini.c_str(), 1);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "tavrix: check a Tavrix data folder and point at the line, describe it, print its SQL,\n"
      "reach its data sources, and select rows.  The data folder is ../data beside the working\n"
      "directory, else <root>/data.",
      "tavrix"};
  // Exactly one command must be given; fallthrough lets the parent's --root and --format also
  // appear after the command name.
  app.require_subcommand(1);
  app.fallthrough();
  Options options;
  app.add_option("--root", options.root, "the library root whose data/ folder to use");
  // capture_default_str shows the default, text, in the help output.
  app.add_option("--format", options.format, "output: text or json (select: also csv, xml)")
      ->capture_default_str();

  // Commands share variables for their positional arguments and options, for example sources for
  // ping, diff, migrate and dictionary; this works because only one command is parsed.
  bool werror = false;
  auto* check =
      app.add_subcommand("check",
                         "read every file of the data folder offline and report each mistake as "
                         "FILE:LINE: error|warning: TEXT; exit status 1 when there is an error");
  check->add_flag("--werror", werror, "warnings count as errors");

  auto* tables = app.add_subcommand("tables", "list the tables of the data dictionary");

  std::string table;
  auto* describe = app.add_subcommand(
      "describe", "a table's columns, key, foreign keys, data source and where it is defined");
  describe->add_option("TABLE", table, "the table")->required();

  std::string dialect;
  std::vector<std::string> names;
  auto* sql = app.add_subcommand("sql", "the CREATE TABLE texts the library runs for the tables");
  sql->add_option("--dialect", dialect,
                  "MYSQL, PGSQL, SQLITE or FIREBIRD (default: each "
                  "table's data source)");
  sql->add_option("TABLE", names, "tables (default: all)");

  std::vector<std::string> sources;
  auto* ping = app.add_subcommand(
      "ping", "connect to each data source and print the driver and database it reaches");
  ping->add_option("DATASOURCE", sources, "data sources (default: all)");

  bool apply = false;
  auto* diff = app.add_subcommand(
      "diff",
      "the data dictionary against each database's catalog: missing tables and "
      "columns, sizes and nullability that differ; exit status 1 when they differ");
  diff->add_option("DATASOURCE", sources, "data sources (default: all)");
  auto* migrate = app.add_subcommand(
      "migrate",
      "print, and with --apply run, the statements that add the tables and columns "
      "a database lacks (never a drop or a change)");
  migrate->add_flag("--apply", apply,
                    "run them, in one transaction per data source where the "
                    "engine allows it");
  migrate->add_option("DATASOURCE", sources, "data sources (default: all)");

  std::string criteria;
  auto* select = app.add_subcommand(
      "select", "a table loaded from its data source and the rows matching criteria text");
  select->add_option("TABLE", table, "the table")->required();
  select->add_option("CRITERIA", criteria, "criteria text, such as \"QTY > 5 and NAME = 'x'\"");
  // select binds its own --format to the same options.format, so csv and xml reach the check below
  // only through select.
  select->add_option("--format", options.format, "text, csv, json or xml");

  std::string output;
  auto* exportCommand =
      app.add_subcommand("export",
                         "whole tables, loaded from their data sources, as the table-data XML that "
                         "import reads back");
  exportCommand->add_option("TABLE", names, "the tables (default: every table of the dictionary)");
  exportCommand->add_option("-o", output, "the file to write (default: standard output)");
  std::string file;
  bool dryRun = false;
  auto* importCommand = app.add_subcommand(
      "import",
      "a table-data XML file read into the tables and saved, one transaction per "
      "table, with the rows counted per table");
  importCommand->add_option("FILE", file, "the file")->required();
  importCommand->add_flag("--dry-run", dryRun, "read and count only; nothing is written");

  std::string personalityName;
  auto* personality = app.add_subcommand(
      "personality", "the personalities, or one with its tables and the select it builds");
  personality->add_option("NAME", personalityName, "a personality");
  auto* fetch = app.add_subcommand(
      "fetch", "a personality's data object fetched from the database and listed table by table");
  fetch->add_option("NAME", personalityName, "the personality")->required();
  fetch->add_option("CRITERIA", criteria, "criteria text on the dominant table's columns");

  std::string directory;
  std::string engine = "sqlite";
  auto* init = app.add_subcommand(
      "init",
      "make a new library root: DIR/data with a one-table dictionary and an embedded "
      "database (SQLite, or Firebird with --engine firebird) as its data source");
  init->add_option("DIR", directory, "the new root")->required();
  // The validator accepts the engine in any case; RunInit lowercases it again before comparing.
  init->add_option("--engine", engine, "the embedded database: sqlite (the default) or firebird")
      ->check(CLI::IsMember({"sqlite", "firebird"}, CLI::ignore_case));

  std::string mapOutput;
  auto* dictionary = app.add_subcommand(
      "dictionary",
      "a data dictionary written from the databases' own catalogs: every table with its "
      "columns (the nearest accepted type, a comment where it is not exact), sizes, "
      "nullability, primary key and foreign keys");
  dictionary->add_option("DATASOURCE", sources, "data sources (default: all)");
  dictionary->add_option("-o", output, "the file to write (default: standard output)");
  dictionary->add_option("--map", mapOutput,
                         "also write the tables' data-source map (dsn_table_map.txt lines) here");

  std::string topic;
  auto* help = app.add_subcommand("help", "help on the tool or on one command");
  help->add_option("COMMAND", topic, "a command");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the parse error; the status is still forced to kExitUsage (2).
    app.exit(e);
    return kExitUsage;
  }
  // For every other command, only text and json are accepted.
  if (options.format != "text" && options.format != "json" && !select->parsed()) {
    std::cerr << "tavrix: unknown format " << options.format << " (text or json)\n";
    return kExitUsage;
  }
  // This runs before any command, so the connections opened later read the root's odbc.ini.
  UseRootOdbcIni(options.root);

  if (help->parsed()) {
    if (topic.empty()) {
      // The overview with every command, as --help prints it (help() on
      // the parsed app would describe the help command itself).
      std::cout << app.get_formatter()->make_help(&app, "tavrix", CLI::AppFormatMode::Normal);
      return kExitClean;
    }
    // An empty filter returns every subcommand, so help finds any command by its exact name.
    for (CLI::App* command : app.get_subcommands({})) {
      if (command->get_name() == topic) {
        std::cout << command->help();
        return kExitClean;
      }
    }
    std::cerr << "tavrix help: no command " << topic << "\n";
    return kExitUsage;
  }
  // The command that was parsed picks the Run function, and its status becomes the exit status;
  // the final kExitUsage is reached only if none matched.
  if (check->parsed()) return RunCheck(options, werror);
  if (tables->parsed()) return RunTables(options);
  if (describe->parsed()) return RunDescribe(options, table);
  if (sql->parsed()) return RunSql(options, dialect, names);
  if (ping->parsed()) return RunPing(options, sources);
  if (select->parsed()) return RunSelect(options, table, criteria);
  if (diff->parsed()) return RunDiff(options, sources);
  if (personality->parsed()) return RunPersonality(options, personalityName);
  if (fetch->parsed()) return RunFetch(options, personalityName, criteria);
  if (exportCommand->parsed()) return RunExport(options, names, output);
  if (importCommand->parsed()) return RunImport(options, file, dryRun);
  if (migrate->parsed()) return RunMigrate(options, apply, sources);
  if (init->parsed()) return RunInit(options, directory, engine);
  if (dictionary->parsed()) return RunDictionary(options, sources, output, mapOutput);
  return kExitUsage;
}
