// The FIREBIRD dialect's statements run on Firebird's embedded engine: the
// test writes them into a script for isql-fb against a database file it
// creates, and reads the rows back from isql-fb's listing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database/odbc_provider.h"
#include "database/sql_dialect.h"
#include "model/column_value.h"
#include "model/criteria_parser.h"
#include "model/table_defn.h"
#include "tests/support/test_support.h"

namespace {

// Turns a generated statement into a std::string through hvtest::TakeText, so it can be compared
// with EXPECT_EQ and appended to the script.
std::string Take(char* text) { return hvtest::TakeText(text); }

// Builds one row with a value for each entry of types, so texts must have at least as many
// entries; "-" leaves the calloc'd null pointer and zero length, which is a NULL cell.
RowObject* Row(const std::vector<uint8_t>& types, const std::vector<const char*>& texts) {
  auto** values = static_cast<char**>(calloc(types.size(), sizeof(char*)));
  auto* lengths = static_cast<int32_t*>(calloc(types.size(), sizeof(int32_t)));
  for (size_t i = 0; i < types.size(); ++i) {
    if (strcmp(texts[i], "-") == 0) continue;
    // Every type code from KES_SQL_DATE through KES_SQL_DATETIME goes through ODBCConvertDateTime,
    // which fills the length itself; other types are given strlen as the input length, which
    // ConvertStringToValue may rewrite through the pointer.
    if (types[i] >= KES_SQL_DATE && types[i] <= KES_SQL_DATETIME) {
      values[i] = ODBCConvertDateTime(texts[i], &lengths[i], types[i]);
    } else {
      lengths[i] = static_cast<int32_t>(strlen(texts[i]));
      values[i] = ConvertStringToValue(texts[i], &lengths[i], types[i]);
    }
  }
  // The row gets both arrays; the test later releases each row with FreeRowObject and the column
  // count.
  return CreateNewRowObject(values, lengths);
}

class FirebirdTest : public ::testing::Test {
 protected:
  // Each test starts from an empty definition list and defines one table, Item, with one column of
  // each type, keyed on ID.
  void SetUp() override {
    InitTableDefnList();
    const std::vector<std::pair<const char*, uint8_t>> columns = {
        {"ID", KES_SQL_INT},
        {"BIG", KES_SQL_BIGINT},
        {"FLT", KES_SQL_FLOAT},
        {"NAME", KES_SQL_VARCHAR},
        {"DAY_", KES_SQL_DATE},
        {"AT_", KES_SQL_TIME},
        {"TS", KES_SQL_DATETIME},
        {"FLAG", KES_SQL_BOOLEAN},
        {"TXT", KES_SQL_TEXT},
        {"U8", KES_SQL_UNSIGNED_LONG_INT},
        {"R", KES_SQL_REAL},
        {"DECI", KES_SQL_DECIMAL},
        {"NUM", KES_SQL_NUMERIC},
        {"B", KES_SQL_BLOB},
        {"C", KES_SQL_CLOB},
        {"U1", KES_SQL_UNSIGNED_TINYINT},
        {"U2", KES_SQL_UNSIGNED_SMALLINT},
        {"U4", KES_SQL_UNSIGNED_INT},
        {"D", KES_SQL_DOUBLE},
    };
    Vector* list = CreateVector();
    for (const auto& [name, type] : columns) {
      // Every column gets size 80; the ninth argument is 0 only for the key column ID and 1 for
      // all the others.
      AddElementData(list, CreateColumnDefn(name, type, nullptr, 0, 0, nullptr, nullptr, 80,
                                            type == KES_SQL_INT ? 0 : 1, nullptr));
      // types_ keeps the column order, so Row converts each text by the type of the column at the
      // same position.
      types_.push_back(type);
    }
    const char* key[] = {"ID"};
    AddTableDefn(CreateTableDefn("Item", nullptr, list, CreateConstraintDefn(key, 1)));
  }
  void TearDown() override { FreeAllTableDefns(); }

  // Runs the statements on a new database; isql-fb's output.
  std::string Run(const std::vector<std::string>& statements) {
    // The fixture, and with it its temporary directory, is new for each test, so CREATE DATABASE
    // never meets an existing file.
    const std::string database = dir_.Sub("test.fdb");
    std::string script = "SET SQL DIALECT 3;\nCREATE DATABASE '" + database + "' USER 'SYSDBA';\n";
    for (const std::string& s : statements)
      script += s + (s.back() == ';' || s.back() == '\n' ? "\n" : ";\n");
    // COMMIT makes the changes visible, and SET LIST ON makes isql-fb print each column as a
    // padded "NAME value" line, the form the test's expected strings use; ORDER BY ID fixes the
    // row order.
    script +=
        "COMMIT;\nSET LIST ON;\nSELECT ID, NAME, FLAG, DAY_, AT_, TS, BIG FROM Item ORDER BY ID;\n";
    hvtest::WriteFile(dir_.Sub("script.sql"), script);
    // The lock directory is created before the run and passed through FIREBIRD_LOCK, so the engine
    // keeps its lock files inside the test directory.
    hvtest::MakeDirs(dir_.Sub("lock"));
    const hvtest::RunResult result =
        hvtest::RunProgram("/usr/bin/isql-fb", {"-q", "-b", "-i", dir_.Sub("script.sql")},
                           dir_.path(), {{"FIREBIRD_LOCK", dir_.Sub("lock")}});
    // EXPECT rather than ASSERT, so the output is still returned; on failure the message carries
    // isql-fb's output and the whole script.
    EXPECT_EQ(result.status, 0) << result.out << "\nscript:\n" << script;
    return result.out;
  }

