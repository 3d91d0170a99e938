// Data objects and personalities on real engines: an order fetched with its
// lines in one select, changed and saved in one transaction, and customers
// retrieved through a personality and its index table.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/db_provider.h"
#include "database/sql_dialect.h"
#include "datastore/data_object.h"
#include "datastore/data_object_save.h"
#include "datastore/personality.h"
#include "datastore/personality_fetch.h"
#include "datastore/personality_file.h"
#include "datastore/personality_index.h"
#include "model/column_value.h"
#include "model/criteria_parser.h"
#include "model/query_model.h"
#include "model/table_defn.h"
#include "tests/support/engine_test.h"
#include "tests/support/log_capture.h"
#include "tests/support/odbc_env.h"
#include "tests/support/table_fixture.h"
#include "tests/support/test_support.h"

namespace {

using hvtest::Engine;

// Walks the table's row units from firstRowUnit along next and counts them; a null object or a
// table the object lacks gives 0. For order 42, "OrderLines" counts 3.
int CountUnits(DataObject* object, const char* table) {
  RowCollection* c = object ? GetRowCollection(object, table) : nullptr;
  int n = 0;
  for (RowUnit* u = c ? c->firstRowUnit : nullptr; u; u = u->next) ++n;
  return n;
}

// Copies the object's table names in list order, so the comparison with {"Orders", "OrderLines"}
// also checks which table comes first. The object must not be null, because GetTableList's result
// is used without a check.
std::vector<std::string> TableList(DataObject* object) {
  std::vector<std::string> out;
  for (VectorNode* n = GetTableList(object)->head; n; n = n->next) {
    out.emplace_back(static_cast<const char*>(n->data));
  }
  return out;
}

// Customer is the dominant, indexed table. CustomerOrders spans Customer, Orders and OrderLines.
// JustOrders starts at Orders and takes OrderLines with it. Loading this file makes the index
// table Customer_IDX, which the tests find in the log.
const char* kPersonalities = R"(<?xml version="1.0"?>
<Personalities>
  <DominantTableConfig DOMINANTTABLEID="Customer" isindexed="true" nonindexlimit="10"/>
  <PersonalityConfiguration personalityname="CustomerOrders" description="a customer's orders"
                            dominanttableid="Customer"/>
  <ConstituentTable tableid="Customer" tableindex="1" mandatory="true"/>
  <ConstituentTable tableid="Orders" tableindex="2" fkconstraint_id="c" mandatory="false"/>
  <ConstituentTable tableid="OrderLines" tableindex="3" fkconstraint_id="o" mandatory="false"/>
  <PersonalityConfiguration personalityname="JustOrders" dominanttableid="Orders"/>
  <ConstituentTable tableid="OrderLines" tableindex="1"/>
</Personalities>
)";

class DataObjectEngineTest : public hvtest::EngineTest {
 protected:
  void SetUp() override {
    hvtest::EngineTest::SetUp();
    if (HasFatalFailure()) return;
    InitSqlDialects();
    hvtest::AddEngineDataSource(details_, "d", {"Customer", "Orders", "OrderLines"});
    SetDSNMapValid(1, 0);
    hvtest::DefineOrderSchema();
    ASSERT_TRUE(EstablishDBConnections()) << log_.Take();
    // Tables left by an earlier run or another suite are dropped first, so CreateAllTables starts
    // from nothing.
    DropTables();
    ASSERT_TRUE(CreateAllTables()) << log_.Take();
    for (const char* s :
         {"INSERT INTO Customer VALUES (7, 'Ann')", "INSERT INTO Customer VALUES (8, 'Bo')",
          "INSERT INTO Orders VALUES (42, 7, 1, 'rush')",
          "INSERT INTO Orders VALUES (43, 8, 0, NULL)",
          "INSERT INTO OrderLines VALUES (42, 1, 'nut', 10)",
          "INSERT INTO OrderLines VALUES (42, 2, 'bolt', 20)",
          "INSERT INTO OrderLines VALUES (42, 3, 'it''s', 30)",
          "INSERT INTO OrderLines VALUES (43, 1, 'pin', 5)"}) {
      ASSERT_TRUE(Exec(s)) << s << log_.Take();
    }
    // The setup log is thrown away, so each test's searches see only its own output.
    log_.Take();
  }
  void TearDown() override {
    // Other suites share the databases (and use these table names).
    if (notRunning_.empty()) DropTables();
    FreeDataObject(object_);
    FreeSelectQuery(query_);
    FreeRowUnit(unit_);
    FreeAllPersonalities();
    FreeAllTableDefns();
    hvtest::RemoveEngineDataSources();
  }

