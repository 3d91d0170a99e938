// Fetching 100,000 rows of five columns (integer, text, double, date and a
// text that is NULL in every other row) on SQLite, PostgreSQL, MariaDB and
// Firebird (its embedded engine):
// ExecuteQuery into a result set, against two hand-written ODBC programs
// over the same query: the plain loop a user would write (SQLFetch and
// SQLGetData into local variables) and a block fetch into typed column
// arrays (SQL_ATTR_ROW_ARRAY_SIZE), the practical limit.  Ours also reports
// the heap its result holds and the peak heap of the call.
//
// SQLite and Firebird need nothing running.  The servers are the tests':
//   scripts/db-servers.sh start build/release/dbservers
//   build/release/bench/odbc_bench
//   scripts/db-servers.sh stop build/release/dbservers
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/heap_counter.h"
#include "bench/ratio_reporter.h"
#include "bench/server_state.h"
#include "bench/temp_dir.h"
#include "database/db_provider.h"
#include "database/odbc_provider.h"
#include "runtime/log.h"

#include <sql.h>
#include <sqlext.h>

namespace {

// Every fetch path checks its row count against this and skips the run on a mismatch.
constexpr int kRows = 100000;
// Rows fetched per SQLFetch in Block, which also sets the length of each bound column array.
constexpr SQLULEN kBlockRows = 256;
// The same query is used by our call, the plain loop and the block fetch, so all three read
// identical rows.
const char* const kQuery = "SELECT id, name, amount, born, note FROM bench_rows";

// Chooses which SQL dialect Fill uses to drop, create and fill the table.
enum class Kind { kSqlite, kPostgres, kMariadb, kFirebird };

// Each Engine holds our connection and, separately, an ODBC environment and connection for the
// hand-written loops, so the peers never share our handle. A non-empty error makes every benchmark
// on that engine skip.
struct Engine {
  ConnectionHandle* connection = nullptr;  // ours
  SQLHENV env = SQL_NULL_HENV;             // the peers'
  SQLHDBC dbc = SQL_NULL_HDBC;
  std::string error;
};

// The result of the drop is ignored, so a first run with no table still goes on. The function
// returns true only when both CREATE and INSERT return nonzero.
bool Fill(ConnectionHandle* c, Kind kind) {
  // Firebird's branch looks up the upper-case name in RDB$RELATIONS and drops the table only if it
  // exists, inside an EXECUTE BLOCK.
  ExecuteUpdate(c, kind == Kind::kFirebird
                       ? "EXECUTE BLOCK AS BEGIN IF (EXISTS(SELECT 1 FROM RDB$RELATIONS WHERE "
                         "RDB$RELATION_NAME = 'BENCH_ROWS')) THEN EXECUTE STATEMENT 'DROP TABLE "
                         "bench_rows'; END"
                       : "DROP TABLE IF EXISTS bench_rows");
  // Every dialect writes the same rows: n, 'customer n', n * 1.25, 2020-01-01 plus n mod 3000
  // days, and a note only for even n. For example, n = 3001 gives born 2020-01-02 and a NULL note.
  const std::string rows = std::to_string(kRows);
  switch (kind) {
    case Kind::kFirebird:
      // Its recursive queries stop at a depth of 1024: a loop instead.
      return ExecuteUpdate(c,
                           "CREATE TABLE bench_rows (id INTEGER, name VARCHAR(40), amount DOUBLE "
                           "PRECISION, born DATE, note VARCHAR(40))") &&
             ExecuteUpdate(c, ("EXECUTE BLOCK AS DECLARE n INTEGER = 1; BEGIN WHILE (n <= " + rows +
                               ") DO BEGIN INSERT INTO bench_rows VALUES (:n, 'customer ' || :n, "
                               ":n * 1.25, DATEADD(MOD(:n, 3000) DAY TO DATE '2020-01-01'), "
                               "IIF(MOD(:n, 2) = 0, 'note ' || :n, NULL)); n = n + 1; END END")
                                  .c_str());
    case Kind::kPostgres:
      return ExecuteUpdate(c,
                           "CREATE TABLE bench_rows (id INTEGER, name VARCHAR(40), amount DOUBLE "
                           "PRECISION, born DATE, note VARCHAR(40))") &&
             ExecuteUpdate(c, ("INSERT INTO bench_rows SELECT g, 'customer ' || g, g * 1.25, "
                               "DATE '2020-01-01' + (g % 3000), CASE WHEN g % 2 = 0 THEN 'note ' "
                               "|| g END FROM generate_series(1, " +
                               rows + ") g")
                                  .c_str());
    // MariaDB takes its row numbers from the sequence engine's seq_1_to_N table, where N is kRows.
    case Kind::kMariadb:
      return ExecuteUpdate(c,
                           "CREATE TABLE bench_rows (id INTEGER, name VARCHAR(40), amount DOUBLE, "
                           "born DATE, note VARCHAR(40))") &&
             ExecuteUpdate(c, ("INSERT INTO bench_rows SELECT seq, CONCAT('customer ', seq), seq "
                               "* 1.25, DATE_ADD('2020-01-01', INTERVAL seq % 3000 DAY), IF(seq % "
                               "2 = 0, CONCAT('note ', seq), NULL) FROM seq_1_to_" +
                               rows)
                                  .c_str());
    // SQLite leaves the switch and uses the recursive CTE below.
    case Kind::kSqlite:
      break;
  }
  return ExecuteUpdate(c,
                       "CREATE TABLE bench_rows (id INTEGER, name VARCHAR(40), amount DOUBLE, "
                       "born DATE, note VARCHAR(40))") &&
         ExecuteUpdate(c, ("INSERT INTO bench_rows WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL "
                           "SELECT n + 1 FROM g WHERE n < " +
                           rows +
                           ") SELECT n, 'customer ' || n, n * 1.25, date('2020-01-01', '+' || (n "
                           "% 3000) || ' days'), CASE WHEN n % 2 = 0 THEN 'note ' || n END FROM g")
                              .c_str());
}

// Our connection comes first, because Fill needs it, and the peer connection then uses the same
// string. A failed peer connect overwrites any fill error, but either way error ends up non-empty.
Engine Open(const std::string& connectionString, Kind kind) {
  Engine engine;
  ConnParamsEntry* entry = CreateConnParamsEntry("bench", nullptr, nullptr, "bench", 1,
                                                 connectionString.c_str(), "ODBC", "X");
  engine.connection = OpenDBConnection(entry);
  // The params entry is only needed to open the connection, so it is freed at once.
  FreeConnParamsEntry(entry);
  if (!engine.connection) {
    engine.error = "cannot connect with " + connectionString;
    return engine;
  }
  if (!Fill(engine.connection, kind)) engine.error = "cannot fill the table";
  // The ODBC 3 version has to be set on the environment before a connection handle can be
  // allocated from it.
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &engine.env);
  SQLSetEnvAttr(engine.env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, engine.env, &engine.dbc);
  // This copy exists because SQLDriverConnect takes a non-const SQLCHAR pointer.
  std::string text = connectionString;
  const SQLRETURN r = SQLDriverConnect(engine.dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                       SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) engine.error = "peer connect failed";
  return engine;
}

