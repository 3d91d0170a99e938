// Loading tables from real engines into the store and saving their changes,
// each save in one transaction.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/db_provider.h"
#include "database/sql_dialect.h"
#include "datastore/notification.h"
#include "datastore/persistence.h"
#include "datastore/table_data.h"
#include "model/column_value.h"
#include "model/table_defn.h"
#include "tests/support/engine_test.h"
#include "tests/support/log_capture.h"
#include "tests/support/odbc_env.h"
#include "tests/support/table_fixture.h"
#include "tests/support/test_support.h"

namespace {

using hvtest::Engine;

std::vector<uint8_t> g_deletedStates;

void HearDelete(IMDSNotification* notification, const char*) {
  g_deletedStates.push_back(notification->row->state);
}

// The Stock definition (ID, NAME, QTY), QTY of the given type, in a fresh
// table of definitions.
void DefineStock(uint8_t qtyType) {
  FreeAllTableDefns();
  InitTableDefnList();
  hvtest::DefineTable("Stock",
                      {hvtest::MakeColumn("ID", KES_SQL_INT, false),
                       hvtest::MakeColumn("NAME", KES_SQL_VARCHAR, true, nullptr, 40),
                       hvtest::MakeColumn("QTY", qtyType)},
                      {"ID"});
}

class PersistenceTest : public hvtest::EngineTest {
 protected:
  void SetUp() override {
    hvtest::EngineTest::SetUp();
    if (HasFatalFailure()) return;
    InitSqlDialects();
    hvtest::AddEngineDataSource(details_, "p", {"Stock"});
    SetDSNMapValid(1, 0);
    DefineStock(KES_SQL_INT);
    ASSERT_TRUE(EstablishDBConnections()) << log_.Take();
    Exec(hvtest::DropTableSql(GetParam(), "Stock"));
    ASSERT_TRUE(CreateAllTables()) << log_.Take();
    for (const char* row : {"(1, 'one', 10)", "(2, 'two', 20)", "(3, 'three', 30)"}) {
      ASSERT_TRUE(Exec(std::string("INSERT INTO Stock VALUES ") + row));
    }
    log_.Take();
  }
  void TearDown() override {
    DeInitNotification();
    UnLoadAllTable();
    FreeAllTableDefns();
    hvtest::RemoveEngineDataSources();
  }

  bool Exec(const std::string& sql) { return hvtest::ExecOn("p", sql); }

  // The database's rows as "id:name:qty", by id.
  std::vector<std::string> Database() {
    ConnectionHandle* c = GetConnectionHandle("p");
    ResultSet* set = ExecuteQuery(c, "SELECT ID, NAME, QTY FROM Stock ORDER BY ID");
    ReleaseConnectionHandle("p");
    std::vector<std::string> rows;
    while (set && GotoNextResultRow(set)) {
      std::string text;
      int32_t n = 0;
      const char* id = GetResultValueByName("ID", &n, set);
      text += hvtest::TakeText(ConvertValueToString(id, n, GetResultColumnType("ID", set))) + ":";
      const char* name = GetResultValueByName("NAME", &n, set);
      text += std::string(name ? name : "NULL", name ? n : 4) + ":";
      const char* qty = GetResultValueByName("QTY", &n, set);
      text += hvtest::TakeText(ConvertValueToString(qty, n, GetResultColumnType("QTY", set)));
      rows.push_back(text);
    }
    FreeResultSet(set);
    return rows;
  }

  RowObject* RowWithId(int32_t id) {
    for (RowObject* r = GetTableDataByName("Stock")->firstRow; r; r = r->next) {
      int32_t v = 0;
      memcpy(&v, r->values[0], 4);
      if (v == id) return r;
    }
    return nullptr;
  }

  void SetQty(int32_t id, int32_t qty) {
    ASSERT_TRUE(
        UpdateRowObject("Stock", RowWithId(id), "QTY", reinterpret_cast<const char*>(&qty), 4));
  }

  RowObject* NewRow(int32_t id, const char* name, int32_t qty) {
    return hvtest::IdNameQtyRow(id, name, qty);
  }