  // LineNotes goes first because, outside SQLite, its foreign key refers to OrderLines. The other
  // tables go children before parents. Results are ignored, since any table may be absent.
  void DropTables() {
    Exec(hvtest::DropTableSql(GetParam(), "LineNotes"));
    for (const char* t : {"OrderLines", "Orders", "Customer_IDX", "Customer"}) {
      Exec(hvtest::DropTableSql(GetParam(), t));
    }
  }

  bool Exec(const std::string& sql) { return hvtest::ExecOn("d", sql); }

  // The rows of a query, each as its values' texts joined by ':'.
  std::vector<std::string> Rows(const std::string& sql) {
    // The handle is released before the rows are read. Each value is converted with the type of
    // its column, matched by the running index i, so a line reads as "42:2:bolt:20".
    ConnectionHandle* c = GetConnectionHandle("d");
    ResultSet* set = ExecuteQuery(c, sql.c_str());
    ReleaseConnectionHandle("d");
    std::vector<std::string> rows;
    while (set && GotoNextResultRow(set)) {
      std::string text;
      int32_t i = 0;
      for (ResultValue* v = set->cursor->values; v; v = v->next, ++i) {
        if (i) text += ":";
        text +=
            hvtest::TakeText(ConvertValueToString(v->data, v->length, set->columns[i]->dataType));
      }
      rows.push_back(text);
    }
    FreeResultSet(set);
    return rows;
  }

  // Sorting by order and line keeps the comparisons stable. The seeded result is 42:1:nut:10,
  // 42:2:bolt:20, 42:3:it's:30 and 43:1:pin:5.
  std::vector<std::string> Lines() {
    return Rows(
        "SELECT ORDER_ID, LINE_NO, PRODUCT, QTY FROM OrderLines ORDER BY ORDER_ID, LINE_NO");
  }

  // Order 42 joined to its lines.
  DataObject* Order42() {
    // query_ and object_ are overwritten, not freed, so a caller that fetches again must free the
    // old ones first. This is what the retry loop does.
    query_ = CreateSelectQuery();
    EXPECT_TRUE(AddJoinToQuery(query_, "Orders", nullptr, "OrderLines", nullptr, kInnerJoin,
                               MakeColumnVectorForJoin(query_->pool, "Orders", 1, "ID"),
                               MakeColumnVectorForJoin(query_->pool, "OrderLines", 1, "ORDER_ID")));
    const int32_t id = 42;
    QueryColumn* column =
        CreateQueryColumn("Orders", nullptr, "ID", nullptr, 0, KES_SQL_INT, 0, query_->pool);
    // The key goes in as the four raw bytes of an int32, to match the KES_SQL_INT column.
    SetSelectCriteria(query_, CreateQueryCriteriaNode(column, reinterpret_cast<const char*>(&id), 4,
                                                      kOperatorEqual, query_->pool));
    object_ = GetDataObject(query_);
    return object_;
  }

  // A customer row made by hand, in definition order (the unit owns it).
  RowUnit* CustomerUnit(int32_t id) {
    // The previous unit is freed so repeated calls do not pile up units. Only ID is filled; NAME
    // stays null with length 0 from calloc. The buffers come from malloc and calloc because the
    // unit takes them over.
    FreeRowUnit(unit_);
    auto** values = static_cast<char**>(calloc(2, sizeof(char*)));
    auto* lengths = static_cast<int32_t*>(calloc(2, sizeof(int32_t)));
    values[0] = static_cast<char*>(malloc(4));
    memcpy(values[0], &id, 4);
    lengths[0] = 4;
    unit_ = CreateRowUnit("Customer", values, lengths, nullptr);
    return unit_;
  }

  hvtest::LogCapture log_{dir_.path(), 4};
  // TearDown frees object_ again, so a test that frees it itself must reassign it or set it to
  // nullptr before it can return.
  DataObject* object_ = nullptr;
  SelectQuery* query_ = nullptr;
  RowUnit* unit_ = nullptr;
};

