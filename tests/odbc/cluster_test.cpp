// A three-node MariaDB Galera cluster reached through the driver's server
// list: the node a process is connected to is killed with SIGKILL in the
// middle of its saves, many times over, so that some kills land inside a
// COMMIT.  Nothing acknowledged may be missing from any node, no row may be
// there twice, and once the node is back the table saves again.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <thread>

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
  // the cluster may need to settle.
  bool saved = false;
  for (int attempt = 0; attempt < 20 && !saved; ++attempt) {
    saved = SaveTable("Ledger");
    if (!saved) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  TavrixSaveFailure failure{};
  GetLastSaveFailure(&failure);
  ASSERT_TRUE(saved) << failure.table << " " << failure.key << " " << failure.sqlstate << "\n"
                     << log_.Take();
  TableData* table = GetTableDataByName("Ledger");
  int32_t inDatabase = 0;
  for (RowObject* r = table->firstRow; r; r = r->next) inDatabase += r->state == kRowInDatabase;
  EXPECT_EQ(inDatabase, id);
  // Every node holds every row once: nothing acknowledged is missing, and
  // no replay wrote a row twice.
  for (const char* n : {"g1", "g2", "g3"}) {
    EXPECT_EQ(hvtest::RowsOf(n, "Ledger"), id) << n;
  }
  const std::string log = log_.Take();
  std::cout << "saves " << id << ", failed " << failed << ", lost COMMITs "
            << hvtest::CountOf(log, "The lost COMMIT of Ledger") << ", replays "
            << hvtest::CountOf(log, "counts as saved") << "\n";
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

}  // namespace
