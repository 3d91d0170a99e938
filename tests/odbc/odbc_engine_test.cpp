// The ODBC provider on real engines: SQLite through its driver (a file
// database), PostgreSQL and MariaDB servers on Unix sockets.  Every test
// runs on each engine.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "database/db_provider.h"
#include "database/odbc_provider.h"
#include "model/column_value.h"
#include "tests/support/engine_test.h"
#include "tests/support/log_capture.h"
#include "tests/support/odbc_env.h"
#include "tests/support/test_support.h"

namespace {

using hvtest::Engine;

// Lets a unique_ptr free a result set through FreeResultSet, so a test that stops early at a
// failed ASSERT still frees its set.
struct ResultSetDeleter {
  void operator()(ResultSet* set) const { FreeResultSet(set); }
};
using ResultSetPtr = std::unique_ptr<ResultSet, ResultSetDeleter>;

// A value as text for comparison: the library's own text for the scalar
// and date types, the bytes for the text-kept types.
std::string Show(const ResultValue* value, uint8_t type) {
  // A null data pointer is how an SQL NULL arrives; the type test expects it to read as "(null)"
  // and to carry length 0.
  if (!value->data) return "(null)";
  // These values are copied as exactly length bytes, so the result does not depend on a
  // terminator; a DECIMAL(10,2) literal 12.50 must come back as the five bytes "12.50", and TEXT
  // as "long text".
  if (type == KES_SQL_NOT_SUPPORTED_TYPE || type == KES_SQL_NUMERIC || type == KES_SQL_DECIMAL ||
      type == KES_SQL_BLOB) {
    return std::string(value->data, value->length);
  }
  // The expected texts show the library's formats: a DOUBLE 1.25 reads "1.250000", a boolean reads
  // 't' or 'f' with the quotes, and a DATE reads "2020-01-31".
  return hvtest::TakeText(ConvertValueToString(value->data, value->length, type));
}

// Walks the row's linked list of values index steps, so index 2 is values->next->next; it returns
// null when the row has fewer values, which callers assert against before reading.
const ResultValue* ValueAt(const ResultRow* row, int index) {
  const ResultValue* value = row->values;
  for (int i = 0; i < index && value; ++i) value = value->next;
  return value;
}

// One column of the type test: its declaration and literal per engine, and
// what the query must deliver.
struct TypeCase {
  // Used both as the column name in CREATE TABLE and as the name the result must report, compared
  // without regard to case.
  const char* name;
  const char* declaration;
  const char* literal;
  // The type the provider must report; it is compared through GetDataTypeName so that a mismatch
  // prints names rather than codes.
  uint8_t type;
  // Expected output of Show for the inserted literal.
  const char* shown;
};

// Declarations and mappings differ by engine: TINYINT on SQLite and MariaDB maps to boolean, where
// only 1 gives 't' and both 2 and 0 give 'f'; CHAR(4) keeps its padding, so 'ab' comes back as "ab
// "; and TEXT maps to KES_SQL_BLOB. Every list ends with a NULL INTEGER.
std::vector<TypeCase> TypeCases(Engine engine) {
  switch (engine) {
    case Engine::kSqlite:
      return {
          {"i", "INTEGER", "-2147483648", KES_SQL_INT, "-2147483648"},
          {"s", "SMALLINT", "-32768", KES_SQL_SMALLINT, "-32768"},
          {"b", "BIGINT", "9007199254740993", KES_SQL_BIGINT, "9007199254740993"},
          {"t1", "TINYINT", "1", KES_SQL_BOOLEAN, "'t'"},
          {"t2", "TINYINT", "2", KES_SQL_BOOLEAN, "'f'"},
          {"t0", "TINYINT", "0", KES_SQL_BOOLEAN, "'f'"},
          {"bit", "BIT", "1", KES_SQL_BOOLEAN, "'t'"},
          {"d", "DOUBLE", "1.25", KES_SQL_DOUBLE, "1.250000"},
          {"v", "VARCHAR(40)", "'h\xC3\xA9llo, it''s'", KES_SQL_VARCHAR, "h\xC3\xA9llo, it's"},
          {"txt", "TEXT", "'long text'", KES_SQL_BLOB, "long text"},
          {"dt", "DATE", "'2020-01-31'", KES_SQL_DATE, "2020-01-31"},
          {"ts", "TIMESTAMP", "'2020-01-31 08:05:09'", KES_SQL_DATETIME, "2020-01-31 08:05:09"},
          {"tm", "TIME", "'08:05:09'", KES_SQL_TIME, "08:05:09"},
          {"n", "INTEGER", "NULL", KES_SQL_INT, "(null)"},
      };
    case Engine::kPostgres:
      return {
          {"i", "INTEGER", "-2147483648", KES_SQL_INT, "-2147483648"},
          {"s", "SMALLINT", "-32768", KES_SQL_SMALLINT, "-32768"},
          {"b", "BIGINT", "9007199254740993", KES_SQL_BIGINT, "9007199254740993"},
          {"amount", "DECIMAL(10,2)", "12.50", KES_SQL_NUMERIC, "12.50"},
          {"r", "REAL", "2.5", KES_SQL_REAL, "2.500000"},
          {"v", "VARCHAR(40)", "'h\xC3\xA9llo, it''s'", KES_SQL_VARCHAR, "h\xC3\xA9llo, it's"},
          {"c", "CHAR(4)", "'ab'", KES_SQL_CHAR, "ab  "},
          {"txt", "TEXT", "'long text'", KES_SQL_BLOB, "long text"},
          {"dt", "DATE", "'2020-01-31'", KES_SQL_DATE, "2020-01-31"},
          {"ts", "TIMESTAMP", "'2020-01-31 08:05:09'", KES_SQL_DATETIME, "2020-01-31 08:05:09"},
          {"tm", "TIME", "'08:05:09'", KES_SQL_TIME, "08:05:09"},
          {"n", "INTEGER", "NULL", KES_SQL_INT, "(null)"},
      };
    case Engine::kMariaDb:
      return {
          {"i", "INTEGER", "-2147483648", KES_SQL_INT, "-2147483648"},
          {"s", "SMALLINT", "-32768", KES_SQL_SMALLINT, "-32768"},
          {"b", "BIGINT", "9007199254740993", KES_SQL_BIGINT, "9007199254740993"},
          {"t1", "TINYINT", "1", KES_SQL_BOOLEAN, "'t'"},
          {"t2", "TINYINT", "2", KES_SQL_BOOLEAN, "'f'"},
          // The driver hands a BIT(1) over as its one raw byte.
          {"bit", "BIT(1)", "b'1'", KES_SQL_BOOLEAN, "'t'"},
          {"bit0", "BIT(1)", "b'0'", KES_SQL_BOOLEAN, "'f'"},
          {"amount", "DECIMAL(10,2)", "12.50", KES_SQL_DECIMAL, "12.50"},
          {"d", "DOUBLE", "1.25", KES_SQL_DOUBLE, "1.250000"},
          {"v", "VARCHAR(40)", "'h\xC3\xA9llo, it''s'", KES_SQL_VARCHAR, "h\xC3\xA9llo, it's"},
          {"txt", "TEXT", "'long text'", KES_SQL_BLOB, "long text"},
          {"dt", "DATE", "'2020-01-31'", KES_SQL_DATE, "2020-01-31"},
          {"ts", "DATETIME", "'2020-01-31 08:05:09'", KES_SQL_DATETIME, "2020-01-31 08:05:09"},
          {"tm", "TIME", "'08:05:09'", KES_SQL_TIME, "08:05:09"},
          {"n", "INTEGER", "NULL", KES_SQL_INT, "(null)"},
      };
    case Engine::kFirebird:
      return {
          {"i", "INTEGER", "-2147483648", KES_SQL_INT, "-2147483648"},
          {"s", "SMALLINT", "-32768", KES_SQL_SMALLINT, "-32768"},
          {"b", "BIGINT", "9007199254740993", KES_SQL_BIGINT, "9007199254740993"},
          {"t1", "BOOLEAN", "TRUE", KES_SQL_BOOLEAN, "'t'"},
          {"t0", "BOOLEAN", "FALSE", KES_SQL_BOOLEAN, "'f'"},
          {"amount", "DECIMAL(10,2)", "12.50", KES_SQL_DECIMAL, "12.50"},
          {"small", "NUMERIC(18,4)", "-0.25", KES_SQL_NUMERIC, "-0.2500"},
          {"frac", "DECIMAL(9,3)", "0.5", KES_SQL_DECIMAL, "0.500"},
          {"r", "FLOAT", "2.5", KES_SQL_REAL, "2.500000"},
          {"d", "DOUBLE PRECISION", "1.25", KES_SQL_DOUBLE, "1.250000"},
          {"v", "VARCHAR(40)", "'h\xC3\xA9llo, it''s'", KES_SQL_VARCHAR, "h\xC3\xA9llo, it's"},
          {"c", "CHAR(4)", "'ab'", KES_SQL_CHAR, "ab  "},
          {"txt", "BLOB SUB_TYPE TEXT", "'long text'", KES_SQL_BLOB, "long text"},
          {"dt", "DATE", "'2020-01-31'", KES_SQL_DATE, "2020-01-31"},
          {"ts", "TIMESTAMP", "'2020-01-31 08:05:09'", KES_SQL_DATETIME, "2020-01-31 08:05:09"},
          {"tm", "TIME", "'08:05:09'", KES_SQL_TIME, "08:05:09"},
          {"n", "INTEGER", "NULL", KES_SQL_INT, "(null)"},
      };
  }
  // Reached only for an Engine value outside the four cases, which gives an empty list.
  return {};
}

// The binary column type each engine accepts, used by the blob test's CREATE TABLE.
const char* BlobType(Engine engine) {
  switch (engine) {
    case Engine::kSqlite:
      return "BLOB";
    case Engine::kPostgres:
      return "BYTEA";
    case Engine::kMariaDb:
      return "LONGBLOB";
    case Engine::kFirebird:
      return "BLOB SUB_TYPE BINARY";
  }
  return "BLOB";
}

// Hands out a buffer in pieces of a fixed size.
struct Supplier {
  // Points at a string that the caller keeps alive while the statement runs, because pieces are
  // handed out as pointers into it.
  const std::string* data;
  size_t piece;
  size_t offset = 0;
  // Counts every call, including the final one that reports the end.
  int calls = 0;

