/*
 * Builds the ODBC setting that the test programs share, plus the helpers that act on it. On the
 * first call of OdbcTestDirectory, a temporary directory receives three things: an odbcinst.ini
 * copied from the machine with a SQLite setup section added, an odbc.ini with one data source per
 * engine and node (server details come from the state file that ServerValues parses), and an
 * embedded Firebird database when one can be made. ODBCSYSINI and ODBCINI then point there, and
 * the directory is removed at exit. The Details functions build on that directory and report
 * through notRunning when their servers are absent. RunServers hands the kill, pause, restart and
 * promote requests to the server script.
 */
#include "tests/support/odbc_env.h"

#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "database/db_provider.h"
#include "database/odbc_provider.h"
#include "database/sql_dialect.h"
#include "tests/support/test_support.h"

// SpawnSelf reads environ to give the child this process's environment, including the ODBCSYSINI
// and ODBCINI that SetUp sets.
extern char** environ;

namespace hvtest {
namespace {

// The assignments of db-servers.sh's state file; a missing name reads as
// an empty text.
class ServerValues {
 public:
  // Reads the state file on each construction, so every caller sees the file as it is at that
  // moment. Each line splits at its first '=', so "PG_PORT=5432" gives key PG_PORT and value 5432,
  // and a value may itself hold '='. Lines with no '=' are dropped, and a later line with the same
  // name replaces an earlier one. A missing file leaves the map empty.
  ServerValues() {
    const std::string path = std::string(HV_DB_STATE_DIR) + "/env";
    if (!FileExists(path)) return;
    for (const std::string& line : SplitLines(ReadFile(path))) {
      const size_t equals = line.find('=');
      if (equals != std::string::npos) values_[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  // EngineDetails takes an empty map to mean the servers were never started.
  bool empty() const { return values_.empty(); }
  std::string operator()(const char* key) const {
    auto found = values_.find(key);
    return found == values_.end() ? std::string() : found->second;
  }

 private:
  std::map<std::string, std::string> values_;
};

// mkdtemp replaces the XXXXXX in place and makes a fresh directory; on failure the tests fall back
// to /tmp itself.
std::string MakeDirectory() {
  char pattern[] = "/tmp/hvodbc.XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? made : "/tmp";
}

void RemoveDirectory() {
  const std::string& dir = OdbcTestDirectory();
  // Only a directory that MakeDirectory actually made carries this prefix, so the /tmp fallback is
  // never removed.
  if (dir.rfind("/tmp/hvodbc.", 0) == 0) {
    const std::string command = "rm -rf '" + dir + "'";
    if (system(command.c_str()) != 0) return;
  }
}

// Firebird embedded, without a server: a private Firebird root in the
// test directory (Debian's plugins and messages, a firebird.conf of its own
// whose SuperClassic mode lets several processes share a database file),
// chosen with FIREBIRD for this process and the workers it starts, and a
// new UTF8 database made with isql-fb.  False when Firebird is missing.
bool SetUpFirebird(const std::string& dir) {
  // HV_MULTIARCH is joined in by string-literal concatenation. Whether the engine plugin exists
  // decides whether Firebird can run embedded at all.
  const std::string home = "/usr/lib/" HV_MULTIARCH "/firebird/3.0";
  if (!FileExists(home + "/plugins/libEngine12.so")) return false;
  const std::string root = dir + "/firebird";
  MakeDirs(root + "/lock");
  // Links rather than copies, so the private root uses the installed plugins and messages. Any
  // link that fails, for instance because the name already exists, gives up on Firebird.
  for (const char* part : {"firebird.msg", "plugins", "intl", "plugins.conf"}) {
    if (symlink((home + "/" + part).c_str(), (root + "/" + part).c_str()) != 0) return false;
  }
  WriteFile(root + "/firebird.conf", "ServerMode = SuperClassic\n");
  // Set with overwrite before isql-fb runs, so the creating tool and any worker started later by
  // SpawnSelf both open this root and lock directory.
  setenv("FIREBIRD", root.c_str(), 1);
  setenv("FIREBIRD_LOCK", (root + "/lock").c_str(), 1);
  WriteFile(dir + "/create.sql",
            "create database '" + dir + "/tavrix.fdb' user 'SYSDBA' default character set utf8;\n");
  const std::string command =
      "isql-fb -q -i '" + dir + "/create.sql' >'" + dir + "/create.log' 2>&1";
  // Both checks are needed: a zero exit status alone does not show that the database file was
  // written.
  return system(command.c_str()) == 0 && FileExists(dir + "/tavrix.fdb");
}

// Runs once, from OdbcTestDirectory's static initializer. The environment variables are set last,
// after both ini files are complete.
std::string SetUp() {
  const std::string dir = MakeDirectory();
  // The drivers the machine's packages registered, under their own names;
  // the SQLite driver gets the tests' setup library for the installer.
  std::string drivers = FileExists("/etc/odbcinst.ini") ? ReadFile("/etc/odbcinst.ini") : "";
  drivers += "\n[SQLite3 Setup]\nDriver=";
  // This search cannot match the "[SQLite3 Setup]" text just appended, because a space, not ']',
  // follows the name there.
  const size_t sqlite = drivers.find("[SQLite3]");
  std::string sqliteDriver = "libsqlite3odbc.so";
  if (sqlite != std::string::npos) {
    const size_t key = drivers.find("Driver=", sqlite);
    if (key != std::string::npos) {
      // key + 7 skips "Driver=". For "Driver=libsqlite3odbc.so\n" the length is the newline
      // position minus key minus 7, which leaves the bare library name.
      sqliteDriver = drivers.substr(key + 7, drivers.find('\n', key) - key - 7);
    }
  }
  drivers += sqliteDriver + "\nSetup=" HV_ODBC_SETUP_LIBRARY "\n";
  WriteFile(dir + "/odbcinst.ini", drivers);
  // Missing state values read as empty, so the data sources of servers that are not running are
  // still written, just with empty fields.
  const ServerValues get;
  std::ostringstream ini;
  ini << "[tavrix_sqlite]\nDriver=SQLite3\nDatabase=" << dir << "/tavrix.db\n\n";
  ini << "[tavrix_pg]\nDriver=PostgreSQL ANSI\nServername=" << get("PG_SOCKET_DIR")
      << "\nPort=" << get("PG_PORT") << "\nDatabase=" << get("PG_DATABASE") << "\n\n";
  ini << "[tavrix_mariadb]\nDriver=MariaDB Unicode\nSocket=" << get("MARIADB_SOCKET")
      << "\nDatabase=" << get("MARIADB_DATABASE") << "\n\n";
  // The Galera cluster through its server list, and each node alone.
  ini << "[tavrix_galera]\nDriver=MariaDB Unicode\nSERVER=" << get("GALERA_SERVERS")
      << "\nDatabase=" << get("MARIADB_DATABASE") << "\n\n";
  // The ports come from appending the node digit to "331", giving 3311 to 3313; the PostgreSQL
  // pair below gets 5441 and 5442 the same way.
  for (const char* n : {"1", "2", "3"}) {
    ini << "[tavrix_galera" << n << "]\nDriver=MariaDB Unicode\nSERVER=127.0.0.1\nPORT=331" << n
        << "\nDatabase=" << get("MARIADB_DATABASE") << "\n\n";
  }
  // The PostgreSQL pair through its server list, and each node alone.
  ini << "[tavrix_pgpair]\nDriver=PostgreSQL ANSI\nServername=" << get("PG_PAIR_SERVERS")
      << "\nPort=" << get("PG_PAIR_PORTS") << "\nDatabase=" << get("PG_DATABASE")
      << "\nPqopt=target_session_attrs=read-write\n\n";
  for (const char* n : {"1", "2"}) {
    ini << "[tavrix_pgpair" << n << "]\nDriver=PostgreSQL ANSI\nServername=127.0.0.1\nPort=544" << n
        << "\nDatabase=" << get("PG_DATABASE") << "\n\n";
  }
  // The Firebird server of db-servers.sh, for the suites that take it away.
  if (!get("FIREBIRD_DATABASE").empty()) {
    ini << "[tavrix_firebird_server]\nDriver=Firebird\nDbname=" << get("FIREBIRD_DATABASE")
        << "\nCharset=UTF8\n\n";
  }
  // The embedded data source is written only when SetUpFirebird succeeded; EngineDetails later
  // checks the database file to report that failure.
  if (SetUpFirebird(dir)) {
    ini << "[tavrix_firebird]\nDriver=Firebird\nDbname=" << dir
        << "/tavrix.fdb\nCharset=UTF8\nUser=SYSDBA\n\n";
  }
  WriteFile(dir + "/odbc.ini", ini.str());
  // ODBCSYSINI names the directory that holds odbcinst.ini; ODBCINI names the odbc.ini file
  // itself.
  setenv("ODBCSYSINI", dir.c_str(), 1);
  setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
  return dir;
}

// The script receives the command, the state directory and an optional mode, and its output is
// discarded. Returns true only for exit status 0. With the default empty mode the line simply ends
// in a space.
bool RunServers(const char* command, const char* mode = "") {
  const std::string line = std::string("'") + HV_SOURCE_DIR + "/scripts/db-servers.sh' " + command +
                           " '" + HV_DB_STATE_DIR + "' " + mode + " >/dev/null";
  return system(line.c_str()) == 0;
}

// MariaDB, SQLite and any other engine that is neither PostgreSQL nor Firebird all map to the
// "maria" commands.
const char* ServerSuffix(Engine engine) {
  return engine == Engine::kPostgres ? "pg" : engine == Engine::kFirebird ? "firebird" : "maria";
}

}  // namespace

const std::string& OdbcTestDirectory() {
  // A function-local static, initialised once, so every suite and every call in the process shares
  // one directory.
  static const std::string dir = [] {
    std::string made = SetUp();
    return made;
  }();
  // Registered only after dir is fully built, so at exit RemoveDirectory runs before dir's
  // destructor and can still read it.
  static const bool cleanup = (atexit(RemoveDirectory), true);
  (void)cleanup;
  return dir;
}

// Calls OdbcTestDirectory first so the ini files and environment exist before any connection
// string is used.
OdbcEngine EngineDetails(Engine engine, std::string* notRunning) {
  const std::string& dir = OdbcTestDirectory();
  const ServerValues get;
  // Cleared first, so an empty notRunning on return means the engine can be used.
  notRunning->clear();
  const std::string how = std::string("the database servers are not running (state ") +
                          HV_DB_STATE_DIR +
                          "/env missing): start them with scripts/db-servers.sh "
                          "start " +
                          HV_DB_STATE_DIR;
  switch (engine) {
    // SQLite needs no server, so notRunning stays empty here; its database file lives in the test
    // directory.
    case Engine::kSqlite:
      return {engine,
              "SQLite",
              "tavrix_sqlite",
              "SQLITE",
              "",
              "",
              "DRIVER={SQLite3};Database=" + dir + "/tavrix.db"};
    case Engine::kPostgres:
      // The details are still returned in full, with empty fields, so the caller decides to fail
      // from notRunning alone.
      if (get.empty()) *notRunning = how;
      return {engine,
              "PostgreSQL",
              "tavrix_pg",
              "PGSQL",
              get("PG_USER"),
              "",
              "DRIVER={PostgreSQL ANSI};Servername=" + get("PG_SOCKET_DIR") + ";Port=" +
                  get("PG_PORT") + ";Database=" + get("PG_DATABASE") + ";UID=" + get("PG_USER")};
    case Engine::kFirebird:
      // Embedded Firebird depends on the file SetUpFirebird made, not on the state file;
      // create.log keeps isql-fb's output for diagnosis.
      if (!FileExists(dir + "/tavrix.fdb")) {
        *notRunning = "Firebird is not set up (no embedded engine or isql-fb; see " + dir +
                      "/create.log): run scripts/setup.sh";
      }
      return {engine,
              "Firebird",
              "tavrix_firebird",
              "FIREBIRD",
              "SYSDBA",
              "",
              "DRIVER={Firebird};Dbname=" + dir + "/tavrix.fdb;Charset=UTF8;UID=SYSDBA"};
    case Engine::kMariaDb:
      if (get.empty()) *notRunning = how;
      return {engine,
              "MariaDB",
              "tavrix_mariadb",
              "MYSQL",
              get("MARIADB_USER"),
              get("MARIADB_PASSWORD"),
              "DRIVER={MariaDB Unicode};Socket=" + get("MARIADB_SOCKET") +
                  ";Database=" + get("MARIADB_DATABASE") + ";UID=" + get("MARIADB_USER") +
                  ";PWD=" + get("MARIADB_PASSWORD")};
  }
  // Reached only for a value outside the four enumerators, and then every field is
  // value-initialised.
  return {};
}

OdbcEngine FirebirdServerDetails(std::string* notRunning) {
  // The result is unused; the call only ensures that the odbc.ini holding tavrix_firebird_server
  // exists and is selected.
  OdbcTestDirectory();
  const ServerValues get;
  notRunning->clear();
  if (get("FIREBIRD_DATABASE").empty()) {
    *notRunning = std::string("the Firebird server is not running (no FIREBIRD_DATABASE in ") +
                  HV_DB_STATE_DIR + "/env): start the servers with scripts/db-servers.sh start " +
                  HV_DB_STATE_DIR;
  }
  return {Engine::kFirebird,
          "Firebird",
          "tavrix_firebird_server",
          "FIREBIRD",
          get("FIREBIRD_USER"),
          get("FIREBIRD_PASSWORD"),
          "DRIVER={Firebird};Dbname=" + get("FIREBIRD_DATABASE") +
              ";Charset=UTF8;UID=" + get("FIREBIRD_USER") + ";PWD=" + get("FIREBIRD_PASSWORD")};
}

OdbcEngine GaleraDetails(int node, std::string* notRunning) {
  OdbcTestDirectory();
  const ServerValues get;
  notRunning->clear();
  if (get("GALERA_SERVERS").empty()) {
    *notRunning = std::string("the Galera cluster is not running (") + HV_DB_STATE_DIR +
                  "/env names no GALERA_SERVERS): start it with scripts/db-servers.sh start " +
                  HV_DB_STATE_DIR;
  }
  // Index 0 is the cluster through its server list, and a node outside 0 to 3 falls back to it.
  // The connection string stays empty, so connections go through the data source name alone.
  static const char* const kDsns[] = {"tavrix_galera", "tavrix_galera1", "tavrix_galera2",
                                      "tavrix_galera3"};
  return {Engine::kMariaDb,
          "Galera",
          kDsns[node >= 0 && node <= 3 ? node : 0],
          "MYSQL",
          get("MARIADB_USER"),
          get("MARIADB_PASSWORD"),
          ""};
}

bool KillGaleraNode(int node) {
  return RunServers("kill-galera-node", std::to_string(node).c_str());
}

bool StartGaleraNode(int node) {
  return RunServers("start-galera-node", std::to_string(node).c_str());
}

OdbcEngine PgPairDetails(int node, std::string* notRunning) {
  OdbcTestDirectory();
  const ServerValues get;
  notRunning->clear();
  if (get("PG_PAIR_SERVERS").empty()) {
    *notRunning = std::string("the PostgreSQL pair is not running (") + HV_DB_STATE_DIR +
                  "/env names no PG_PAIR_SERVERS): start it with scripts/db-servers.sh start " +
                  HV_DB_STATE_DIR;
  }
  // As for Galera: a node outside 0 to 2 falls back to the pair as a whole, and the empty
  // connection string leaves the data source name as the only way in.
  static const char* const kDsns[] = {"tavrix_pgpair", "tavrix_pgpair1", "tavrix_pgpair2"};
  return {Engine::kPostgres,
          "PostgreSQL pair",
          kDsns[node >= 0 && node <= 2 ? node : 0],
          "PGSQL",
          get("PG_USER"),
          "",
          ""};
}

bool KillPgPrimary() { return RunServers("kill-pg-primary"); }

bool PromotePgStandby(bool keepSync) {
  return RunServers("promote-pg-standby", keepSync ? "keep-sync" : "");
}

bool RenewPgPair() { return RunServers("renew-pg-pair"); }

bool PausePgStandby(bool pause) {
  return RunServers(pause ? "pause-pg-standby" : "resume-pg-standby");
}

const char* EngineName(Engine engine) {
  switch (engine) {
    case Engine::kSqlite:
      return "SQLite";
    case Engine::kPostgres:
      return "PostgreSQL";
    case Engine::kMariaDb:
      return "MariaDB";
    case Engine::kFirebird:
      return "Firebird";
  }
  return "";
}

std::string DropTableSql(Engine engine, const std::string& table) {
  if (engine != Engine::kFirebird) return "DROP TABLE IF EXISTS " + table;
  std::string upper = table;
  // Firebird stores unquoted names in upper case in RDB$RELATIONS, so "orders" is looked up as
  // 'ORDERS'. The DROP inside the block has to go through EXECUTE STATEMENT, and it keeps the name
  // as written.
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return "EXECUTE BLOCK AS BEGIN IF (EXISTS(SELECT 1 FROM RDB$RELATIONS WHERE "
         "RDB$RELATION_NAME = '" +
         upper + "')) THEN EXECUTE STATEMENT 'DROP TABLE " + table + "'; END";
}

void AddEngineDataSource(const OdbcEngine& engine, const char* connectionName,
                         const std::vector<const char*>& tables) {
  RegisterODBCProvider();
  // Registers the provider, then loads it only when none named ODBC is present yet, so repeated
  // calls across tests do not load it twice.
  if (FindProviderIndex("ODBC") < 0) LoadProvider("ODBC");
  InitConnectionLists();
  // An empty user or password is passed as nullptr rather than as empty text.
  AddConnParamsEntry(
      CreateConnParamsEntry(engine.dsn, engine.user.empty() ? nullptr : engine.user.c_str(),
                            engine.password.empty() ? nullptr : engine.password.c_str(),
                            connectionName, 0, nullptr, "ODBC", engine.dbType));
  for (const char* table : tables) {
    AddDataSourceMapEntry(CreateDataSourceMapEntry(table, connectionName));
  }
}

void RemoveEngineDataSources() {
  // Connections close before the parameter entries they were made from are freed; the DSN map is
  // then marked invalid.
  CloseAllConnections();
  FreeAllConnParamsEntries();
  FreeAllDataSourceMapEntries();
  SetDSNMapValid(0, 0);
  FreeSqlDialects();
}

bool ExecOn(const char* connectionName, const std::string& statement) {
  ConnectionHandle* connection = GetConnectionHandle(connectionName);
  // Success means ExecuteUpdate returned exactly 1. A null handle skips the call, but the name is
  // still released below.
  const bool ok = connection && ExecuteUpdate(connection, statement.c_str()) == 1;
  ReleaseConnectionHandle(connectionName);
  return ok;
}

int64_t RowsOf(const char* connectionName, const std::string& table) {
  ConnectionHandle* c = GetConnectionHandle(connectionName);
  // The handle is released before rowCount is read from the result set. -1 stands for either no
  // connection or a failed query.
  ResultSet* set = c ? ExecuteQuery(c, ("SELECT * FROM " + table).c_str()) : nullptr;
  ReleaseConnectionHandle(connectionName);
  const int64_t rows = set ? set->rowCount : -1;
  FreeResultSet(set);
  return rows;
}

pid_t SpawnSelf(const std::vector<std::string>& extraEnvironment) {
  std::vector<std::string> env;
  // Copies every environ entry into owned strings so that envp's pointers stay valid until
  // posix_spawn returns.
  for (char** e = environ; *e; ++e) env.push_back(*e);
  // The extra entries follow the inherited ones, so a name that is already set appears twice in
  // the child's environment.
  env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Starts the very binary that is running now. argv holds only the program path, so the child
  // gets no test filter or other arguments.
  char program[] = "/proc/self/exe";
  char* argv[] = {program, nullptr};
  pid_t pid = -1;
  // posix_spawn reports failure through its return value, which this function turns into -1.
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0) return -1;
  return pid;
}

bool StopPostgres() { return RunServers("stop-pg"); }
bool StartPostgres() { return RunServers("start-pg"); }

bool RestartServer(Engine engine, bool immediate) {
  // For example, RestartServer(Engine::kPostgres, true) runs the script's "restart-pg" with mode
  // "immediate".
  const std::string command = std::string("restart-") + ServerSuffix(engine);
  return RunServers(command.c_str(), immediate ? "immediate" : "fast");
}

bool PauseServer(Engine engine) {
  return RunServers((std::string("pause-") + ServerSuffix(engine)).c_str());
}

bool ResumeServer(Engine engine) {
  return RunServers((std::string("resume-") + ServerSuffix(engine)).c_str());
}

}  // namespace hvtest