  hvtest::TempDir dir_;
  std::vector<uint8_t> types_;
};

TEST_F(FirebirdTest, GeneratedStatementsRunOnTheEmbeddedEngine) {
  // A missing isql-fb fails the test with the setup hint instead of letting Run report a confusing
  // failure.
  ASSERT_TRUE(hvtest::FileExists("/usr/bin/isql-fb"))
      << "isql-fb is missing: scripts/setup.sh installs it";
  std::vector<std::string> statements = {Take(FirebirdGenCreateQuery("Item"))};
  // Only the first nine columns get values and the ten others are NULL; NAME holds a single quote,
  // a backslash and multi-byte text, which must come back unchanged from the engine.
  RowObject* first = Row(types_, {"1", "-9000000000", "2.5", "it's a \\ 'quoted' h\xC3\xA9llo",
                                  "2020-01-31", "08:05:09", "2020-01-31 08:05:09", "TRUE",
                                  "long text", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"});
  // The name is made of quotes, so the insert must keep it as one string literal for the row to be
  // stored.
  RowObject* second =
      Row(types_, {"2", "4", "0.5", "x' OR '1'='1", "1999-12-31", "23:59:59", "1999-12-31 23:59:59",
                   "FALSE", "y", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"});
  // The third row has only ID and NAME; it is deleted later, so "gone" must not show up in the
  // output.
  RowObject* third = Row(types_, {"3", "-", "-", "gone", "-", "-", "-", "-", "-", "-", "-", "-",
                                  "-", "-", "-", "-", "-", "-", "-"});
  // The inserts are generated before the second row is changed, so they carry the original values.
  for (RowObject* row : {first, second, third})
    statements.push_back(Take(FirebirdGenInsertQuery("Item", row)));
  // Change the second row's name and flag, delete the third.
  int32_t length = 7;
  // The old NAME value is released before it is replaced; length goes in as 7 and may be rewritten
  // by the conversion before it is stored in the row.
  free(second->values[3]);
  second->values[3] = ConvertStringToValue("renamed", &length, KES_SQL_VARCHAR);
  second->lengths[3] = length;
  // The first byte of the FLAG value, which was converted from "FALSE", is set to 1 in place; the
  // expected output then shows FLAG 1 for ID 2.
  second->values[7][0] = 1;
  // The update and the delete are generated from the changed rows, with the key ID selecting the
  // row to change.
  statements.push_back(Take(FirebirdGenUpdateQuery("Item", second)));
  statements.push_back(Take(FirebirdGenDeleteQuery("Item", third)));

  // The select keeps only rows whose NAME is 'renamed', at most five of them, in the Firebird form
  // "select first 5".
  SelectQuery* q = CreateSelectQuery();
  AddSelectTable(q, CreateTableEntry("Item", "i", q->pool));
  QueryColumn* name =
      CreateQueryColumn(nullptr, "i", "NAME", nullptr, 0, KES_SQL_VARCHAR, 0, q->pool);
  SetSelectCriteria(q, CreateQueryCriteriaNode(name, "renamed", 7, kOperatorEqual, q->pool));
  q->rowLimit = 5;
  const std::string select = Take(FirebirdGenSelectQuery(q));
  FreeSelectQuery(q);
  // The exact text, double spaces included, is fixed here before the select is appended to the
  // script.
  EXPECT_EQ(select, "select first 5  * from Item i \nwhere  i.NAME =  'renamed' ");
  statements.push_back(select);
  // The statements are already plain strings, so the rows can be released before the run; 19 is
  // the column count.
  for (RowObject* row : {first, second, third})
    FreeRowObject(row, static_cast<int32_t>(types_.size()));

  const std::string out = Run(statements);
  // FirstMissingInOrder returns "" only when every piece appears in the given order. The first
  // "renamed" comes from the select's output, printed before SET LIST ON; the padded lines come
  // from the final listing.
  EXPECT_EQ(
      hvtest::FirstMissingInOrder(
          out, {"renamed",  // the select's row
                "ID                              1", "it's a \\ 'quoted' h\xC3\xA9llo",
                "FLAG                            1", "DAY_                            2020-01-31",
                "AT_                             08:05:09",
                "TS                              2020-01-31 08:05:09",
                "BIG                             -9000000000", "ID                              2",
                "NAME                            renamed", "FLAG                            1"}),
      "")
      << out;
  // No trace of the deleted third row may remain anywhere in the output.
  EXPECT_EQ(out.find("gone"), std::string::npos) << out;
}

}  // namespace