  // Example: 100 KB (102400 bytes) in pieces of 1000 gives 102 full pieces and one of 400, then a
  // 104th call returns kNoMoreData. For empty data the first call already returns kNoMoreData.
  static uint8_t Next(char** out, int32_t* length, void* context) {
    auto* self = static_cast<Supplier*>(context);
    ++self->calls;
    if (self->offset >= self->data->size()) return kNoMoreData;
    // Keeps the last piece inside the buffer; the 3-byte case with a piece size of 4096 gives n =
    // 3.
    const size_t n = std::min(self->piece, self->data->size() - self->offset);
    *out = const_cast<char*>(self->data->data() + self->offset);
    *length = static_cast<int32_t>(n);
    // Advancing the offset after each piece is what ends the stream: once it reaches the size, the
    // next call reports no more data.
    self->offset += n;
    return 1;
  }
};

// Collects what a streamed column delivers, value by value.
struct Consumer {
  // Completed values in row order, so values[i] lines up with the i-th row of the query.
  std::vector<std::string> values;  // one per closing call
  // Keeps each length as delivered, including -1 and 0, so that the test can check the sequence
  // that marks a NULL.
  std::vector<int32_t> lengths;     // every length received
  std::string current;
  int32_t largestPiece = 0;

  // A null data pointer closes the value being built and stores it, even when it is empty. A
  // positive length appends its bytes, and any other length appends nothing.
  static uint8_t Take(const char* data, int32_t length, void* context) {
    auto* self = static_cast<Consumer*>(context);
    self->lengths.push_back(length);
    if (!data) {
      self->values.push_back(self->current);
      self->current.clear();
    } else if (length > 0) {
      self->current.append(data, static_cast<size_t>(length));
      // Tracks the largest chunk delivered, to check the provider's piece size.
      self->largestPiece = std::max(self->largestPiece, length);
    }
    return 0;
  }
};

// Each test starts with an open connection and no table tv on the engine given as the test
// parameter.
class OdbcEngineTest : public hvtest::EngineTest {
 protected:
  void SetUp() override {
    hvtest::EngineTest::SetUp();
    // Stops here if the base SetUp failed fatally, before anything is registered or opened.
    if (HasFatalFailure()) return;
    RegisterODBCProvider();
    // The provider is loaded only when it is not already present, so the many SetUp calls in one
    // run do not load it twice.
    if (FindProviderIndex("ODBC") < 0) {
      ASSERT_TRUE(LoadProvider("ODBC"));
    }
    entry_ = NewEntry(false);
    connection_ = OpenDBConnection(entry_);
    ASSERT_NE(connection_, nullptr) << log_.Take();
    // Dropping tv first keeps a table left over from an earlier run from breaking CREATE TABLE;
    // the drop statement must report success even when the table does not exist.
    ASSERT_EQ(Exec(hvtest::DropTableSql(GetParam(), "tv")), 1) << log_.Take();
  }

