// Saving rows through the library against hand-written ODBC code, on
// SQLite, PostgreSQL, MariaDB and Firebird (its embedded engine), side by
// side in one run:
//   BM_SaveInsert<Engine>/N     SaveTable of N new rows
//   BM_ArrayInsert<Engine>/N    one prepared INSERT, arrays of parameters
//                               (SQL_ATTR_PARAMSET_SIZE), one transaction
//   BM_SaveUpdate<Engine>/N     SaveTable of N rows changed in two columns
//   BM_ArrayUpdate<Engine>/N    one prepared UPDATE of those two columns,
//                               arrays of parameters, one transaction
//   BM_RowByRowUpdate<Engine>/N the statement-per-row way: the library's own
//                               UPDATE text of each row, one transaction
// The table: ID (key), NAME, QTY, PRICE and ON_DAY.
//
// SQLite and Firebird need nothing running.  The servers are the tests':
//   scripts/db-servers.sh start build/release/dbservers
//   build/release/bench/save_bench
//   scripts/db-servers.sh stop build/release/dbservers
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/server_state.h"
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

const char* const kTable = "BenchSave";
constexpr SQLULEN kBatch = 1000;  // the peers' rows an execution

enum class Kind { kSqlite, kPostgres, kMariadb, kFirebird };

struct Engine {
  Kind kind;
  std::string connection;  // empty: not reachable, error says why
  std::string error;
};

Engine Reach(Kind kind) {
  Engine engine{kind, "", ""};
  const auto state = hvbench::ServerState();
  const std::string how = "not running: scripts/db-servers.sh start " HV_DB_STATE_DIR;
  switch (kind) {
    case Kind::kSqlite:
      engine.connection = "DRIVER={SQLite3};Database=" + hvbench::BenchDir() + "/save.db";
      break;
    case Kind::kFirebird:
      engine.connection = "DRIVER={Firebird};CREATE_DB=" + hvbench::BenchDir() +
                          "/save.fdb;CHARSET=UTF8;UID=SYSDBA";
      break;
    case Kind::kPostgres:
      if (!state.count("PG_SOCKET_DIR")) {
        engine.error = "PostgreSQL is " + how;
        break;
      }
      engine.connection = "DRIVER={PostgreSQL ANSI};Servername=" + state.at("PG_SOCKET_DIR") +
                          ";Port=" + state.at("PG_PORT") + ";Database=" + state.at("PG_DATABASE") +
                          ";UID=" + state.at("PG_USER");
      break;
    case Kind::kMariadb:
      if (!state.count("MARIADB_SOCKET")) {
        engine.error = "MariaDB is " + how;
        break;
      }
      engine.connection = "DRIVER={MariaDB Unicode};Socket=" + state.at("MARIADB_SOCKET") +
                          ";Database=" + state.at("MARIADB_DATABASE") +
                          ";UID=" + state.at("MARIADB_USER") +
                          ";PWD=" + state.at("MARIADB_PASSWORD");
      break;
  }
  if (hvbench::BenchDir().empty()) engine.error = "no temporary folder";
  return engine;
}

// The table in the library, on the engine as the data source "b", made
// anew and empty.
bool UseEngine(const Engine& engine) {
  if (!engine.error.empty()) return false;
  static const std::map<Kind, std::pair<const char*, uint8_t>> kDialects = {
      {Kind::kMariadb, {"MYSQL", 0}},
      {Kind::kPostgres, {"PGSQL", 1}},
      {Kind::kFirebird, {"FIREBIRD", 2}},
      {Kind::kSqlite, {"SQLITE", 3}}};
  const auto& dialect = kDialects.at(engine.kind);
  UnLoadAllTable();
  hvbench::UseDataSource(engine.connection, engine.kind == Kind::kFirebird ? "SYSDBA" : nullptr,
                         dialect.first, dialect.second, {kTable});
  hvbench::DefineFiveColumnTable(kTable);
  if (!EstablishDBConnections()) return false;
  ConnectionHandle* c = GetConnectionHandle("b");
  ExecuteUpdate(c, engine.kind == Kind::kFirebird
                       ? "EXECUTE BLOCK AS BEGIN IF (EXISTS(SELECT 1 FROM RDB$RELATIONS WHERE "
                         "RDB$RELATION_NAME = 'BENCHSAVE')) THEN EXECUTE STATEMENT 'DROP TABLE "
                         "BenchSave'; END"
                       : "DROP TABLE IF EXISTS BenchSave");
  ReleaseConnectionHandle("b");
  return CreateAllTables();
}

