// Loading a table of 100,000 and of 1,000,000 rows from SQLite into the
// store against the same query through ExecuteQuery alone (with the heap
// each holds and the peak heap of the call, and the growth from the one to
// the other), and saving 10,000 changed rows against a plain ODBC loop
// running the same statements in one transaction, on SQLite and on
// Firebird's embedded engine.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bench/heap_counter.h"
#include "bench/ratio_reporter.h"
#include "bench/sqlite_source.h"
#include "bench/temp_dir.h"
#include "database/db_provider.h"
#include "database/odbc_provider.h"
#include "database/sql_dialect.h"
#include "datastore/persistence.h"
#include "datastore/table_data.h"
#include "model/column_value.h"
#include "model/table_defn.h"
#include "runtime/log.h"

#include <sql.h>
#include <sqlext.h>

namespace {

std::string g_connection;
constexpr int kSaved = 10000;  // the saved table is filled anew each time
// Names every engine takes unquoted (Firebird reserves ROWS and DAY).
const char* const kTable = "BenchRows";

enum class Db { kSqlite, kFirebird };

// Firebird's embedded engine as the data source "b" (FIREBIRD dialect):
// the connection string of its file, which the driver makes on the first
// connection.
std::string UseFirebirdFile(const std::string& file) {
  const std::string connection = "DRIVER={Firebird};CREATE_DB=" + file + ";CHARSET=UTF8;UID=SYSDBA";
  hvbench::UseDataSource(connection, "SYSDBA", "FIREBIRD", 2, {kTable});
  return connection;
}

bool SetUp(int rows, Db db = Db::kSqlite) {
  if (hvbench::BenchDir().empty()) return false;
  const std::string file = hvbench::BenchDir() + "/bench" + std::to_string(rows);
  g_connection = db == Db::kFirebird ? UseFirebirdFile(file + ".fdb")
                                     : hvbench::UseSqliteFile(file + ".db", {kTable});
  hvbench::DefineFiveColumnTable(kTable);
  if (!EstablishDBConnections()) return false;
  // A file filled once keeps its rows for the next benchmark and repetition.
  static std::set<int> filled;
  if (db == Db::kSqlite && filled.count(rows)) return true;
  const bool firebird = db == Db::kFirebird;
  ConnectionHandle* c = GetConnectionHandle("b");
  ExecuteUpdate(c, firebird ? "EXECUTE BLOCK AS BEGIN IF (EXISTS(SELECT 1 FROM RDB$RELATIONS WHERE "
                              "RDB$RELATION_NAME = 'BENCHROWS')) THEN EXECUTE STATEMENT 'DROP "
                              "TABLE BenchRows'; END"
                            : "DROP TABLE IF EXISTS BenchRows");
  ReleaseConnectionHandle("b");
  if (!CreateAllTables()) return false;
  c = GetConnectionHandle("b");
  const std::string count = std::to_string(rows);
  // Firebird's recursive queries stop at a depth of 1024: a loop instead.
  const std::string fill =
      firebird ? "EXECUTE BLOCK AS DECLARE n INTEGER = 1; BEGIN WHILE (n <= " + count +
                     ") DO BEGIN INSERT INTO BenchRows VALUES (:n, 'name ' || :n, MOD(:n, 100), "
                     ":n * 1.5, DATE '2020-01-31'); n = n + 1; END END"
               : "INSERT INTO BenchRows WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
                 "FROM g WHERE n < " +
                     count + ") SELECT n, 'name ' || n, n % 100, n * 1.5, '2020-01-31' FROM g";
  const bool ok = ExecuteUpdate(c, fill.c_str()) == 1;
  ReleaseConnectionHandle("b");
  if (ok && rows != kSaved && !firebird) filled.insert(rows);
  return ok;
}

// The heap the work leaves held and its peak, as counters.
template <typename Work>
void HeapCounters(benchmark::State& state, Work work) {
  int64_t held = 0;
  int64_t peak = 0;
  hvbench::MeasureHeap(work, &held, &peak);
  state.counters["held_MB"] = static_cast<double>(held) / 1e6;
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["peak/held"] = held > 0 ? static_cast<double>(peak) / held : 0;
}

void BM_LoadTable(benchmark::State& state) {
  const auto rows = static_cast<int>(state.range(0));
  if (!SetUp(rows)) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (auto _ : state) {
    if (!LoadTable(kTable) || GetTableDataByName(kTable)->rowCount != rows) {
      state.SkipWithError("load failed");
    }
    state.PauseTiming();
    UnLoadTable(kTable);
    state.ResumeTiming();
  }
  HeapCounters(state, [] { LoadTable(kTable); });
  UnLoadTable(kTable);
}
BENCHMARK(BM_LoadTable)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ExecuteQueryOnly(benchmark::State& state) {
  const auto rows = static_cast<int>(state.range(0));
  if (!SetUp(rows)) {
    state.SkipWithError("set-up failed");
    return;
  }
  ResultSet* set = nullptr;
  auto query = [&] {
    ConnectionHandle* c = GetConnectionHandle("b");
    set = ExecuteQuery(c, "select * from BenchRows");
    ReleaseConnectionHandle("b");
  };
  for (auto _ : state) {
    query();
    if (!set || set->rowCount != rows) state.SkipWithError("query failed");
    state.PauseTiming();
    FreeResultSet(set);
    set = nullptr;
    state.ResumeTiming();
  }
  HeapCounters(state, query);
  FreeResultSet(set);
}
BENCHMARK(BM_ExecuteQueryOnly)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Marks every loaded row changed (QTY + 1), as UpdateRowObject would.
void ChangeAll() {
  for (RowObject* r = GetTableDataByName(kTable)->firstRow; r; r = r->next) {
    int32_t qty = 0;
    std::memcpy(&qty, r->values[2], 4);
    ++qty;
    std::memcpy(r->values[2], &qty, 4);
    r->state = kRowInDatabase | kRowModified;
  }
}

void SaveTableOn(benchmark::State& state, Db db) {
  if (!SetUp(kSaved, db) || !LoadTable(kTable)) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    ChangeAll();
    state.ResumeTiming();
    if (!SaveTable(kTable)) state.SkipWithError("save failed");
  }
  UnLoadTable(kTable);
}
void BM_SaveTable(benchmark::State& state) { SaveTableOn(state, Db::kSqlite); }
void BM_SaveTableFirebird(benchmark::State& state) { SaveTableOn(state, Db::kFirebird); }
BENCHMARK(BM_SaveTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveTableFirebird)->Unit(benchmark::kMillisecond);

