// tavrix diff and tavrix migrate on the three engines: a database made from
// an older dictionary gains the table and the column the newer one adds,
// and keeps every row it had.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/db_provider.h"
#include "database/sql_dialect.h"
#include "model/column_value.h"
#include "model/table_defn.h"
#include "tests/support/engine_test.h"
#include "tests/support/odbc_env.h"
#include "tests/support/test_support.h"

namespace {

// Each test runs once per engine given by GetParam, and starts with an Item table in the older
// shape (ID, NAME) holding two rows, beside a folder that describes the newer shape.
class ToolMigrateTest : public hvtest::EngineTest {
 protected:
  void SetUp() override {
    hvtest::EngineTest::SetUp();
    // If the base SetUp hit a fatal assertion, the rest of the set-up is skipped rather than run
    // against a connection that was never made.
    if (HasFatalFailure()) return;
    InitSqlDialects();
    // The single data source is named "m", and it serves both tables, so every statement below
    // goes through the same connection name.
    hvtest::AddEngineDataSource(details_, "m", {"Item", "Extra"});
    SetDSNMapValid(1, 0);
    ASSERT_TRUE(EstablishDBConnections());
    // Leftover tables from an earlier run are dropped first; otherwise the CREATE TABLE below
    // would fail on a second run.
    DropTables();
    ASSERT_TRUE(Exec("CREATE TABLE Item (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40))"));
    ASSERT_TRUE(Exec("INSERT INTO Item VALUES (1, 'one')"));
    // The doubled quote is the SQL escape for one quote, so the row stores it's, which is what
    // Names later expects back.
    ASSERT_TRUE(Exec("INSERT INTO Item VALUES (2, 'it''s')"));
    WriteFolder();
  }
  void TearDown() override {
    // Tables are dropped only when notRunning_ is empty; the data sources are removed in either
    // case.
    if (notRunning_.empty()) DropTables();
    hvtest::RemoveEngineDataSources();
  }

  void DropTables() {
    // Both results are ignored because either table may be absent, for example Extra before
    // migrate has run. Extra is dropped before Item.
    Exec(hvtest::DropTableSql(GetParam(), "Extra"));
    Exec(hvtest::DropTableSql(GetParam(), "Item"));
  }
  // The result is used as evidence both ways: a true result shows a statement worked, and a false
  // one shows a column is still missing.
  bool Exec(const std::string& sql) { return hvtest::ExecOn("m", sql); }

  // The newer dictionary: Item gains QTY, and the table Extra is new.
  void WriteFolder() {
    const std::string data = dir_.Sub("root/data");
    // One shell call creates both root/data, which holds the dictionary, and work, which is the
    // tool's working directory. Single quotes keep spaces in the paths intact.
    std::system(("mkdir -p '" + data + "' '" + dir_.Sub("work") + "'").c_str());
    hvtest::WriteFile(data + "/datadictionary.txt", "items.xml\n");
    hvtest::WriteFile(
        data + "/items.xml",
        "<?xml version=\"1.0\"?>\n<data-dictionary>\n"
        "<table name=\"Item\"><columns>"
        "<column name=\"ID\"><data-type>INTEGER</data-type><nullable>false</nullable></column>"
        "<column name=\"NAME\"><data-type>CHAR</data-type><max-size>40</max-size></column>"
        "<column name=\"QTY\"><data-type>INTEGER</data-type></column>"
        "</columns><primary-key><primary-key-column>ID</primary-key-column></primary-key>"
        "</table>\n"
        "<table name=\"Extra\"><columns>"
        "<column name=\"ID\"><data-type>INTEGER</data-type><nullable>false</nullable></column>"
        "</columns><primary-key><primary-key-column>ID</primary-key-column></primary-key>"
        "</table>\n</data-dictionary>\n");
    // Both tables map to the data source "m", so diff and migrate compare each of them against the
    // same database.
    hvtest::WriteFile(data + "/dsn_table_map.txt", "Item m\nExtra m\n");
    // An empty user or password is written as the word NULL, so that each space-separated field of
    // the line still holds a word.
    const std::string user = details_.user.empty() ? "NULL" : details_.user;
    const std::string password = details_.password.empty() ? "NULL" : details_.password;
    hvtest::WriteFile(data + "/connparams.txt", std::string("m 1 ") + details_.dsn + " " + user +
                                                    " " + password + " x m ODBC " +
                                                    details_.dbType + " no\n");
  }

