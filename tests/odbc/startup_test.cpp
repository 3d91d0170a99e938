// The library brought up from its data files against each engine: a new
// database gets its tables, sequences and default data; the same database
// a second time keeps its data; a missing data file stops start-up with
// its message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "database/db_provider.h"
#include "database/sql_dialect.h"
#include "datastore/default_data.h"
#include "datastore/startup.h"
#include "datastore/table_data.h"
#include "model/column_value.h"
#include "model/table_defn.h"
#include "runtime/log.h"
#include "tests/support/engine_test.h"
#include "tests/support/odbc_env.h"
#include "tests/support/test_support.h"

namespace {

using hvtest::Engine;

const char* const kSeqGen =
    "<?xml version=\"1.0\"?>\n<data-dictionary><table name=\"SeqGenState\"><columns>"
    "<column "
    "name=\"SEQNAME\"><data-type>CHAR</data-type><max-size>64</max-size><nullable>false</"
    "nullable></column>"
    "<column name=\"CURRENTBATCHEND\"><data-type>KES_SQL_INT</data-type></column></columns>"
    "<primary-key><primary-key-column>SEQNAME</primary-key-column></primary-key></table></"
    "data-dictionary>\n";

const char* const kDefaults =
    "<List><Customer CustomerId=\"Customer:CustomerId:1\" Name=\"Ann\">\n"
    "  <Orders OrderId=\"Orders:OrderId:1\" Note=\"first\"/>\n"
    "</Customer></List>\n";

class StartupTest : public hvtest::EngineTest {
 protected:
  void SetUp() override {
    hvtest::EngineTest::SetUp();
    if (HasFatalFailure()) return;
    const std::string data = root_.Sub("data");
    hvtest::MakeDirs(data);
    hvtest::MakeDirs(root_.Sub("logs"));
    hvtest::WriteFile(
        data + "/orderentry.xml",
        hvtest::ReadFile(std::string(HV_SOURCE_DIR) + "/demo/tavrix/data/orderentry.xml"));
    hvtest::WriteFile(data + "/seqgen.xml", kSeqGen);
    hvtest::WriteFile(data + "/datadictionary.txt", "orderentry.xml seqgen.xml\n");
    hvtest::WriteFile(data + "/dsn_table_map.txt",
                      "Customer demo\nOrders demo\nOrderLine demo\nSeqGenState demo\n");
    hvtest::WriteFile(data + "/connparams.txt",
                      std::string("db 1 ") + details_.dsn + " " +
                          (details_.user.empty() ? "NULL" : details_.user) + " " +
                          (details_.password.empty() ? "NULL" : details_.password) +
                          " x demo ODBC " + details_.dbType + " no\n");
    hvtest::WriteFile(data + "/loadtablelist.txt", "Customer\nOrders a remark\n");
    hvtest::WriteFile(data + "/defaultdata.txt", "defaults.xml\n");
    hvtest::WriteFile(data + "/defaults.xml", kDefaults);
    // A fresh database: the tables of an earlier run are dropped first.
    ASSERT_TRUE(DropSchema());
  }
  void TearDown() override {
    DeInitTavrix();
    SetDSNMapValid(0, 0);
    // Other suites share the databases, and OrderLine's foreign key would
    // keep them from dropping their own Orders.
    if (notRunning_.empty()) DropSchema();
  }

  bool DropSchema() {
    hvtest::AddEngineDataSource(details_, "drop", {});
    if (!EstablishDBConnections()) return false;
    ConnectionHandle* c = GetConnectionHandle("drop");
    ExecuteUpdate(c, "DROP VIEW IF EXISTS SeqGenState");
    for (const char* table : {"OrderLine", "Orders", "Customer_IDX", "Customer", "SeqGenState"}) {
      ExecuteUpdate(c, hvtest::DropTableSql(GetParam(), table).c_str());
    }
    CloseAllConnections();
    FreeAllConnParamsEntries();
    FreeAllDataSourceMapEntries();
    return true;
  }

  // The log of this start-up, and the log file left closed.
  std::string Log() { return hvtest::ReadFile(root_.Sub("logs/tavrix.log")); }

  static int64_t Count(const char* table) { return hvtest::RowsOf("demo", table); }