void PlainOdbcSaveOn(benchmark::State& state, Db db) {
  if (!SetUp(kSaved, db) || !LoadTable(kTable)) {
    state.SkipWithError("set-up failed");
    return;
  }
  ChangeAll();
  std::vector<std::string> statements;
  for (RowObject* r = GetTableDataByName(kTable)->firstRow; r; r = r->next) {
    char* text = GenerateUpdateQuery(kTable, r);
    statements.emplace_back(text ? text : "");
    std::free(text);
  }
  // The rows stay loaded, as they are for SaveTable: both run with the same
  // heap.
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  CloseAllConnections();  // the plain loop has the database alone
  SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(g_connection.data()), SQL_NTS, nullptr,
                   0, nullptr, SQL_DRIVER_NOPROMPT);
  for (auto _ : state) {
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                      SQL_IS_UINTEGER);
    for (std::string& s : statements) {
      SQLHSTMT st = SQL_NULL_HSTMT;
      SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
      SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(s.data()), SQL_NTS);
      SQLFreeHandle(SQL_HANDLE_STMT, st);
    }
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                      SQL_IS_UINTEGER);
  }
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  UnLoadTable(kTable);
}
void BM_PlainOdbcSave(benchmark::State& state) { PlainOdbcSaveOn(state, Db::kSqlite); }
void BM_PlainOdbcSaveFirebird(benchmark::State& state) { PlainOdbcSaveOn(state, Db::kFirebird); }
BENCHMARK(BM_PlainOdbcSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainOdbcSaveFirebird)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  SetLogLevel(1);
  std::vector<char*> args = hvbench::WithRepetitions(argc, argv);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  hvbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Ratios({{"BM_LoadTable/100000", "BM_ExecuteQueryOnly/100000"},
                   {"BM_LoadTable/1000000", "BM_ExecuteQueryOnly/1000000"},
                   {"BM_SaveTable", "BM_PlainOdbcSave"},
                   {"BM_SaveTableFirebird", "BM_PlainOdbcSaveFirebird"}});
  reporter.Growth({{"BM_ExecuteQueryOnly/1000000", "BM_ExecuteQueryOnly/100000"},
                   {"BM_LoadTable/1000000", "BM_LoadTable/100000"}},
                  10);
  benchmark::Shutdown();
  return 0;
}