  hvtest::LogCapture log_{dir_.path(), 3};
};

TEST_P(PersistenceTest, ChangesAreSavedOnceAndAFailedSaveWritesNothing) {
  ASSERT_TRUE(LoadTable("Stock")) << log_.Take();
  EXPECT_EQ(GetTableDataByName("Stock")->rowCount, 3);
  EXPECT_EQ(RowWithId(2)->state, kRowInDatabase);

  char listener[] = "deletes";
  char stock[] = "Stock";
  char* tables[] = {stock, nullptr};
  ASSERT_TRUE(AddNotificationListener(strdup(listener), kRowDeleted, HearDelete, 1, tables));
  g_deletedStates.clear();

  // An update, a delete and an insert, saved together.
  SetQty(1, 11);
  ASSERT_TRUE(DeleteRowObject("Stock", RowWithId(2)));
  ASSERT_TRUE(AddNewRow("Stock", NewRow(4, "four", 40)));
  ASSERT_TRUE(SaveTable("Stock")) << log_.Take();
  EXPECT_EQ(Database(), (std::vector<std::string>{"1:one:11", "3:three:30", "4:four:40"}));
  EXPECT_EQ(GetTableDataByName("Stock")->rowCount, 3);
  EXPECT_EQ(RowWithId(2), nullptr);
  EXPECT_EQ(RowWithId(1)->state, kRowInDatabase);
  EXPECT_EQ(RowWithId(4)->state, kRowInDatabase);
  EXPECT_EQ(g_deletedStates, std::vector<uint8_t>{kRowDeleted});

  // The third statement fails (a duplicate key): nothing is written and
  // every row keeps its state.
  SetQty(1, 12);
  SetQty(3, 33);
  ASSERT_TRUE(AddNewRow("Stock", NewRow(4, "again", 44)));
  EXPECT_FALSE(SaveTable("Stock"));
  const std::string log = log_.Take();
  EXPECT_NE(log.find("[ERROR] Error in executing update query \n"), std::string::npos) << log;
  EXPECT_NE(log.find("[ERROR] QUERY : insert into  Stock values(4,'again',44)"), std::string::npos)
      << log;
  EXPECT_EQ(Database(), (std::vector<std::string>{"1:one:11", "3:three:30", "4:four:40"}));
  EXPECT_EQ(RowWithId(1)->state, kRowInDatabase | kRowModified);

  // With the cause gone, one more save writes each row exactly once.
  RowObject* again = GetTableDataByName("Stock")->lastRow;
  const int32_t five = 5;
  memcpy(again->values[0], &five, 4);
  ASSERT_TRUE(SaveTable("Stock")) << log_.Take();
  EXPECT_EQ(Database(),
            (std::vector<std::string>{"1:one:12", "3:three:33", "4:four:40", "5:again:44"}));
  for (RowObject* r = GetTableDataByName("Stock")->firstRow; r; r = r->next)
    EXPECT_EQ(r->state, kRowInDatabase);
  EXPECT_FALSE(SaveTable("NotLoaded"));
}

TEST_P(PersistenceTest, LoadListsQueriesViewsAndMismatches) {
  const std::string list = dir_.Sub("loadtablelist.txt");
  hvtest::WriteFile(list, "Stock select * from Stock where ID > 1\n");
  ASSERT_TRUE(LoadTablesFromFile(list.c_str()));
  EXPECT_EQ(GetTableDataByName("Stock")->rowCount, 2);
  UnLoadAllTable();
  hvtest::WriteFile(list, "Stock a remark\n");
  ASSERT_TRUE(LoadTablesFromFile(list.c_str()));
  EXPECT_EQ(GetTableDataByName("Stock")->rowCount, 3);
  EXPECT_FALSE(LoadTablesFromFile(dir_.Sub("missing.txt").c_str()));
  UnLoadAllTable();

  // A query returning other columns than the definition is refused.
  EXPECT_FALSE(LoadTableByQuery("Stock", "select ID, NAME from Stock"));
  EXPECT_NE(
      log_.Take().find("mismatch between table definition in datadictionary and actual table"),
      std::string::npos);
  EXPECT_EQ(GetTableDataByName("Stock"), nullptr);

  ASSERT_TRUE(LoadViewByQuery("BigStock", "Stock", "select * from Stock where QTY >= 20"))
      << log_.Take();
  TableData* view = GetTableDataByName("BigStock");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->kind, kViewKind);
  EXPECT_EQ(view->rowCount, 2);
  EXPECT_STREQ(GetTableNameOfView("BigStock"), "Stock");

