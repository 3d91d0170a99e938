// Clusters reached through the drivers' server lists.  A three-node MariaDB
// Galera cluster: the node a process is connected to is killed with SIGKILL
// in the middle of its saves, many times over, so that some kills land
// inside a COMMIT.  A PostgreSQL primary with a synchronous standby: the
// primary crashes in the middle of saves and the standby is promoted,
// quickly or slowly.  Nothing acknowledged may be missing from any node, no
// row may be there twice, and once the cluster is whole again (a node back,
// a standby promoted) the table saves again.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "database/db_provider.h"
#include "database/odbc_failure.h"
#include "database/sql_dialect.h"
#include "datastore/persistence.h"
#include "datastore/save_failure.h"
#include "datastore/table_data.h"
#include "datastore/table_source.h"
#include "model/column_value.h"
#include "model/table_defn.h"
#include "tests/support/log_capture.h"
#include "tests/support/odbc_env.h"
#include "tests/support/table_fixture.h"
#include "tests/support/test_support.h"

namespace {

void DefineLedger() {
  hvtest::DefineTable("Ledger",
                      {hvtest::MakeColumn("ID", KES_SQL_INT, false),
                       hvtest::MakeColumn("NAME", KES_SQL_VARCHAR, true, nullptr, 40),
                       hvtest::MakeColumn("QTY", KES_SQL_INT)},
                      {"ID"});
}

// After a node died in the middle of the saves of rows 1..rows of Ledger:
// the table saves again within 20 tries (a pause between them), every row
// is then saved, and each of the nodes (data sources) holds each row once:
// nothing acknowledged is missing, and no replay wrote a row twice.
void CheckLedgerSavesAgain(int32_t rows, int failed, const std::vector<const char*>& nodes,
                           std::chrono::milliseconds pause, hvtest::LogCapture* log) {
  bool saved = false;
  for (int attempt = 0; attempt < 20 && !saved; ++attempt) {
    saved = SaveTable("Ledger");
    if (!saved) std::this_thread::sleep_for(pause);
  }
  TavrixSaveFailure failure{};
  GetLastSaveFailure(&failure);
  ASSERT_TRUE(saved) << failure.table << " " << failure.key << " " << failure.sqlstate << "\n"
                     << log->Take();
  int32_t inDatabase = 0;
  for (RowObject* r = GetTableDataByName("Ledger")->firstRow; r; r = r->next) {
    inDatabase += r->state == kRowInDatabase;
  }
  EXPECT_EQ(inDatabase, rows);
  for (const char* node : nodes) EXPECT_EQ(hvtest::RowsOf(node, "Ledger"), rows) << node;
  const std::string text = log->Take();
  std::cout << "saves " << rows << ", failed " << failed << ", lost COMMITs "
            << hvtest::CountOf(text, "The lost COMMIT of Ledger") << ", replays "
            << hvtest::CountOf(text, "counts as saved") << "\n";
}

// A writer process (this test program started again with
// GALERA_WRITER_NODE set, running only GaleraWriter.Run): loads Ledger
// from node GALERA_WRITER_NODE alone and changes every row's QTY and saves,
// GALERA_WRITER_SAVES times, then writes "failed=N" to GALERA_WRITER_OUT.
void RunWriter() {
  const char* node = getenv("GALERA_WRITER_NODE");
  if (!node) return;
  std::string notRunning;
  const std::string out = getenv("GALERA_WRITER_OUT");
  InitLogDefaults();
  SetLogParams((std::string("writer") + node + ".log").c_str(),
               out.substr(0, out.rfind('/')).c_str(), 0, nullptr, 2);
  OpenLogFile();
  InitSqlDialects();
  hvtest::AddEngineDataSource(hvtest::GaleraDetails(atoi(node), &notRunning), "w", {"Ledger"});
  SetDSNMapValid(1, 0);
  InitTableDefnList();
  DefineLedger();
  if (!EstablishDBConnections() || !LoadTable("Ledger")) _exit(3);
  const int saves = atoi(getenv("GALERA_WRITER_SAVES"));
  int failed = 0;
  for (int i = 0; i < saves; ++i) {
    for (RowObject* row = GetTableDataByName("Ledger")->firstRow; row; row = row->next) {
      const int32_t qty = i * 10 + atoi(node);
      UpdateRowObject("Ledger", row, "QTY", reinterpret_cast<const char*>(&qty), 4);
    }
    if (!SaveTable("Ledger")) ++failed;
  }
  hvtest::WriteFile(getenv("GALERA_WRITER_OUT"), "failed=" + std::to_string(failed));
  _exit(0);
}

TEST(GaleraWriter, Run) {
  if (!getenv("GALERA_WRITER_NODE")) GTEST_SKIP() << "run as a writer process only";
  RunWriter();
}

// A process starting on one Galera node (this test program started again
// with GALERA_KEYS_ROOT set, running only GaleraKeys.Run): waits for the
// file GALERA_KEYS_GO, starts the library on GALERA_KEYS_ROOT (the demo
// tables, on one node), adds GALERA_KEYS_ROWS customers with generated keys,
// saves them, and writes "init=1 saved=1" (or 0s) to GALERA_KEYS_OUT.
void RunKeyDrawer() {
  const char* root = getenv("GALERA_KEYS_ROOT");
  if (!root) return;
  const std::string go = getenv("GALERA_KEYS_GO");
  for (int i = 0; i < 6000 && access(go.c_str(), F_OK) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const bool init = InitTavrix(root);
  bool saved = false;
  if (init && GetTableDataByName("Customer")) {
    const int rows = atoi(getenv("GALERA_KEYS_ROWS"));
    const int32_t columns = GetTableDataByName("Customer")->columnCount;
    for (int i = 0; i < rows; ++i) {
      auto** values = static_cast<char**>(calloc(columns, sizeof(char*)));
      auto* lengths = static_cast<int32_t*>(calloc(columns, sizeof(int32_t)));
      values[1] = strdup("drawn");
      lengths[1] = 5;
      AddNewRow("Customer", CreateNewRowObject(values, lengths));
    }
    saved = SaveTable("Customer");
    DeInitTavrix();
  }
  hvtest::WriteFile(getenv("GALERA_KEYS_OUT"),
                    std::string("init=") + (init ? "1" : "0") + " saved=" + (saved ? "1" : "0"));
  _exit(0);
}

TEST(GaleraKeys, Run) {
  if (!getenv("GALERA_KEYS_ROOT")) GTEST_SKIP() << "run as a key-drawing process only";
  RunKeyDrawer();
}

class GaleraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string notRunning;
    const hvtest::OdbcEngine cluster = hvtest::GaleraDetails(0, &notRunning);
    ASSERT_TRUE(notRunning.empty()) << notRunning;
    InitSqlDialects();
    hvtest::AddEngineDataSource(cluster, "g", {"Ledger"});
    for (int n = 1; n <= 3; ++n) {
      hvtest::AddEngineDataSource(hvtest::GaleraDetails(n, &notRunning),
                                  ("g" + std::to_string(n)).c_str(), {});
    }
    SetDSNMapValid(1, 0);
    FreeAllTableDefns();
    InitTableDefnList();
    DefineLedger();
    ASSERT_TRUE(EstablishDBConnections()) << log_.Take();
    hvtest::ExecOn("g", "DROP TABLE IF EXISTS Ledger");
    ASSERT_TRUE(CreateAllTables()) << log_.Take();
    ASSERT_TRUE(CreateTable("Ledger"));
  }
  void TearDown() override {
    for (int n = 1; n <= 3; ++n) {
      if (killed_[n]) hvtest::StartGaleraNode(n);
    }
    UnLoadAllTable();
    hvtest::ExecOn("g", "DROP TABLE IF EXISTS Ledger");
    FreeAllTableDefns();
    hvtest::RemoveEngineDataSources();
  }