  hvtest::TempDir root_;
};

TEST_P(StartupTest, ANewDatabaseIsBuiltAndTheSameOneIsKeptTheSecondTime) {
  ASSERT_TRUE(InitTavrix(root_.path().c_str())) << Log();
  EXPECT_EQ(Count("Customer"), 1);
  // Only tables of the document's top-level elements are saved: the nested
  // order stays in memory, unsaved.
  EXPECT_EQ(Count("Orders"), 0);
  EXPECT_EQ(Count("SeqGenState"), 3) << "CustomerId, OrderId and the default-data marker";
  TableData* orders = GetTableDataByName("Orders");
  ASSERT_NE(orders, nullptr);
  ASSERT_EQ(orders->rowCount, 1);
  TableData* customers = GetTableDataByName("Customer");
  ASSERT_EQ(customers->rowCount, 1);
  // The order inherited its customer's identifier from the element around it.
  EXPECT_EQ(orders->firstRow->values[1][0], customers->firstRow->values[0][0]);
  EXPECT_EQ(orders->firstRow->state, kRowNew);
  EXPECT_EQ(customers->firstRow->state, kRowInDatabase);
  DeInitTavrix();
  DeInitTavrix();  // a second shut-down frees nothing twice
  EXPECT_NE(Log().find("[DEBUG] \nWelcome to Tavrix."), std::string::npos);

  // The same database again: creating its tables fails, start-up goes on,
  // the tables load, and the default data is not written twice.
  ASSERT_TRUE(InitTavrix(root_.path().c_str())) << Log();
  EXPECT_EQ(Count("Customer"), 1);
  EXPECT_EQ(GetTableDataByName("Customer")->rowCount, 1);
  EXPECT_EQ(GetTableDataByName("Orders")->rowCount, 0);
}

TEST_P(StartupTest, ATableAddedToTheDictionaryLaterIsCreatedAtTheNextStart) {
  ASSERT_TRUE(InitTavrix(root_.path().c_str())) << Log();
  DeInitTavrix();
  const std::string dictionary = root_.Sub("data/orderentry.xml");
  std::string text = hvtest::ReadFile(dictionary);
  text.replace(text.rfind("</data-dictionary>"), std::string::npos,
               "<table name=\"Remark\"><columns><column name=\"ID\"><data-type>INTEGER"
               "</data-type></column></columns></table>\n</data-dictionary>\n");
  hvtest::WriteFile(dictionary, text);
  const std::string map = root_.Sub("data/dsn_table_map.txt");
  hvtest::WriteFile(map, hvtest::ReadFile(map) + "Remark demo\n");
  ASSERT_TRUE(InitTavrix(root_.path().c_str())) << Log();
  // The tables that were there count as created (no ERROR line); the new
  // one is created, and the default rows are not written again.
  EXPECT_EQ(Count("Remark"), 0) << Log();
  EXPECT_EQ(Count("Customer"), 1);
  for (const char* line :
       {"[ERROR] SQLExecute failed", "[ERROR] ODBC error", "[ERROR] The transaction"}) {
    EXPECT_EQ(hvtest::CountOf(Log(), line), 0u) << line << Log();
  }
}

TEST_P(StartupTest, AMissingDataFileStopsStartUpWithItsMessage) {
  struct Case {
    const char* file;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"connparams.txt", "[ERROR] LoadConnParamsEntryFromFile failed.\n"},
      {"dsn_table_map.txt", "[ERROR] LoadDataSourceMapEntryFromFile failed.\n"},
      {"datadictionary.txt", "[ERROR] LoadAllDataDictFiles failed.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = root_.Sub(std::string("data/") + c.file);
    const std::string kept = hvtest::ReadFile(path);
    ASSERT_EQ(remove(path.c_str()), 0);
    EXPECT_FALSE(InitTavrix(root_.path().c_str()));
    DeInitTavrix();
    EXPECT_NE(Log().find(c.message), std::string::npos) << Log();
    hvtest::WriteFile(path, kept);
  }
  // After failed start-ups a full one still works.
  EXPECT_TRUE(InitTavrix(root_.path().c_str())) << Log();
}

TEST_P(StartupTest, AFirstStartThatFailsIsUndoneAndTheNextOneCompletesIt) {
  // Two default rows with one key: saving them fails.
  hvtest::WriteFile(root_.Sub("data/defaults.xml"),
                    "<List><Customer CustomerId=\"7\" Name=\"a\"/>"
                    "<Customer CustomerId=\"7\" Name=\"b\"/></List>\n");
  EXPECT_FALSE(InitTavrix(root_.path().c_str()));
  DeInitTavrix();
  EXPECT_NE(Log().find("[ERROR] Cannot save default data.\n"), std::string::npos) << Log();
  EXPECT_NE(Log().find("[ERROR] Nothing of the default data was written; the next start writes it"),
            std::string::npos)
      << Log();

  // With the file mended, the next start finds a new database and saves the
  // default rows: never a database that silently lacks them.
  hvtest::WriteFile(root_.Sub("data/defaults.xml"), kDefaults);
  ASSERT_TRUE(InitTavrix(root_.path().c_str())) << Log();
  EXPECT_EQ(Count("Customer"), 1);
}

TEST_P(StartupTest, SequencesThatCannotReserveFailStartUpAndNoRowGetsMinusOne) {
  // Without SeqGenState in the dictionary the start-up creates the table.
  hvtest::WriteFile(root_.Sub("data/datadictionary.txt"), "orderentry.xml\n");
  ASSERT_TRUE(InitTavrix(root_.path().c_str())) << Log();
  EXPECT_EQ(Count("SeqGenState"), 3);
  DeInitTavrix();

  // A SeqGenState that can be neither read nor created (a view of another
  // shape holds the name): start-up fails.
  hvtest::AddEngineDataSource(details_, "v", {});
  ASSERT_TRUE(EstablishDBConnections());
  ConnectionHandle* c = GetConnectionHandle("v");
  ASSERT_EQ(ExecuteUpdate(c, "DROP TABLE SeqGenState"), 1);
  ASSERT_EQ(ExecuteUpdate(c, GetParam() == Engine::kFirebird
                                 ? "CREATE VIEW SeqGenState AS SELECT 1 AS X FROM RDB$DATABASE"
                                 : "CREATE VIEW SeqGenState AS SELECT 1 AS X"),
            1);
  hvtest::RemoveEngineDataSources();
  EXPECT_FALSE(InitTavrix(root_.path().c_str()));
  EXPECT_NE(Log().find("[ERROR] SequenceGenerator failed.\n"), std::string::npos) << Log();

  // Drawing from a sequence that has no batch fails, and the row that
  // needed it is not added.
  ASSERT_NE(GetTableDefn("Customer"), nullptr);
  ASSERT_TRUE(GetTableDataByName("Customer") || CreateTable("Customer"));
  const int32_t before = GetTableDataByName("Customer")->rowCount;
  const int32_t columns = GetTableDefn("Customer")->columns->count;
  auto** values = static_cast<char**>(calloc(columns, sizeof(char*)));
  auto* lengths = static_cast<int32_t*>(calloc(columns, sizeof(int32_t)));
  RowObject* row = CreateNewRowObject(values, lengths);
  EXPECT_FALSE(AddNewRow("Customer", row));
  EXPECT_EQ(GetTableDataByName("Customer")->rowCount, before);
  EXPECT_EQ(row->values[0], nullptr);
  FreeRowObject(row, columns);
  EXPECT_NE(Log().find("[ERROR] No identifier could be drawn for column CustomerId of table "
                       "Customer: the row is not added\n"),
            std::string::npos)
      << Log();
  DeInitTavrix();
  hvtest::AddEngineDataSource(details_, "v", {});
  ASSERT_TRUE(EstablishDBConnections());
  ExecuteUpdate(GetConnectionHandle("v"), "DROP VIEW SeqGenState");
  hvtest::RemoveEngineDataSources();
}

TEST_P(StartupTest, HostileNamesInADictionaryNeverReachTheDatabase) {
  // The database holds a Customer table with a row before the start.
  hvtest::AddEngineDataSource(details_, "h", {});
  ASSERT_TRUE(EstablishDBConnections());
  ASSERT_TRUE(hvtest::ExecOn("h", "CREATE TABLE Customer (X INTEGER)"));
  ASSERT_TRUE(hvtest::ExecOn("h", "INSERT INTO Customer VALUES (1)"));
  hvtest::RemoveEngineDataSources();
  hvtest::WriteFile(
      root_.Sub("data/hostile.xml"),
      "<?xml version=\"1.0\"?>\n<data-dictionary>"
      "<table name=\"H8(a);DROP/**/TABLE/**/Customer;--\"><columns><column name=\"C\">"
      "<data-type>BIGINT</data-type></column></columns></table>"
      "<table name=\"H9\"><columns><column name=\"a int); DROP TABLE Customer; --\">"
      "<data-type>BIGINT</data-type></column></columns></table></data-dictionary>\n");
  hvtest::WriteFile(root_.Sub("data/datadictionary.txt"), "hostile.xml seqgen.xml\n");
  hvtest::WriteFile(root_.Sub("data/loadtablelist.txt"), "");
  hvtest::WriteFile(root_.Sub("data/defaultdata.txt"), "");
  InitTavrix(root_.path().c_str());
  EXPECT_EQ(GetTableDefn("H9"), nullptr);
  EXPECT_EQ(Count("Customer"), 1) << Log();
  const std::string log = Log();
  EXPECT_NE(log.find("hostile.xml:2: table name \"H8(a);DROP/**/TABLE/**/Customer;--\""),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("hostile.xml:2: column name \"a int); DROP TABLE Customer; --\" of table H9"),
            std::string::npos)
      << log;
}

INSTANTIATE_TEST_SUITE_P(Engines, StartupTest, hvtest::AllEngines(), hvtest::EngineTestName);

}  // namespace