  void TearDown() override {
    // The table is dropped and the connection closed only if it was opened, while the entry is
    // freed in every case.
    if (connection_) {
      Exec(hvtest::DropTableSql(GetParam(), "tv"));
      CloseDBConnection(connection_);
    }
    FreeConnParamsEntry(entry_);
  }

  // An empty user or password is passed as null. The name "test" is what the connect test expects
  // to see, and the flag chooses between the data source and the connection string.
  ConnParamsEntry* NewEntry(bool useConnectionString) {
    return CreateConnParamsEntry(
        details_.dsn, details_.user.empty() ? nullptr : details_.user.c_str(),
        details_.password.empty() ? nullptr : details_.password.c_str(), "test",
        useConnectionString ? 1 : 0, details_.connectionString.c_str(), "ODBC", details_.dbType);
  }

  // Returns 1 on success and 0 on failure, as the tests check.
  uint8_t Exec(const std::string& sql) { return ExecuteUpdate(connection_, sql.c_str()); }
  ResultSetPtr Query(const std::string& sql) {
    return ResultSetPtr(ExecuteQuery(connection_, sql.c_str()));
  }
  // Collects the library's log so that assertions can print it or search it for error lines; a
  // Take before an action drops older text.
  hvtest::LogCapture log_{dir_.path(), 3};
  ConnParamsEntry* entry_ = nullptr;
  ConnectionHandle* connection_ = nullptr;
};

// Firebird needs a FROM clause for a constant query, so it selects from RDB$DATABASE.
TEST_P(OdbcEngineTest, ConnectsThroughItsDataSourceAndThroughAConnectionString) {
  for (bool useConnectionString : {false, true}) {
    ConnParamsEntry* entry = NewEntry(useConnectionString);
    ConnectionHandle* connection = OpenDBConnection(entry);
    ASSERT_NE(connection, nullptr) << useConnectionString << log_.Take();
    EXPECT_STREQ(connection->connectionName, "test");
    EXPECT_EQ(connection->owner, kConnectionFree);
    ResultSetPtr set(ExecuteQuery(
        connection, GetParam() == Engine::kFirebird ? "SELECT 1 FROM RDB$DATABASE" : "SELECT 1"));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->rowCount, 1);
    EXPECT_TRUE(CloseDBConnection(connection));
    FreeConnParamsEntry(entry);
  }
}

