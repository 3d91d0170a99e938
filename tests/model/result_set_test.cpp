/*
 * Tests a result set built from a linked list of rows, each holding a linked list of values, plus
 * an array of column descriptions. A cursor starts before the first row: GotoNextResultRow moves
 * it and returns null past the last row, and ResetResultSetCursor puts it back before the first.
 * Values and types are looked up by column name without regard to case. A NULL cell, a missing
 * column or a row shorter than the columns all read as null with length 0, and PrintResultSet logs
 * the names and each row at DEBUG level.
 */
#include "model/result_set.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "model/column_value.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

namespace {

// ID (INT), NAME (VARCHAR), SEEN (DATETIME); rows (1, "ann", a date) and
// (2, NULL, NULL).
ResultSet* MakeSet() {
  // MakeSet hands its columns, rows and values to CreateResultSet; the tests release only the set.
  auto** columns = static_cast<ColumnInfo**>(calloc(3, sizeof(ColumnInfo*)));
  columns[0] = CreateColumnInfo("ID", KES_SQL_INT);
  columns[1] = CreateColumnInfo("NAME", KES_SQL_VARCHAR);
  columns[2] = CreateColumnInfo("SEEN", KES_SQL_DATETIME);
  const char one[4] = {1, 0, 0, 0};
  const char two[4] = {2, 0, 0, 0};
  int32_t length = 0;
  // The converted date is freed right after appending, yet the print test still shows it, so the
  // value list keeps its own copy.
  char* seen = ConvertStringToValue("2026-12-11 08:00:00", &length, KES_SQL_DATETIME);
  // Passing nullptr starts a new list; each call returns the list to append to next.
  ResultValue* first = AppendResultValue(nullptr, 4, one);
  first = AppendResultValue(first, 3, "ann");
  first = AppendResultValue(first, length, seen);
  free(seen);
  ResultValue* second = AppendResultValue(nullptr, 4, two);
  // Length 0 with no data is an SQL NULL cell.
  second = AppendResultValue(second, 0, nullptr);
  second = AppendResultValue(second, 0, nullptr);
  ResultRow* rows = AppendResultRow(nullptr, first);
  rows = AppendResultRow(rows, second);
  return CreateResultSet(rows, columns, 3);
}

TEST(ResultSetTest, WalksReadsByNameAndResets) {
  ResultSet* set = MakeSet();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->rowCount, 2);
  // Preset to -1 so the test can see that a failed lookup writes 0.
  int32_t length = -1;
  EXPECT_EQ(GetResultValueByName("id", &length, set), nullptr) << "no row before the first move";
  EXPECT_EQ(length, 0);

  ASSERT_NE(GotoNextResultRow(set), nullptr);
  char* id = GetResultValueByName("id", &length, set);
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(id[0], 1);
  EXPECT_STREQ(GetResultValueByName("Name", &length, set), "ann");
  EXPECT_EQ(length, 3);

  ASSERT_NE(GotoNextResultRow(set), nullptr);
  EXPECT_EQ(GetResultValueByName("NAME", &length, set), nullptr) << "SQL NULL";
  EXPECT_EQ(length, 0);
  EXPECT_EQ(GetResultValueByName("missing", &length, set), nullptr);
  EXPECT_EQ(GotoNextResultRow(set), nullptr) << "after the last row";

  ResetResultSetCursor(set);
  ASSERT_NE(GotoNextResultRow(set), nullptr);
  EXPECT_EQ(GetResultValueByName("ID", &length, set)[0], 1) << "first row again";
  FreeResultSet(set);
}

TEST(ResultSetTest, ColumnNamesAndTypes) {
  ResultSet* set = MakeSet();
  EXPECT_STREQ(GetResultColumnName(0, set), "ID");
  EXPECT_STREQ(GetResultColumnName(2, set), "SEEN");
  // Valid indexes run from 0 to count - 1, so both 3 and -1 give null.
  EXPECT_EQ(GetResultColumnName(3, set), nullptr) << "index at the column count";
  EXPECT_EQ(GetResultColumnName(-1, set), nullptr);
  EXPECT_EQ(GetResultColumnType("seen", set), KES_SQL_DATETIME);
  // An unknown name gives type 0.
  EXPECT_EQ(GetResultColumnType("other", set), 0);
  FreeResultSet(set);
}

TEST(ResultSetTest, RowShorterThanTheColumnsReadsAsMissing) {
  auto** columns = static_cast<ColumnInfo**>(calloc(2, sizeof(ColumnInfo*)));
  columns[0] = CreateColumnInfo("A", KES_SQL_INT);
  columns[1] = CreateColumnInfo("B", KES_SQL_INT);
  const char one[4] = {1, 0, 0, 0};
  ResultSet* set =
      CreateResultSet(AppendResultRow(nullptr, AppendResultValue(nullptr, 4, one)), columns, 2);
  GotoNextResultRow(set);
  int32_t length = 0;
  // The row has one value for two columns, so B reads as null and printing still completes.
  EXPECT_EQ(GetResultValueByName("B", &length, set), nullptr);
  PrintResultSet(set);
  FreeResultSet(set);
}

TEST(ResultSetTest, BadAppendLeavesTheListAlone) {
  ResultValue* values = AppendResultValue(nullptr, 1, "x");
  // A negative length is refused and leaves the existing list unchanged.
  EXPECT_EQ(AppendResultValue(values, -5, "y"), nullptr);
  EXPECT_EQ(values->next, nullptr);
  FreeResultValues(values);
  // A negative column count is refused.
  EXPECT_EQ(CreateResultSet(nullptr, nullptr, -1), nullptr);
}

TEST(ResultSetTest, PrintsNamesAndValuesWithNullForAbsent) {
  hvtest::TempDir dir;
  hvtest::LogCapture log(dir.path(), 3);
  ResultSet* set = MakeSet();
  PrintResultSet(set);
  FreeResultSet(set);
  const std::string text = log.Take();
  // Each line ends with a tab. FirstMissingInOrder returns "" only when every line appears in this
  // order.
  EXPECT_EQ(hvtest::FirstMissingInOrder(
                text, {"[DEBUG] ID\tNAME\tSEEN\t\n", "[DEBUG] 1\tann\t2026-12-11 08:00:00\t\n",
                       "[DEBUG] 2\tNULL\tNULL\t\n"}),
            "");
}

}  // namespace
