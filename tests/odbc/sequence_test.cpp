// Sequences reserved in the SeqGenState table of each real engine: fresh
// sequences, existing batch ends, and processes and threads drawing from one
// sequence at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "database/db_provider.h"
#include "database/odbc_provider.h"
#include "datastore/sequence.h"
#include "model/column_value.h"
#include "model/table_defn.h"
#include "runtime/log.h"
#include "tests/support/engine_test.h"
#include "tests/support/log_capture.h"
#include "tests/support/odbc_env.h"
#include "tests/support/test_support.h"

namespace {

using hvtest::Engine;

// Orders gets an ID column drawing from the sequence ORDER_SEQ and a NAME column with no sequence,
// which is how a test reaches the unknown-sequence case.
void DefineOrders() {
  Vector* columns = CreateVector();
  AddElementData(columns, CreateColumnDefn("ID", KES_SQL_INT, nullptr, 0, 0, "ORDER_SEQ", nullptr,
                                           0, 0, nullptr));
  AddElementData(columns, CreateColumnDefn("NAME", KES_SQL_VARCHAR, nullptr, 0, 0, nullptr, nullptr,
                                           0, 1, nullptr));
  AddTableDefn(CreateTableDefn("Orders", nullptr, columns, nullptr));
}

// The data source "seq" for the table Orders, its pool, and the table of
// definitions; false when the data source does not open.
bool SetUpLibrary(const char* dsn, const char* user, const char* password) {
  RegisterODBCProvider();
  // The ODBC provider is loaded only when it is not already listed, so calling this again in one
  // process does not add it twice.
  if (FindProviderIndex("ODBC") < 0) LoadProvider("ODBC");
  InitConnectionLists();
  // An empty user or password is passed as null rather than as an empty string.
  AddConnParamsEntry(CreateConnParamsEntry(dsn, user && *user ? user : nullptr,
                                           password && *password ? password : nullptr, "seq", 0,
                                           nullptr, "ODBC", "X"));
  AddDataSourceMapEntry(CreateDataSourceMapEntry("Orders", "seq"));
  InitTableDefnList();
  DefineOrders();
  InitSequenceState();
  // The result is only whether the connections opened; the table definitions and sequence state
  // are set up either way.
  return EstablishDBConnections();
}

void TearDownLibrary() {
  // Sequence state and definitions are freed before the connections are closed.
  FreeSequenceState();
  FreeAllTableDefns();
  CloseAllConnections();
  FreeAllConnParamsEntries();
  FreeAllDataSourceMapEntries();
}

// A worker process: draws HV_SEQ_DRAWS identifiers on each of HV_SEQ_THREADS
// threads and writes them to HV_SEQ_OUT, one a line; its log goes to
// HV_SEQ_LOGDIR.  Runs before main when
// the test program is started as a worker.
int RunWorkerIfAsked() {
  const char* out = getenv("HV_SEQ_OUT");
  // Without HV_SEQ_OUT this is an ordinary test run: it returns 0 and main runs the tests.
  if (!out) return 0;
  InitLogDefaults();
  SetLogParams("worker.log", getenv("HV_SEQ_LOGDIR"), 0, nullptr, 3);
  OpenLogFile();
  const int threads = atoi(getenv("HV_SEQ_THREADS"));
  const int draws = atoi(getenv("HV_SEQ_DRAWS"));
  // A worker that cannot connect or reserve its batch exits with 3, which the parent sees through
  // waitpid.
  if (!SetUpLibrary(getenv("HV_SEQ_DSN"), getenv("HV_SEQ_USER"), getenv("HV_SEQ_PASSWORD")) ||
      !SequenceGenerator()) {
    _exit(3);
  }
  ColumnDefnEntry* id = GetColumnDefnEntry("Orders", "ID");
  // Each thread pushes only to its own vector, so drawn needs no lock; the threads share only
  // GenerateID and the one sequence.
  std::vector<std::vector<int32_t>> drawn(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    // t is captured by value so each thread keeps its own index while the loop moves on.
    workers.emplace_back([&, t] {
      for (int i = 0; i < draws; ++i) drawn[t].push_back(GenerateID("Orders", id));
    });
  }
  for (auto& w : workers) w.join();
  // The file is written only after every join, so it holds threads times draws lines.
  std::ofstream file(out);
  for (const auto& list : drawn) {
    for (int32_t v : list) file << v << "\n";
  }
  file.close();
  TearDownLibrary();
  // _exit ends the worker here, before main, so a worker never runs the tests.
  _exit(0);
}
// A namespace-scope initializer runs before main, which lets a spawned copy of the test program
// act as a worker.
const int g_worker = RunWorkerIfAsked();

class SequenceTest : public hvtest::EngineTest {
 protected:
  void SetUp() override {
    (void)g_worker;
    // After a fatal failure in the base setup, the library is never set up.
    hvtest::EngineTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(SetUpLibrary(details_.dsn, details_.user.c_str(), details_.password.c_str()))
        << log_.Take();
    connection_ = GetConnectionHandle("seq");
    ASSERT_NE(connection_, nullptr);
    // The result is ignored because the table may not exist yet.
    ExecuteUpdate(connection_, hvtest::DropTableSql(GetParam(), "SeqGenState").c_str());
    // ExecuteUpdate answers 1 on success, so the table is always recreated empty and each test
    // starts with no batch end.
    ASSERT_EQ(ExecuteUpdate(connection_,
                            "CREATE TABLE SeqGenState (SEQNAME VARCHAR(64) PRIMARY KEY, "
                            "CURRENTBATCHEND INTEGER)"),
              1)
        << log_.Take();
    // The handle goes back to the pool so the library's own sequence calls can use the connection.
    ReleaseConnectionHandle("seq");
  }
  void TearDown() override { TearDownLibrary(); }

