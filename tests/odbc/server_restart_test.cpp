// The database server goes away and comes back under the library: restarts
// between operations cost the caller nothing, a session killed before or
// during a save never leaves part of it, a stopped server fails calls within
// the login timeout, sequences never repeat across crashes, and a soak of
// saves across restarts leaves exactly what reported success.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "database/db_provider.h"
#include "database/odbc_provider.h"
#include "database/sql_dialect.h"
#include "datastore/data_object.h"
#include "datastore/data_object_save.h"
#include "datastore/persistence.h"
#include "datastore/sequence.h"
#include "datastore/table_data.h"
#include "model/column_value.h"
#include "model/table_defn.h"
#include "runtime/log.h"
#include "tests/support/engine_test.h"
#include "tests/support/log_capture.h"
#include "tests/support/odbc_env.h"
#include "tests/support/table_fixture.h"
#include "tests/support/test_support.h"

namespace {

using hvtest::Engine;

// The library with the data source "r" (tables Restock and SeqGenState)
// and "admin" (for statements of another session).
void SetUpLibrary(const hvtest::OdbcEngine& engine) {
  InitSqlDialects();
  hvtest::AddEngineDataSource(engine, "r", {"Restock", "SeqGenState"});
  hvtest::AddEngineDataSource(engine, "admin", {});
  SetDSNMapValid(1, engine.engine == Engine::kPostgres   ? 1
                    : engine.engine == Engine::kFirebird ? 2
                                                         : 0);
  InitTableDefnList();
  Vector* columns = CreateVector();
  AddElementData(columns, CreateColumnDefn("ID", KES_SQL_INT, nullptr, 0, 0, "RESTOCK_ID", nullptr,
                                           0, 0, nullptr));
  AddElementData(columns, CreateColumnDefn("NAME", KES_SQL_VARCHAR, nullptr, 0, 0, nullptr, nullptr,
                                           40, 1, nullptr));
  AddElementData(columns, CreateColumnDefn("QTY", KES_SQL_INT, nullptr, 0, 0, nullptr, nullptr, 0,
                                           1, nullptr));
  const char* key[] = {"ID"};
  AddTableDefn(CreateTableDefn("Restock", nullptr, columns, CreateConstraintDefn(key, 1)));
  InitSequenceState();
}

void TearDownLibrary() {
  UnLoadAllTable();
  FreeSequenceState();
  FreeAllTableDefns();
  hvtest::RemoveEngineDataSources();
}

RowObject* NewRow(int32_t id, const char* name, int32_t qty) {
  return hvtest::IdNameQtyRow(id, name, qty);
}

// A worker process: draws HV_RESTART_DRAWS identifiers one every
// millisecond and writes each to HV_RESTART_OUT (failures as -1).
int RunWorkerIfAsked() {
  const char* out = getenv("HV_RESTART_OUT");
  if (!out) return 0;
  InitLogDefaults();
  SetLogParams("worker.log", getenv("HV_RESTART_LOGDIR"), 0, nullptr, 3);
  OpenLogFile();
  hvtest::OdbcEngine engine{};
  engine.engine = static_cast<Engine>(atoi(getenv("HV_RESTART_ENGINE")));
  engine.dsn = getenv("HV_RESTART_DSN");
  engine.user = getenv("HV_RESTART_USER");
  engine.password = getenv("HV_RESTART_PASSWORD");
  engine.dbType = getenv("HV_RESTART_TYPE");
  SetUpLibrary(engine);
  if (!EstablishDBConnections() || !SequenceGenerator()) _exit(3);
  ColumnDefnEntry* id = GetColumnDefnEntry("Restock", "ID");
  std::ofstream file(out);
  const int draws = atoi(getenv("HV_RESTART_DRAWS"));
  for (int i = 0; i < draws; ++i) {
    file << GenerateID("Restock", id) << "\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  file.close();
  _exit(0);
}
const int g_worker = RunWorkerIfAsked();

// Brings a paused server back whatever the test's outcome.
struct Resumed {
  Engine engine;
  ~Resumed() { hvtest::ResumeServer(engine); }
};

class ServerRestartTest : public hvtest::EngineTest {
 protected:
  void SetUp() override {
    (void)g_worker;
    hvtest::EngineTest::SetUp();
    if (HasFatalFailure()) return;
    // Firebird: its server, which these tests take away; the other suites
    // use its embedded engine.
    if (GetParam() == Engine::kFirebird) {
      details_ = hvtest::FirebirdServerDetails(&notRunning_);
      ASSERT_TRUE(notRunning_.empty()) << notRunning_;
    }
    SetUpLibrary(details_);
    ASSERT_TRUE(EstablishDBConnections()) << log_.Take();
    Exec(hvtest::DropTableSql(GetParam(), "Restock"));
    Exec(hvtest::DropTableSql(GetParam(), "SeqGenState"));
    ASSERT_TRUE(
        Exec("CREATE TABLE Restock (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), "
             "QTY INTEGER)"));
    ASSERT_TRUE(
        Exec("CREATE TABLE SeqGenState (SEQNAME VARCHAR(64) NOT NULL PRIMARY KEY, "
             "CURRENTBATCHEND INTEGER)"));
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE(Exec("INSERT INTO Restock VALUES (" + std::to_string(i) + ", 'r', " +
                       std::to_string(i * 10) + ")"));
    }
    log_.Take();
  }
  void TearDown() override {
    hvtest::ResumeServer(GetParam());
    unsetenv("TAVRIX_LOGIN_TIMEOUT");
    unsetenv("TAVRIX_QUERY_TIMEOUT");
    TearDownLibrary();
  }

  bool Exec(const std::string& sql) { return hvtest::ExecOn("r", sql); }
  bool Admin(const std::string& sql) { return hvtest::ExecOn("admin", sql); }

  std::vector<int64_t> Ints(const std::string& sql) {
    ConnectionHandle* c = GetConnectionHandle("admin");
    ResultSet* set = c ? ExecuteQuery(c, sql.c_str()) : nullptr;
    ReleaseConnectionHandle("admin");
    std::vector<int64_t> out;
    while (set && GotoNextResultRow(set)) {
      const ResultValue* v = set->cursor->values;
      char* text = ConvertValueToString(v->data, v->length, set->columns[0]->dataType);
      out.push_back(text ? atoll(text) : -1);
      free(text);
    }
    FreeResultSet(set);
    return out;
  }
  int64_t Count() {
    const std::vector<int64_t> n = Ints("SELECT COUNT(*) FROM Restock");
    return n.empty() ? -1 : n[0];
  }

  // The server-side id of the library's session on "r".
  int64_t SessionOfR() {
    ConnectionHandle* c = GetConnectionHandle("r");
    ResultSet* set = ExecuteQuery(c, GetParam() == Engine::kPostgres ? "SELECT pg_backend_pid()"
                                     : GetParam() == Engine::kFirebird
                                         ? "SELECT CURRENT_CONNECTION FROM RDB$DATABASE"
                                         : "SELECT CONNECTION_ID()");
    ReleaseConnectionHandle("r");
    int64_t id = -1;
    if (set && GotoNextResultRow(set)) {
      const ResultValue* v = set->cursor->values;
      char* text = ConvertValueToString(v->data, v->length, set->columns[0]->dataType);
      id = text ? atoll(text) : -1;
      free(text);
    }
    FreeResultSet(set);
    return id;
  }
  bool KillSession(int64_t id) {
    switch (GetParam()) {
      case Engine::kPostgres:
        return Admin("SELECT pg_terminate_backend(" + std::to_string(id) + ")");
      case Engine::kFirebird:
        return Admin("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + std::to_string(id));
      default:
        return Admin("KILL " + std::to_string(id));
    }
  }

  hvtest::LogCapture log_{dir_.path(), 3};
};

TEST_P(ServerRestartTest, ARestartBetweenOperationsCostsTheCallerNothing) {
  ASSERT_TRUE(SequenceGenerator()) << log_.Take();
  for (const bool immediate : {false, true}) {
    SCOPED_TRACE(immediate ? "immediate shutdown" : "fast shutdown");
    UnLoadAllTable();
    ASSERT_TRUE(hvtest::RestartServer(GetParam(), immediate));
    EXPECT_TRUE(LoadTable("Restock")) << log_.Take();

    ASSERT_TRUE(hvtest::RestartServer(GetParam(), immediate));
    ConnectionHandle* c = GetConnectionHandle("r");
    ResultSet* set = ExecuteQuery(c, "SELECT ID FROM Restock");
    ReleaseConnectionHandle("r");
    ASSERT_NE(set, nullptr) << log_.Take();
    FreeResultSet(set);
    const std::string log = log_.Take();
    EXPECT_NE(log.find("[ERROR] Connection r lost: STATE "), std::string::npos) << log;
    EXPECT_NE(log.find("[INFO] Connection r opened again after its loss\n"), std::string::npos);

    const int32_t round = immediate ? 2 : 1;
    RowObject* first = nullptr;
    for (RowObject* r = GetTableDataByName("Restock")->firstRow; r && !first; r = r->next) {
      int32_t id = 0;
      memcpy(&id, r->values[0], 4);
      if (id == 1) first = r;
    }
    ASSERT_NE(first, nullptr);
    const int32_t qty = 100 * round;
    ASSERT_TRUE(UpdateRowObject("Restock", first, "QTY", reinterpret_cast<const char*>(&qty), 4));
    ASSERT_TRUE(AddNewRow("Restock", NewRow(100 + round, "saved", round)));
    ASSERT_TRUE(hvtest::RestartServer(GetParam(), immediate));
    EXPECT_TRUE(SaveTable("Restock")) << log_.Take();
    EXPECT_EQ(Ints("SELECT QTY FROM Restock WHERE ID = 1"), std::vector<int64_t>{qty});
    EXPECT_EQ(Ints("SELECT QTY FROM Restock WHERE ID = " + std::to_string(100 + round)),
              std::vector<int64_t>{round});

    DataObject* object = CreateDataObject();
    char id[] = "ID";
    char name[] = "NAME";
    char qtyName[] = "QTY";
    char* names[] = {id, name, qtyName, nullptr};
    ASSERT_TRUE(AddTableToDO(object, "Restock", names));
    const std::string objectId = std::to_string(200 + round);
    ASSERT_TRUE(InsertStringRowIntoDO(
        object, "Restock",
        MakeStringColumnValuesList(object->pool, 3, objectId.c_str(), "object", "7")));
    ASSERT_TRUE(hvtest::RestartServer(GetParam(), immediate));
    EXPECT_TRUE(SaveDataObject(object)) << log_.Take();
    FreeDataObject(object);
    EXPECT_EQ(Ints("SELECT QTY FROM Restock WHERE ID = " + objectId), std::vector<int64_t>{7});

    // A sequence's next batch is reserved at the first call after a restart.
    ASSERT_TRUE(hvtest::RestartServer(GetParam(), immediate));
    EXPECT_TRUE(UpdateSeqGen("Restock", "RESTOCK_ID")) << log_.Take();
    EXPECT_GT(GenerateID("Restock", GetColumnDefnEntry("Restock", "ID")), 0);
  }
  EXPECT_EQ(Count(), 3 + 2 + 2);
}

TEST_P(ServerRestartTest, ASessionKilledBeforeOrDuringASaveNeverLeavesPartOfIt) {
  ASSERT_TRUE(LoadTable("Restock")) << log_.Take();
  // Killed before the save: the save's first statement finds the session
  // gone and runs again on a new one.
  for (int32_t id = 100; id < 1100; ++id) {
    ASSERT_TRUE(AddNewRow("Restock", NewRow(id, "before", id)));
  }
  ASSERT_TRUE(KillSession(SessionOfR()));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(SaveTable("Restock")) << log_.Take();
  EXPECT_EQ(Count(), 1003);

  // Killed during the save: all of it or none of it, and the next save
  // completes it exactly once.  The loaded rows' updates go first, so the
  // kill lands after the transaction has written (a first statement that
  // finds its session gone runs again, as above).
  for (RowObject* r = GetTableDataByName("Restock")->firstRow; r; r = r->next) {
    int32_t id = 0;
    memcpy(&id, r->values[0], 4);
    if (id > 3) continue;
    const int32_t qty = 77;
    ASSERT_TRUE(UpdateRowObject("Restock", r, "QTY", reinterpret_cast<const char*>(&qty), 4));
  }
  for (int32_t id = 2000; id < 7000; ++id) {
    ASSERT_TRUE(AddNewRow("Restock", NewRow(id, "during", id)));
  }
  const int64_t session = SessionOfR();
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    KillSession(session);
  });
  const bool saved = SaveTable("Restock");
  killer.join();
  EXPECT_EQ(Count(), saved ? 6003 : 1003) << log_.Take();
  if (!saved) {
    EXPECT_TRUE(SaveTable("Restock")) << log_.Take();
  }
  EXPECT_EQ(Count(), 6003);
  EXPECT_EQ(Ints("SELECT COUNT(DISTINCT ID) FROM Restock"), std::vector<int64_t>{6003});
}