TEST_P(DataObjectEngineTest, AnOrderWithItsLinesIsChangedAndSavedOnce) {
  ASSERT_NE(Order42(), nullptr) << log_.Take();
  EXPECT_EQ(CountUnits(object_, "Orders"), 1);
  EXPECT_EQ(CountUnits(object_, "OrderLines"), 3);
  // The key index names a row by its table followed by its key value, as in "Orders42".
  EXPECT_TRUE(ContainsHashKey(object_->keyIndex, "Orders42"));
  int32_t length = 0;
  const char* note = GetFirstValue(object_, "NOTE", "Orders", &length);
  EXPECT_EQ(std::string(note, length), "rush");

  // Line 2 changed, line 3 deleted, line 4 new, and the order's note.
  RowUnit* two = GetNthRowUnit(object_, 2, "OrderLines");
  const int32_t qty = 25;
  RowCollection* lines = GetRowCollection(object_, "OrderLines");
  lines->cursor = two;
  ASSERT_TRUE(
      SetValueForAllRowUnits("QTY", "OrderLines", reinterpret_cast<const char*>(&qty), 4, object_));
  ASSERT_TRUE(DeleteRowUnit(GetNthRowUnit(object_, 3, "OrderLines"), object_));
  // The product holds both a quote and a backslash, and it must come back unchanged on every
  // engine.
  ASSERT_TRUE(
      InsertStringRowIntoDO(object_, "OrderLines",
                            MakeStringColumnValuesList(object_->pool, 4, "42", "4", "a'b\\", "7")));
  ASSERT_TRUE(SetValueForRowUnit("NOTE", "Orders", "late", 4, object_));
  log_.Take();
  ASSERT_TRUE(SaveDataObject(object_)) << log_.Take();
  const std::string log = log_.Take();
  EXPECT_EQ(TableList(object_), (std::vector<std::string>{"Orders", "OrderLines"}));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"42:1:nut:10", "42:2:bolt:25", "42:4:a'b\\:7",
                                               "43:1:pin:5"}));
  EXPECT_EQ(Rows("SELECT NOTE FROM Orders WHERE ID = 42"), std::vector<std::string>{"late"});
  for (RowUnit* u = lines->firstRowUnit; u; u = u->next) EXPECT_EQ(u->state, kRowInDatabase);
  // find gives npos, the largest value, when "update Orders" is missing, so the check fails unless
  // the order's update is logged before any OrderLines statement.
  EXPECT_LT(log.find("update Orders"), log.find("OrderLines")) << log;

  // Nothing changed since: saving again issues no statement.
  ASSERT_TRUE(SaveDataObject(object_));
  // No "Generated" text means the second save built no statement.
  EXPECT_EQ(log_.Take().find("Generated"), std::string::npos);
}

TEST_P(DataObjectEngineTest, ASaveFailingOnItsLastStatementChangesNothing) {
  ASSERT_NE(Order42(), nullptr) << log_.Take();
  ASSERT_TRUE(SetValueForRowUnit("NOTE", "Orders", "late", 4, object_));
  ASSERT_TRUE(DeleteRowUnit(GetNthRowUnit(object_, 1, "OrderLines"), object_));
  // Line (43, 1) exists in the database but not in the object: its insert,
  // the last statement but the deletes, fails.
  ASSERT_TRUE(InsertStringRowIntoDO(
      object_, "OrderLines", MakeStringColumnValuesList(object_->pool, 4, "43", "1", "dup", "1")));
  const std::vector<std::string> before = Lines();
  EXPECT_FALSE(SaveDataObject(object_));
  const std::string log = log_.Take();
  EXPECT_NE(log.find("Error in executing update query "), std::string::npos) << log;
  EXPECT_EQ(Lines(), before);
  EXPECT_EQ(Rows("SELECT NOTE FROM Orders WHERE ID = 42"), std::vector<std::string>{"rush"});
  EXPECT_EQ(GetFirstRowUnit(object_, "Orders")->state, kRowInDatabase | kRowModified);
  EXPECT_EQ(GetNthRowUnit(object_, 1, "OrderLines")->state, kRowInDatabase | kRowDeleted);
}

