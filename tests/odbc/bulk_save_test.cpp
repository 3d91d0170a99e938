// Saves in bulk against the statement-per-row way, on every engine: the
// same changes give the same rows whichever way they are sent, and a row the
// engine refuses in the middle of an array fails the save, writes nothing
// and is the row the failure names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database/db_provider.h"
#include "database/sql_dialect.h"
#include "datastore/data_object.h"
#include "datastore/data_object_save.h"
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

// Where two long row texts part, with a little of each.
std::string Difference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t from = at > 40 ? at - 40 : 0;
  return "at " + std::to_string(at) + ": " + a.substr(from, 80) + "\n  vs: " + b.substr(from, 80);
}

struct TypedColumn {
  const char* name;
  uint8_t type;
  int32_t size;
};

// A column of every type, then the row version.
const std::vector<TypedColumn> kColumns = {
    {"TINYV", KES_SQL_TINYINT, 0},   {"UTINYV", KES_SQL_UNSIGNED_TINYINT, 0},
    {"SMALLV", KES_SQL_SMALLINT, 0}, {"USMALLV", KES_SQL_UNSIGNED_SMALLINT, 0},
    {"INTV", KES_SQL_INT, 0},        {"UINTV", KES_SQL_UNSIGNED_INT, 0},
    {"BIGV", KES_SQL_BIGINT, 0},     {"UBIGV", KES_SQL_UNSIGNED_LONG_INT, 0},
    {"FLOATV", KES_SQL_FLOAT, 0},    {"DOUBLEV", KES_SQL_DOUBLE, 0},
    {"REALV", KES_SQL_REAL, 0},      {"DECV", KES_SQL_DECIMAL, 0},
    {"NUMV", KES_SQL_NUMERIC, 0},    {"CHARV", KES_SQL_CHAR, 20},
    {"VARV", KES_SQL_VARCHAR, 5000}, {"DATEV", KES_SQL_DATE, 0},
    {"TIMEV", KES_SQL_TIME, 0},      {"STAMPV", KES_SQL_DATETIME, 0},
    {"FLAGV", KES_SQL_BOOLEAN, 0},   {"BLOBV", KES_SQL_BLOB, 0},
    {"CLOBV", KES_SQL_CLOB, 0},      {"TEXTV", KES_SQL_TEXT, 0},
};

// A text of n characters with quotes, a backslash, markup and letters
// outside ASCII, different for each seed.
std::string LongText(int seed, size_t n) {
  const std::string piece =
      "it's \"quoted\" \\ <b>&amp;</b> \xC3\x96l\xC3\xBC " + std::to_string(seed) + " ";
  std::string out;
  while (out.size() + piece.size() <= n) out += piece;
  return out;
}

// The value of column k of row id after `round` changes, as text for its
// type; empty for NULL.
std::string CellText(size_t k, int id, int round) {
  const int v = id + 1000 * round;
  const std::string two = (v % 60 < 10 ? "0" : "") + std::to_string(v % 60);
  switch (kColumns[k].type) {
    case KES_SQL_TINYINT:
      return std::to_string(v % 100 - 50);
    case KES_SQL_UNSIGNED_TINYINT:
      return std::to_string(v % 200);
    case KES_SQL_SMALLINT:
      return std::to_string(-30000 + v % 1000);
    case KES_SQL_UNSIGNED_SMALLINT:
      return std::to_string(60000 + v % 1000);
    case KES_SQL_INT:
      return std::to_string(-2000000000 + v);
    case KES_SQL_UNSIGNED_INT:
      return std::to_string(4000000000LL + v);
    case KES_SQL_BIGINT:
      return std::to_string(-9000000000000000000LL + v);
    case KES_SQL_UNSIGNED_LONG_INT:
      return std::to_string(900000000000000000LL + v);
    case KES_SQL_FLOAT:
      return std::to_string(v) + ".25";
    case KES_SQL_DOUBLE:
      return std::to_string(v) + ".1";
    case KES_SQL_REAL:
      return std::to_string(v) + ".5";
    case KES_SQL_DECIMAL:
      return std::to_string(v) + ".25";
    case KES_SQL_NUMERIC:
      return "-" + std::to_string(v) + ".125";
    case KES_SQL_CHAR:
      return "c'" + std::to_string(v);
    case KES_SQL_VARCHAR:
      return id % 3 == 0 ? LongText(v, 4000) : "v\\" + std::to_string(v);
    case KES_SQL_DATE:
      return "2024-02-" + std::to_string(v % 28 + 1);
    case KES_SQL_TIME:
      return "23:59:" + two;
    case KES_SQL_DATETIME:
      return "2024-02-29 12:34:" + two;
    case KES_SQL_BOOLEAN:
      return v % 2 ? "1" : "0";
    case KES_SQL_BLOB:
      return "blob bytes " + std::to_string(v);
    case KES_SQL_CLOB:
      return "::clob: with: colons " + std::to_string(v);
    case KES_SQL_TEXT:
      return id % 4 == 0 ? LongText(v, 6000) : "text " + std::to_string(v);
    default:
      return "";
  }
}