  // The tool with the test's own ODBC set-up, standard error joined.
  hvtest::RunResult Tool(const std::vector<std::string>& args) {
    // "$0" becomes TAVRIX_BINARY and "$@" the remaining words, and exec replaces the shell, so
    // Tool({"diff"}) runs the binary as: --root <dir>/root diff. The 2>&1 puts standard error into
    // r.out as well.
    std::vector<std::string> all = {"-c", "exec \"$0\" \"$@\" 2>&1", TAVRIX_BINARY, "--root",
                                    dir_.Sub("root")};
    all.insert(all.end(), args.begin(), args.end());
    return hvtest::RunProgram("/bin/sh", all, dir_.Sub("work"), {});
  }

  // Returns the NAME of every Item row in ID order, with "NULL" standing in for a null value.
  std::vector<std::string> Names() {
    ConnectionHandle* c = GetConnectionHandle("m");
    ResultSet* set = ExecuteQuery(c, "SELECT NAME FROM Item ORDER BY ID");
    ReleaseConnectionHandle("m");
    std::vector<std::string> names;
    while (set && GotoNextResultRow(set)) {
      int32_t n = 0;
      const char* v = GetResultValueByName("NAME", &n, set);
      // The copy uses the length n that was returned with the value rather than strlen.
      names.push_back(v ? std::string(v, static_cast<size_t>(n)) : "NULL");
    }
    FreeResultSet(set);
    return names;
  }
};

// The exit status of diff tells the two states apart: 1 while something is missing, and 0 once
// nothing is missing (checked again after the apply).
TEST_P(ToolMigrateTest, MigrateAddsTheMissingTableAndColumnAndKeepsEveryRow) {
  hvtest::RunResult r = Tool({"diff"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("m: Item.QTY: missing column"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("m: Extra: missing table"), std::string::npos) << r.out;

  // Without --apply, migrate only prints its statements. The failing SELECT of QTY shows that the
  // database was left as it was.
  r = Tool({"migrate"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("ALTER TABLE Item ADD"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("CREATE TABLE Extra"), std::string::npos) << r.out;
  EXPECT_FALSE(Exec("SELECT QTY FROM Item")) << "printing changes nothing";

  r = Tool({"migrate", "--apply"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The two statements are the ALTER TABLE for QTY and the CREATE TABLE for Extra.
  EXPECT_NE(r.out.find("applied 2 statements to m"), std::string::npos) << r.out;
  r = Tool({"diff"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The new table and column both accept data, and the two old rows come back unchanged, including
  // the escaped quote.
  EXPECT_TRUE(Exec("INSERT INTO Extra VALUES (1)"));
  EXPECT_TRUE(Exec("UPDATE Item SET QTY = 5 WHERE ID = 1"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"one", "it's"}));

  // A second apply finds nothing missing and still exits with 0.
  r = Tool({"migrate", "--apply"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("nothing to add"), std::string::npos) << r.out;
}

TEST_P(ToolMigrateTest, ExportThenImportIntoAnEmptyTableGivesBackTheSameRows) {
  // QTY has to exist before the three-value INSERT below can work.
  ASSERT_EQ(Tool({"migrate", "--apply"}).status, 0);
  ASSERT_TRUE(Exec("UPDATE Item SET QTY = 7 WHERE ID = 2"));
  // The name holds double quotes, an angle bracket and an ampersand, which are characters an XML
  // export must escape, and QTY is NULL; all of them must survive the round trip.
  ASSERT_TRUE(Exec("INSERT INTO Item VALUES (3, 'a \"quoted\" <tag> & more', NULL)"));
  const std::string first = dir_.Sub("first.xml");
  const std::string second = dir_.Sub("second.xml");
  hvtest::RunResult r = Tool({"export", "Item", "-o", first});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Item: 3 rows exported"), std::string::npos) << r.out;
  ASSERT_TRUE(Exec("DELETE FROM Item"));

  // The dry run reports the count but writes nothing, since Item stays empty.
  r = Tool({"import", first, "--dry-run"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Item: 3 rows would be imported"), std::string::npos) << r.out;
  EXPECT_TRUE(Names().empty()) << "a dry run writes nothing";

  r = Tool({"import", first});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Item: 3 rows imported"), std::string::npos) << r.out;
  ASSERT_EQ(Tool({"export", "Item", "-o", second}).status, 0);
  // A byte-for-byte match of the second export with the first shows that the import restored every
  // value, including QTY 7 and the NULL.
  EXPECT_EQ(hvtest::ReadFile(second), hvtest::ReadFile(first));
  EXPECT_EQ(Names(), (std::vector<std::string>{"one", "it's", "a \"quoted\" <tag> & more"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, ToolMigrateTest, hvtest::AllEngines(), hvtest::EngineTestName);

}  // namespace
