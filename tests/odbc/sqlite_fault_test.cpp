// Faults of the embedded engine met through the library: another process's
// reader holding the database at COMMIT, a trigger that makes the engine
// roll the transaction back by itself, and a connection text that tries to
// add an attribute.  Each checks the database content afterwards.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "database/db_provider.h"
#include "database/odbc_provider.h"
#include "database/sql_dialect.h"
#include "datastore/persistence.h"
#include "datastore/table_data.h"
#include "model/column_value.h"
#include "model/table_defn.h"
#include "tests/support/log_capture.h"
#include "tests/support/odbc_env.h"
#include "tests/support/test_support.h"

namespace {

// A second connection of the test's own to the database file: SQLite
// itself, not through the library.
class Reader {
 public:
  explicit Reader(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
  ~Reader() { sqlite3_close(db_); }
  // A read transaction that holds the file's shared lock until Release.
  void Hold() {
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "SELECT COUNT(*) FROM Stock", nullptr, nullptr, nullptr);
  }
  void Release() { sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); }
  void Exec(const std::string& sql) { sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
  // The rows as "id:qty", by id.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, "SELECT ID, QTY FROM Stock ORDER BY ID", -1, &s, nullptr);
    while (s && sqlite3_step(s) == SQLITE_ROW) {
      rows.push_back(std::to_string(sqlite3_column_int(s, 0)) + ":" +
                     std::to_string(sqlite3_column_int(s, 1)));
    }
    sqlite3_finalize(s);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

class SqliteFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = hvtest::OdbcTestDirectory() + "/tavrix.db";
    std::string notRunning;
    details_ = hvtest::EngineDetails(hvtest::Engine::kSqlite, &notRunning);
    InitSqlDialects();
    InitTableDefnList();
    Vector* columns = CreateVector();
    AddElementData(columns, CreateColumnDefn("ID", KES_SQL_INT, nullptr, 0, 0, nullptr, nullptr, 0,
                                             0, nullptr));
    AddElementData(columns, CreateColumnDefn("QTY", KES_SQL_INT, nullptr, 0, 0, nullptr, nullptr, 0,
                                             1, nullptr));
    const char* key[] = {"ID"};
    AddTableDefn(CreateTableDefn("Stock", nullptr, columns, CreateConstraintDefn(key, 1)));
    Reader setup(path_);
    setup.Exec("DROP TRIGGER IF EXISTS refuse");
    setup.Exec("DROP TABLE IF EXISTS Stock");
    setup.Exec("CREATE TABLE Stock (ID INTEGER NOT NULL PRIMARY KEY, QTY INTEGER)");
    setup.Exec("INSERT INTO Stock VALUES (1, 10), (2, 20)");
  }
  void TearDown() override {
    UnLoadAllTable();
    FreeAllTableDefns();
    hvtest::RemoveEngineDataSources();
    unsetenv("TAVRIX_SQLITE_BUSY_TIMEOUT_MS");
  }

  // The library's data source, opened after the environment is set.
  void Connect() {
    hvtest::AddEngineDataSource(details_, "s", {"Stock"});
    SetDSNMapValid(1, 3);
    ASSERT_TRUE(EstablishDBConnections()) << log_.Take();
  }

  // The loaded table with row 1 changed and row 3 added.
  void ChangeRows() {
    ASSERT_TRUE(LoadTable("Stock")) << log_.Take();
    RowObject* first = GetTableDataByName("Stock")->firstRow;
    const int32_t qty = 11;
    ASSERT_TRUE(UpdateRowObject("Stock", first, "QTY", reinterpret_cast<const char*>(&qty), 4));
    auto** values = static_cast<char**>(calloc(2, sizeof(char*)));
    auto* lengths = static_cast<int32_t*>(calloc(2, sizeof(int32_t)));
    for (int i = 0; i < 2; ++i) {
      const int32_t v = i == 0 ? 3 : 30;
      values[i] = static_cast<char*>(malloc(4));
      memcpy(values[i], &v, 4);
      lengths[i] = 4;
    }
    ASSERT_TRUE(AddNewRow("Stock", CreateNewRowObject(values, lengths)));
  }

  std::string path_;
  hvtest::OdbcEngine details_;
  hvtest::TempDir dir_;
  hvtest::LogCapture log_{dir_.path(), 3};
};