  // The node (1-3) the save connection is on, or 0 when it cannot be read.
  static int ConnectedNode() {
    ConnectionHandle* c = GetConnectionHandle("g");
    int64_t port = 0;
    {
      QuietOdbcScope quiet;
      if (!c || !QueryInteger(c, "select @@port", &port)) port = 0;
    }
    ReleaseConnectionHandle("g");
    return port >= 3311 && port <= 3313 ? static_cast<int>(port - 3310) : 0;
  }

  hvtest::TempDir dir_;
  hvtest::LogCapture log_{dir_.path(), 2};
  bool killed_[4] = {false, false, false, false};
};

TEST_F(GaleraTest, ANodeKilledInTheMiddleOfSavesCostsNothingAcknowledgedAndBlocksNothing) {
  std::atomic<int> node{ConnectedNode()};
  ASSERT_NE(node.load(), 0);
  std::atomic<bool> done{false};
  std::atomic<int> restarts{0};
  std::thread killer([&] {
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> pause(100, 900);
    for (int kill = 0; kill < 4; ++kill) {
      std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
      const int victim = node.load();
      if (victim == 0) continue;
      killed_[victim] = true;
      hvtest::KillGaleraNode(victim);
      if (hvtest::StartGaleraNode(victim)) {
        killed_[victim] = false;
        ++restarts;
      }
    }
    done = true;
  });
  int32_t id = 0;
  int failed = 0;
  while (!done) {
    ++id;
    ASSERT_TRUE(AddNewRow("Ledger", hvtest::IdNameQtyRow(id, "row", id)));
    // No pause between saves: a kill lands inside a COMMIT now and then.
    if (!SaveTable("Ledger")) ++failed;
    if (const int now = ConnectedNode(); now != 0) node = now;
  }
  killer.join();
  ASSERT_EQ(restarts.load(), 4) << "every killed node came back";

  // The node is back: the rows not saved yet save now, after the few tries
  // the cluster may need to settle; every node holds every row once.
  CheckLedgerSavesAgain(id, failed, {"g1", "g2", "g3"}, std::chrono::seconds(1), &log_);
}