  // One column more in the database than in the definition.
  ASSERT_TRUE(Exec("ALTER TABLE Stock ADD EXTRA INTEGER"));
  EXPECT_FALSE(LoadTable("Stock"));
  EXPECT_NE(log_.Take().find("[ERROR] \nLoadTable Failed for Stock table as there is mismatch"),
            std::string::npos);
  EXPECT_EQ(GetTableDataByName("Stock"), nullptr);

  // Without a root the saving list cannot be found: nothing to save.
  EXPECT_TRUE(SaveTablesFromList());
  const std::string log = log_.Take();
  EXPECT_NE(log.find("[ERROR] No tables to be saved.\n"), std::string::npos) << log;
}

TEST_P(PersistenceTest, EachStatementOrCommitThatFailsLeavesNothingWrittenAndARetryWritesOnce) {
  ASSERT_TRUE(Exec("DROP TABLE Stock"));
  ASSERT_TRUE(
      Exec("CREATE TABLE Stock (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), "
           "QTY INTEGER CHECK (QTY >= 0))"));
  const std::vector<std::string> start = {"1:one:10", "2:two:20", "3:three:30"};
  for (const char* row : {"(1, 'one', 10)", "(2, 'two', 20)", "(3, 'three', 30)"}) {
    ASSERT_TRUE(Exec(std::string("INSERT INTO Stock VALUES ") + row));
  }
  // Four statements in this order: update 1, update 3, insert 4, insert 5.
  const std::vector<int32_t> ids = {1, 3, 4, 5};
  for (size_t k = 0; k < ids.size(); ++k) {
    SCOPED_TRACE("statement " + std::to_string(k + 1) + " refused");
    ASSERT_TRUE(LoadTable("Stock")) << log_.Take();
    auto qty = [&](size_t i) { return i == k ? -1 : ids[i] * 100; };
    SetQty(1, qty(0));
    SetQty(3, qty(1));
    ASSERT_TRUE(AddNewRow("Stock", NewRow(4, "four", qty(2))));
    ASSERT_TRUE(AddNewRow("Stock", NewRow(5, "five", qty(3))));
    EXPECT_FALSE(SaveTable("Stock"));
    EXPECT_NE(log_.Take().find("[ERROR] The transaction was rolled back"), std::string::npos);
    EXPECT_EQ(Database(), start);
    EXPECT_EQ(RowWithId(1)->state, kRowInDatabase | kRowModified);
    EXPECT_EQ(RowWithId(4)->state, kRowNew);
    // The connection is as good as new: a statement on it is committed at
    // once, seen by another connection.
    ASSERT_TRUE(Exec("UPDATE Stock SET NAME = 'ONE' WHERE ID = 1"));
    ASSERT_TRUE(Exec("UPDATE Stock SET NAME = 'one' WHERE ID = 1"));
    // The cause gone, a retry writes every change once.
    RowObject* refused = RowWithId(ids[k]);
    const int32_t mended = ids[k] * 100;
    memcpy(refused->values[2], &mended, 4);
    ASSERT_TRUE(SaveTable("Stock")) << log_.Take();
    EXPECT_EQ(Database(), (std::vector<std::string>{"1:one:100", "2:two:20", "3:three:300",
                                                    "4:four:400", "5:five:500"}));
    UnLoadAllTable();
    ASSERT_TRUE(Exec("DELETE FROM Stock WHERE ID > 3"));
    ASSERT_TRUE(Exec("UPDATE Stock SET QTY = ID * 10"));
  }
}