// A bulk save whose session is killed while one of its arrays waits for a
// row lock another transaction holds: nothing of it is written, the failure
// names a row of the table, and the next save writes every row once.
TEST_P(ServerRestartTest, ASessionKilledInsideABulkSaveWritesNothingOfIt) {
  // A kill that misses ends the wait all the same.
  CloseAllConnections();
  setenv("TAVRIX_QUERY_TIMEOUT", "20", 1);
  ASSERT_TRUE(EstablishDBConnections()) << log_.Take();
  ASSERT_TRUE(LoadTable("Restock")) << log_.Take();
  // The loaded rows' updates go first, so the transaction has written
  // something when the inserts wait: it cannot be run again.
  for (RowObject* r = GetTableDataByName("Restock")->firstRow; r; r = r->next) {
    const int32_t qty = 99;
    ASSERT_TRUE(UpdateRowObject("Restock", r, "QTY", reinterpret_cast<const char*>(&qty), 4));
  }
  for (int32_t id = 1000; id < 4000; ++id) {
    ASSERT_TRUE(AddNewRow("Restock", NewRow(id, "bulk", id)));
  }
  // Another transaction holds the key of a row in the middle of the save.
  ConnectionHandle* holder = GetConnectionHandle("admin");
  ASSERT_EQ(BeginTransaction(holder), kResultSuccess);
  ASSERT_TRUE(ExecuteUpdate(holder, "INSERT INTO Restock VALUES (2500, 'held', 0)"));
  // The killer's statement runs on it: the pool has one connection a source.
  ReleaseConnectionHandle("admin");
  const int64_t session = SessionOfR();
  ASSERT_GT(session, 0);
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    KillSession(session);
  });
  const bool saved = SaveTable("Restock");
  killer.join();
  RollbackTransaction(holder);
  EXPECT_FALSE(saved);
  TavrixSaveFailure failure{};
  ASSERT_TRUE(GetLastSaveFailure(&failure));
  EXPECT_STREQ(failure.table, "Restock");
  EXPECT_EQ(failure.kind, kSaveFailureOther);
  EXPECT_EQ(Count(), 3) << log_.Take();
  EXPECT_EQ(Ints("SELECT COUNT(*) FROM Restock WHERE QTY = 99"), std::vector<int64_t>{0});

  EXPECT_TRUE(SaveTable("Restock")) << log_.Take();
  EXPECT_EQ(Count(), 3003);
  EXPECT_EQ(Ints("SELECT COUNT(*) FROM Restock WHERE QTY = 99"), std::vector<int64_t>{3});
  EXPECT_EQ(Ints("SELECT COUNT(DISTINCT ID) FROM Restock"), std::vector<int64_t>{3003});
}