// Two processes change the same rows through two nodes: Galera refuses one
// of two conflicting transactions at COMMIT (1213); the loser runs again, so
// neither starves, and every node ends with the same values.
TEST_F(GaleraTest, WritersOnTwoNodesBothSaveEveryTime) {
  for (int32_t id = 1; id <= 5; ++id) {
    ASSERT_TRUE(AddNewRow("Ledger", hvtest::IdNameQtyRow(id, "shared", 0)));
  }
  ASSERT_TRUE(SaveTable("Ledger"));
  pid_t writers[2];
  for (int n = 1; n <= 2; ++n) {
    writers[n - 1] =
        hvtest::SpawnSelf({"GALERA_WRITER_NODE=" + std::to_string(n), "GALERA_WRITER_SAVES=150",
                           "GALERA_WRITER_OUT=" + dir_.Sub("writer" + std::to_string(n)),
                           "TAVRIX_SAVE_RETRIES=12", "GTEST_FILTER=GaleraWriter.Run"});
    ASSERT_GT(writers[n - 1], 0);
  }
  for (int n = 1; n <= 2; ++n) {
    int status = 0;
    ASSERT_EQ(waitpid(writers[n - 1], &status, 0), writers[n - 1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(hvtest::ReadFile(dir_.Sub("writer" + std::to_string(n))), "failed=0")
        << n << "\n"
        << hvtest::ReadFile(dir_.Sub("writer" + std::to_string(n) + ".log")).substr(0, 6000);
  }
  // The same values on every node (a causal read on each).
  std::string first;
  for (const char* n : {"g1", "g2", "g3"}) {
    ConnectionHandle* c = GetConnectionHandle(n);
    int64_t sum = -1;
    if (c) ExecuteUpdate(c, "SET SESSION wsrep_sync_wait = 1");
    QueryInteger(c, "select sum(QTY * ID) from Ledger", &sum);
    ReleaseConnectionHandle(n);
    if (first.empty()) first = std::to_string(sum);
    EXPECT_EQ(std::to_string(sum), first) << n;
  }
}

// Two processes start at the same moment on two nodes, again and again: the
// first pair makes the tables, every pair reserves key batches at once.
// Every process starts, every save succeeds, and every node holds every
// row: no batch was handed out twice.
TEST_F(GaleraTest, ProcessesStartingTogetherOnTwoNodesDrawDifferentKeys) {
  hvtest::ExecOn("g", "DROP TABLE IF EXISTS OrderLine");
  hvtest::ExecOn("g", "DROP TABLE IF EXISTS Orders");
  hvtest::ExecOn("g", "DROP TABLE IF EXISTS Customer");
  hvtest::ExecOn("g", "DROP TABLE IF EXISTS SeqGenState");
  const std::string demo = std::string(HV_SOURCE_DIR) + "/demo/tavrix/data/";
  std::string notRunning;
  for (int n = 1; n <= 2; ++n) {
    const hvtest::OdbcEngine node = hvtest::GaleraDetails(n, &notRunning);
    const std::string data = dir_.Sub("n" + std::to_string(n)) + "/data";
    hvtest::MakeDirs(data);
    hvtest::MakeDirs(dir_.Sub("n" + std::to_string(n)) + "/logs");
    for (const char* file :
         {"orderentry.xml", "seqgen.xml", "datadictionary.txt", "dsn_table_map.txt"}) {
      hvtest::WriteFile(data + "/" + file, hvtest::ReadFile(demo + std::string(file)));
    }
    hvtest::WriteFile(data + "/connparams.txt", std::string("db 1 ") + node.dsn + " " + node.user +
                                                    " " + node.password +
                                                    " x demo ODBC MYSQL no\n");
    hvtest::WriteFile(data + "/loadtablelist.txt", "Customer\n");
    hvtest::WriteFile(data + "/defaultdata.txt", "");
  }
  constexpr int kRounds = 10;
  constexpr int kRows = 20;
  for (int round = 0; round < kRounds; ++round) {
    const std::string go = dir_.Sub("go" + std::to_string(round));
    pid_t drawers[2];
    for (int n = 1; n <= 2; ++n) {
      drawers[n - 1] =
          hvtest::SpawnSelf({"GALERA_KEYS_ROOT=" + dir_.Sub("n" + std::to_string(n)),
                             "GALERA_KEYS_GO=" + go, "GALERA_KEYS_ROWS=" + std::to_string(kRows),
                             "GALERA_KEYS_OUT=" + dir_.Sub("keys" + std::to_string(n)),
                             "GTEST_FILTER=GaleraKeys.Run"});
      ASSERT_GT(drawers[n - 1], 0);
    }
    hvtest::WriteFile(go, "");
    for (int n = 1; n <= 2; ++n) {
      int status = 0;
      ASSERT_EQ(waitpid(drawers[n - 1], &status, 0), drawers[n - 1]);
      EXPECT_EQ(hvtest::ReadFile(dir_.Sub("keys" + std::to_string(n))), "init=1 saved=1")
          << "round " << round << ", node " << n << "\n"
          << hvtest::ReadFile(dir_.Sub("n" + std::to_string(n)) + "/logs/tavrix.log")
                 .substr(0, 6000);
    }
    if (HasFailure()) break;
  }
  for (const char* n : {"g1", "g2", "g3"}) {
    ConnectionHandle* c = GetConnectionHandle(n);
    int64_t rows = -1;
    if (c) ExecuteUpdate(c, "SET SESSION wsrep_sync_wait = 1");
    QueryInteger(c, "select count(distinct CustomerId) from Customer", &rows);
    ReleaseConnectionHandle(n);
    EXPECT_EQ(rows, kRounds * 2 * kRows) << n;
  }
  for (const char* table : {"OrderLine", "Orders", "Customer", "SeqGenState"}) {
    hvtest::ExecOn("g", std::string("DROP TABLE IF EXISTS ") + table);
  }
}

// The PostgreSQL pair: saves go to whichever node accepts writes.
class PgPairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string notRunning;
    const hvtest::OdbcEngine pair = hvtest::PgPairDetails(0, &notRunning);
    ASSERT_TRUE(notRunning.empty()) << notRunning;
    ASSERT_TRUE(hvtest::RenewPgPair());
    InitSqlDialects();
    hvtest::AddEngineDataSource(pair, "p", {"Ledger", "Tally"});
    // The standby alone, to read what the promoted node holds.
    hvtest::AddEngineDataSource(hvtest::PgPairDetails(2, &notRunning), "p2", {});
    SetDSNMapValid(1, 0);
    FreeAllTableDefns();
    InitTableDefnList();
    DefineLedger();
    // Ledger with a row-version column.
    ColumnDefnEntry* version = hvtest::MakeColumn("VER", KES_SQL_INT);
    version->rowVersion = 1;
    hvtest::DefineTable("Tally",
                        {hvtest::MakeColumn("ID", KES_SQL_INT, false),
                         hvtest::MakeColumn("NAME", KES_SQL_VARCHAR, true, nullptr, 40),
                         hvtest::MakeColumn("QTY", KES_SQL_INT), version},
                        {"ID"});
    ASSERT_TRUE(EstablishDBConnections()) << log_.Take();
    ASSERT_TRUE(CreateAllTables()) << log_.Take();
    ASSERT_TRUE(CreateTable("Ledger"));
    ASSERT_TRUE(CreateTable("Tally"));
  }

  // Crashes the primary and promotes the standby so that it holds every
  // COMMIT, and reconnects with TAVRIX_QUERY_TIMEOUT set to 3 s.
  void PromoteAStandbyThatHoldsEveryCommit() {
    ASSERT_TRUE(hvtest::KillPgPrimary());
    ASSERT_TRUE(hvtest::PromotePgStandby(true));
    timeout_ = std::make_unique<hvtest::ScopedEnv>("TAVRIX_QUERY_TIMEOUT", "3");
    // The timeout is read when a connection opens.
    CloseAllConnections();
    ASSERT_TRUE(EstablishDBConnections()) << log_.Take();
  }

  // The promoted node no longer waits for a synchronous standby.
  static void LetThePromotedNodeCommit() {
    ASSERT_TRUE(hvtest::ExecOn("p2", "ALTER SYSTEM SET synchronous_standby_names = ''"));
    ASSERT_TRUE(hvtest::ExecOn("p2", "SELECT pg_reload_conf()"));
  }

  // A value of the promoted node, read as a whole number.
  static int64_t ReadOnPromoted(const std::string& query) {
    ConnectionHandle* c = GetConnectionHandle("p2");
    int64_t value = -1;
    if (c) QueryInteger(c, query, &value);
    ReleaseConnectionHandle("p2");
    return value;
  }
  void TearDown() override {
    UnLoadAllTable();
    FreeAllTableDefns();
    hvtest::RemoveEngineDataSources();
  }

  // Saves new rows without a pause until the crash-and-promotion thread
  // ends, then saves until the table saves again; checks that every row the
  // table holds as saved is on the promoted node, and no other.
  void SaveThroughAFailover(const std::function<void()>& failover) {
    std::atomic<bool> done{false};
    std::thread crash([&] {
      failover();
      done = true;
    });
    int32_t id = 0;
    int failed = 0;
    while (!done) {
      ++id;
      if (!AddNewRow("Ledger", hvtest::IdNameQtyRow(id, "row", id))) {
        ADD_FAILURE() << "row " << id << " not added";
        break;
      }
      if (!SaveTable("Ledger")) ++failed;
    }
    crash.join();
    if (HasFailure()) return;
    CheckLedgerSavesAgain(id, failed, {"p2"}, std::chrono::milliseconds(500), &log_);
  }

  hvtest::TempDir dir_;
  hvtest::LogCapture log_{dir_.path(), 2};
  std::unique_ptr<hvtest::ScopedEnv> timeout_;
};