  int64_t BatchEnd() {
    ConnectionHandle* c = GetConnectionHandle("seq");
    ResultSet* rows =
        ExecuteQuery(c, "SELECT CURRENTBATCHEND FROM SeqGenState WHERE SEQNAME = 'ORDER_SEQ'");
    ReleaseConnectionHandle("seq");
    // -1 stands for a failed query or a missing row, so it never matches a real batch end.
    if (!rows || rows->rowCount != 1) {
      FreeResultSet(rows);
      return -1;
    }
    int32_t v = 0;
    // The first value of the first row is read as a 4-byte integer.
    memcpy(&v, rows->rows->values->data, 4);
    FreeResultSet(rows);
    return v;
  }

  hvtest::LogCapture log_{dir_.path(), 3};
  ConnectionHandle* connection_ = nullptr;
};

TEST_P(SequenceTest, AFreshSequenceStartsAtOneAndRefillsAfter300) {
  ASSERT_TRUE(SequenceGenerator()) << log_.Take();
  // For a fresh sequence, the setup reserves 1 through 300, so the stored end is 300 before any
  // draw.
  EXPECT_EQ(BatchEnd(), 300);
  ColumnDefnEntry* id = GetColumnDefnEntry("Orders", "ID");
  for (int32_t expected = 1; expected <= 300; ++expected) {
    ASSERT_EQ(GenerateID("Orders", id), expected);
  }
  // The 301st draw uses up the batch and reserves the next one, moving the end from 300 to 600.
  EXPECT_EQ(GenerateID("Orders", id), 301);
  EXPECT_EQ(BatchEnd(), 600);
}

TEST_P(SequenceTest, AnExistingBatchEndIsContinued) {
  ConnectionHandle* c = GetConnectionHandle("seq");
  ASSERT_EQ(ExecuteUpdate(c, "INSERT INTO SeqGenState VALUES ('ORDER_SEQ', 900)"), 1);
  ReleaseConnectionHandle("seq");
  ASSERT_TRUE(SequenceGenerator());
  // A stored end of 900 makes the next batch 901 to 1200; the first draw continues at 901.
  EXPECT_EQ(BatchEnd(), 1200);
  EXPECT_EQ(GenerateID("Orders", GetColumnDefnEntry("Orders", "ID")), 901);
  // Unknown sequences and a missing instance sequence answer -1.
  ColumnDefnEntry* name = GetColumnDefnEntry("Orders", "NAME");
  EXPECT_EQ(GenerateID("Orders", name), -1);
  EXPECT_EQ(GenerateInstanceID(), -1);
  // The instance sequence exists only after this call, so the draw before it answers -1.
  ASSERT_TRUE(UpdateSeqGen(nullptr, "INSTANCE_ID"));
  EXPECT_EQ(GenerateInstanceID(), 1);
}

TEST_P(SequenceTest, AUsedUpBatchThatCannotBeRefilledAnswersMinusOne) {
  ASSERT_TRUE(SequenceGenerator());
  auto* state = static_cast<SequenceState*>(GetHashValue(GetSequenceState(), "ORDER_SEQ"));
  ASSERT_NE(state, nullptr);
  // Setting next one past end marks the batch as used up, so the next draw must reserve a new
  // batch; dropping the table makes that reservation fail.
  state->next = state->end + 1;
  ConnectionHandle* c = GetConnectionHandle("seq");
  ASSERT_EQ(ExecuteUpdate(c, "DROP TABLE SeqGenState"), 1);
  ReleaseConnectionHandle("seq");
  // Clearing the log here leaves only the failing draw's lines for the check below.
  log_.Take();
  EXPECT_EQ(GenerateID("Orders", GetColumnDefnEntry("Orders", "ID")), -1);
  EXPECT_NE(log_.Take().find("[ERROR] Cannot reserve a new batch for AutoId key ORDER_SEQ\n"),
            std::string::npos);
}

TEST_P(SequenceTest, ProcessesAndThreadsDrawingAtOnceNeverShareAnIdentifier) {
  // 4 processes times 2 threads times 2000 draws gives 16000 identifiers, all expected to be
  // distinct.
  constexpr int kProcesses = 4;
  constexpr int kThreads = 2;
  constexpr int kDraws = 2000;
  std::vector<pid_t> children;
  std::vector<std::string> outputs;
  for (int p = 0; p < kProcesses; ++p) {
    outputs.push_back(dir_.Sub("ids" + std::to_string(p)));
    const std::string logs = dir_.Sub("log" + std::to_string(p));
    hvtest::MakeDirs(logs);
    const pid_t pid = hvtest::SpawnSelf(
        {"HV_SEQ_OUT=" + outputs.back(), "HV_SEQ_THREADS=" + std::to_string(kThreads),
         "HV_SEQ_LOGDIR=" + logs, "HV_SEQ_DRAWS=" + std::to_string(kDraws),
         std::string("HV_SEQ_DSN=") + details_.dsn, "HV_SEQ_USER=" + details_.user,
         "HV_SEQ_PASSWORD=" + details_.password});
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::vector<int32_t> all;
  for (const std::string& path : outputs) {
    std::ifstream in(path);
    int32_t v = 0;
    while (in >> v) all.push_back(v);
  }
  ASSERT_EQ(all.size(), static_cast<size_t>(kProcesses * kThreads * kDraws));
  const std::set<int32_t> distinct(all.begin(), all.end());
  EXPECT_EQ(distinct.size(), all.size()) << "an identifier was handed out twice";
  EXPECT_GE(*distinct.begin(), 1);
  // The stored end bounds every identifier handed out by any process.
  const int64_t end = BatchEnd();
  EXPECT_LE(*distinct.rbegin(), end);
  // What is missing are the unused ends of each process's last batch.
  EXPECT_LE(end - static_cast<int64_t>(all.size()), kProcesses * (kSequenceBatch - 1));
}

// Each test runs once per engine that hvtest::AllEngines lists.
INSTANTIATE_TEST_SUITE_P(Engines, SequenceTest, hvtest::AllEngines(), hvtest::EngineTestName);

}  // namespace
