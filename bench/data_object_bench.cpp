// Building a data object of one order with 1,000 lines from its select (on
// SQLite through ODBC) against ExecuteQuery of the same select alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/ratio_reporter.h"
#include "bench/sqlite_source.h"
#include "bench/temp_dir.h"
#include "database/db_provider.h"
#include "database/odbc_provider.h"
#include "database/sql_dialect.h"
#include "datastore/data_object.h"
#include "model/column_value.h"
#include "model/criteria_parser.h"
#include "model/query_model.h"
#include "model/table_defn.h"
#include "runtime/log.h"
#include "tests/support/table_fixture.h"

namespace {

// Number of lines generated for order 42; BM_ExecuteQueryOnly checks each result set's rowCount
// against it.
constexpr int kLines = 1000;

// The body runs only on the first call, and each later call returns the cached result, so both
// benchmarks share one filled file. A failure is cached as well, so later calls return false
// without trying again.
bool SetUp() {
  static bool done = false;
  static bool ok = false;
  if (done) return ok;
  done = true;
  if (hvbench::BenchDir().empty()) return false;
  hvbench::UseSqliteFile(hvbench::BenchDir() + "/orders.db", {"Customer", "Orders", "OrderLines"});
  hvtest::DefineOrderSchema();
  if (!EstablishDBConnections() || !CreateAllTables()) return false;
  ConnectionHandle* c = GetConnectionHandle("b");
  // The recursive CTE g counts n from 1 to kLines, so one INSERT ... SELECT writes every line of
  // order 42. Line n gets the text 'part n' and n % 9 + 1 as its last value; for example, n = 9
  // gives 1 and n = 10 gives 2.
  ok = ExecuteUpdate(c, "INSERT INTO Customer VALUES (7, 'Ann')") == 1 &&
       ExecuteUpdate(c, "INSERT INTO Orders VALUES (42, 7, 1, 'rush')") == 1 &&
       ExecuteUpdate(c, ("INSERT INTO OrderLines WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT "
                         "n + 1 FROM g WHERE n < " +
                         std::to_string(kLines) + ") SELECT 42, n, 'part ' || n, n % 9 + 1 FROM g")
                            .c_str()) == 1;
  ReleaseConnectionHandle("b");
  return ok;
}

// Order 42 joined to its lines.
SelectQuery* OrderQuery() {
  SelectQuery* query = CreateSelectQuery();
  AddJoinToQuery(query, "Orders", nullptr, "OrderLines", nullptr, kInnerJoin,
                 MakeColumnVectorForJoin(query->pool, "Orders", 1, "ID"),
                 MakeColumnVectorForJoin(query->pool, "OrderLines", 1, "ORDER_ID"));
  // The criteria value is passed as the 4 raw bytes of this int32, which matches the KES_SQL_INT
  // type given to the column.
  const int32_t id = 42;
  QueryColumn* column =
      CreateQueryColumn("Orders", nullptr, "ID", nullptr, 0, KES_SQL_INT, 0, query->pool);
  SetSelectCriteria(query, CreateQueryCriteriaNode(column, reinterpret_cast<const char*>(&id), 4,
                                                   kOperatorEqual, query->pool));
  return query;
}

void BM_GetDataObject(benchmark::State& state) {
  if (!SetUp()) {
    state.SkipWithError("set-up failed");
    return;
  }
  // The query is built once, outside the timed loop, so only GetDataObject and FreeDataObject are
  // timed.
  SelectQuery* query = OrderQuery();
  for (auto _ : state) {
    DataObject* object = GetDataObject(query);
    RowCollection* lines = object ? GetRowCollection(object, "OrderLines") : nullptr;
    // A missing object or an empty OrderLines collection marks the run as an error, but the loop
    // keeps going and the object is still freed.
    if (!lines || !lines->lastRowUnit) state.SkipWithError("no object");
    FreeDataObject(object);
  }
  FreeSelectQuery(query);
}
BENCHMARK(BM_GetDataObject)->Unit(benchmark::kMicrosecond);

void BM_ExecuteQueryOnly(benchmark::State& state) {
  if (!SetUp()) {
    state.SkipWithError("set-up failed");
    return;
  }
  SelectQuery* query = OrderQuery();
  // The SELECT text is generated once, so the timed loop covers only connection handling,
  // execution and fetching, which is the part GetDataObject also has to do.
  char* statement = GenerateSelectQuery(query);
  for (auto _ : state) {
    // The handle is taken and released on every iteration, inside the timing.
    ConnectionHandle* c = GetConnectionHandle("b");
    ResultSet* set = ExecuteQuery(c, statement);
    ReleaseConnectionHandle("b");
    if (!set || set->rowCount != kLines) state.SkipWithError("query failed");
    FreeResultSet(set);
  }
  std::free(statement);
  FreeSelectQuery(query);
}
BENCHMARK(BM_ExecuteQueryOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  SetLogLevel(1);
  benchmark::Initialize(&argc, argv);
  hvbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Prints the time of the data object build divided by the time of the bare query.
  reporter.Ratios({{"BM_GetDataObject", "BM_ExecuteQueryOnly"}});
  benchmark::Shutdown();
  return 0;
}