// The value buffer of a cell text; dates and times with the parts of their
// type only, as a load gives them.
char* ValueOf(uint8_t type, const std::string& text, int32_t* length) {
  if (type == KES_SQL_BOOLEAN) {
    *length = 1;
    auto* out = static_cast<char*>(calloc(2, 1));
    out[0] = text == "1" ? 1 : 0;
    return out;
  }
  if (type == KES_SQL_DATE || type == KES_SQL_TIME || type == KES_SQL_DATETIME) {
    *length = kDateValueSize;
    auto* out = static_cast<char*>(calloc(kDateValueSize + 1, 1));
    DateTextToValue(text.c_str(), type, out);
    return out;
  }
  *length = static_cast<int32_t>(text.size());
  return ConvertStringToValue(text.c_str(), length, type);
}

class BulkSaveTest : public hvtest::EngineTest {
 protected:
  void SetUp() override {
    hvtest::EngineTest::SetUp();
    if (HasFatalFailure()) return;
    InitSqlDialects();
    hvtest::AddEngineDataSource(details_, "b", {"Every"});
    SetDSNMapValid(1, 0);
    FreeAllTableDefns();
    InitTableDefnList();
    std::vector<ColumnDefnEntry*> columns = {hvtest::MakeColumn("ID", KES_SQL_INT, false)};
    for (const TypedColumn& c : kColumns) {
      columns.push_back(hvtest::MakeColumn(c.name, c.type, true, nullptr, c.size));
    }
    ColumnDefnEntry* version = hvtest::MakeColumn("VER", KES_SQL_INT);
    version->rowVersion = 1;
    columns.push_back(version);
    hvtest::DefineTable("Every", columns, {"ID"});
  }
  void TearDown() override {
    unsetenv("TAVRIX_ODBC_SAVE_ROWS");
    UnLoadAllTable();
    CloseAllConnections();
    FreeAllTableDefns();
    hvtest::RemoveEngineDataSources();
  }

  // The connections opened again with the setting (nullptr: unset), the
  // table made anew and loaded empty.
  void Fresh(const char* saveRows) {
    UnLoadAllTable();
    CloseAllConnections();
    if (saveRows) {
      setenv("TAVRIX_ODBC_SAVE_ROWS", saveRows, 1);
    } else {
      unsetenv("TAVRIX_ODBC_SAVE_ROWS");
    }
    ASSERT_TRUE(EstablishDBConnections()) << log_.Take();
    hvtest::ExecOn("b", hvtest::DropTableSql(GetParam(), "Every"));
    ASSERT_TRUE(CreateAllTables()) << log_.Take();
    ASSERT_TRUE(LoadTable("Every")) << log_.Take();
  }

  // Row id with every column's value of the round (NULLs in every fifth).
  RowObject* NewRow(int id, int round) {
    const size_t n = kColumns.size() + 2;
    auto** values = static_cast<char**>(calloc(n, sizeof(char*)));
    auto* lengths = static_cast<int32_t*>(calloc(n, sizeof(int32_t)));
    values[0] = static_cast<char*>(malloc(4));
    memcpy(values[0], &id, 4);
    lengths[0] = 4;
    for (size_t k = 0; k < kColumns.size() && id % 5 != 0; ++k) {
      values[k + 1] = ValueOf(kColumns[k].type, CellText(k, id, round), &lengths[k + 1]);
    }
    return CreateNewRowObject(values, lengths);
  }

  RowObject* Row(int id) {
    for (RowObject* r = GetTableDataByName("Every")->firstRow; r; r = r->next) {
      int32_t v = 0;
      memcpy(&v, r->values[0], 4);
      if (v == id) return r;
    }
    return nullptr;
  }

  void Set(int id, size_t k, int round, bool null = false) {
    int32_t length = 0;
    char* value = null ? nullptr : ValueOf(kColumns[k].type, CellText(k, id, round), &length);
    ASSERT_TRUE(UpdateRowObject("Every", Row(id), kColumns[k].name, value, length));
    free(value);
  }

  // Every row of the table as the database holds it, by key.
  std::vector<std::string> Database() {
    ConnectionHandle* c = GetConnectionHandle("b");
    ResultSet* set = ExecuteQuery(c, "SELECT * FROM Every ORDER BY ID");
    ReleaseConnectionHandle("b");
    std::vector<std::string> rows;
    while (set && GotoNextResultRow(set)) {
      std::string text;
      for (int32_t k = 0; k < set->columnCount; ++k) {
        const ResultValue& v = set->cursor->values[k];
        if (!v.data) {
          text += "NULL|";
        } else if (set->columns[k]->dataType == KES_SQL_BLOB) {
          text += std::string(v.data, static_cast<size_t>(v.length)) + "|";
        } else {
          text +=
              hvtest::TakeText(ConvertValueToString(v.data, v.length, set->columns[k]->dataType)) +
              "|";
        }
      }
      rows.push_back(text);
    }
    FreeResultSet(set);
    return rows;
  }