// The engine refuses one chosen statement of a data object's save: an
// update of the order, an update or insert of a line (a check), or a delete
// of a line that another row refers to.
void Refuse(Engine engine, bool on) {
  // SQLite cannot add constraints with ALTER TABLE, so triggers raising ABORT stand in for them.
  // Its LineNotes has no foreign key; trigger l_del refuses deleting a line that LineNotes names.
  // Other engines use CHECK constraints and a real foreign key.
  const bool lite = engine == Engine::kSqlite;
  const std::vector<std::string> add =
      lite ? std::vector<
                 std::string>{"CREATE TABLE LineNotes (ORDER_ID INTEGER, LINE_NO INTEGER)",
                              "CREATE TRIGGER o_upd BEFORE UPDATE ON Orders WHEN NEW.NOTE = 'bad' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                              "CREATE TRIGGER l_upd BEFORE UPDATE ON OrderLines WHEN NEW.QTY < 0 "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                              "CREATE TRIGGER l_ins BEFORE INSERT ON OrderLines WHEN NEW.QTY < 0 "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                              "CREATE TRIGGER l_del BEFORE DELETE ON OrderLines WHEN EXISTS "
                              "(SELECT 1 FROM "
                              "LineNotes n WHERE n.ORDER_ID = OLD.ORDER_ID AND n.LINE_NO = "
                              "OLD.LINE_NO) "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"}
           : std::vector<std::string>{
                 "CREATE TABLE LineNotes (ORDER_ID INTEGER, LINE_NO INTEGER, FOREIGN KEY "
                 "(ORDER_ID, LINE_NO) REFERENCES OrderLines (ORDER_ID, LINE_NO))",
                 "ALTER TABLE Orders ADD CONSTRAINT o_ck CHECK (NOTE IS NULL OR NOTE <> 'bad')",
                 "ALTER TABLE OrderLines ADD CONSTRAINT l_ck CHECK (QTY >= 0)"};
  const std::vector<std::string> remove =
      lite
          ? std::vector<std::string>{"DROP TRIGGER IF EXISTS o_upd", "DROP TRIGGER IF EXISTS l_upd",
                                     "DROP TRIGGER IF EXISTS l_ins", "DROP TRIGGER IF EXISTS l_del",
                                     "DROP TABLE IF EXISTS LineNotes"}
      : engine == Engine::kFirebird
          // Firebird drops no constraint "if it exists": a missing one fails, which is fine.
          ? std::vector<std::string>{hvtest::DropTableSql(engine, "LineNotes"),
                                     "ALTER TABLE Orders DROP CONSTRAINT o_ck",
                                     "ALTER TABLE OrderLines DROP CONSTRAINT l_ck"}
          : std::vector<std::string>{"DROP TABLE IF EXISTS LineNotes",
                                     "ALTER TABLE Orders DROP CONSTRAINT IF EXISTS o_ck",
                                     "ALTER TABLE OrderLines DROP CONSTRAINT IF EXISTS l_ck"};
  for (const std::string& sql : on ? add : remove) {
    // When adding, every statement must succeed. When removing, failures are accepted, since an
    // object may be absent; Firebird, for example, has no IF EXISTS here.
    EXPECT_TRUE(hvtest::ExecOn("d", sql) || !on) << sql;
  }
}

// The loop runs once for each of the four statements, in save order. Each round makes that
// statement alone break a rule, expects a full rollback, removes the cause and expects the retry
// to write every change exactly once.
TEST_P(DataObjectEngineTest, EachStatementThatFailsLeavesNothingWrittenAndARetryWritesOnce) {
  const std::vector<std::string> lines = Lines();
  // In save order: the order's update, line 2's update, line 4's insert,
  // line 3's delete (children's deletes last).
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE("statement " + std::to_string(k + 1) + " refused");
    Refuse(GetParam(), true);
    if (k == 3) {
      ASSERT_TRUE(Exec("INSERT INTO LineNotes VALUES (42, 3)"));
    }
    // The last round's object and query are freed before Order42 replaces them.
    FreeDataObject(object_);
    FreeSelectQuery(query_);
    ASSERT_NE(Order42(), nullptr) << log_.Take();
    // Round one writes "bad", length 3, which breaks the order's rule. The other rounds write
    // "late", length 4.
    ASSERT_TRUE(
        SetValueForRowUnit("NOTE", "Orders", k == 0 ? "bad" : "late", k == 0 ? 3 : 4, object_));
    RowCollection* c = GetRowCollection(object_, "OrderLines");
    c->cursor = GetNthRowUnit(object_, 2, "OrderLines");
    const int32_t qty = k == 1 ? -1 : 25;
    ASSERT_TRUE(SetValueForAllRowUnits("QTY", "OrderLines", reinterpret_cast<const char*>(&qty), 4,
                                       object_));
    ASSERT_TRUE(InsertStringRowIntoDO(
        object_, "OrderLines",
        MakeStringColumnValuesList(object_->pool, 4, "42", "4", "new", k == 2 ? "-1" : "7")));
    ASSERT_TRUE(DeleteRowUnit(GetNthRowUnit(object_, 3, "OrderLines"), object_));
    log_.Take();
    EXPECT_FALSE(SaveDataObject(object_));
    EXPECT_NE(log_.Take().find("[ERROR] The transaction was rolled back"), std::string::npos);
    EXPECT_EQ(Lines(), lines);
    EXPECT_EQ(Rows("SELECT NOTE FROM Orders WHERE ID = 42"), std::vector<std::string>{"rush"});
    // The rollback leaves the order unit marked modified, so the retry still updates it.
    EXPECT_EQ(GetFirstRowUnit(object_, "Orders")->state, kRowInDatabase | kRowModified);
    // The cause gone, the retry writes every change once.
    Refuse(GetParam(), false);
    ASSERT_TRUE(SaveDataObject(object_)) << log_.Take();
    const std::string note = k == 0 ? "bad" : "late";
    EXPECT_EQ(Rows("SELECT NOTE FROM Orders WHERE ID = 42"), std::vector<std::string>{note});
    EXPECT_EQ(Lines(), (std::vector<std::string>{"42:1:nut:10", "42:2:bolt:" + std::to_string(qty),
                                                 std::string("42:4:new:") + (k == 2 ? "-1" : "7"),
                                                 "43:1:pin:5"}));
    // Back to the start for the next statement.
    ASSERT_TRUE(Exec("DELETE FROM OrderLines WHERE ORDER_ID = 42 AND LINE_NO = 4"));
    ASSERT_TRUE(Exec("INSERT INTO OrderLines VALUES (42, 3, 'it''s', 30)"));
    ASSERT_TRUE(Exec("UPDATE OrderLines SET QTY = 20 WHERE ORDER_ID = 42 AND LINE_NO = 2"));
    ASSERT_TRUE(Exec("UPDATE Orders SET NOTE = 'rush' WHERE ID = 42"));
  }
}

