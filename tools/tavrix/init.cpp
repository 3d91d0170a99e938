// tavrix init: a new library root with a one-table dictionary and an
// embedded data source (SQLite, or Firebird's embedded engine) whose
// database file lies under the root; the data source's DSN is in the root's
// own odbc.ini, which the tool uses when ODBCINI is not set.
#include <sys/stat.h>
#include <tavrix/tavrix.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/tavrix/commands.h"
#include "tools/tavrix/folder.h"

namespace tavrix_tool {

namespace {

bool Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// Connects once with the driver's request to make the database when it is
// not there.
bool MakeFirebirdDatabase(const std::string& path) {
  const std::string text = "DRIVER={Firebird};CREATE_DB=" + path + ";CHARSET=UTF8;UID=SYSDBA";
  LibraryLog log;
  InitDBProvider();
  ConnParamsEntry* entry =
      CreateConnParamsEntry("", "SYSDBA", nullptr, "init", 1, text.c_str(), "ODBC", "FIREBIRD");
  if (!entry) return false;
  ConnectionHandle* connection = OpenDBConnection(entry);
  const bool made = connection != nullptr;
  if (connection) CloseDBConnection(connection);
  FreeConnParamsEntry(entry);
  if (!made) {
    for (const LoggedError& e : log.Take()) std::cerr << "tavrix init: " << e.text << "\n";
  }
  return made;
}

}  // namespace

int RunInit(const Options& /*options*/, const std::string& directory, const std::string& engine) {
  std::string lower = engine;
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  const bool firebird = lower == "firebird";
  const std::string data = directory + "/data";
  if (MakeDirectoryPath(data.c_str()) > 1) {
    std::cerr << "tavrix init: cannot make " << data << "\n";
    return kExitFile;
  }
  char absolute[4096];
#ifdef _WIN32
  if (!_fullpath(absolute, directory.c_str(), sizeof absolute)) {
#else
  if (!realpath(directory.c_str(), absolute)) {
#endif
    std::cerr << "tavrix init: cannot resolve " << directory << "\n";
    return kExitFile;
  }
  struct stat info {};
  if (stat((data + "/datadictionary.txt").c_str(), &info) == 0) {
    std::cerr << "tavrix init: " << data << " already holds a data dictionary; nothing written\n";
    return kExitUsage;
  }
  const bool written =
      Write(data + "/datadictionary.txt", "tables.xml\n") &&
      Write(data + "/tables.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<data-dictionary>\n"
            "  <description>A new Tavrix data folder</description>\n"
            "  <table name=\"Note\">\n"
            "    <description>One note</description>\n"
            "    <columns>\n"
            "      <column name=\"NoteId\">\n"
            "        <data-type>BIGINT</data-type>\n"
            "        <nullable>false</nullable>\n"
            "        <uniquevalue-generation><generator-name>NoteId</generator-name>"
            "</uniquevalue-generation>\n"
            "      </column>\n"
            "      <column name=\"Text\"><data-type>CHAR</data-type><max-size>200</max-size>"
            "</column>\n"
            "      <column name=\"Written\"><data-type>DATETIME</data-type></column>\n"
            "    </columns>\n"
            "    <primary-key><primary-key-column>NoteId</primary-key-column></primary-key>\n"
            "  </table>\n"
            "</data-dictionary>\n") &&
      Write(data + "/dsn_table_map.txt", "Note main\n") &&
      Write(data + "/connparams.txt",
            firebird ? "main 1 tavrix_main SYSDBA NULL x main ODBC FIREBIRD no\n"
                     : "main 1 tavrix_main NULL NULL x main ODBC SQLITE no\n") &&
      Write(std::string(absolute) + "/odbc.ini",
            firebird ? std::string("[tavrix_main]\nDriver=Firebird\nDbname=") + absolute +
                           "/tavrix.fdb\nCharset=UTF8\nUser=SYSDBA\n"
                     : std::string("[tavrix_main]\nDriver=SQLite3\nDatabase=") + absolute +
                           "/tavrix.db\n") &&
      Write(data + "/loadtablelist.txt", "Note\n");
  if (!written) {
    std::cerr << "tavrix init: cannot write the files of " << data << "\n";
    return kExitFile;
  }
  const std::string database = std::string(absolute) + (firebird ? "/tavrix.fdb" : "/tavrix.db");
  // Firebird's embedded engine opens only a database that exists: the
  // driver makes it (in UTF8) on a first connection that asks for it.
  if (firebird && !MakeFirebirdDatabase(database)) {
    std::cerr << "tavrix init: cannot make the Firebird database " << database
              << " (is the Firebird ODBC driver installed and registered as Firebird?)\n";
    return kExitDataSource;
  }
  std::cout << "a new library root in " << absolute << ": data/ with the table Note, and the "
            << (firebird ? "Firebird" : "SQLite") << " data source main (DSN tavrix_main in "
            << absolute << "/odbc.ini, database " << database << ")\n";
  return kExitClean;
}

}  // namespace tavrix_tool