// The primary crashes while saves run and the standby is promoted at once,
// three times with a fresh pair each time.
TEST_F(PgPairTest, APrimaryCrashedInTheMiddleOfSavesCostsNothingAcknowledged) {
  std::mt19937 random(20261213);
  std::uniform_int_distribution<int> pause(200, 900);
  for (int round = 0; round < 3; ++round) {
    if (round > 0) {
      TearDown();
      SetUp();
      if (HasFatalFailure()) return;
    }
    const int wait = pause(random);
    SaveThroughAFailover([wait] {
      std::this_thread::sleep_for(std::chrono::milliseconds(wait));
      hvtest::KillPgPrimary();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      hvtest::PromotePgStandby(false);
    });
    if (HasFailure()) return;
  }
}

// The promotion takes longer than any fixed window the lost COMMIT's check
// once had (5 s): the check waits for a primary to answer.
TEST_F(PgPairTest, APromotionSlowerThanAnyWindowCostsNothingAcknowledged) {
  SaveThroughAFailover([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    hvtest::KillPgPrimary();
    std::this_thread::sleep_for(std::chrono::seconds(7));
    hvtest::PromotePgStandby(false);
  });
}

// The primary dies while a COMMIT waits for the standby (stopped for the
// moment), and the standby is promoted only 7 s later: the save's verdict
// waits for the new primary and matches what it holds.
TEST_F(PgPairTest, APrimaryDyingInsideACommitGivesTheVerdictTheDatabaseHolds) {
  ASSERT_TRUE(AddNewRow("Ledger", hvtest::IdNameQtyRow(1, "before", 1)));
  ASSERT_TRUE(SaveTable("Ledger"));
  ASSERT_TRUE(hvtest::PausePgStandby(true));
  std::thread crash([] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    hvtest::KillPgPrimary();
    hvtest::PausePgStandby(false);
    std::this_thread::sleep_for(std::chrono::seconds(7));
    hvtest::PromotePgStandby(false);
  });
  ASSERT_TRUE(AddNewRow("Ledger", hvtest::IdNameQtyRow(2, "inside", 2)));
  const bool saved = SaveTable("Ledger");
  crash.join();
  const std::string log = log_.Take();
  EXPECT_NE(log.find("The lost COMMIT of Ledger was"), std::string::npos) << log;
  EXPECT_EQ(hvtest::RowsOf("p2", "Ledger"), saved ? 2 : 1) << log;
  std::cout << "the COMMIT inside the crash was " << (saved ? "" : "not ") << "carried out\n";
  // Whatever the verdict, the table saves again.
  ASSERT_TRUE(AddNewRow("Ledger", hvtest::IdNameQtyRow(3, "after", 3)));
  EXPECT_TRUE(SaveTable("Ledger")) << log_.Take();
  EXPECT_EQ(hvtest::RowsOf("p2", "Ledger"), 3);
}

