// A save that loses a conflict (the engine ends its transaction as a
// deadlock or serialization victim, so nothing of it was written) runs
// again, a bounded number of times, and is reported failed only when the
// tries run out.  The conflict is the engine's own error, raised by a
// trigger for as many tries as the test asks; the tries are counted by a
// sequence, which a rollback does not take back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "database/db_provider.h"
#include "database/sql_dialect.h"
#include "datastore/persistence.h"
#include "datastore/save_failure.h"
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

// A table (ID, NAME, QTY) in the engine's data source "c", made afresh for
// each test and dropped after it, with whatever DropAll adds.
class OneTableTest : public hvtest::EngineTest {
 protected:
  explicit OneTableTest(const char* table) : table_(table) {}
  void SetUp() override {
    hvtest::EngineTest::SetUp();
    if (HasFatalFailure()) return;
    InitSqlDialects();
    hvtest::AddEngineDataSource(details_, "c", {table_});
    SetDSNMapValid(1, 0);
    FreeAllTableDefns();
    InitTableDefnList();
    hvtest::DefineTable(table_,
                        {hvtest::MakeColumn("ID", KES_SQL_INT, false),
                         hvtest::MakeColumn("NAME", KES_SQL_VARCHAR, true, nullptr, 40),
                         hvtest::MakeColumn("QTY", KES_SQL_INT)},
                        {"ID"});
    ASSERT_TRUE(EstablishDBConnections()) << log_.Take();
    DropAll();
    ASSERT_TRUE(CreateAllTables()) << log_.Take();
  }
  void TearDown() override {
    UnLoadAllTable();
    if (notRunning_.empty()) DropAll();
    FreeAllTableDefns();
    hvtest::RemoveEngineDataSources();
  }
  virtual void DropAll() { Exec(hvtest::DropTableSql(GetParam(), table_)); }
  bool Exec(const std::string& sql) { return hvtest::ExecOn("c", sql); }

  const char* table_;
  hvtest::LogCapture log_{dir_.path(), 3};
};

class ConflictRetryTest : public OneTableTest {
 protected:
  ConflictRetryTest() : OneTableTest("Contended") {}
  void SetUp() override {
    OneTableTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Exec("CREATE SEQUENCE contended_tries"));
    log_.Take();
  }
  void TearDown() override {
    unsetenv("TAVRIX_SAVE_RETRIES");
    OneTableTest::TearDown();
  }

  void DropAll() override {
    OneTableTest::DropAll();
    Exec("DROP SEQUENCE IF EXISTS contended_tries");
    if (GetParam() == Engine::kPostgres) Exec("DROP FUNCTION IF EXISTS contended_refuse()");
  }

  // Every insert into Contended fails as a serialization victim while
  // fewer than `refusals` tries were made.
  void RefuseInserts(int refusals) {
    const std::string n = std::to_string(refusals);
    if (GetParam() == Engine::kPostgres) {
      ASSERT_TRUE(
          Exec("CREATE FUNCTION contended_refuse() RETURNS trigger AS $$ BEGIN "
               "IF nextval('contended_tries') <= " +
               n +
               " THEN RAISE EXCEPTION 'lost to a concurrent transaction' "
               "USING ERRCODE = '40001'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"));
      ASSERT_TRUE(
          Exec("CREATE TRIGGER contended_refuse BEFORE INSERT ON Contended "
               "FOR EACH ROW EXECUTE FUNCTION contended_refuse()"));
    } else {
      ASSERT_TRUE(
          Exec("CREATE TRIGGER contended_refuse BEFORE INSERT ON Contended "
               "FOR EACH ROW BEGIN IF NEXTVAL(contended_tries) <= " +
               n +
               " THEN SIGNAL SQLSTATE '40001' SET MESSAGE_TEXT = "
               "'lost to a concurrent transaction'; END IF; END"));
    }
  }

  // How many inserts were tried, read from the sequence.
  int64_t Tries() {
    ConnectionHandle* c = GetConnectionHandle("c");
    ResultSet* set = ExecuteQuery(c, GetParam() == Engine::kPostgres
                                         ? "SELECT last_value AS n FROM contended_tries"
                                         : "SELECT NEXTVAL(contended_tries) AS n");
    ReleaseConnectionHandle("c");
    int64_t value = -1;
    if (set && GotoNextResultRow(set)) {
      int32_t n = 0;
      const char* v = GetResultValueByName("n", &n, set);
      value =
          v ? std::atoll(hvtest::TakeText(ConvertValueToString(v, n, GetResultColumnType("n", set)))
                             .c_str())
            : -1;
    }
    FreeResultSet(set);
    // MariaDB's read draws the next value itself.
    return GetParam() == Engine::kPostgres ? value : value - 1;
  }

  bool SaveNewRow() {
    CreateTable("Contended");
    return AddNewRow("Contended", hvtest::IdNameQtyRow(7, "seven", 0)) && SaveTable("Contended");
  }
};