// PostgreSQL checks a deferred constraint at COMMIT: the commit itself is
// refused, the save writes nothing, and a retry writes each row once.
TEST(PersistenceCommit, ARefusedCommitOnPostgresWritesNothingAndARetryWritesOnce) {
  hvtest::TempDir dir;
  hvtest::LogCapture log(dir.path(), 3);
  hvtest::OdbcTestDirectory();
  std::string notRunning;
  const hvtest::OdbcEngine pg = hvtest::EngineDetails(Engine::kPostgres, &notRunning);
  ASSERT_TRUE(notRunning.empty()) << notRunning;
  InitSqlDialects();
  hvtest::AddEngineDataSource(pg, "c", {"Stock"});
  SetDSNMapValid(1, 1);
  DefineStock(KES_SQL_INT);
  ASSERT_TRUE(EstablishDBConnections());
  ASSERT_TRUE(hvtest::ExecOn("c", "DROP TABLE IF EXISTS Stock"));
  ASSERT_TRUE(hvtest::ExecOn("c",
                             "CREATE TABLE Stock (ID INTEGER PRIMARY KEY, NAME VARCHAR(40) "
                             "UNIQUE DEFERRABLE INITIALLY DEFERRED, QTY INTEGER)"));
  ASSERT_TRUE(hvtest::ExecOn("c", "INSERT INTO Stock VALUES (1, 'one', 10)"));
  ASSERT_TRUE(LoadTable("Stock"));
  auto add = [](int32_t id, const char* name) {
    return AddNewRow("Stock", hvtest::IdNameQtyRow(id, name, 0));
  };
  ASSERT_TRUE(add(2, "two"));
  ASSERT_TRUE(add(3, "one"));  // the name is taken: refused only at COMMIT
  EXPECT_FALSE(SaveTable("Stock"));
  const std::string text = log.Take();
  EXPECT_NE(text.find("[ERROR] Error in commiting transaction\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[ERROR] The transaction was rolled back"), std::string::npos) << text;
  auto count = [] {
    ConnectionHandle* c = GetConnectionHandle("c");
    ResultSet* set = ExecuteQuery(c, "SELECT ID FROM Stock");
    ReleaseConnectionHandle("c");
    const int32_t n = set ? set->rowCount : -1;
    FreeResultSet(set);
    return n;
  };
  EXPECT_EQ(count(), 1);
  RowObject* last = GetTableDataByName("Stock")->lastRow;
  free(last->values[1]);
  last->values[1] = strdup("three");
  last->lengths[1] = 5;
  ASSERT_TRUE(SaveTable("Stock")) << log.Take();
  EXPECT_EQ(count(), 3);
  UnLoadAllTable();
  FreeAllTableDefns();
  hvtest::RemoveEngineDataSources();
}

// MariaDB: another connection holds a row lock, so a statement of the save
// times out waiting for it (InnoDB then undoes that statement only): the
// library rolls the rest back, and a retry after the lock is gone writes
// each row once.
class MariaDbPersistenceTest : public PersistenceTest {};

TEST_P(MariaDbPersistenceTest, AStatementThatTimesOutOnAHeldLockWritesNothing) {
  hvtest::AddEngineDataSource(details_, "holder", {});
  ASSERT_TRUE(EstablishDBConnections());
  ConnectionHandle* holder = GetConnectionHandle("holder");
  ASSERT_TRUE(Exec("SET SESSION innodb_lock_wait_timeout = 1"));
  ASSERT_TRUE(LoadTable("Stock"));
  SetQty(1, 11);
  SetQty(3, 33);
  ASSERT_EQ(BeginTransaction(holder), 1);
  ASSERT_EQ(ExecuteUpdate(holder, "UPDATE Stock SET NAME = 'held' WHERE ID = 3"), 1);
  EXPECT_FALSE(SaveTable("Stock"));
  RollbackTransaction(holder);
  ReleaseConnectionHandle("holder");
  EXPECT_EQ(Database(), (std::vector<std::string>{"1:one:10", "2:two:20", "3:three:30"}));
  ASSERT_TRUE(SaveTable("Stock")) << log_.Take();
  EXPECT_EQ(Database(), (std::vector<std::string>{"1:one:11", "2:two:20", "3:three:33"}));
}