TEST_F(SqliteFaultTest, ACommitThatMeetsAReaderWritesNothingThenOrLater) {
  setenv("TAVRIX_SQLITE_BUSY_TIMEOUT_MS", "200", 1);
  Connect();
  ChangeRows();
  Reader reader(path_);
  reader.Hold();
  EXPECT_FALSE(SaveTable("Stock"));
  const std::string log = log_.Take();
  EXPECT_NE(log.find("[ERROR] Error in commiting transaction\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[ERROR] The transaction was rolled back"), std::string::npos) << log;
  reader.Release();
  EXPECT_EQ(reader.Rows(), (std::vector<std::string>{"1:10", "2:20"}));
  EXPECT_EQ(GetTableDataByName("Stock")->lastRow->state, kRowNew);

  // The connection runs in automatic commit again: a statement on it is
  // seen at once by another connection, and nothing of the failed save
  // comes with it.
  ConnectionHandle* c = GetConnectionHandle("s");
  ASSERT_EQ(ExecuteUpdate(c, "UPDATE Stock SET QTY = 21 WHERE ID = 2"), 1);
  ReleaseConnectionHandle("s");
  EXPECT_EQ(reader.Rows(), (std::vector<std::string>{"1:10", "2:21"}));

  // The retry writes each row once.
  ASSERT_TRUE(SaveTable("Stock")) << log_.Take();
  EXPECT_EQ(reader.Rows(), (std::vector<std::string>{"1:11", "2:21", "3:30"}));
}

TEST_F(SqliteFaultTest, AShortReaderIsWaitedForWithinTheBusyTimeout) {
  EXPECT_EQ(SqliteBusyTimeoutMs(), kDefaultSqliteBusyTimeoutMs);
  Connect();
  ChangeRows();
  Reader reader(path_);
  reader.Hold();
  std::thread release([&reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    reader.Release();
  });
  const bool saved = SaveTable("Stock");
  release.join();
  EXPECT_TRUE(saved) << log_.Take();
  EXPECT_EQ(reader.Rows(), (std::vector<std::string>{"1:11", "2:20", "3:30"}));

  // A setting that is not a number of milliseconds is refused with a line.
  setenv("TAVRIX_SQLITE_BUSY_TIMEOUT_MS", "5s", 1);
  EXPECT_EQ(SqliteBusyTimeoutMs(), kDefaultSqliteBusyTimeoutMs);
  EXPECT_NE(log_.Take().find("[ERROR] TAVRIX_SQLITE_BUSY_TIMEOUT_MS=5s is not a number"),
            std::string::npos);
}

TEST_F(SqliteFaultTest, ARollbackTheEngineDidItselfLeavesTheConnectionAsGoodAsNew) {
  Reader reader(path_);
  reader.Exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON Stock WHEN NEW.ID = 3 "
      "BEGIN SELECT RAISE(ROLLBACK, 'refused'); END");
  Connect();
  ChangeRows();
  EXPECT_FALSE(SaveTable("Stock"));
  EXPECT_EQ(reader.Rows(), (std::vector<std::string>{"1:10", "2:20"}));
  // The driver is in step again: the next statements are committed one by
  // one, and a transaction after them is all or nothing.
  ConnectionHandle* c = GetConnectionHandle("s");
  ASSERT_EQ(ExecuteUpdate(c, "UPDATE Stock SET QTY = 21 WHERE ID = 2"), 1);
  EXPECT_EQ(reader.Rows(), (std::vector<std::string>{"1:10", "2:21"}));
  ASSERT_EQ(BeginTransaction(c), 1);
  ASSERT_EQ(ExecuteUpdate(c, "UPDATE Stock SET QTY = 22 WHERE ID = 2"), 1);
  EXPECT_NE(ExecuteUpdate(c, "INSERT INTO Stock VALUES (3, 1)"), 1);
  RollbackTransaction(c);
  ReleaseConnectionHandle("s");
  EXPECT_EQ(reader.Rows(), (std::vector<std::string>{"1:10", "2:21"}));

  reader.Exec("DROP TRIGGER refuse");
  ASSERT_TRUE(SaveTable("Stock")) << log_.Take();
  EXPECT_EQ(reader.Rows(), (std::vector<std::string>{"1:11", "2:21", "3:30"}));
}

TEST_F(SqliteFaultTest, APasswordCannotAddAnAttributeToTheConnectionText) {
  const std::string other = dir_.Sub("other.db");
  RegisterODBCProvider();
  if (FindProviderIndex("ODBC") < 0) LoadProvider("ODBC");
  InitConnectionLists();
  const std::string password = "x;Database=" + other;
  ConnParamsEntry* entry = CreateConnParamsEntry(details_.dsn, "u{}", password.c_str(), "inj", 0,
                                                 nullptr, "ODBC", "SQLITE");
  ASSERT_TRUE(AddConnParamsEntry(entry));
  ASSERT_TRUE(EstablishDBConnections()) << log_.Take();
  ConnectionHandle* c = GetConnectionHandle("inj");
  ASSERT_NE(c, nullptr);
  ResultSet* rows = ExecuteQuery(c, "SELECT ID FROM Stock");
  ReleaseConnectionHandle("inj");
  ASSERT_NE(rows, nullptr) << "the data source's own database";
  EXPECT_EQ(rows->rowCount, 2);
  FreeResultSet(rows);
  EXPECT_FALSE(hvtest::FileExists(other));
}

}  // namespace
