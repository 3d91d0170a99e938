// Every way a query's rows are fetched gives the same result: values read
// one by one with SQLGetData (the reference), one bound row a fetch, blocks
// of three rows (so a block ends mid-result) and the block the driver and
// the columns allow, on every engine.  The rows hold every column type,
// NULLs, and texts longer than any bound buffer; the queries include an
// empty result and the rows streamed through ExecuteQueryRows and LoadTable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database/db_provider.h"
#include "database/odbc_provider.h"
#include "database/odbc_query.h"
#include "database/sql_dialect.h"
#include "datastore/persistence.h"
#include "datastore/table_data.h"
#include "model/column_value.h"
#include "model/table_defn.h"
#include "tests/support/engine_test.h"
#include "tests/support/log_capture.h"
#include "tests/support/odbc_env.h"
#include "tests/support/test_support.h"

namespace {

struct ColumnSpec {
  const char* name;
  uint8_t type;
  int32_t size;
};

const std::vector<ColumnSpec> kColumns = {
    {"ID", KES_SQL_INT, 0},
    {"TINY", KES_SQL_TINYINT, 0},
    {"UTINY", KES_SQL_UNSIGNED_TINYINT, 0},
    {"SMALL", KES_SQL_SMALLINT, 0},
    {"USMALL", KES_SQL_UNSIGNED_SMALLINT, 0},
    {"UINTC", KES_SQL_UNSIGNED_INT, 0},
    {"BIG", KES_SQL_BIGINT, 0},
    {"ULONG", KES_SQL_UNSIGNED_LONG_INT, 0},
    {"FLT", KES_SQL_FLOAT, 0},
    {"DBL", KES_SQL_DOUBLE, 0},
    {"NUM", KES_SQL_NUMERIC, 10},
    {"NAME", KES_SQL_VARCHAR, 12},
    {"CODE", KES_SQL_CHAR, 4},
    {"ON_DAY", KES_SQL_DATE, 0},
    {"AT_TIME", KES_SQL_TIME, 0},
    {"TS", KES_SQL_DATETIME, 0},
    {"FLAG", KES_SQL_BOOLEAN, 0},
    {"TXT", KES_SQL_TEXT, 0},
    {"BLB", KES_SQL_BLOB, 0},
};

constexpr int kRows = 10;
const std::string kLongText(5000, 'x');

// The text of row r's value in column c ("-": NULL): every other value is
// NULL past the first row, and the texts grow past any bound buffer.
const char* Text(int r, size_t c, std::string* keep) {
  if (c > 0 && r % 2 == 1) return "-";
  const std::string n = std::to_string(r);
  switch (kColumns[c].type) {
    case KES_SQL_INT:
    case KES_SQL_SMALLINT:
      *keep = std::to_string(r * (r % 3 == 0 ? -1 : 1) * 111);
      break;
    case KES_SQL_BIGINT:
      *keep = std::to_string(-9000000000LL + r);
      break;
    case KES_SQL_TINYINT:
      *keep = std::to_string(r * (r % 3 == 0 ? -1 : 1) * 11);
      break;
    case KES_SQL_UNSIGNED_TINYINT:
    case KES_SQL_UNSIGNED_SMALLINT:
      *keep = std::to_string(200 + r);
      break;
    case KES_SQL_UNSIGNED_INT:
      *keep = std::to_string(4000000000LL + r);
      break;
    case KES_SQL_UNSIGNED_LONG_INT:
      *keep = std::to_string(9000000000000000000ULL + r);
      break;
    case KES_SQL_NUMERIC:
      *keep = n + "2.5" + n;
      break;
    case KES_SQL_BLOB:
      *keep = "blob " + n;
      break;
    case KES_SQL_FLOAT:
      *keep = n + ".5";
      break;
    case KES_SQL_DOUBLE:
      *keep = n + ".125e-3";
      break;
    case KES_SQL_VARCHAR:
      *keep = r == 0 ? "h\xC3\xA9llo w\xC3\xB6rld" : "name " + n;
      break;
    case KES_SQL_CHAR:
      *keep = "c" + n;
      break;
    case KES_SQL_DATE:
      *keep = "2020-01-1" + n;
      break;
    case KES_SQL_TIME:
      *keep = "08:0" + n + ":09";
      break;
    case KES_SQL_DATETIME:
      *keep = "1999-12-2" + n + " 23:59:5" + n;
      break;
    case KES_SQL_BOOLEAN:
      *keep = r % 4 == 0 ? "TRUE" : "FALSE";
      break;
    default:
      *keep = kLongText + n;
      break;
  }
  return keep->c_str();
}

// Every value of a result set, column names and types first, as text.
std::string Render(ResultSet* set) {
  if (!set) return "(no result)";
  std::string out;
  for (int32_t i = 0; i < set->columnCount; ++i) {
    out +=
        std::string(set->columns[i]->name) + ":" + std::to_string(set->columns[i]->dataType) + " ";
  }
  out += "\n";
  for (const ResultRow* row = set->rows; row; row = row->next) {
    int32_t i = 0;
    for (const ResultValue* v = row->values; v; v = v->next, ++i) {
      if (!v->data) {
        out += "NULL|";
        continue;
      }
      const uint8_t type = set->columns[i]->dataType;
      char* text = ConvertValueToString(v->data, v->length, type);
      out += (text ? std::string(text) : std::string(v->data, v->length)) + "/" +
             std::to_string(v->length) + "|";
      free(text);
    }
    out += "\n";
  }
  return out + std::to_string(set->rowCount) + " rows";
}

class FetchTest : public hvtest::EngineTest {
 protected:
  void SetUp() override {
    hvtest::EngineTest::SetUp();
    if (HasFatalFailure()) return;
    InitSqlDialects();
    hvtest::AddEngineDataSource(details_, "e", {"Fetched"});
    SetDSNMapValid(1, 0);
    InitTableDefnList();
    Vector* columns = CreateVector();
    for (const ColumnSpec& c : kColumns) {
      AddElementData(columns, CreateColumnDefn(c.name, c.type, nullptr, 0, 0, nullptr, nullptr,
                                               c.size, c.type == KES_SQL_INT ? 0 : 1, nullptr));
    }
    const char* key[] = {"ID"};
    AddTableDefn(CreateTableDefn("Fetched", nullptr, columns, CreateConstraintDefn(key, 1)));
    ASSERT_TRUE(EstablishDBConnections()) << log_.Take();
    connection_ = GetConnectionHandle("e");
    ExecuteUpdate(connection_, hvtest::DropTableSql(GetParam(), "Fetched").c_str());
    ASSERT_TRUE(CreateAllTables()) << log_.Take();
    for (int r = 0; r < kRows; ++r) {
      auto** values = static_cast<char**>(calloc(kColumns.size(), sizeof(char*)));
      auto* lengths = static_cast<int32_t*>(calloc(kColumns.size(), sizeof(int32_t)));
      for (size_t c = 0; c < kColumns.size(); ++c) {
        std::string keep;
        const char* text = Text(r, c, &keep);
        if (strcmp(text, "-") == 0) continue;
        const uint8_t type = kColumns[c].type;
        lengths[c] = static_cast<int32_t>(strlen(text));
        values[c] = type == KES_SQL_DATE || type == KES_SQL_TIME || type == KES_SQL_DATETIME
                        ? ODBCConvertDateTime(text, &lengths[c], type)
                        : ConvertStringToValue(text, &lengths[c], type);
      }
      RowObject* row = CreateNewRowObject(values, lengths);
      char* insert = GenerateInsertQuery("Fetched", row);
      ASSERT_EQ(ExecuteUpdate(connection_, insert), 1) << insert << log_.Take();
      free(insert);
      FreeRowObject(row, static_cast<int32_t>(kColumns.size()));
    }
    log_.Take();
  }
  void TearDown() override {
    unsetenv("TAVRIX_ODBC_FETCH_ROWS");
    if (connection_) {
      ExecuteUpdate(connection_, hvtest::DropTableSql(GetParam(), "Fetched").c_str());
      ReleaseConnectionHandle("e");
    }
    UnLoadAllTable();
    FreeAllTableDefns();
    hvtest::RemoveEngineDataSources();
  }