// Builds one table with a column per case and inserts one row of the literals, for example "CREATE
// TABLE tv (i INTEGER, s SMALLINT, ...".
TEST_P(OdbcEngineTest, QueryMapsColumnTypesAndConvertsValues) {
  const std::vector<TypeCase> cases = TypeCases(GetParam());
  std::string create = "CREATE TABLE tv (";
  std::string insert = "INSERT INTO tv VALUES (";
  for (size_t i = 0; i < cases.size(); ++i) {
    // Puts a separator before every item except the first.
    create += std::string(i ? ", " : "") + cases[i].name + " " + cases[i].declaration;
    insert += std::string(i ? ", " : "") + cases[i].literal;
  }
  ASSERT_EQ(Exec(create + ")"), 1) << log_.Take();
  ASSERT_EQ(Exec(insert + ")"), 1) << log_.Take();

  ResultSetPtr set = Query("SELECT * FROM tv");
  ASSERT_NE(set, nullptr) << log_.Take();
  // SELECT * returns the columns in declaration order, so column i matches case i.
  ASSERT_EQ(set->columnCount, static_cast<int32_t>(cases.size()));
  ASSERT_EQ(set->rowCount, 1);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    // Firebird folds unquoted names to capitals.
    EXPECT_STRCASEEQ(set->columns[i]->name, cases[i].name);
    EXPECT_EQ(GetDataTypeName(set->columns[i]->dataType), GetDataTypeName(cases[i].type));
    const ResultValue* value = ValueAt(set->rows, static_cast<int>(i));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(Show(value, set->columns[i]->dataType), cases[i].shown);
    if (!value->data) {
      EXPECT_EQ(value->length, 0);
    }
    // Type codes from KES_SQL_DATE to KES_SQL_DATETIME carry a fixed binary value of
    // kDateValueSize bytes rather than text.
    if (cases[i].type >= KES_SQL_DATE && cases[i].type <= KES_SQL_DATETIME) {
      EXPECT_EQ(value->length, kDateValueSize);
    }
  }
}