// A standby promoted while it still requires a synchronous standby holds
// every COMMIT.  TAVRIX_QUERY_TIMEOUT cuts the COMMIT off; its outcome is
// read, not guessed, and once the promoted node no longer waits, the table
// saves again.
TEST_F(PgPairTest, ACommitThatWouldWaitForEverEndsAtTheQueryTimeout) {
  ASSERT_TRUE(AddNewRow("Ledger", hvtest::IdNameQtyRow(1, "before", 1)));
  ASSERT_TRUE(SaveTable("Ledger"));
  PromoteAStandbyThatHoldsEveryCommit();
  ASSERT_TRUE(AddNewRow("Ledger", hvtest::IdNameQtyRow(2, "held", 2)));
  const auto start = std::chrono::steady_clock::now();
  const bool saved = SaveTable("Ledger");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  const std::string log = log_.Take();
  EXPECT_NE(log.find("had no answer within TAVRIX_QUERY_TIMEOUT (3 s) and was cancelled"),
            std::string::npos)
      << log;
  // The verdict matches the database: the cancelled wait leaves the
  // transaction committed on the node, and the save says so.
  EXPECT_EQ(hvtest::RowsOf("p2", "Ledger"), saved ? 2 : 1) << log;

  LetThePromotedNodeCommit();
  ASSERT_TRUE(AddNewRow("Ledger", hvtest::IdNameQtyRow(3, "after", 3)));
  EXPECT_TRUE(SaveTable("Ledger")) << log_.Take();
  EXPECT_EQ(hvtest::RowsOf("p2", "Ledger"), 3);
}