// A function-local static: the database is opened and filled the first time a benchmark uses it,
// and the same Engine then serves every later benchmark and repetition.
Engine& Sqlite() {
  static Engine engine = [] {
    if (hvbench::BenchDir().empty()) {
      Engine none;
      none.error = "no temporary folder";
      return none;
    }
    return Open("DRIVER={SQLite3};Database=" + hvbench::BenchDir() + "/bench.db", Kind::kSqlite);
  }();
  return engine;
}

Engine& Postgres() {
  static Engine engine = [] {
    const auto state = hvbench::ServerState();
    // The server's socket, port, database and user are read from the keys saved by the server
    // script. Without PG_SOCKET_DIR the engine only carries an error.
    if (!state.count("PG_SOCKET_DIR")) {
      Engine none;
      none.error = "PostgreSQL is not running: scripts/db-servers.sh start " HV_DB_STATE_DIR;
      return none;
    }
    return Open("DRIVER={PostgreSQL ANSI};Servername=" + state.at("PG_SOCKET_DIR") +
                    ";Port=" + state.at("PG_PORT") + ";Database=" + state.at("PG_DATABASE") +
                    ";UID=" + state.at("PG_USER"),
                Kind::kPostgres);
  }();
  return engine;
}

Engine& Mariadb() {
  static Engine engine = [] {
    const auto state = hvbench::ServerState();
    if (!state.count("MARIADB_SOCKET")) {
      Engine none;
      none.error = "MariaDB is not running: scripts/db-servers.sh start " HV_DB_STATE_DIR;
      return none;
    }
    return Open("DRIVER={MariaDB Unicode};Socket=" + state.at("MARIADB_SOCKET") +
                    ";Database=" + state.at("MARIADB_DATABASE") +
                    ";UID=" + state.at("MARIADB_USER") + ";PWD=" + state.at("MARIADB_PASSWORD"),
                Kind::kMariadb);
  }();
  return engine;
}