bool Empty() {
  ConnectionHandle* c = GetConnectionHandle("b");
  const bool ok = c && ExecuteUpdate(c, "DELETE FROM BenchSave") == 1;
  ReleaseConnectionHandle("b");
  return ok;
}

char* Copy(const void* bytes, size_t size) {
  auto* out = static_cast<char*>(malloc(size + 1));
  memcpy(out, bytes, size);
  out[size] = 0;
  return out;
}

// Row i as the store keeps it: malloc'ed values.
RowObject* NewRow(int32_t i) {
  auto** values = static_cast<char**>(calloc(5, sizeof(char*)));
  auto* lengths = static_cast<int32_t*>(calloc(5, sizeof(int32_t)));
  values[0] = Copy(&i, 4);
  lengths[0] = 4;
  const std::string name = "name " + std::to_string(i);
  values[1] = Copy(name.data(), name.size());
  lengths[1] = static_cast<int32_t>(name.size());
  const int32_t qty = i % 100;
  values[2] = Copy(&qty, 4);
  lengths[2] = 4;
  const double price = i * 1.5;
  values[3] = Copy(&price, 8);
  lengths[3] = 8;
  char day[kDateValueSize] = {0};
  DateTextToValue("2020-01-31", KES_SQL_DATE, day);
  values[4] = Copy(day, kDateValueSize);
  lengths[4] = kDateValueSize;
  return CreateNewRowObject(values, lengths);
}

// The rows 1..n added to the (unloaded) table as new rows.
bool AddRows(int n) {
  UnLoadTable(kTable);
  if (!LoadTable(kTable)) return false;
  for (int32_t i = 1; i <= n; ++i) {
    if (!AddNewRow(kTable, NewRow(i))) return false;
  }
  return true;
}

// The peers' own connection, as a user's program would open it.
struct Peer {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  explicit Peer(const std::string& connection) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string text = connection;
    const SQLRETURN r = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                         SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) {
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
      dbc = SQL_NULL_HDBC;
    }
  }
  ~Peer() {
    if (dbc) {
      SQLDisconnect(dbc);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  void Begin() const {
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                      SQL_IS_UINTEGER);
  }
  bool Commit() const {
    const SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                      SQL_IS_UINTEGER);
    return SQL_SUCCEEDED(r);
  }
};

// The parameter arrays of one batch.
struct Arrays {
  std::vector<SQLINTEGER> id, qty;
  std::vector<char> name;
  std::vector<SQLLEN> nameLength, fixed;
  std::vector<double> price;
  std::vector<SQL_DATE_STRUCT> day;
  std::vector<SQLUSMALLINT> status;
  explicit Arrays(SQLULEN n)
      : id(n), qty(n), name(n * 41), nameLength(n), fixed(n, 0), price(n), day(n), status(n) {}
  void Fill(SQLULEN first, SQLULEN n, int change) {
    for (SQLULEN k = 0; k < n; ++k) {
      const auto i = static_cast<SQLINTEGER>(first + k);
      id[k] = i;
      qty[k] = i % 100 + change;
      price[k] = i * 1.5 + change;
      nameLength[k] = snprintf(&name[k * 41], 41, "name %d", static_cast<int>(i));
      day[k] = SQL_DATE_STRUCT{2020, 1, 31};
    }
  }
};

bool Bind(SQLHSTMT st, SQLUSMALLINT n, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size,
          void* data, SQLLEN width, SQLLEN* lengths) {
  return SQL_SUCCEEDED(
      SQLBindParameter(st, n, SQL_PARAM_INPUT, cType, sqlType, size, 0, data, width, lengths));
}