// A save that only updated cannot tell whether its cut-off COMMIT was
// carried out: it is reported with its row, the row keeps its change, and
// the next save settles it (the database holds the save's values and
// version: it counts as saved).
TEST_F(PgPairTest, AnUpdateWhoseOutcomeCannotBeToldIsSettledByTheNextSave) {
  for (int32_t id = 1; id <= 2; ++id) {
    auto** values = static_cast<char**>(calloc(4, sizeof(char*)));
    auto* lengths = static_cast<int32_t*>(calloc(4, sizeof(int32_t)));
    RowObject* three = hvtest::IdNameQtyRow(id, "tally", id);
    for (int i = 0; i < 3; ++i) {
      values[i] = three->values[i];
      lengths[i] = three->lengths[i];
      three->values[i] = nullptr;
    }
    FreeRowObject(three, 3);
    ASSERT_TRUE(AddNewRow("Tally", CreateNewRowObject(values, lengths)));
  }
  ASSERT_TRUE(SaveTable("Tally"));
  PromoteAStandbyThatHoldsEveryCommit();

  RowObject* row = GetTableDataByName("Tally")->firstRow;
  int32_t qty = 50;
  ASSERT_TRUE(UpdateRowObject("Tally", row, "QTY", reinterpret_cast<const char*>(&qty), 4));
  EXPECT_FALSE(SaveTable("Tally"));
  TavrixSaveFailure failure{};
  ASSERT_TRUE(GetLastSaveFailure(&failure));
  EXPECT_EQ(failure.kind, kSaveFailureInDoubt);
  EXPECT_STREQ(failure.key, "ID=1");
  EXPECT_EQ(row->state, kRowInDatabase | kRowModified);
  EXPECT_NE(log_.Take().find("Whether the lost COMMIT of Tally was carried out cannot be told"),
            std::string::npos);

  LetThePromotedNodeCommit();
  ASSERT_TRUE(SaveTable("Tally")) << log_.Take();
  EXPECT_EQ(row->state, kRowInDatabase);
  EXPECT_EQ(ReadOnPromoted("select QTY * 100 + VER from Tally where ID = 1"), 5002);
  // The row holds the version the database holds: its next change saves.
  qty = 60;
  ASSERT_TRUE(UpdateRowObject("Tally", row, "QTY", reinterpret_cast<const char*>(&qty), 4));
  EXPECT_TRUE(SaveTable("Tally")) << log_.Take();
  EXPECT_EQ(ReadOnPromoted("select QTY * 100 + VER from Tally where ID = 1"), 6003);
}

}  // namespace