// An empty result is still a set: rowCount is 0, but the column is still described.
TEST_P(OdbcEngineTest, AQueryMatchingNothingIsAnEmptyResultNotAFailure) {
  ASSERT_EQ(Exec("CREATE TABLE tv (id INTEGER)"), 1);
  ResultSetPtr set = Query("SELECT id FROM tv WHERE id = 7");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->rowCount, 0);
  EXPECT_EQ(set->columnCount, 1);
}

TEST_P(OdbcEngineTest, StatementsSucceedTouchingNoRowAndFailWithTheStepNamed) {
  ASSERT_EQ(Exec("CREATE TABLE tv (id INTEGER)"), 1);
  // Touching no rows still counts as success.
  EXPECT_EQ(Exec("UPDATE tv SET id = 3 WHERE id = 99"), 1);
  EXPECT_EQ(Exec("DELETE FROM tv WHERE id = 99"), 1);
  // Clears the earlier log so that the search below sees only the failing insert.
  log_.Take();
  EXPECT_EQ(Exec("INSERT INTO no_such_table VALUES (1)"), 0);
  const std::string log = log_.Take();
  // Some drivers find the missing table when preparing and others when executing, so either error
  // line is accepted.
  EXPECT_TRUE(log.find("[ERROR] SQLPrepare failed\n") != std::string::npos ||
              log.find("[ERROR] SQLExecute failed\n") != std::string::npos)
      << log;
  // Queries go through SQLExecDirect, whose failure gives a null set and its own log line.
  EXPECT_EQ(Query("SELECT * FROM no_such_table"), nullptr);
  EXPECT_NE(log_.Take().find("[ERROR] SQLExecDirect failed\n"), std::string::npos);
  // The connection stays usable.
  EXPECT_EQ(Exec("INSERT INTO tv VALUES (1)"), 1);
  // A statement run as a query takes effect and yields no columns, no rows.
  ResultSetPtr none = Query("UPDATE tv SET id = 5");
  // A statement run as a query gives a non-null set with no columns and no rows.
  ASSERT_NE(none, nullptr) << log_.Take();
  EXPECT_EQ(none->columnCount, 0);
  EXPECT_EQ(none->rowCount, 0);
  ResultSetPtr five = Query("SELECT id FROM tv WHERE id = 5");
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(five->rowCount, 1);
}