TEST_P(ConflictRetryTest, ASaveThatLostAConflictRunsAgainUntilItsTriesRunOut) {
  struct Case {
    const char* retries;  // TAVRIX_SAVE_RETRIES, or none for the default
    int refusals;
    bool saved;
    int64_t tries;
  };
  const Case cases[] = {
      {nullptr, 2, true, 3},  // two lost conflicts, the third try saves
      {"2", 10, false, 3},    // the first try and two more, then reported
      {"0", 10, false, 1},    // never run again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.retries ? c.retries : "default");
    DropAll();
    ASSERT_TRUE(CreateAllTables());
    ASSERT_TRUE(Exec("CREATE SEQUENCE contended_tries"));
    RefuseInserts(c.refusals);
    if (c.retries) {
      setenv("TAVRIX_SAVE_RETRIES", c.retries, 1);
    } else {
      unsetenv("TAVRIX_SAVE_RETRIES");
    }
    log_.Take();
    EXPECT_EQ(SaveNewRow(), c.saved);
    const std::string log = log_.Take();
    EXPECT_EQ(Tries(), c.tries) << log;
    EXPECT_EQ(hvtest::RowsOf("c", "Contended"), c.saved ? 1 : 0);
    TavrixSaveFailure failure{};
    EXPECT_EQ(GetLastSaveFailure(&failure), !c.saved);
    if (!c.saved) {
      EXPECT_STREQ(failure.sqlstate, "40001");
      EXPECT_STREQ(failure.key, "ID=7");
      EXPECT_NE(log.find("The save of Contended failed at the row ID=7"), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("The save of Contended failed"), std::string::npos) << log;
    }
    EXPECT_EQ(hvtest::CountOf(log,
                              "lost a conflict at the row ID=7 (SQLSTATE 40001): it runs "
                              "again"),
              static_cast<size_t>(c.tries - 1))
        << log;
    UnLoadAllTable();
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, ConflictRetryTest,
                         ::testing::Values(Engine::kPostgres, Engine::kMariaDb),
                         hvtest::EngineTestName);

// A new row whose INSERT is refused as a duplicate of a row holding exactly
// its values (what a COMMIT whose answer was lost leaves behind) counts as
// saved; one with other values is a real duplicate.
class ReplayTest : public OneTableTest {
 protected:
  ReplayTest() : OneTableTest("Replayed") {}
  void SetUp() override {
    OneTableTest::SetUp();
    if (HasFatalFailure()) return;
    CreateTable("Replayed");
  }
};

TEST_P(ReplayTest, ARowThatIsThereWithTheSameValuesCountsAsSaved) {
  ASSERT_TRUE(hvtest::ExecOn("c", "INSERT INTO Replayed VALUES (7, 'seven', 70)"));
  RowObject* seven = hvtest::IdNameQtyRow(7, "seven", 70);
  ASSERT_TRUE(AddNewRow("Replayed", seven));
  ASSERT_TRUE(AddNewRow("Replayed", hvtest::IdNameQtyRow(8, "eight", 80)));
  log_.Take();
  EXPECT_TRUE(SaveTable("Replayed"));
  const std::string log = log_.Take();
  EXPECT_NE(log.find("The new row ID=7 of Replayed is in the database already"), std::string::npos)
      << log;
  EXPECT_EQ(hvtest::RowsOf("c", "Replayed"), 2);
  EXPECT_EQ(seven->state, kRowInDatabase);

  // Other values under the same key: a duplicate, nothing written.
  ASSERT_TRUE(hvtest::ExecOn("c", "INSERT INTO Replayed VALUES (9, 'nine', 90)"));
  ASSERT_TRUE(AddNewRow("Replayed", hvtest::IdNameQtyRow(10, "ten", 100)));
  ASSERT_TRUE(AddNewRow("Replayed", hvtest::IdNameQtyRow(9, "nine", 91)));
  EXPECT_FALSE(SaveTable("Replayed"));
  TavrixSaveFailure failure{};
  ASSERT_TRUE(GetLastSaveFailure(&failure));
  EXPECT_EQ(failure.kind, kSaveFailureDuplicate);
  EXPECT_STREQ(failure.key, "ID=9");
  EXPECT_EQ(hvtest::RowsOf("c", "Replayed"), 3) << "7, 8 and the other 9";
}

INSTANTIATE_TEST_SUITE_P(Engines, ReplayTest, hvtest::AllEngines(), hvtest::EngineTestName);

}  // namespace
