// Several processes on one database, as users run them: two processes that
// loaded the same rows change them and save one after the other (with and
// without a row-version column), four processes make the first start of a
// new database at once, and processes add rows with generated keys at once.
// The database is checked after every case, and so are the replies and the
// failure records.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "database/db_provider.h"
#include "datastore/persistence.h"
#include "datastore/startup.h"
#include "datastore/table_data.h"
#include "model/column_value.h"
#include "model/table_defn.h"
#include "tests/support/engine_test.h"
#include "tests/support/odbc_env.h"
#include "tests/support/test_support.h"

namespace {

using hvtest::Engine;

const char* const kSharedDictionary =
    "<?xml version=\"1.0\"?>\n<data-dictionary>"
    "<table name=\"Shared\"><columns>"
    "<column name=\"K\"><data-type>KES_SQL_INT</data-type><nullable>false</nullable></column>"
    "<column name=\"X\"><data-type>CHAR</data-type><max-size>40</max-size></column>"
    "<column name=\"Y\"><data-type>CHAR</data-type><max-size>40</max-size></column>"
    "</columns><primary-key><primary-key-column>K</primary-key-column></primary-key></table>"
    "<table name=\"SharedV\"><columns>"
    "<column name=\"K\"><data-type>KES_SQL_INT</data-type><nullable>false</nullable></column>"
    "<column name=\"X\"><data-type>CHAR</data-type><max-size>40</max-size></column>"
    "<column name=\"Y\"><data-type>CHAR</data-type><max-size>40</max-size></column>"
    "<column name=\"V\"><data-type>KES_SQL_INT</data-type><row-version>true</row-version></column>"
    "</columns><primary-key><primary-key-column>K</primary-key-column></primary-key></table>"
    "</data-dictionary>\n";

const char* const kSeqGen =
    "<?xml version=\"1.0\"?>\n<data-dictionary><table name=\"SeqGenState\"><columns>"
    "<column name=\"SEQNAME\"><data-type>CHAR</data-type><max-size>64</max-size>"
    "<nullable>false</nullable></column>"
    "<column name=\"CURRENTBATCHEND\"><data-type>KES_SQL_INT</data-type></column></columns>"
    "<primary-key><primary-key-column>SEQNAME</primary-key-column></primary-key></table>"
    "</data-dictionary>\n";

const char* const kDefaults =
    "<List><Customer CustomerId=\"Customer:CustomerId:1\" Name=\"Ann\"/></List>\n";

// Polls every 10 ms, so `seconds * 100` checks cover about `seconds` seconds; for example 60 gives
// 6000 checks. It returns false once they run out, which the callers turn into a failed
// expectation or a worker exit code.
bool WaitForFile(const std::string& path, int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    if (access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Opens the file in append mode once per line, so each answer lands as its own newline-ended line.
// The expected outputs compare against exactly that. If the file cannot be opened, the line is
// dropped without a trace.
void Append(const std::string& path, const std::string& line) {
  FILE* f = fopen(path.c_str(), "a");
  if (!f) return;
  fprintf(f, "%s\n", line.c_str());
  fclose(f);
}

// Walks the loaded rows of the table one by one and reads the key from column 0 only when it holds
// exactly 4 bytes. A row whose column 0 is NULL or of another length is treated as key 0. It
// returns null when the table has no loaded data or no row has the key.
RowObject* FindRow(const char* table, int32_t key) {
  TableData* data = GetTableDataByName(table);
  for (RowObject* row = data ? data->firstRow : nullptr; row; row = row->next) {
    int32_t k = 0;
    if (row->values[0] && row->lengths[0] == 4) memcpy(&k, row->values[0], 4);
    if (k == key) return row;
  }
  return nullptr;
}

// One step of a worker's script: "set K COLUMN VALUE", "del K", "add K X",
// "save", "discard K", "addgen N" (N customers with generated keys, then a
// save).  Saves and discards write what they answered to the output file.
void RunStep(const std::string& step, const char* table, const std::string& out) {
  std::istringstream words(step);
  std::string verb;
  words >> verb;
  if (verb == "set") {
    int32_t key = 0;
    std::string column, value;
    words >> key >> column >> value;
    // A missing row counts as a failure, as does a refused update; for example, the row was
    // deleted by this worker's own "del".
    RowObject* row = FindRow(table, key);
    if (!row || !UpdateRowObject(table, row, column.c_str(), value.c_str(),
                                 static_cast<int32_t>(value.size()))) {
      Append(out, "set failed");
    }
  } else if (verb == "del") {
    int32_t key = 0;
    words >> key;
    RowObject* row = FindRow(table, key);
    if (!row || !DeleteRowObject(table, row)) Append(out, "del failed");
  } else if (verb == "add") {
    int32_t key = 0;
    std::string x;
    words >> key >> x;
    // The column count comes from the loaded table, so the same step works on Shared and SharedV.
    // calloc leaves every other column NULL with length 0. This is why "add 20 a" reads back as
    // "20:a:" with an empty Y.
    const int32_t columns = GetTableDataByName(table)->columnCount;
    auto** values = static_cast<char**>(calloc(columns, sizeof(char*)));
    auto* lengths = static_cast<int32_t*>(calloc(columns, sizeof(int32_t)));
    values[0] = static_cast<char*>(malloc(4));
    memcpy(values[0], &key, 4);
    lengths[0] = 4;
    values[1] = strdup(x.c_str());
    lengths[1] = static_cast<int32_t>(x.size());
    if (!AddNewRow(table, CreateNewRowObject(values, lengths))) Append(out, "add failed");
  } else if (verb == "save") {
    // The line starts with "save=1" or "save=0". kind, table and key are appended whenever
    // GetLastSaveFailure reports a failure, giving lines such as "save=0 kind=1 table=SharedV
    // key=K=1". The expected outputs show these details only after "save=0".
    const bool saved = SaveTable(table);
    TavrixSaveFailure failure{};
    const bool failed = GetLastSaveFailure(&failure);
    std::string line = std::string("save=") + (saved ? "1" : "0");
    if (failed) {
      line += " kind=" + std::to_string(failure.kind) + " table=" + failure.table +
              " key=" + failure.key;
    }
    Append(out, line);
  } else if (verb == "discard") {
    int32_t key = 0;
    words >> key;
    // FindRow may return null here, for instance for a key that is not loaded; the answer of
    // DiscardRowChanges is written as 1 or 0 either way.
    Append(out,
           std::string("discard=") + (DiscardRowChanges(table, FindRow(table, key)) ? "1" : "0"));
  } else if (verb == "addgen") {
    int count = 0;
    words >> count;
    // Column 0, the key, is left NULL so that the library supplies a generated key, and only
    // column 1 is set, to "gen". All N rows go out in one save, so a worker's output is the single
    // line "save=1" when everything is stored.
    const int32_t columns = GetTableDataByName("Customer")->columnCount;
    for (int i = 0; i < count; ++i) {
      auto** values = static_cast<char**>(calloc(columns, sizeof(char*)));
      auto* lengths = static_cast<int32_t*>(calloc(columns, sizeof(int32_t)));
      values[1] = strdup("gen");
      lengths[1] = 3;
      if (!AddNewRow("Customer", CreateNewRowObject(values, lengths))) Append(out, "add failed");
    }
    Append(out, std::string("save=") + (SaveTable("Customer") ? "1" : "0"));
  }
}

// A worker process (this test program started again with HV_SHARE_ROOT
// set, running only the test SharingWorker.Run, after every static object
// of the library is made): waits for HV_SHARE_SYNC/<name>.start, starts the
// library on HV_SHARE_ROOT, says so with <name>.loaded, waits for
// <name>.go, runs the steps of HV_SHARE_STEPS (split at ';') on table
// HV_SHARE_TABLE, and ends with <name>.done.
void RunWorker() {
  const char* root = getenv("HV_SHARE_ROOT");
  // A process started without HV_SHARE_ROOT returns here without touching the library. The other
  // HV_SHARE_ variables are read only after this check.
  if (!root) return;
  const std::string sync = getenv("HV_SHARE_SYNC");
  const std::string name = getenv("HV_SHARE_NAME");
  const char* table = getenv("HV_SHARE_TABLE");
  const std::string out = sync + "/" + name + ".out";
  // The exit codes tell the parent where a worker stopped: 5 means no start file, 3 means the
  // library did not start, 4 means no go file, and 0 means every step ran. _exit ends the process
  // without running static destructors or atexit handlers.
  if (!WaitForFile(sync + "/" + name + ".start", 60)) _exit(5);
  if (!InitTavrix(root)) {
    Append(out, "init failed");
    _exit(3);
  }
  // Written only after InitTavrix returns, so a parent that sees .loaded knows this process holds
  // its rows in memory and has made any first start.
  hvtest::WriteFile(sync + "/" + name + ".loaded", "");
  if (!WaitForFile(sync + "/" + name + ".go", 60)) _exit(4);
  std::string steps = getenv("HV_SHARE_STEPS");
  std::istringstream list(steps);
  // Each piece between ';' is one step, run in order. A step with an unknown verb does nothing.
  for (std::string step; std::getline(list, step, ';');) RunStep(step, table, out);
  // The library is shut down before .done is written. A parent waiting for A.done therefore sees
  // everything A saved before it lets B go.
  DeInitTavrix();
  hvtest::WriteFile(sync + "/" + name + ".done", "");
  _exit(0);
}

TEST(SharingWorker, Run) {
  // In the normal test run this is skipped. In a worker the filter set by Spawn selects only this
  // test, and RunWorker ends the process with _exit.
  if (!getenv("HV_SHARE_ROOT")) GTEST_SKIP() << "run as a worker process only";
  RunWorker();
}

class SharingTest : public hvtest::EngineTest {
 protected:
  // Registers the data source "p" with no tables and connects. The parent uses "p" only to drop,
  // create, fill and read tables directly, apart from the worker processes.
  void SetUp() override {
    hvtest::EngineTest::SetUp();
    if (HasFatalFailure()) return;
    hvtest::AddEngineDataSource(details_, "p", {});
    ASSERT_TRUE(EstablishDBConnections());
  }
  void TearDown() override { hvtest::RemoveEngineDataSources(); }

  // A data folder for one process: the dictionaries, the engine's data
  // source, the tables to load and the default rows.
  std::string MakeRoot(const std::string& name, const std::string& dictionaries,
                       const std::string& loads, const std::string& defaults) {
    // Each process gets its own folder under the test directory, but connparams.txt points every
    // folder at the same database. This is what makes the workers share rows.
    const std::string root = dir_.Sub(name);
    const std::string data = root + "/data";
    hvtest::MakeDirs(data);
    hvtest::MakeDirs(root + "/logs");
    hvtest::WriteFile(data + "/shared.xml", kSharedDictionary);
    hvtest::WriteFile(data + "/seqgen.xml", kSeqGen);
    hvtest::WriteFile(
        data + "/orderentry.xml",
        hvtest::ReadFile(std::string(HV_SOURCE_DIR) + "/demo/tavrix/data/orderentry.xml"));
    // A space-separated list of the dictionary files to read, for example "shared.xml seqgen.xml".
    hvtest::WriteFile(data + "/datadictionary.txt", dictionaries + "\n");
    // Maps every table any case uses, including SeqGenState, to the connection named "demo"
    // written in connparams.txt below.
    hvtest::WriteFile(data + "/dsn_table_map.txt",
                      "Shared demo\nSharedV demo\nCustomer demo\nOrders demo\nOrderLine demo\n"
                      "SeqGenState demo\n");
    // An empty user or password is written as the word NULL so that the space-separated fields
    // keep their positions.
    hvtest::WriteFile(data + "/connparams.txt",
                      std::string("db 1 ") + details_.dsn + " " +
                          (details_.user.empty() ? "NULL" : details_.user) + " " +
                          (details_.password.empty() ? "NULL" : details_.password) +
                          " x demo ODBC " + details_.dbType + " no\n");
    hvtest::WriteFile(data + "/loadtablelist.txt", loads);
    // defaultdata.txt names defaults.xml only when default rows were given; otherwise it is
    // written empty and no defaults.xml exists.
    hvtest::WriteFile(data + "/defaultdata.txt", defaults.empty() ? "" : "defaults.xml\n");
    if (!defaults.empty()) hvtest::WriteFile(data + "/defaults.xml", defaults);
    return root;
  }

  void Drop(const std::vector<const char*>& tables) {
    // Results are ignored, so dropping a table that does not exist yet, as on the first case, does
    // not stop the test.
    for (const char* table : tables) hvtest::ExecOn("p", hvtest::DropTableSql(GetParam(), table));
  }

  // Starts a worker; the caller creates its start file.
  pid_t Spawn(const std::string& root, const std::string& sync, const std::string& name,
              const char* table, const std::string& steps) {
    // Starts this test program again with the worker's settings in its environment. GTEST_FILTER
    // makes the child run only SharingWorker.Run. The returned pid is checked to be positive by
    // every caller.
    return hvtest::SpawnSelf({"HV_SHARE_ROOT=" + root, "HV_SHARE_SYNC=" + sync,
                              "HV_SHARE_NAME=" + name, std::string("HV_SHARE_TABLE=") + table,
                              "HV_SHARE_STEPS=" + steps, "GTEST_FILTER=SharingWorker.Run"});
  }

  static int Wait(pid_t pid) {
    int status = 0;
    // Returns -1 when waitpid fails and 128 when the child did not exit normally (for example, it
    // was killed by a signal). Otherwise it returns the worker's exit code, which the tests expect
    // to be 0.
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }

  // The rows of a table as "K:X:Y[:V]" joined by '|', in key order.
  std::string Rows(const char* table, bool version) {
    ConnectionHandle* c = GetConnectionHandle("p");
    const std::string query =
        std::string("SELECT K, X, Y") + (version ? ", V" : "") + " FROM " + table + " ORDER BY K";
    // A failed query, for instance on a dropped table, yields "(no table)" rather than an empty
    // string. An empty table still gives "".
    ResultSet* set = ExecuteQuery(c, query.c_str());
    ReleaseConnectionHandle("p");
    if (!set) return "(no table)";
    std::string text;
    while (GotoNextResultRow(set)) {
      if (!text.empty()) text += "|";
      ResultValue* v = set->cursor->values;
      // Result values form a linked list walked in step with the column index. A NULL value
      // becomes an empty field, as in "20:a:".
      for (int32_t i = 0; i < set->columnCount; ++i, v = v->next) {
        if (i > 0) text += ":";
        char* s =
            v->data ? ConvertValueToString(v->data, v->length, set->columns[i]->dataType) : nullptr;
        text += s ? s : "";
        free(s);
      }
    }
    FreeResultSet(set);
    return text;
  }

  static int64_t Count(const char* table) { return hvtest::RowsOf("p", table); }
};

struct ShareCase {
  const char* name;
  const char* table;  // SharedV has a row-version column
  const char* a;      // A's steps, run first
  const char* b;      // then B's, on the copy it loaded before A saved
  const char* aSaid;  // what A's saves and discards answered
  const char* bSaid;
  const char* rows;  // the table afterwards
};

TEST_P(SharingTest, TwoProcessesChangingTheSameRowsNeverLoseAChangeSilently) {
  // In the versioned cases, A's save raises V from 1 to 2 while B still holds V=1. B's save is
  // refused, and the row stays "1:xa:y1:2". In the last case, B discards its copy, takes V=2,
  // changes Y again and saves, which raises V to 3.
  const std::vector<ShareCase> cases = {
      {"different columns merge", "Shared", "set 1 X xa;save", "set 1 Y yb;save", "save=1",
       "save=1", "1:xa:yb|2:x2:y2"},
      {"different columns of a versioned row conflict", "SharedV", "set 1 X xa;save",
       "set 1 Y yb;save", "save=1", "save=0 kind=1 table=SharedV key=K=1", "1:xa:y1:2|2:x2:y2:1"},
      {"the later save of a column wins", "Shared", "set 1 X xa;save", "set 1 X xb;save", "save=1",
       "save=1", "1:xb:y1|2:x2:y2"},
      {"a versioned column is not overwritten", "SharedV", "set 1 X xa;save", "set 1 X xb;save",
       "save=1", "save=0 kind=1 table=SharedV key=K=1", "1:xa:y1:2|2:x2:y2:1"},
      {"an update of a row deleted elsewhere fails", "Shared", "del 1;save", "set 1 Y yb;save",
       "save=1", "save=0 kind=2 table=Shared key=K=1", "2:x2:y2"},
      {"a versioned row deleted elsewhere is a conflict", "SharedV", "del 1;save",
       "set 1 Y yb;save", "save=1", "save=0 kind=1 table=SharedV key=K=1", "2:x2:y2:1"},
      {"a row deleted elsewhere leaves the table when discarded", "Shared", "del 1;save",
       "set 1 Y yb;set 2 Y yb;save;discard 1;save", "save=1",
       "save=0 kind=2 table=Shared key=K=1\ndiscard=1\nsave=1", "2:x2:yb"},
      {"a row deleted twice is gone either way", "Shared", "del 1;save", "del 1;save", "save=1",
       "save=1", "2:x2:y2"},
      {"a versioned row changed elsewhere is not deleted", "SharedV", "set 1 X xa;save",
       "del 1;save", "save=1", "save=0 kind=1 table=SharedV key=K=1", "1:xa:y1:2|2:x2:y2:1"},
      {"one clashing new row is discarded and the rest saves", "Shared", "add 20 a;save",
       "add 20 b;set 2 X xb;save;discard 20;save", "save=1",
       "save=0 kind=3 table=Shared key=K=20\ndiscard=1\nsave=1", "1:x1:y1|2:xb:y2|20:a:"},
      {"a conflict is discarded and the change made again", "SharedV", "set 1 X xa;save",
       "set 1 Y yb;save;discard 1;set 1 Y yb;save", "save=1",
       "save=0 kind=1 table=SharedV key=K=1\ndiscard=1\nsave=1", "1:xa:yb:3|2:x2:y2:1"},
  };
  // A and B each keep one folder for all cases; the tables they load are recreated in the database
  // before each case.
  const std::string rootA = MakeRoot("a", "shared.xml seqgen.xml", "Shared\nSharedV\n", "");
  const std::string rootB = MakeRoot("b", "shared.xml seqgen.xml", "Shared\nSharedV\n", "");
  int round = 0;
  for (const ShareCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both tables are dropped, created and filled with rows 1 and 2 (V=1 in SharedV) before every
    // case. Each case therefore starts from the same state whatever the previous one left.
    Drop({"Shared", "SharedV"});
    ASSERT_TRUE(hvtest::ExecOn("p",
                               "CREATE TABLE Shared (K INTEGER NOT NULL PRIMARY KEY, X "
                               "VARCHAR(40), Y VARCHAR(40))"));
    ASSERT_TRUE(hvtest::ExecOn("p",
                               "CREATE TABLE SharedV (K INTEGER NOT NULL PRIMARY KEY, X "
                               "VARCHAR(40), Y VARCHAR(40), V INTEGER)"));
    for (const char* table : {"Shared", "SharedV"}) {
      ASSERT_TRUE(
          hvtest::ExecOn("p", std::string("INSERT INTO ") + table +
                                  (std::string(table) == "SharedV" ? " VALUES (1,'x1','y1',1)"
                                                                   : " VALUES (1,'x1','y1')")));
      ASSERT_TRUE(
          hvtest::ExecOn("p", std::string("INSERT INTO ") + table +
                                  (std::string(table) == "SharedV" ? " VALUES (2,'x2','y2',1)"
                                                                   : " VALUES (2,'x2','y2')")));
    }
    // A new sync folder per case keeps marker files from an earlier case from releasing this
    // case's waits.
    const std::string sync = dir_.Sub("sync" + std::to_string(round++));
    hvtest::MakeDirs(sync);
    const pid_t a = Spawn(rootA, sync, "A", c.table, c.a);
    const pid_t b = Spawn(rootB, sync, "B", c.table, c.b);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // Both load the rows before either saves; then A runs, then B.
    hvtest::WriteFile(sync + "/A.start", "");
    hvtest::WriteFile(sync + "/B.start", "");
    EXPECT_TRUE(WaitForFile(sync + "/A.loaded", 60));
    EXPECT_TRUE(WaitForFile(sync + "/B.loaded", 60));
    // B gets its go only after A.done, so B works on the copy it loaded before A changed the
    // database.
    hvtest::WriteFile(sync + "/A.go", "");
    EXPECT_TRUE(WaitForFile(sync + "/A.done", 60));
    hvtest::WriteFile(sync + "/B.go", "");
    EXPECT_EQ(Wait(a), 0);
    EXPECT_EQ(Wait(b), 0);
    // Each .out holds the lines of the saves and discards, each ended by "\n". Several lines are
    // expected as one text, such as "save=0 ...\ndiscard=1\nsave=1".
    EXPECT_EQ(hvtest::ReadFile(sync + "/A.out"), std::string(c.aSaid) + "\n");
    EXPECT_EQ(hvtest::ReadFile(sync + "/B.out"), std::string(c.bSaid) + "\n");
    EXPECT_EQ(Rows(c.table, std::string(c.table) == "SharedV"), c.rows);
  }
  // SeqGenState is dropped as well, since the workers' dictionaries include seqgen.xml.
  Drop({"Shared", "SharedV", "SeqGenState"});
}

TEST_P(SharingTest, FourProcessesMakeTheFirstStartAtOnceAndAddKeysAtOnce) {
  constexpr int kProcesses = 4;
  constexpr int kRounds = 3;
  constexpr int kAdded = 25;
  std::vector<std::string> roots;
  // Every process loads Customer and Orders and has the same default Customer row. Each could thus
  // try to make the first start of an empty database.
  for (int p = 0; p < kProcesses; ++p) {
    roots.push_back(MakeRoot("start" + std::to_string(p), "orderentry.xml seqgen.xml",
                             "Customer\nOrders\n", kDefaults));
  }
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Every round begins with none of these tables in the database, so each of the three rounds
    // repeats the first start from nothing.
    Drop({"OrderLine", "Orders", "Customer_IDX", "Customer", "SeqGenState"});
    const std::string sync = dir_.Sub("race" + std::to_string(round));
    hvtest::MakeDirs(sync);
    std::vector<pid_t> pids;
    for (int p = 0; p < kProcesses; ++p) {
      pids.push_back(Spawn(roots[p], sync, "W" + std::to_string(p), "Customer",
                           "addgen " + std::to_string(kAdded)));
      ASSERT_GT(pids.back(), 0);
    }
    // Every process starts at the same moment.
    for (int p = 0; p < kProcesses; ++p)
      hvtest::WriteFile(sync + "/W" + std::to_string(p) + ".start", "");
    // The limit is 90 seconds here, because four processes start at once and one of them makes the
    // first start.
    for (int p = 0; p < kProcesses; ++p) {
      EXPECT_TRUE(WaitForFile(sync + "/W" + std::to_string(p) + ".loaded", 90));
    }
    // The default row is there exactly once, whoever wrote it.
    EXPECT_EQ(Count("Customer"), 1);
    for (int p = 0; p < kProcesses; ++p)
      hvtest::WriteFile(sync + "/W" + std::to_string(p) + ".go", "");
    for (int p = 0; p < kProcesses; ++p) {
      EXPECT_EQ(Wait(pids[p]), 0) << hvtest::ReadFile(roots[p] + "/logs/tavrix.log");
      EXPECT_EQ(hvtest::ReadFile(sync + "/W" + std::to_string(p) + ".out"), "save=1\n")
          << hvtest::ReadFile(roots[p] + "/logs/tavrix.log");
    }
    // Every generated key is new: no save failed on a repeated one.
    EXPECT_EQ(Count("Customer"), 1 + kProcesses * kAdded);
  }
  Drop({"OrderLine", "Orders", "Customer_IDX", "Customer", "SeqGenState"});
}

TEST_P(SharingTest, ANewSequenceOnATableFullOfRowsStartsAboveThem) {
  const std::string root = MakeRoot("adopt", "orderentry.xml seqgen.xml", "Customer\n", "");
  // Customer is created by hand with keys 1 and 750 already taken and no SeqGenState. The
  // generated keys must then avoid both.
  Drop({"OrderLine", "Orders", "Customer_IDX", "Customer", "SeqGenState"});
  // Active as the dialect makes a boolean (Firebird's: SMALLINT).
  ASSERT_TRUE(hvtest::ExecOn(
      "p", std::string("CREATE TABLE Customer (CustomerId BIGINT NOT NULL PRIMARY KEY, "
                       "Name VARCHAR(80), Email VARCHAR(120), Since VARCHAR(30), Active ") +
               (GetParam() == Engine::kFirebird ? "SMALLINT)" : "BOOLEAN)")));
  ASSERT_TRUE(hvtest::ExecOn("p", "INSERT INTO Customer (CustomerId, Name) VALUES (1, 'a')"));
  ASSERT_TRUE(hvtest::ExecOn("p", "INSERT INTO Customer (CustomerId, Name) VALUES (750, 'b')"));
  const std::string sync = dir_.Sub("adopt-sync");
  hvtest::MakeDirs(sync);
  const pid_t w = Spawn(root, sync, "W", "Customer", "addgen 3");
  hvtest::WriteFile(sync + "/W.start", "");
  // go is written at once; the worker checks it only after loading, so the order of these two
  // files does not matter.
  hvtest::WriteFile(sync + "/W.go", "");
  EXPECT_EQ(Wait(w), 0);
  EXPECT_EQ(hvtest::ReadFile(sync + "/W.out"), "save=1\n")
      << hvtest::ReadFile(root + "/logs/tavrix.log");
  // The count is 2 rows made by hand plus 3 generated ones, making 5. A generated key equal to 1
  // or 750 would have made the save answer 0.
  EXPECT_EQ(Count("Customer"), 5);
  Drop({"OrderLine", "Orders", "Customer_IDX", "Customer", "SeqGenState"});
}

// Each test of SharingTest runs once for every engine in hvtest::AllEngines().
INSTANTIATE_TEST_SUITE_P(Engines, SharingTest, hvtest::AllEngines(), hvtest::EngineTestName);

}  // namespace