// Rows 1..n through one prepared statement and arrays of kBatch rows (one
// row at a time where the driver runs no arrays: perRow), in one
// transaction; update: QTY and PRICE of existing rows.
bool ArrayRun(const Peer& peer, int n, bool update, int change, bool perRow) {
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, peer.dbc, &st))) return false;
  Arrays a(kBatch);
  SQLULEN done = 0;
  bool ok = SQL_SUCCEEDED(SQLSetStmtAttr(
      st, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0));
  ok = ok && SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_PARAM_STATUS_PTR, a.status.data(), 0));
  ok = ok && SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_PARAMS_PROCESSED_PTR, &done, 0));
  std::string text = update ? "UPDATE BenchSave SET QTY = ?, PRICE = ? WHERE ID = ?"
                            : "INSERT INTO BenchSave (ID, NAME, QTY, PRICE, ON_DAY) VALUES "
                              "(?, ?, ?, ?, ?)";
  ok = ok && SQL_SUCCEEDED(SQLPrepare(st, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS));
  if (update) {
    ok = ok && Bind(st, 1, SQL_C_SLONG, SQL_INTEGER, 0, a.qty.data(), 0, a.fixed.data()) &&
         Bind(st, 2, SQL_C_DOUBLE, SQL_DOUBLE, 0, a.price.data(), 0, a.fixed.data()) &&
         Bind(st, 3, SQL_C_SLONG, SQL_INTEGER, 0, a.id.data(), 0, a.fixed.data());
  } else {
    ok = ok && Bind(st, 1, SQL_C_SLONG, SQL_INTEGER, 0, a.id.data(), 0, a.fixed.data()) &&
         Bind(st, 2, SQL_C_CHAR, SQL_VARCHAR, 40, a.name.data(), 41, a.nameLength.data()) &&
         Bind(st, 3, SQL_C_SLONG, SQL_INTEGER, 0, a.qty.data(), 0, a.fixed.data()) &&
         Bind(st, 4, SQL_C_DOUBLE, SQL_DOUBLE, 0, a.price.data(), 0, a.fixed.data()) &&
         Bind(st, 5, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, a.day.data(), 0, a.fixed.data());
  }
  // Firebird's driver runs the first row of an array only: there the
  // peer runs its prepared statement row by row.
  const SQLULEN batch = perRow ? 1 : kBatch;
  peer.Begin();
  for (SQLULEN first = 1; ok && first <= static_cast<SQLULEN>(n); first += batch) {
    const SQLULEN rows = std::min<SQLULEN>(batch, static_cast<SQLULEN>(n) + 1 - first);
    a.Fill(first, rows, change);
    std::fill(a.status.begin(), a.status.end(), SQL_PARAM_UNUSED);
    done = 0;
    SQLLEN count = 0;
    ok = SQL_SUCCEEDED(
             SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0)) &&
         SQL_SUCCEEDED(SQLExecute(st)) && SQL_SUCCEEDED(SQLRowCount(st, &count));
    // Every row run; a driver that gives no per-row status leaves the
    // array as it was.  (The count of an array is the driver's own: the
    // whole array's, or its last row's.)
    ok = ok && (perRow || done == rows) && count >= 1;
    for (SQLULEN k = 0; ok && k < rows; ++k) ok = a.status[k] != SQL_PARAM_ERROR;
    SQLFreeStmt(st, SQL_CLOSE);
  }
  ok = peer.Commit() && ok;
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return ok;
}

// The table filled with rows 1..n, loaded.
bool Filled(const Engine& engine, int n) {
  if (!UseEngine(engine) || !AddRows(n) || !SaveTable(kTable)) return false;
  UnLoadTable(kTable);
  return LoadTable(kTable) && GetTableDataByName(kTable)->rowCount == n;
}