  // The query's result with the rows a fetch brings set as given ("" for
  // the driver's and the columns' choice).
  std::string Fetch(const char* rows, const std::string& query) {
    if (*rows) {
      setenv("TAVRIX_ODBC_FETCH_ROWS", rows, 1);
    } else {
      unsetenv("TAVRIX_ODBC_FETCH_ROWS");
    }
    ResultSet* set = ExecuteQuery(connection_, query.c_str());
    std::string shown = Render(set);
    FreeResultSet(set);
    return shown;
  }

  hvtest::LogCapture log_{dir_.path(), 3};
  ConnectionHandle* connection_ = nullptr;
};

TEST_P(FetchTest, EveryWayOfFetchingGivesTheSameRows) {
  // A long text cast to a type without a length: drivers report a size
  // (255 or so) that the value is far longer than.
  // (Firebird takes no type without a length: its longest text of UTF8.)
  const char* unsized = GetParam() == hvtest::Engine::kMariaDb    ? "CHAR"
                        : GetParam() == hvtest::Engine::kFirebird ? "VARCHAR(8191)"
                                                                  : "VARCHAR";
  const std::vector<std::string> queries = {
      "SELECT * FROM Fetched ORDER BY ID",
      "SELECT ID, TINY, UTINY, SMALL, USMALL, UINTC, BIG, ULONG, FLT, DBL, NUM, NAME, CODE, "
      "ON_DAY, "
      "AT_TIME, TS, FLAG FROM Fetched ORDER BY ID",
      "SELECT ID, NAME FROM Fetched WHERE ID < 0",
      std::string("SELECT ID, CAST(TXT AS ") + unsized +
          ") AS WIDE, ON_DAY FROM Fetched ORDER BY ID",
  };
  for (const std::string& query : queries) {
    const std::string reference = Fetch("0", query);
    ASSERT_EQ(reference.find("(no result)"), std::string::npos) << query << log_.Take();
    for (const char* rows : {"1", "3", ""}) {
      EXPECT_EQ(Fetch(rows, query), reference) << query << " with rows " << rows << log_.Take();
    }
  }
  // The texts really are longer than a bound buffer.
  EXPECT_NE(Fetch("", queries[0]).find(kLongText), std::string::npos);
}

TEST_P(FetchTest, StreamedRowsAndLoadedTablesMatchTheResultSet) {
  const std::string query = "SELECT * FROM Fetched ORDER BY ID";
  for (const char* rows : {"0", "1", "3", ""}) {
    setenv("TAVRIX_ODBC_FETCH_ROWS", rows, 1);
    if (!*rows) unsetenv("TAVRIX_ODBC_FETCH_ROWS");
    ResultSet* expected = ExecuteQuery(connection_, query.c_str());
    ASSERT_NE(expected, nullptr) << log_.Take();
    // The streamed rows, gathered the way ExecuteQuery gathers them.
    struct Gathered {
      std::vector<std::string> cells;
      int32_t columns = 0;
    } gathered;
    const QueryRowSink sink{
        [](ColumnInfo* const*, int32_t count, void* context) {
          static_cast<Gathered*>(context)->columns = count;
          return true;
        },
        [](const char* const* values, const int32_t* lengths, void* context) {
          auto* g = static_cast<Gathered*>(context);
          for (int32_t i = 0; i < g->columns; ++i) {
            g->cells.push_back(values[i] ? std::string(values[i], lengths[i]) : "(null)");
          }
          return true;
        },
        &gathered};
    ASSERT_TRUE(ExecuteQueryRows(connection_, query.c_str(), &sink)) << log_.Take();
    std::vector<std::string> cells;
    for (const ResultRow* row = expected->rows; row; row = row->next) {
      for (const ResultValue* v = row->values; v; v = v->next) {
        cells.push_back(v->data ? std::string(v->data, v->length) : "(null)");
      }
    }
    EXPECT_EQ(gathered.cells, cells) << "rows " << rows;

    // LoadTable (rows streamed into the table) holds the same values in
    // the table's types as the result set's rows converted one by one.
    ASSERT_TRUE(LoadTable("Fetched")) << log_.Take();
    TableData* table = GetTableDataByName("Fetched");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount, kRows);
    std::vector<int32_t> order;
    for (const RowObject* row = table->firstRow; row; row = row->next) {
      int32_t id = 0;
      memcpy(&id, row->values[0], sizeof(id));
      order.push_back(id);
    }
    ResetResultSetCursor(expected);
    while (GotoNextResultRow(expected)) {
      RowObject* converted = ConvertResultsetToRowobject(expected, details_.dbType, "Fetched");
      ASSERT_NE(converted, nullptr);
      const RowObject* loaded = table->firstRow;
      while (loaded && memcmp(loaded->values[0], converted->values[0], 4) != 0) {
        loaded = loaded->next;
      }
      ASSERT_NE(loaded, nullptr);
      for (size_t c = 0; c < kColumns.size(); ++c) {
        ASSERT_EQ(loaded->lengths[c], converted->lengths[c]) << kColumns[c].name;
        EXPECT_EQ(0, loaded->lengths[c] == 0 ? 0
                                             : memcmp(loaded->values[c], converted->values[c],
                                                      static_cast<size_t>(loaded->lengths[c])))
            << kColumns[c].name << " rows " << rows;
      }
      FreeRowObject(converted, static_cast<int32_t>(kColumns.size()));
    }
    FreeResultSet(expected);
    UnLoadTable("Fetched");
  }
}