TEST_P(PersistenceTest, FloatingValuesAndWideNumbersRoundTripOrAreRefused) {
  ASSERT_TRUE(Exec("DROP TABLE Stock"));
  // QTY of type DOUBLE in the database and the dictionary alike.
  DefineStock(KES_SQL_DOUBLE);
  ASSERT_TRUE(CreateAllTables()) << log_.Take();
  ASSERT_TRUE(CreateTable("Stock"));
  // SQLite's driver hands REAL values over as text of 15 digits: values
  // with more are beyond what it can return.
  std::vector<double> values = {0.1234567891, 1e-7, -2.5e300, 0.1, 42.0, 1e-300};
  if (GetParam() != Engine::kSqlite) values.push_back(1.0 / 3.0);
  for (size_t i = 0; i < values.size(); ++i) {
    RowObject* row = NewRow(static_cast<int32_t>(i + 1), "x", 0);
    free(row->values[2]);
    row->values[2] = static_cast<char*>(malloc(9));
    memcpy(row->values[2], &values[i], 8);
    row->lengths[2] = 8;
    ASSERT_TRUE(AddNewRow("Stock", row));
  }
  ASSERT_TRUE(SaveTable("Stock")) << log_.Take();
  // Loaded back, changed in another column and saved: every number stays
  // the same to the last bit.
  for (int pass = 0; pass < 2; ++pass) {
    UnLoadAllTable();
    ASSERT_TRUE(LoadTable("Stock")) << log_.Take();
    for (size_t i = 0; i < values.size(); ++i) {
      RowObject* row = RowWithId(static_cast<int32_t>(i + 1));
      ASSERT_NE(row, nullptr);
      ASSERT_EQ(row->lengths[2], 8);
      double got = 0;
      memcpy(&got, row->values[2], 8);
      EXPECT_EQ(got, values[i]) << "row " << i + 1 << " pass " << pass;
      ASSERT_TRUE(UpdateRowObject("Stock", row, "NAME", "y", 1));
    }
    ASSERT_TRUE(SaveTable("Stock")) << log_.Take();
  }

  // A text holding a NUL byte is refused whole: nothing of the save written.
  RowObject* row = NewRow(50, "x", 0);
  free(row->values[1]);
  row->values[1] = static_cast<char*>(malloc(6));
  memcpy(row->values[1], "ab\0cd", 6);
  row->lengths[1] = 5;
  ASSERT_TRUE(AddNewRow("Stock", row));
  const double seven = 7.0;
  ASSERT_TRUE(
      UpdateRowObject("Stock", RowWithId(1), "QTY", reinterpret_cast<const char*>(&seven), 8));
  EXPECT_FALSE(SaveTable("Stock"));
  EXPECT_NE(log_.Take().find("NUL byte"), std::string::npos);
  ConnectionHandle* c = GetConnectionHandle("p");
  ResultSet* set = ExecuteQuery(c, "SELECT ID FROM Stock WHERE ID = 50 OR QTY = 7");
  ReleaseConnectionHandle("p");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->rowCount, 0);
  FreeResultSet(set);

  // A number the column type cannot hold fails the load, named in the log.
  UnLoadAllTable();
  ASSERT_TRUE(Exec("DROP TABLE Stock"));
  ASSERT_TRUE(
      Exec("CREATE TABLE Stock (ID BIGINT NOT NULL PRIMARY KEY, NAME VARCHAR(40), "
           "QTY DOUBLE PRECISION)"));
  ASSERT_TRUE(Exec("INSERT INTO Stock VALUES (1099511627776, 'wide', 1)"));
  DefineStock(KES_SQL_DOUBLE);
  EXPECT_FALSE(LoadTable("Stock"));
  const std::string log = log_.Take();
  EXPECT_NE(log.find("[ERROR] The value 1099511627776 of column "), std::string::npos) << log;
  EXPECT_NE(log.find(" does not fit its type KES_SQL_INT in table Stock\n"), std::string::npos)
      << log;
  EXPECT_EQ(GetTableDataByName("Stock")->rowCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, PersistenceTest, hvtest::AllEngines(), hvtest::EngineTestName);
INSTANTIATE_TEST_SUITE_P(Engines, MariaDbPersistenceTest, ::testing::Values(Engine::kMariaDb),
                         hvtest::EngineTestName);

}  // namespace