// The engine ready for a benchmark of n rows (filled: the table holds them
// and they are loaded; else: the table is empty); false when it skipped.
bool Ready(benchmark::State& state, Kind kind, bool filled, Engine* engine, int* n) {
  *engine = Reach(kind);
  *n = static_cast<int>(state.range(0));
  if (filled ? Filled(*engine, *n) : UseEngine(*engine)) return true;
  state.SkipWithError(engine->error.empty() ? "set-up failed" : engine->error.c_str());
  return false;
}

// The rows of the table, as the peer reads them; -1 when it cannot.
int64_t Count(const Peer& peer) {
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, peer.dbc, &st))) return -1;
  std::string text = "SELECT COUNT(*) FROM BenchSave";
  SQLBIGINT rows = -1;
  SQLLEN indicator = 0;
  if (!SQL_SUCCEEDED(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS)) ||
      !SQL_SUCCEEDED(SQLFetch(st)) ||
      !SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_SBIGINT, &rows, 0, &indicator))) {
    rows = -1;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return rows;
}

void SaveInsert(benchmark::State& state, Kind kind) {
  Engine engine;
  int n = 0;
  if (!Ready(state, kind, false, &engine, &n)) return;
  for (auto _ : state) {
    state.PauseTiming();
    const bool ready = Empty() && AddRows(n);
    state.ResumeTiming();
    if (!ready || !SaveTable(kTable)) state.SkipWithError("save failed");
  }
  UnLoadAllTable();
  state.SetItemsProcessed(state.iterations() * n);
}

void ArrayInsert(benchmark::State& state, Kind kind) {
  Engine engine;
  int n = 0;
  if (!Ready(state, kind, false, &engine, &n)) return;
  CloseAllConnections();
  Peer peer(engine.connection);
  if (!peer.dbc) {
    state.SkipWithError("the peer cannot connect");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, peer.dbc, &st);
    std::string del = "DELETE FROM BenchSave";
    SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(del.data()), SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    state.ResumeTiming();
    if (!ArrayRun(peer, n, false, 0, kind == Kind::kFirebird))
      state.SkipWithError("array insert failed");
    state.PauseTiming();
    if (Count(peer) != n) state.SkipWithError("the array insert did not write every row");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// Every loaded row changed in QTY and PRICE, as a program would change it.
void ChangeAll(int change) {
  for (RowObject* r = GetTableDataByName(kTable)->firstRow; r; r = r->next) {
    int32_t id = 0;
    memcpy(&id, r->values[0], 4);
    const int32_t qty = id % 100 + change;
    const double price = id * 1.5 + change;
    UpdateRowObject(kTable, r, "QTY", reinterpret_cast<const char*>(&qty), 4);
    UpdateRowObject(kTable, r, "PRICE", reinterpret_cast<const char*>(&price), 8);
  }
}

void SaveUpdate(benchmark::State& state, Kind kind) {
  Engine engine;
  int n = 0;
  if (!Ready(state, kind, true, &engine, &n)) return;
  int change = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ChangeAll(++change);
    state.ResumeTiming();
    if (!SaveTable(kTable)) state.SkipWithError("save failed");
  }
  UnLoadAllTable();
  state.SetItemsProcessed(state.iterations() * n);
}

void ArrayUpdate(benchmark::State& state, Kind kind) {
  Engine engine;
  int n = 0;
  if (!Ready(state, kind, true, &engine, &n)) return;
  // The rows stay loaded, as they are for SaveTable: both run with the
  // same heap.
  CloseAllConnections();
  Peer peer(engine.connection);
  int change = 0;
  for (auto _ : state) {
    if (!peer.dbc || !ArrayRun(peer, n, true, ++change, kind == Kind::kFirebird))
      state.SkipWithError("array update failed");
  }
  UnLoadAllTable();
  state.SetItemsProcessed(state.iterations() * n);
}