Engine& Firebird() {
  static Engine engine = [] {
    if (hvbench::BenchDir().empty()) {
      Engine none;
      none.error = "no temporary folder";
      return none;
    }
    // The driver makes the database on the first connection.
    return Open(
        "DRIVER={Firebird};CREATE_DB=" + hvbench::BenchDir() + "/bench.fdb;CHARSET=UTF8;UID=SYSDBA",
        Kind::kFirebird);
  }();
  return engine;
}

// Our path: ExecuteQuery builds a complete result set, which is freed on each iteration inside the
// timing.
void Ours(benchmark::State& state, Engine& engine) {
  if (!engine.error.empty()) {
    state.SkipWithError(engine.error.c_str());
    return;
  }
  for (auto _ : state) {
    ResultSet* set = ExecuteQuery(engine.connection, kQuery);
    // A failed or short result skips the benchmark; the set is freed before returning, even when
    // it is null.
    if (!set || set->rowCount != kRows) {
      state.SkipWithError("the query failed");
      FreeResultSet(set);
      return;
    }
    FreeResultSet(set);
  }
  // Items processed lets the report show rows per second for every path.
  state.SetItemsProcessed(state.iterations() * kRows);
  // Once more, untimed, for the heap the result holds and the call's peak.
  int64_t held = 0;
  int64_t peak = 0;
  ResultSet* set = nullptr;
  // When HVBENCH_NO_HEAP is set the lambda does not run, so set stays null and both counters read
  // 0.
  hvbench::MeasureHeap([&] { set = ExecuteQuery(engine.connection, kQuery); }, &held, &peak);
  FreeResultSet(set);
  state.counters["held_MB"] = static_cast<double>(held) / 1e6;
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  // Reports 0 instead of dividing when nothing is held.
  state.counters["peak/held"] = held > 0 ? static_cast<double>(peak) / held : 0;
}

// Only block fetches set SQL_ATTR_ROW_ARRAY_SIZE. No return code is checked here, so a failed
// execute shows up later as a wrong row count.
SQLHSTMT Run(Engine& engine, SQLULEN blockRows) {
  SQLHSTMT statement = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, engine.dbc, &statement);
  if (blockRows > 1) {
    SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(blockRows), 0);
  }
  SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kQuery)), SQL_NTS);
  return statement;
}

// One pass of the plain loop; false when it did not see every row.
bool PlainPass(Engine& engine);