TEST_P(FetchTest, ASinkThatStopsFailsTheQueryAndKeepsWhatItHad) {
  const std::string query = "SELECT ID FROM Fetched ORDER BY ID";
  for (const char* rows : {"0", "1", "3", ""}) {
    setenv("TAVRIX_ODBC_FETCH_ROWS", rows, 1);
    if (!*rows) unsetenv("TAVRIX_ODBC_FETCH_ROWS");
    struct Count {
      int rows = 0;
    } count;
    // Stops at the fourth row: the three before it reached the sink.
    const QueryRowSink sink{[](ColumnInfo* const*, int32_t, void*) { return true; },
                            [](const char* const*, const int32_t*, void* context) {
                              return ++static_cast<Count*>(context)->rows < 4;
                            },
                            &count};
    EXPECT_FALSE(ExecuteQueryRows(connection_, query.c_str(), &sink)) << rows;
    EXPECT_EQ(count.rows, 4) << rows;
    // Refusing the columns stops it before any row.
    count.rows = 0;
    const QueryRowSink refusing{[](ColumnInfo* const*, int32_t, void*) { return false; },
                                [](const char* const*, const int32_t*, void* context) {
                                  ++static_cast<Count*>(context)->rows;
                                  return true;
                                },
                                &count};
    EXPECT_FALSE(ExecuteQueryRows(connection_, query.c_str(), &refusing)) << rows;
    EXPECT_EQ(count.rows, 0) << rows;
    // The connection serves the next query.
    ResultSet* set = ExecuteQuery(connection_, query.c_str());
    ASSERT_NE(set, nullptr) << log_.Take();
    EXPECT_EQ(set->rowCount, kRows);
    FreeResultSet(set);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, FetchTest, hvtest::AllEngines(), hvtest::EngineTestName);

// The way to fetch follows what the driver says it can do; a driver that
// cannot re-read a value of a block's row keeps to one row a fetch, and one
// that cannot read bound columns again keeps to SQLGetData.
TEST(FetchModeTest, FollowsTheSettingAndTheDriversAbilities) {
  const GetDataAbilities all{true, true, true, true};
  const GetDataAbilities noBlock{true, true, true, false};
  const GetDataAbilities noBound{true, true, false, true};
  const GetDataAbilities inOrderOnly{false, false, true, true};
  struct Case {
    int32_t setting;
    GetDataAbilities abilities;
    bool everyColumnBound;
    FetchMode expected;
  };
  const Case cases[] = {
      {-1, all, true, FetchMode::kBlock},
      {-1, all, false, FetchMode::kBound},
      {-1, noBlock, true, FetchMode::kBound},
      {-1, noBound, true, FetchMode::kGetData},
      {-1, inOrderOnly, true, FetchMode::kGetData},
      {0, all, true, FetchMode::kGetData},
      {1, all, true, FetchMode::kBound},
      {64, all, true, FetchMode::kBlock},
      {64, noBlock, true, FetchMode::kBound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseFetchMode(c.setting, c.abilities, c.everyColumnBound), c.expected)
        << "setting " << c.setting;
  }
}

TEST(FetchModeTest, TheSettingIsDigitsOnly) {
  hvtest::TempDir dir;
  hvtest::LogCapture log(dir.path(), 3);
  const struct {
    const char* text;
    int32_t rows;
  } cases[] = {{"0", 0},   {"1", 1},    {"64", 64},         {"", -1},
               {"-3", -1}, {"12x", -1}, {"99999999999", -1}};
  for (const auto& c : cases) {
    setenv("TAVRIX_ODBC_FETCH_ROWS", c.text, 1);
    EXPECT_EQ(FetchRowsSetting(), c.rows) << c.text;
  }
  unsetenv("TAVRIX_ODBC_FETCH_ROWS");
  const std::string logged = log.Take();
  EXPECT_NE(logged.find("TAVRIX_ODBC_FETCH_ROWS is not a number of rows: 12x"), std::string::npos)
      << logged;
}

}  // namespace