TEST_P(ServerRestartTest, AStoppedServerFailsWithinTheLoginTimeoutAndWorksAfterItsReturn) {
  setenv("TAVRIX_LOGIN_TIMEOUT", "2", 1);
  EXPECT_EQ(LoginTimeoutSeconds(), 2);
  ConnParamsEntry* source = GetConnParamsEntry("r");
  {
    Resumed resumed{GetParam()};
    ASSERT_TRUE(hvtest::PauseServer(GetParam()));
    const auto start = std::chrono::steady_clock::now();
    ConnectionHandle* c = OpenDBConnection(source);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(c, nullptr);
    if (c) CloseDBConnection(c);
    // The bound is the login timeout and a margin, never an open-ended wait.
    EXPECT_LT(waited, std::chrono::seconds(2 + 8));
  }
  ConnectionHandle* c = OpenDBConnection(source);
  ASSERT_NE(c, nullptr) << log_.Take();
  ResultSet* set = ExecuteQuery(c, "SELECT ID FROM Restock");
  EXPECT_NE(set, nullptr);
  FreeResultSet(set);
  CloseDBConnection(c);

  // A statement longer than the query timeout is cancelled with its
  // SQLSTATE; the connection stays usable.  (Firebird 3 has no statement
  // timeout, and its driver's SQLCancel stops nothing.)
  if (GetParam() != Engine::kFirebird) {
    setenv("TAVRIX_QUERY_TIMEOUT", "1", 1);
    c = OpenDBConnection(source);
    ASSERT_NE(c, nullptr);
    log_.Take();
    // (MariaDB's SLEEP and BENCHMARK return a value when interrupted: a join
    // that runs for minutes is cut instead.)
    set = ExecuteQuery(c, GetParam() == Engine::kPostgres
                              ? "SELECT pg_sleep(4)"
                              : "SELECT COUNT(*) FROM seq_1_to_100000 a, seq_1_to_100000 b "
                                "WHERE a.seq + b.seq = 3");
    EXPECT_EQ(set, nullptr);
    FreeResultSet(set);
    const std::string log = log_.Take();
    EXPECT_TRUE(log.find("STATE 57014") != std::string::npos ||
                log.find("STATE HYT00") != std::string::npos ||
                log.find("STATE 70100") != std::string::npos)
        << log;
    EXPECT_EQ(c->lost, 0);
    set = ExecuteQuery(c, "SELECT ID FROM Restock");
    EXPECT_NE(set, nullptr) << log_.Take();
    FreeResultSet(set);
    CloseDBConnection(c);
  }

  // A setting that is not a number of seconds is refused with a line.
  setenv("TAVRIX_LOGIN_TIMEOUT", "2.5", 1);
  EXPECT_EQ(LoginTimeoutSeconds(), kDefaultLoginTimeoutSeconds);
  EXPECT_NE(log_.Take().find("[ERROR] TAVRIX_LOGIN_TIMEOUT=2.5 is not a number of seconds"),
            std::string::npos);
}