void RowByRowUpdate(benchmark::State& state, Kind kind) {
  Engine engine;
  int n = 0;
  if (!Ready(state, kind, true, &engine, &n)) return;
  CloseAllConnections();
  Peer peer(engine.connection);
  int change = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ChangeAll(++change);
    state.ResumeTiming();
    // Today's way: the row's statement text, prepared and run, its count
    // read, the statement freed.
    peer.Begin();
    bool ok = peer.dbc != SQL_NULL_HDBC;
    for (RowObject* r = GetTableDataByName(kTable)->firstRow; ok && r; r = r->next) {
      char* text = GenerateUpdateQuery(kTable, r);
      SQLHSTMT st = SQL_NULL_HSTMT;
      SQLAllocHandle(SQL_HANDLE_STMT, peer.dbc, &st);
      SQLLEN count = 0;
      ok = text && SQL_SUCCEEDED(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(text), SQL_NTS)) &&
           SQL_SUCCEEDED(SQLRowCount(st, &count)) && count == 1;
      SQLFreeHandle(SQL_HANDLE_STMT, st);
      free(text);
    }
    ok = peer.Commit() && ok;
    if (!ok) state.SkipWithError("row-by-row update failed");
    state.PauseTiming();
    for (RowObject* r = GetTableDataByName(kTable)->firstRow; r; r = r->next) {
      r->state = kRowInDatabase;
    }
    state.ResumeTiming();
  }
  UnLoadAllTable();
  state.SetItemsProcessed(state.iterations() * n);
}

#define HV_SAVE_BENCHMARKS(Name, kind)                                                    \
  void BM_SaveInsert##Name(benchmark::State& s) { SaveInsert(s, kind); }                  \
  void BM_ArrayInsert##Name(benchmark::State& s) { ArrayInsert(s, kind); }                \
  void BM_SaveUpdate##Name(benchmark::State& s) { SaveUpdate(s, kind); }                  \
  void BM_ArrayUpdate##Name(benchmark::State& s) { ArrayUpdate(s, kind); }                \
  void BM_RowByRowUpdate##Name(benchmark::State& s) { RowByRowUpdate(s, kind); }          \
  BENCHMARK(BM_SaveInsert##Name)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond); \
  BENCHMARK(BM_ArrayInsert##Name)->Arg(10000)->Unit(benchmark::kMillisecond);             \
  BENCHMARK(BM_SaveUpdate##Name)->Arg(10000)->Unit(benchmark::kMillisecond);              \
  BENCHMARK(BM_ArrayUpdate##Name)->Arg(10000)->Unit(benchmark::kMillisecond);             \
  BENCHMARK(BM_RowByRowUpdate##Name)->Arg(10000)->Unit(benchmark::kMillisecond);

HV_SAVE_BENCHMARKS(Sqlite, Kind::kSqlite)
HV_SAVE_BENCHMARKS(Postgres, Kind::kPostgres)
HV_SAVE_BENCHMARKS(Mariadb, Kind::kMariadb)
HV_SAVE_BENCHMARKS(Firebird, Kind::kFirebird)

}  // namespace

int main(int argc, char** argv) {
  SetLogLevel(1);  // errors only: the log is not what is measured
  std::vector<char*> args = hvbench::WithRepetitions(argc, argv);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  hvbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::vector<std::pair<std::string, std::string>> ratios;
  for (const char* e : {"Sqlite", "Postgres", "Mariadb", "Firebird"}) {
    const std::string name(e);
    ratios.push_back({"BM_SaveInsert" + name + "/10000", "BM_ArrayInsert" + name + "/10000"});
    ratios.push_back({"BM_SaveUpdate" + name + "/10000", "BM_ArrayUpdate" + name + "/10000"});
    ratios.push_back({"BM_SaveUpdate" + name + "/10000", "BM_RowByRowUpdate" + name + "/10000"});
  }
  reporter.RatiosOf(ratios);
  std::vector<std::pair<std::string, std::string>> growth;
  for (const char* e : {"Sqlite", "Postgres", "Mariadb", "Firebird"}) {
    const std::string name(e);
    growth.push_back({"BM_SaveInsert" + name + "/100000", "BM_SaveInsert" + name + "/10000"});
  }
  reporter.GrowthOf(growth, 10);
  benchmark::Shutdown();
  return 0;
}