  // The save of every kind of change: 40 new rows; then, in one save,
  // updates of different sets of columns (to NULL too), deletes and new
  // rows.  The rows as the database then holds them.
  std::vector<std::string> SaveEveryKindOfChange(const char* saveRows) {
    Fresh(saveRows);
    for (int id = 1; id <= 40; ++id) EXPECT_TRUE(AddNewRow("Every", NewRow(id, 0)));
    EXPECT_TRUE(SaveTable("Every")) << log_.Take();
    UnLoadTable("Every");
    EXPECT_TRUE(LoadTable("Every")) << log_.Take();
    for (int id = 1; id <= 40; ++id) {
      if (id % 7 == 0) {
        EXPECT_TRUE(DeleteRowObject("Every", Row(id)));
      } else if (id % 2 == 0) {
        Set(id, 4, 1);   // INTV
        Set(id, 14, 1);  // VARV
      } else if (id % 3 == 0) {
        Set(id, 18, 1);       // FLAGV
        Set(id, 15, 1);       // DATEV
        Set(id, 19, 1);       // BLOBV
        Set(id, 9, 1, true);  // DOUBLEV to NULL
      }
    }
    for (int id = 41; id <= 50; ++id) EXPECT_TRUE(AddNewRow("Every", NewRow(id, 2)));
    EXPECT_TRUE(SaveTable("Every")) << log_.Take();
    return Database();
  }

  // The same kinds of change through a data object of some of the columns:
  // 30 new units, then changes of two sets of columns, deletes and new
  // units in one save.  The rows as the database then holds them.
  std::vector<std::string> SaveThroughADataObject(const char* saveRows) {
    Fresh(saveRows);
    DataObject* object = CreateDataObject();
    char id[] = "ID", intv[] = "INTV", varv[] = "VARV", datev[] = "DATEV", doublev[] = "DOUBLEV";
    char* names[] = {id, intv, varv, datev, doublev, nullptr};
    EXPECT_TRUE(AddTableToDO(object, "Every", names));
    auto add = [&](int k, int round) {
      const std::string key = std::to_string(k);
      const std::string number = CellText(4, k, round);
      const std::string text = CellText(14, k, round);
      const std::string day = CellText(15, k, round);
      EXPECT_TRUE(InsertStringRowIntoDO(
          object, "Every",
          MakeStringColumnValuesList(object->pool, 5, key.c_str(), number.c_str(),
                                     k % 5 == 0 ? nullptr : text.c_str(), day.c_str(),
                                     k % 5 == 0 ? nullptr : "2.5")));
    };
    for (int k = 1; k <= 30; ++k) add(k, 0);
    EXPECT_TRUE(SaveDataObject(object)) << log_.Take();
    RowCollection* c = GetRowCollection(object, "Every");
    for (int k = 30; k >= 1; --k) {
      if (k % 7 == 0) {
        EXPECT_TRUE(DeleteRowUnit(GetNthRowUnit(object, k, "Every"), object));
        continue;
      }
      c->cursor = GetNthRowUnit(object, k, "Every");
      if (k % 2 == 0) {
        const int32_t v = k * 3;
        EXPECT_TRUE(
            SetValueForRowUnit("INTV", "Every", reinterpret_cast<const char*>(&v), 4, object));
      } else if (k % 3 == 0) {
        EXPECT_TRUE(SetValueForRowUnit("VARV", "Every", "changed", 7, object));
        EXPECT_TRUE(SetValueForRowUnit("DOUBLEV", "Every", nullptr, 0, object));
      }
    }
    for (int k = 31; k <= 35; ++k) add(k, 1);
    EXPECT_TRUE(SaveDataObject(object)) << log_.Take();
    FreeDataObject(object);
    return Database();
  }

  hvtest::LogCapture log_{dir_.path(), 2};
};