TEST_P(OdbcEngineTest, TransactionsCommitAndRollBack) {
  ASSERT_EQ(Exec("CREATE TABLE tv (id INTEGER)"), 1);
  ASSERT_EQ(BeginTransaction(connection_), 1);
  EXPECT_EQ(connection_->inTransaction, 1);
  ASSERT_EQ(Exec("INSERT INTO tv VALUES (1)"), 1);
  // Rolling back ends the transaction flag as well as discarding the insert of 1.
  ASSERT_EQ(RollbackTransaction(connection_), 1) << log_.Take();
  EXPECT_EQ(connection_->inTransaction, 0);
  EXPECT_EQ(Query("SELECT id FROM tv")->rowCount, 0);

  ASSERT_EQ(BeginTransaction(connection_), 1);
  ASSERT_EQ(Exec("INSERT INTO tv VALUES (2)"), 1);
  ASSERT_EQ(CommitTransaction(connection_), 1) << log_.Take();
  // Automatic commit is on again: a second connection sees both inserts.
  ASSERT_EQ(Exec("INSERT INTO tv VALUES (3)"), 1);
  ConnectionHandle* other = OpenDBConnection(entry_);
  ASSERT_NE(other, nullptr);
  ResultSetPtr seen(ExecuteQuery(other, "SELECT id FROM tv"));
  ASSERT_NE(seen, nullptr);
  // Two rows: 2 from the committed transaction and 3 from autocommit; the 1 was rolled back.
  EXPECT_EQ(seen->rowCount, 2);
  CloseDBConnection(other);

  // Without a transaction begun, neither reaches the provider.
  log_.Take();
  EXPECT_EQ(CommitTransaction(connection_), 0);
  EXPECT_EQ(RollbackTransaction(connection_), 0);
  EXPECT_EQ(log_.Take().find("ODBCCommit"), std::string::npos);
}

// A block of statements run outside a transaction is written when it
// returns: another connection sees it at once (Firebird's driver otherwise
// holds it uncommitted until the connection's next statement).
TEST_P(OdbcEngineTest, ABlockRunOutsideATransactionIsWrittenWhenItReturns) {
  ASSERT_EQ(Exec("CREATE TABLE tv (id INTEGER)"), 1);
  std::string block;
  // Each engine uses its own block syntax. SQLite takes the default branch with one multi-row
  // INSERT.
  switch (GetParam()) {
    case Engine::kFirebird:
      block = "EXECUTE BLOCK AS BEGIN INSERT INTO tv VALUES (1); INSERT INTO tv VALUES (2); END";
      break;
    case Engine::kPostgres:
      block = "DO $$ BEGIN INSERT INTO tv VALUES (1); INSERT INTO tv VALUES (2); END $$";
      break;
    case Engine::kMariaDb:
      block = "BEGIN NOT ATOMIC INSERT INTO tv VALUES (1); INSERT INTO tv VALUES (2); END";
      break;
    default:
      block = "INSERT INTO tv VALUES (1), (2)";
      break;
  }
  ASSERT_EQ(Exec(block), 1) << log_.Take();
  ConnectionHandle* other = OpenDBConnection(entry_);
  ASSERT_NE(other, nullptr);
  ResultSetPtr seen(ExecuteQuery(other, "SELECT id FROM tv"));
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->rowCount, 2);
  // Frees the result set before closing the connection it came from.
  seen.reset();
  CloseDBConnection(other);
}