void Plain(benchmark::State& state, Engine& engine) {
  if (!engine.error.empty()) {
    state.SkipWithError(engine.error.c_str());
    return;
  }
  for (auto _ : state) {
    if (!PlainPass(engine)) {
      state.SkipWithError("the plain loop did not see every row");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  // The peak heap of a loop that keeps nothing: what the driver itself holds.
  int64_t held = 0;
  int64_t peak = 0;
  // held is not reported, because the pass frees its statement and keeps no rows.
  hvbench::MeasureHeap([&] { PlainPass(engine); }, &held, &peak);
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
}

bool PlainPass(Engine& engine) {
  {
    // A block size of 1 leaves the statement fetching one row at a time.
    SQLHSTMT statement = Run(engine, 1);
    SQLINTEGER id = 0;
    char name[161];
    double amount = 0;
    SQL_DATE_STRUCT born{};
    char note[161];
    // A single indicator is shared by all five columns and is never read, so a NULL note is
    // fetched but not inspected.
    SQLLEN indicator = 0;
    int rows = 0;
    // The loop stops at the first return other than SQL_SUCCESS, whether SQL_NO_DATA,
    // SQL_SUCCESS_WITH_INFO or an error; the row count then decides the result.
    while (SQLFetch(statement) == SQL_SUCCESS) {
      SQLGetData(statement, 1, SQL_C_SLONG, &id, 0, &indicator);
      SQLGetData(statement, 2, SQL_C_CHAR, name, sizeof(name), &indicator);
      SQLGetData(statement, 3, SQL_C_DOUBLE, &amount, 0, &indicator);
      SQLGetData(statement, 4, SQL_C_TYPE_DATE, &born, 0, &indicator);
      SQLGetData(statement, 5, SQL_C_CHAR, note, sizeof(note), &indicator);
      // Using every fetched value keeps the SQLGetData calls from being optimised away.
      benchmark::DoNotOptimize(id + amount + born.day + name[0] + note[0]);
      ++rows;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return rows == kRows;
  }
}

// Blocks of kBlockRows into column arrays of the columns' own C types.
void Block(benchmark::State& state, Engine& engine) {
  if (!engine.error.empty()) {
    state.SkipWithError(engine.error.c_str());
    return;
  }
  // Column-wise binding: one array per column with kBlockRows elements. The text arrays give each
  // row 161 bytes, the buffer length passed to SQLBindCol, so row k's text starts at k * 161.
  std::vector<SQLINTEGER> id(kBlockRows);
  std::vector<char> name(kBlockRows * 161);
  std::vector<double> amount(kBlockRows);
  std::vector<SQL_DATE_STRUCT> born(kBlockRows);
  std::vector<char> note(kBlockRows * 161);
  // One array split into five slices of kBlockRows; column i uses the slice starting at i *
  // kBlockRows.
  std::vector<SQLLEN> indicators(5 * kBlockRows);
  for (auto _ : state) {
    SQLHSTMT statement = Run(engine, kBlockRows);
    SQLULEN fetched = 0;
    // The driver writes the number of rows in each block here. 100,000 rows make 390 full blocks
    // of 256 and a last block of 160.
    SQLSetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    // Columns are bound again on every iteration, because each iteration allocates a new
    // statement.
    SQLBindCol(statement, 1, SQL_C_SLONG, id.data(), sizeof(SQLINTEGER), &indicators[0]);
    SQLBindCol(statement, 2, SQL_C_CHAR, name.data(), 161, &indicators[kBlockRows]);
    SQLBindCol(statement, 3, SQL_C_DOUBLE, amount.data(), sizeof(double),
               &indicators[2 * kBlockRows]);
    SQLBindCol(statement, 4, SQL_C_TYPE_DATE, born.data(), sizeof(SQL_DATE_STRUCT),
               &indicators[3 * kBlockRows]);
    SQLBindCol(statement, 5, SQL_C_CHAR, note.data(), 161, &indicators[4 * kBlockRows]);
    SQLULEN rows = 0;
    for (;;) {
      const SQLRETURN r = SQLFetch(statement);
      // SQL_NO_DATA after the last block ends the loop, and so does an error.
      if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) break;
      for (SQLULEN k = 0; k < fetched; ++k) {
        benchmark::DoNotOptimize(id[k] + amount[k] + born[k].day + name[k * 161] + note[k * 161]);
      }
      rows += fetched;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    if (rows != kRows) {
      state.SkipWithError("the block fetch did not see every row");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Each benchmark pairs one path with one engine accessor; the first call for an engine opens and
// fills its database.
void BM_OursSqlite(benchmark::State& state) { Ours(state, Sqlite()); }
void BM_PlainSqlite(benchmark::State& state) { Plain(state, Sqlite()); }
void BM_BlockSqlite(benchmark::State& state) { Block(state, Sqlite()); }
void BM_OursPostgres(benchmark::State& state) { Ours(state, Postgres()); }
void BM_PlainPostgres(benchmark::State& state) { Plain(state, Postgres()); }
void BM_BlockPostgres(benchmark::State& state) { Block(state, Postgres()); }
void BM_OursMariadb(benchmark::State& state) { Ours(state, Mariadb()); }
void BM_PlainMariadb(benchmark::State& state) { Plain(state, Mariadb()); }
void BM_BlockMariadb(benchmark::State& state) { Block(state, Mariadb()); }
void BM_OursFirebird(benchmark::State& state) { Ours(state, Firebird()); }
void BM_PlainFirebird(benchmark::State& state) { Plain(state, Firebird()); }
void BM_BlockFirebird(benchmark::State& state) { Block(state, Firebird()); }

BENCHMARK(BM_OursSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursPostgres)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPostgres)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockPostgres)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursMariadb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMariadb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockMariadb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursFirebird)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFirebird)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockFirebird)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  SetLogLevel(1);  // errors only: the log is not what is measured
  // The provider is registered and loaded here, before any engine opens, because the engines open
  // lazily inside the benchmarks.
  RegisterODBCProvider();
  LoadProvider("ODBC");
  std::vector<char*> args = hvbench::WithRepetitions(argc, argv);
  // count leaves out the last element of args.
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  hvbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Each path of ours is divided by the plain loop on the same engine, then by the block fetch.
  reporter.Ratios({{"BM_OursSqlite", "BM_PlainSqlite"},
                   {"BM_OursPostgres", "BM_PlainPostgres"},
                   {"BM_OursMariadb", "BM_PlainMariadb"},
                   {"BM_OursFirebird", "BM_PlainFirebird"},
                   {"BM_OursSqlite", "BM_BlockSqlite"},
                   {"BM_OursPostgres", "BM_BlockPostgres"},
                   {"BM_OursMariadb", "BM_BlockMariadb"},
                   {"BM_OursFirebird", "BM_BlockFirebird"}});
  benchmark::Shutdown();
  return 0;
}
