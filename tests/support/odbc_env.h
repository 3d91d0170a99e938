// The ODBC set-up of the test programs: an odbcinst.ini with the machine's
// drivers and an odbc.ini with one data source per engine, in a temporary
// directory that ODBCSYSINI and ODBCINI point at; and the database servers
// that scripts/db-servers.sh started for the tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace hvtest {

enum class Engine { kSqlite, kPostgres, kMariaDb, kFirebird };

struct OdbcEngine {
  Engine engine;
  const char* name;    // for test names
  const char* dsn;     // its data source in the test odbc.ini
  const char* dbType;  // dialect name
  std::string user;    // for the connection (may be empty)
  std::string password;
  std::string connectionString;  // a complete one, without data source
};

const char* EngineName(Engine engine);
// Test parameters print as the engine's name.
inline void PrintTo(Engine engine, std::ostream* out) { *out << EngineName(engine); }

// The engines a suite runs on, and its test names ("SQLite", ...).
inline auto AllEngines() {
  return ::testing::Values(Engine::kSqlite, Engine::kPostgres, Engine::kMariaDb, Engine::kFirebird);
}
inline std::string EngineTestName(const ::testing::TestParamInfo<Engine>& info) {
  return EngineName(info.param);
}

// A statement that drops the table when it exists, in the engine's SQL
// (Firebird has no DROP TABLE IF EXISTS).
std::string DropTableSql(Engine engine, const std::string& table);

// Starts this test program again as a worker process, with the test's own
// environment plus the given NAME=value entries; its process id, or -1.
pid_t SpawnSelf(const std::vector<std::string>& extraEnvironment);

// Sets the environment up once per process and returns the directory of the
// ini files.  The SQLite database file lives there too.
const std::string& OdbcTestDirectory();

// The engine's connection details.  A server engine whose server is not
// running makes the calling test fail (with how to start it), never skip:
// check the returned reason first.
OdbcEngine EngineDetails(Engine engine, std::string* notRunning);

// The Firebird server of db-servers.sh (on the loopback address), for the
// suites that take a server away; the other suites use the embedded engine.
// notRunning as for EngineDetails.
OdbcEngine FirebirdServerDetails(std::string* notRunning);

// The three-node Galera cluster of db-servers.sh: node 0 is the cluster
// through its server list (the driver takes the first node that answers),
// 1 to 3 each node alone.  notRunning as for EngineDetails.
OdbcEngine GaleraDetails(int node, std::string* notRunning);
// Kills Galera node 1-3 with SIGKILL / starts it again and waits until it
// is synced with the others.
bool KillGaleraNode(int node);
bool StartGaleraNode(int node);

// The PostgreSQL primary and its synchronous standby of db-servers.sh: node
// 0 is the pair through its server list, taking the node that accepts
// writes (target_session_attrs=read-write), 1 and 2 each node alone.
OdbcEngine PgPairDetails(int node, std::string* notRunning);
// Crashes node 1 (the primary) / promotes node 2, which with keepSync
// still requires a synchronous standby of its own (every COMMIT waits) /
// makes a fresh pair, node 1 the primary again.
bool KillPgPrimary();
bool PromotePgStandby(bool keepSync);
bool RenewPgPair();
// Stops (SIGSTOP) / resumes every process of node 2, the standby.
bool PausePgStandby(bool pause);

// The ODBC provider loaded, the engine's data source registered in the
// library under connectionName with the engine's dialect, and the tables
// mapped to it.
void AddEngineDataSource(const OdbcEngine& engine, const char* connectionName,
                         const std::vector<const char*>& tables);

// Undoes AddEngineDataSource and the dialect set-up of a test: connections
// closed, data sources and map entries freed, the map invalid, the dialects
// forgotten.
void RemoveEngineDataSources();

// Runs a statement on a connection of the data source, handed back at once;
// true when it succeeded.
bool ExecOn(const char* connectionName, const std::string& statement);

// The number of rows of a table, read on a connection of the data source;
// -1 when the table cannot be read.
int64_t RowsOf(const char* connectionName, const std::string& table);

// Stops / starts the PostgreSQL server of the tests.
bool StopPostgres();
bool StartPostgres();

// Shuts the server of a server engine down (immediate: without a word to
// its clients, as a crash) and starts it again.
bool RestartServer(Engine engine, bool immediate);
// Stops (SIGSTOP) / resumes (SIGCONT) every process of the engine's
// server, as a host that hangs.
bool PauseServer(Engine engine);
bool ResumeServer(Engine engine);

}  // namespace hvtest