TEST_P(OdbcEngineTest, BlobsTravelThroughSupplierAndConsumerByteForByte) {
  ASSERT_EQ(Exec(std::string("CREATE TABLE tv (id INTEGER, name VARCHAR(20), data ") +
                 BlobType(GetParam()) + ")"),
            1);
  std::string blob(100 * 1024, '\0');
  // A repeating pattern of all byte values; for i = 7 it is (917 + 1) & 0xFF = 150.
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);

  struct Case {
    const char* label;
    int id;
    size_t piece;
    std::string data;
  };
  // The cases cover a piece smaller than the data, a piece larger than it holding an embedded NUL,
  // and no data at all.
  const std::vector<Case> cases = {
      {"100 KB in pieces of 1000", 1, 1000, blob},
      {"one piece of 3 bytes", 2, 4096, std::string("a\0b", 3)},
      {"empty", 3, 10, std::string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Supplier supplier{&c.data, c.piece};
    const std::string sql =
        "INSERT INTO tv (id, name, data) VALUES (" + std::to_string(c.id) + ", 'n', ?)";
    ASSERT_EQ(ExecuteUpdateBlob(connection_, sql.c_str(), Supplier::Next, &supplier), 1)
        << log_.Take();
  }
  // A fourth row with a NULL name and a NULL blob, inserted without streaming.
  ASSERT_EQ(Exec("INSERT INTO tv (id, name, data) VALUES (4, NULL, NULL)"), 1);

  Consumer consumer;
  // ORDER BY id makes consumer.values line up with cases, and the NULL row comes last.
  ResultSetPtr set(ExecuteQueryBlob(connection_, "SELECT id, name, data FROM tv ORDER BY id",
                                    Consumer::Take, &consumer));
  ASSERT_NE(set, nullptr) << log_.Take();
  ASSERT_EQ(set->rowCount, 4);
  ASSERT_EQ(consumer.values.size(), 4u);
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(consumer.values[i].size(), cases[i].data.size()) << cases[i].label;
    EXPECT_TRUE(consumer.values[i] == cases[i].data) << cases[i].label;
  }
  // Every delivered chunk is at most 1024 bytes, even though the rows were written in pieces of
  // 1000 and as one piece of 3 bytes.
  EXPECT_LE(consumer.largestPiece, 1024);
  // The NULL blob: one call with length -1, then the closing call.
  ASSERT_GE(consumer.lengths.size(), 2u);
  EXPECT_EQ(consumer.lengths[consumer.lengths.size() - 2], -1);
  EXPECT_EQ(consumer.lengths.back(), 0);
  EXPECT_EQ(consumer.values[3], "");
  // Streamed columns are absent in the rows; the others are converted, and
  // a NULL one is absent too.
  const ResultRow* last = set->rows;
  while (last->next) last = last->next;
  // Index 2 of the first row is the streamed data column, so it holds no data in the row.
  EXPECT_EQ(ValueAt(set->rows, 2)->data, nullptr);
  // Column 1 of the first row is the name 'n', converted as usual.
  EXPECT_EQ(Show(ValueAt(set->rows, 1), set->columns[1]->dataType), "n");
  // The last row's NULL name is absent.
  EXPECT_EQ(ValueAt(last, 1)->data, nullptr);
}

// A failing blob statement returns 0 and logs the ODBC step that failed, either prepare or
// execute.
TEST_P(OdbcEngineTest, ABlobStatementThatFailsIsReportedAsFailed) {
  std::string data = "xyz";
  Supplier supplier{&data, 10};
  EXPECT_EQ(ExecuteUpdateBlob(connection_, "INSERT INTO no_such_table VALUES (?)", Supplier::Next,
                              &supplier),
            0);
  const std::string log = log_.Take();
  EXPECT_TRUE(log.find("[ERROR] SQLPrepare failed\n") != std::string::npos ||
              log.find("[ERROR] SQLExecute failed\n") != std::string::npos)
      << log;
}

// Runs each test once for every engine in hvtest::AllEngines, naming each instance with
// EngineTestName.
INSTANTIATE_TEST_SUITE_P(Engines, OdbcEngineTest, hvtest::AllEngines(), hvtest::EngineTestName);

}  // namespace