TEST_P(BulkSaveTest, EveryWayOfSendingASaveWritesTheSameRows) {
  const std::vector<std::string> rowByRow = SaveEveryKindOfChange("0");
  ASSERT_EQ(rowByRow.size(), 50u - 5u);  // 7, 14, 21, 28 and 35 deleted
  EXPECT_NE(rowByRow[0].find("|1|"), std::string::npos) << "version 1 after one insert";
  // 1 a prepared statement row by row; 3 arrays that end mid-run; unset:
  // the driver's own way.
  for (const char* way : {"1", "3", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(way ? way : "the driver's choice");
    const std::vector<std::string> rows = SaveEveryKindOfChange(way);
    ASSERT_EQ(rows.size(), rowByRow.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_TRUE(rows[i] == rowByRow[i]) << Difference(rows[i], rowByRow[i]);
    }
  }
  // At the default level the save wrote no statement text to the log.
  EXPECT_EQ(log_.Take().find("Generated"), std::string::npos);
}

TEST_P(BulkSaveTest, EveryWayOfSendingADataObjectsSaveWritesTheSameRows) {
  const std::vector<std::string> rowByRow = SaveThroughADataObject("0");
  ASSERT_EQ(rowByRow.size(), 35u - 4u);  // 7, 14, 21 and 28 deleted
  for (const char* way : {"1", "3", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(way ? way : "the driver's choice");
    const std::vector<std::string> rows = SaveThroughADataObject(way);
    ASSERT_EQ(rows.size(), rowByRow.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_TRUE(rows[i] == rowByRow[i]) << Difference(rows[i], rowByRow[i]);
    }
  }
}

// A data object's unit that holds the row version while it is still NULL
// saves its changes (the settled version is read only where it was matched).
TEST_P(BulkSaveTest, ADataObjectUnitWithoutAVersionYetSavesItsChanges) {
  Fresh(nullptr);
  DataObject* object = CreateDataObject();
  char id[] = "ID", intv[] = "INTV", ver[] = "VER";
  char* names[] = {id, intv, ver, nullptr};
  ASSERT_TRUE(AddTableToDO(object, "Every", names));
  ASSERT_TRUE(InsertStringRowIntoDO(
      object, "Every", MakeStringColumnValuesList(object->pool, 3, "1", "5", nullptr)));
  ASSERT_TRUE(SaveDataObject(object)) << log_.Take();
  for (const int32_t v : {6, 7}) {
    GetRowCollection(object, "Every")->cursor = GetNthRowUnit(object, 1, "Every");
    ASSERT_TRUE(SetValueForRowUnit("INTV", "Every", reinterpret_cast<const char*>(&v), 4, object));
    EXPECT_TRUE(SaveDataObject(object)) << log_.Take();
    EXPECT_EQ(hvtest::RowsOf("b", "Every"), 1);
    const std::vector<std::string> rows = Database();
    ASSERT_EQ(rows.size(), 1u);
    const std::string start = "1|NULL|NULL|NULL|NULL|" + std::to_string(v) + "|";
    EXPECT_EQ(rows[0].rfind(start, 0), 0u) << rows[0];
  }
  FreeDataObject(object);
}

struct RefusedCase {
  const char* name;
  const char* other;  // what another process does first to row 17
  int kind;
  bool update;  // the save changes every loaded row; else it inserts them
};

TEST_P(BulkSaveTest, ARowRefusedInTheMiddleOfAnArrayFailsTheSaveAndIsNamed) {
  const RefusedCase cases[] = {
      {"a duplicate key", "INSERT INTO Every (ID, INTV) VALUES (17, 5)", kSaveFailureDuplicate,
       false},
      {"a version moved on", "UPDATE Every SET VER = VER + 1 WHERE ID = 17", kSaveFailureConflict,
       true},
      {"a row deleted", "DELETE FROM Every WHERE ID = 17", kSaveFailureConflict, true},
  };
  for (const RefusedCase& c : cases) {
    for (const char* way : {"4", static_cast<const char*>(nullptr)}) {
      SCOPED_TRACE(std::string(c.name) + (way ? ", arrays of 4" : ", the driver's choice"));
      Fresh(way);
      if (c.update) {
        for (int id = 1; id <= 30; ++id) ASSERT_TRUE(AddNewRow("Every", NewRow(id, 0)));
        ASSERT_TRUE(SaveTable("Every")) << log_.Take();
        for (int id = 1; id <= 30; ++id) Set(id, 4, 1);
      } else {
        for (int id = 1; id <= 30; ++id) ASSERT_TRUE(AddNewRow("Every", NewRow(id, 0)));
      }
      const std::vector<std::string> before = Database();
      ASSERT_TRUE(hvtest::ExecOn("b", c.other));
      const std::vector<std::string> changed = Database();
      EXPECT_FALSE(SaveTable("Every"));
      TavrixSaveFailure failure{};
      ASSERT_TRUE(GetLastSaveFailure(&failure));
      EXPECT_STREQ(failure.key, "ID=17");
      EXPECT_EQ(failure.kind, c.kind);
      // Nothing of the save was written: the rows are as the other
      // process left them.
      EXPECT_EQ(Database(), changed);
      EXPECT_NE(changed, before);
      log_.Take();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, BulkSaveTest, hvtest::AllEngines(), hvtest::EngineTestName);

}  // namespace