TEST_P(ServerRestartTest, TwoProcessesNeverDrawOneIdentifierTwiceAcrossCrashes) {
  const std::vector<std::string> env = {
      "HV_RESTART_LOGDIR=" + dir_.path(),
      "HV_RESTART_ENGINE=" + std::to_string(static_cast<int>(GetParam())),
      std::string("HV_RESTART_DSN=") + details_.dsn, "HV_RESTART_USER=" + details_.user,
      "HV_RESTART_PASSWORD=" + details_.password, std::string("HV_RESTART_TYPE=") + details_.dbType,
      "HV_RESTART_DRAWS=2500",
      // A MariaDB that is starting takes connections it answers only later.
      "TAVRIX_LOGIN_TIMEOUT=3"};
  std::vector<pid_t> workers;
  for (int w = 0; w < 2; ++w) {
    std::vector<std::string> mine = env;
    mine.push_back("HV_RESTART_OUT=" + dir_.Sub("ids" + std::to_string(w)));
    workers.push_back(hvtest::SpawnSelf(mine));
    ASSERT_GT(workers.back(), 0);
  }
  for (int restart = 0; restart < 2; ++restart) {
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    ASSERT_TRUE(hvtest::RestartServer(GetParam(), true));
  }
  std::set<int32_t> seen;
  int failed = 0;
  int drawn = 0;
  for (int w = 0; w < 2; ++w) {
    int status = 0;
    ASSERT_EQ(waitpid(workers[w], &status, 0), workers[w]);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker " << w;
    std::ifstream in(dir_.Sub("ids" + std::to_string(w)));
    for (int32_t id; in >> id;) {
      if (id < 0) {
        ++failed;
        continue;
      }
      ++drawn;
      EXPECT_TRUE(seen.insert(id).second) << "identifier " << id << " drawn twice";
    }
  }
  EXPECT_EQ(drawn + failed, 5000);
  EXPECT_GT(drawn, 0);
  // Draws that failed during an outage said so.
  if (failed > 0) {
    EXPECT_NE(hvtest::ReadFile(dir_.Sub("worker.log")).find("[ERROR]"), std::string::npos);
  }
}