namespace {

// A data file with 120 top-level tables: every one is saved (in groups of
// 50, 50 and 20 names, in order of first appearance).
TEST(SaveDataInXML, SavesEveryTopLevelTable) {
  hvtest::OdbcTestDirectory();
  std::string notRunning;
  const hvtest::OdbcEngine lite = hvtest::EngineDetails(Engine::kSqlite, &notRunning);
  InitSqlDialects();
  std::vector<std::string> names;
  for (int i = 0; i < 120; ++i) names.push_back("Many" + std::to_string(i));
  std::vector<const char*> tables;
  for (const std::string& n : names) tables.push_back(n.c_str());
  hvtest::AddEngineDataSource(lite, "m", tables);
  SetDSNMapValid(1, 3);
  InitTableDefnList();
  std::string xml = "<List>";
  for (const std::string& n : names) {
    Vector* columns = CreateVector();
    AddElementData(columns, CreateColumnDefn("ID", KES_SQL_INT, nullptr, 0, 0, nullptr, nullptr, 0,
                                             0, nullptr));
    const char* key[] = {"ID"};
    AddTableDefn(CreateTableDefn(n.c_str(), nullptr, columns, CreateConstraintDefn(key, 1)));
    xml += "<" + n + " ID=\"1\"/><" + n + " ID=\"2\"/>";
  }
  xml += "</List>";
  ASSERT_TRUE(EstablishDBConnections());
  ConnectionHandle* c = GetConnectionHandle("m");
  for (const std::string& n : names)
    ExecuteUpdate(c, hvtest::DropTableSql(Engine::kMariaDb, n).c_str());
  ReleaseConnectionHandle("m");
  ASSERT_TRUE(CreateAllTables());
  hvtest::TempDir dir;
  hvtest::WriteFile(dir.Sub("many.xml"), xml);
  EXPECT_TRUE(SaveDataInXML(dir.Sub("many.xml").c_str()));
  c = GetConnectionHandle("m");
  for (const std::string& n : names) {
    ResultSet* rows = ExecuteQuery(c, ("SELECT ID FROM " + n).c_str());
    ASSERT_NE(rows, nullptr) << n;
    EXPECT_EQ(rows->rowCount, 2) << n;
    FreeResultSet(rows);
  }
  ReleaseConnectionHandle("m");
  EXPECT_FALSE(SaveDataInXML(dir.Sub("missing.xml").c_str()));
  UnLoadAllTable();
  FreeAllTableDefns();
  hvtest::RemoveEngineDataSources();
}

}  // namespace