// The COMMIT of a data object's save refused: on PostgreSQL by a deferred
// constraint, on SQLite by another connection's reader holding the file.
// (InnoDB offers no way to refuse a COMMIT from outside.)
class DataObjectCommitTest : public DataObjectEngineTest {};

TEST_P(DataObjectCommitTest, ARefusedCommitWritesNothingAndARetryWritesOnce) {
  sqlite3* reader = nullptr;
  if (GetParam() == Engine::kPostgres) {
    ASSERT_TRUE(
        Exec("ALTER TABLE OrderLines ADD CONSTRAINT u_product UNIQUE (PRODUCT) "
             "DEFERRABLE INITIALLY DEFERRED"));
  } else {
    // The connections are closed and opened again after the timeout is set, so they wait at most
    // 100 ms for the file.
    setenv("TAVRIX_SQLITE_BUSY_TIMEOUT_MS", "100", 1);
    CloseAllConnections();
    ASSERT_TRUE(EstablishDBConnections());
  }
  const std::vector<std::string> lines = Lines();
  ASSERT_NE(Order42(), nullptr) << log_.Take();
  ASSERT_TRUE(SetValueForRowUnit("NOTE", "Orders", "late", 4, object_));
  ASSERT_TRUE(InsertStringRowIntoDO(
      object_, "OrderLines", MakeStringColumnValuesList(object_->pool, 4, "42", "4", "nut", "7")));
  if (GetParam() == Engine::kSqlite) {
    // The reader's open transaction, with its SELECT, holds a read on the database file while the
    // save tries to commit.
    sqlite3_open((hvtest::OdbcTestDirectory() + "/tavrix.db").c_str(), &reader);
    sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM Orders;", nullptr, nullptr, nullptr);
  }
  EXPECT_FALSE(SaveDataObject(object_));
  const std::string log = log_.Take();
  // The message is matched as the code logs it, newline included.
  EXPECT_NE(log.find("[ERROR] Error in commiting transaction\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[ERROR] The transaction was rolled back"), std::string::npos) << log;
  // The reader is let go before the data is checked, so neither the checks nor the retry wait on
  // it.
  if (reader) {
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    unsetenv("TAVRIX_SQLITE_BUSY_TIMEOUT_MS");
  }
  EXPECT_EQ(Lines(), lines);
  EXPECT_EQ(Rows("SELECT NOTE FROM Orders WHERE ID = 42"), std::vector<std::string>{"rush"});
  // The cause gone, the retry writes every change once.
  if (GetParam() == Engine::kPostgres) {
    // With the constraint dropped, the duplicate product is allowed and the retry commits. It
    // writes exactly one more line.
    ASSERT_TRUE(Exec("ALTER TABLE OrderLines DROP CONSTRAINT u_product"));
  }
  ASSERT_TRUE(SaveDataObject(object_)) << log_.Take();
  EXPECT_EQ(Rows("SELECT NOTE FROM Orders WHERE ID = 42"), std::vector<std::string>{"late"});
  EXPECT_EQ(Lines().size(), lines.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, DataObjectCommitTest,
                         ::testing::Values(Engine::kSqlite, Engine::kPostgres),
                         hvtest::EngineTestName);

TEST_P(DataObjectEngineTest, PersonalitiesRetrieveWholeCustomers) {
  // Both setup calls report success with 1.
  ASSERT_EQ(InitPersonality(), 1);
  const std::string path = dir_.path() + "/personalities.xml";
  hvtest::WriteFile(path, kPersonalities);
  ASSERT_EQ(CreatePersonalityFromXMLFile(path.c_str()), 1) << log_.Take();
  std::string log = log_.Take();
  EXPECT_NE(log.find("CREATE TABLE Customer_IDX(ID INT,  TABLENAME VARCHAR(40))"),
            std::string::npos)
      << log;
  // Loading the configuration creates the index table but puts no entries in it.
  EXPECT_TRUE(Rows("SELECT * FROM Customer_IDX").empty());

  // A new order of customer 7 enters the index.
  int32_t lengths[4] = {4, 4, 2, 0};
  int32_t id = 44, customer = 7;
  int16_t status = 0;
  char* values[4] = {reinterpret_cast<char*>(&id), reinterpret_cast<char*>(&customer),
                     reinterpret_cast<char*>(&status), nullptr};
  RowObject order{values, lengths, kRowNew, nullptr, nullptr};
  ASSERT_TRUE(AddEntryToIndexTable("Orders", &order)) << log_.Take();
  // The entry's ID comes from the order's customer column, 7, and its table name from the table
  // passed in.
  EXPECT_NE(log_.Take().find("INSERT INTO Customer_IDX VALUES (7, 'Orders')"), std::string::npos);
  EXPECT_EQ(Rows("SELECT ID, TABLENAME FROM Customer_IDX"), std::vector<std::string>{"7:Orders"});

  // By name: every customer with orders and lines.
  object_ = GetDOFromPersonality("CustomerOrders");
  ASSERT_NE(object_, nullptr) << log_.Take();
  EXPECT_EQ(CountUnits(object_, "Customer"), 2);
  EXPECT_EQ(CountUnits(object_, "Orders"), 2);
  EXPECT_EQ(CountUnits(object_, "OrderLines"), 4);
  FreeDataObject(object_);

  // By a customer row: that customer's entity only.
  object_ = GetDOFromPersonalityByRowUnit("CustomerOrders", CustomerUnit(7));
  ASSERT_NE(object_, nullptr) << log_.Take();
  EXPECT_EQ(CountUnits(object_, "Customer"), 1);
  EXPECT_EQ(CountUnits(object_, "Orders"), 1);
  EXPECT_EQ(CountUnits(object_, "OrderLines"), 3);
  FreeDataObject(object_);

  // By criteria on a constituent.
  SelectQuery* holder = CreateSelectQuery();
  QueryColumn* column = CreateQueryColumn("OrderLines", nullptr, "PRODUCT", nullptr, 0,
                                          KES_SQL_VARCHAR, 0, holder->pool);
  QueryCriteriaNode* pin = CreateQueryCriteriaNode(column, "pin", 3, kOperatorEqual, holder->pool);
  // "pin" is the line of order 43, so the result is customer 8 alone.
  object_ = GetDOFromPersonalityByCriteria("CustomerOrders", pin);
  FreeSelectQuery(holder);
  ASSERT_NE(object_, nullptr) << log_.Take();
  EXPECT_EQ(CountUnits(object_, "Customer"), 1);
  EXPECT_TRUE(ContainsHashKey(object_->keyIndex, "Customer8"));
  FreeDataObject(object_);

  // Deep: only the indexed tables of customer 7.
  object_ = DeepRetrieveDO("Customer", CustomerUnit(7));
  ASSERT_NE(object_, nullptr) << log_.Take();
  EXPECT_TRUE(ContainsTableInDO(object_, "Orders"));
  EXPECT_FALSE(ContainsTableInDO(object_, "OrderLines"));
  EXPECT_EQ(CountUnits(object_, "Orders"), 1);
  FreeDataObject(object_);
  // Cleared so that TearDown does not free this object again if a later assertion ends the test.
  object_ = nullptr;

  // Customer 8 has no index rows.
  EXPECT_EQ(DeepRetrieveDO("Customer", CustomerUnit(8)), nullptr);
  EXPECT_NE(log_.Take().find("No tables indexed.  Cannot deep retrieve DO for Customer"),
            std::string::npos);

  // Two personalities merged into one object.
  Vector* names = CreateVector();
  AddElementData(names, const_cast<char*>("JustOrders"));
  AddElementData(names, const_cast<char*>("CustomerOrders"));
  object_ = GetDOFromPersonalities(names);
  FreeVector(names);
  free(names);
  ASSERT_NE(object_, nullptr) << log_.Take();
  // The counts equal those of CustomerOrders alone, so rows that both personalities fetch appear
  // only once in the merged object.
  EXPECT_EQ(CountUnits(object_, "Orders"), 2);
  EXPECT_EQ(CountUnits(object_, "OrderLines"), 4);
  EXPECT_EQ(CountUnits(object_, "Customer"), 2);
}

TEST_P(DataObjectEngineTest, SavingAnObjectKeepsTheIndexInTheSameTransaction) {
  ASSERT_EQ(InitPersonality(), 1);
  const std::string path = dir_.path() + "/personalities.xml";
  hvtest::WriteFile(path, kPersonalities);
  ASSERT_EQ(CreatePersonalityFromXMLFile(path.c_str()), 1) << log_.Take();
  // A second load finds the index table and keeps it.
  ASSERT_EQ(CreatePersonalityFromXMLFile(path.c_str()), 1) << log_.Take();

  // Customer 8's entity holds order 43 and its single line.
  object_ = GetDOFromPersonalityByRowUnit("CustomerOrders", CustomerUnit(8));
  ASSERT_NE(object_, nullptr) << log_.Take();
  // The values are in column order: order 45 for customer 8, status 0, note "new". The save adds
  // the entry (8, 'Orders') together with the order.
  ASSERT_TRUE(InsertStringRowIntoDO(
      object_, "Orders", MakeStringColumnValuesList(object_->pool, 4, "45", "8", "0", "new")));
  ASSERT_TRUE(SaveDataObject(object_)) << log_.Take();
  EXPECT_EQ(Rows("SELECT ID, TABLENAME FROM Customer_IDX"), std::vector<std::string>{"8:Orders"});

  // Deleting one of customer 8's two orders keeps the entry; the last one
  // takes it away.
  ASSERT_TRUE(DeleteRowUnitOnCriteria("Orders", object_, "ID = 45"));
  ASSERT_TRUE(SaveDataObject(object_)) << log_.Take();
  EXPECT_EQ(Rows("SELECT ID, TABLENAME FROM Customer_IDX"), std::vector<std::string>{"8:Orders"});
  // The line goes before its order. Once the last order is gone, the index entry is removed in the
  // same save.
  ASSERT_TRUE(DeleteRowUnitOnCriteria("OrderLines", object_, "ORDER_ID = 43"));
  ASSERT_TRUE(DeleteRowUnitOnCriteria("Orders", object_, "ID = 43"));
  ASSERT_TRUE(SaveDataObject(object_)) << log_.Take();
  EXPECT_TRUE(Rows("SELECT ID, TABLENAME FROM Customer_IDX").empty());
  EXPECT_TRUE(Rows("SELECT ID FROM Orders WHERE CUSTOMER_ID = 8").empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, DataObjectEngineTest, hvtest::AllEngines(),
                         hvtest::EngineTestName);

}  // namespace