TEST_P(ServerRestartTest, ASoakOfSavesAcrossRestartsKeepsExactlyWhatReportedSuccess) {
  ASSERT_TRUE(LoadTable("Restock")) << log_.Take();
  constexpr int kSaves = 1000;
  std::mt19937 random(20261212);
  std::vector<int> restartAt;
  for (int i = 0; i < 5; ++i) restartAt.push_back(static_cast<int>(random() % kSaves));
  std::atomic<int> done{0};
  std::thread restarter([&] {
    for (int at : std::set<int>(restartAt.begin(), restartAt.end())) {
      while (done.load() < at) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      hvtest::RestartServer(GetParam(), random() % 2 == 0);
    }
  });
  std::vector<bool> saved(kSaves);
  std::vector<std::string> logs(kSaves);
  RowObject* first = GetTableDataByName("Restock")->firstRow;
  while (first && memcmp(first->values[0], "\1\0\0\0", 4) != 0) first = first->next;
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < kSaves; ++i) {
    const int32_t qty = 1000 + i;
    UpdateRowObject("Restock", first, "QTY", reinterpret_cast<const char*>(&qty), 4);
    RowObject* row = NewRow(10000 + i, "soak", i);
    ASSERT_TRUE(AddNewRow("Restock", row));
    saved[i] = SaveTable("Restock");
    logs[i] = log_.Take();
    if (!saved[i]) {
      // A failed save is dropped, not retried: it must have written nothing.
      DeleteRowObject("Restock", row);
    }
    done = i + 1;
  }
  restarter.join();
  // The server is up again: the next save works.
  const int32_t last = 5000;
  UpdateRowObject("Restock", first, "QTY", reinterpret_cast<const char*>(&last), 4);
  EXPECT_TRUE(SaveTable("Restock")) << log_.Take();
  const std::vector<int64_t> ids = Ints("SELECT ID FROM Restock WHERE ID >= 10000 ORDER BY ID");
  std::set<int64_t> present(ids.begin(), ids.end());
  int successes = 0;
  int lastSaved = -1;
  for (int i = 0; i < kSaves; ++i) {
    EXPECT_EQ(present.count(10000 + i) == 1, saved[i])
        << "save " << i << "\n"
        << logs[i] << "\nthe save after it:\n"
        << (i + 1 < kSaves ? logs[i + 1] : std::string());
    if (saved[i]) {
      ++successes;
      lastSaved = i;
    }
  }
  EXPECT_GT(successes, 0);
  EXPECT_GE(lastSaved, 0);
  EXPECT_EQ(Ints("SELECT QTY FROM Restock WHERE ID = 1"), std::vector<int64_t>{last});
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerRestartTest,
                         ::testing::Values(Engine::kPostgres, Engine::kMariaDb, Engine::kFirebird),
                         hvtest::EngineTestName);

}  // namespace
