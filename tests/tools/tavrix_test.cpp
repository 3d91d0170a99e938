// The tavrix command run as its users run it: the built program on a data
// folder copied from the demo, with one mistake planted per case.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <tavrix/tavrix.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// The demo data folder in the source tree. It is copied afresh for each root, so planted edits
// never reach it.
const std::string kDemo = std::string(HV_SOURCE_DIR) + "/demo/tavrix/data";

// Each test gets its own TempDir; SetUp creates its work directory, which Tool uses as the working
// directory.
class TavrixToolTest : public ::testing::Test {
 protected:
  // Runs the tool in the scratch directory (no ../data there), standard
  // error joined to standard output.
  hvtest::RunResult Tool(const std::vector<std::string>& args) {
    // The shell runs the binary as $0 with the remaining arguments as "$@". exec replaces the
    // shell with the tool, and 2>&1 merges its standard error into the captured output.
    std::vector<std::string> all = {"-c", "exec \"$0\" \"$@\" 2>&1", TAVRIX_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    // ODBCINI is passed as empty text, so a user's own odbc.ini does not leak into the tool's data
    // sources.
    return hvtest::RunProgram("/bin/sh", all, dir_.Sub("work"), {{"ODBCINI", ""}});
  }
  // A copy of the demo data folder under root/data.
  std::string DemoRoot(const std::string& name) {
    const std::string root = dir_.Sub(name);
    const std::string data = root + "/data";
    // mkdir -p makes root and data in one step, and the demo files are copied flat into data.
    std::system(("mkdir -p '" + data + "' && cp '" + kDemo + "'/* '" + data + "'").c_str());
    return root;
  }
  // Only the first occurrence of from changes. When from is absent, the assertion ends Replace
  // before writing, and the file stays as copied.
  static void Replace(const std::string& path, const std::string& from, const std::string& to) {
    std::string text = hvtest::ReadFile(path);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    hvtest::WriteFile(path, text);
  }
  // work must exist before Tool runs, because it becomes the child's working directory.
  void SetUp() override { std::system(("mkdir -p '" + dir_.Sub("work") + "'").c_str()); }
  // tavrix check on a root: status 1, and the line at place (FILE:LINE:
  // ...) holds every word.
  hvtest::RunResult CheckFinds(const std::string& root, const std::string& place,
                               const std::vector<std::string>& words) {
    // place is matched anywhere in the output, and the checked line runs from there to the next
    // newline. For example, place "orderentry.xml:15: error: " picks out the line that must then
    // hold "unknown type name \"DATEE\"" and the other words.
    const hvtest::RunResult r = Tool({"--root", root, "check"});
    EXPECT_EQ(r.status, 1) << r.out;
    const size_t at = r.out.find(place);
    EXPECT_NE(at, std::string::npos) << r.out;
    // Returning here keeps substr from being given npos when place never appears.
    if (at == std::string::npos) return r;
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    for (const std::string& word : words) EXPECT_NE(line.find(word), std::string::npos) << line;
    return r;
  }

  hvtest::TempDir dir_;
};

TEST_F(TavrixToolTest, TheDemoFolderChecksClean) {
  const hvtest::RunResult r = Tool({"--root", DemoRoot("demo"), "check"});
  EXPECT_EQ(r.status, 0) << r.out;
  // Nine is the number of files the check reads in the demo data folder.
  EXPECT_NE(r.out.find("0 errors, 0 warnings in 9 files"), std::string::npos) << r.out;
}

// One planted mistake per case: the file changed, the line and words of the
// message, and the exit status.
TEST_F(TavrixToolTest, EachPlantedMistakeIsReportedAtItsLine) {
  struct Case {
    const char* what;
    const char* file;
    std::string from;
    std::string to;
    std::string place;  // FILE:LINE
    std::vector<std::string> words;
  };
  // Each from text must occur in the demo file, or Replace fails the case. Two cases give only the
  // file name as place, so their messages are checked without a line number.
  const std::vector<Case> cases = {
      {"a type name misspelt",
       "orderentry.xml",
       "<data-type>DATE</data-type>",
       "<data-type>DATEE</data-type>",
       "orderentry.xml:15: error: ",
       {"unknown type name \"DATEE\"", "column Since", "table Customer", "DATE"}},
      {"a size that is not a number",
       "orderentry.xml",
       "<max-size>80</max-size>",
       "<max-size>8O</max-size>",
       "orderentry.xml:13: error: ",
       {"max-size \"8O\"", "Name"}},
      {"a key column that is not a column",
       "orderentry.xml",
       "<primary-key-column>CustomerId</primary-key-column>",
       "<primary-key-column>CustomerNo</primary-key-column>",
       "orderentry.xml:18: error: ",
       {"primary-key column CustomerNo of table Customer"}},
      {"a foreign key to a table that is not defined",
       "orderentry.xml",
       "reference-table-name=\"Customer\"",
       "reference-table-name=\"Client\"",
       "orderentry.xml:",
       {"refers to table Client, which is not defined"}},
      {"a non-numeric field in connparams.txt",
       "connparams.txt",
       "demo 1 ",
       "demo one ",
       "connparams.txt:1: error: ",
       {"the second field \"one\" is not a number"}},
      {"a map naming a table not in the dictionary",
       "dsn_table_map.txt",
       "OrderLine demo",
       "OrderLines demo",
       "dsn_table_map.txt:3: error: ",
       {"table OrderLines is not in the data dictionary"}},
      {"a map naming a data source not in connparams.txt",
       "dsn_table_map.txt",
       "Orders demo",
       "Orders backup",
       "dsn_table_map.txt:2: error: ",
       {"data source backup is not in connparams.txt"}},
      {"a load list naming a table not in the dictionary",
       "loadtablelist.txt",
       "Orders",
       "Order",
       "loadtablelist.txt:",
       {"table Order is not in the data dictionary"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A separate root per case (case0, case1, ...) keeps each planted mistake alone in its folder.
    const std::string root = DemoRoot("case" + std::to_string(n++));
    Replace(root + "/data/" + c.file, c.from, c.to);
    const hvtest::RunResult r = CheckFinds(root, c.place, c.words);
    // The summary still counts all nine files, so one error does not stop the check from reading
    // the rest.
    EXPECT_NE(r.out.find(" in 9 files"), std::string::npos) << r.out;
  }
}

TEST_F(TavrixToolTest, CheckAsJsonGivesTheSameFindings) {
  const std::string root = DemoRoot("json");
  Replace(root + "/data/orderentry.xml", "<max-size>80</max-size>", "<max-size>8O</max-size>");
  const hvtest::RunResult r = Tool({"--root", root, "--format", "json", "check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\"errors\": 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"line\": 13"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"severity\": \"error\""), std::string::npos) << r.out;
}

TEST_F(TavrixToolTest, SqlPrintsWhatTheLibraryRunsForEachTable) {
  const std::string root = DemoRoot("sql");
  const hvtest::RunResult r = Tool({"--root", root, "sql"});
  // The tool's output is compared below with what this process builds from the same root.
  ASSERT_EQ(r.status, 0) << r.out;
  // The same texts from the library in this process, as start-up makes them.
  SetTavrixRoot(root.c_str());
  InitTableDefnList();
  InitConnectionLists();
  ASSERT_TRUE(LoadDataDictFiles((root + "/data").c_str()));
  LoadDataSourceMapEntryFromFile((root + "/data/dsn_table_map.txt").c_str());
  LoadConnParamsEntryFromFile((root + "/data/connparams.txt").c_str());
  InitSqlDialects();
  SetDSNMapValid(1, 3);
  std::string expected;
  // Walks the table definitions in list order, which the tool's printed order must match.
  for (VectorNode* n = GetTableDefnList()->head; n; n = n->next) {
    const std::string text =
        hvtest::TakeText(GenerateCreateTableQuery(static_cast<TableDefn*>(n->data)->name));
    // Each statement is followed by exactly one newline, whether or not the library's text already
    // ends in one.
    expected += text + (text.back() == '\n' ? "" : "\n");
  }
  EXPECT_EQ(r.out, expected);
  // Frees everything loaded and clears the root, so no later test in this process inherits them.
  FreeSqlDialects();
  FreeAllConnParamsEntries();
  FreeAllDataSourceMapEntries();
  FreeAllTableDefns();
  SetTavrixRoot(nullptr);

  // --dialect overrides the data source's own dialect, and a table name limits the output to that
  // table; the PostgreSQL text must declare Since as date.
  const hvtest::RunResult pg = Tool({"--root", root, "sql", "--dialect", "PGSQL", "Customer"});
  EXPECT_EQ(pg.status, 0);
  EXPECT_NE(pg.out.find("Since date"), std::string::npos) << pg.out;
}

TEST_F(TavrixToolTest, DescribeNamesTheColumnsKeysAndWhereTheTableIsDefined) {
  const std::string root = DemoRoot("describe");
  const hvtest::RunResult r = Tool({"--root", root, "describe", "Orders"});
  ASSERT_EQ(r.status, 0) << r.out;
  // FirstMissingInOrder is expected to return empty text, meaning every piece appears in the
  // output in the given order.
  EXPECT_EQ(hvtest::FirstMissingInOrder(
                r.out, {"table Orders  (", "orderentry.xml:20)", "data source demo, dialect SQLITE",
                        "OrderId", "KES_SQL_BIGINT", "key: OrderId",
                        "foreign key CustomerId -> Customer.CustomerId",
                        "referenced by OrderLine.OrderId"}),
            "")
      << r.out;
  const hvtest::RunResult json = Tool({"--root", root, "--format", "json", "describe", "Orders"});
  // The JSON form carries the same defining line, 20, as the text form's "orderentry.xml:20)".
  EXPECT_NE(json.out.find("\"line\": 20"), std::string::npos) << json.out;
}

// A new root from init checks clean, reaches its SQLite data source, and
// selects rows in every format.
TEST_F(TavrixToolTest, InitMakesARootThatChecksPingsAndSelects) {
  // init makes the root itself, so the path is not created beforehand.
  const std::string root = dir_.Sub("fresh");
  hvtest::RunResult r = Tool({"init", root});
  ASSERT_EQ(r.status, 0) << r.out;
  r = Tool({"--root", root, "check"});
  EXPECT_EQ(r.status, 0) << r.out;
  r = Tool({"--root", root, "ping"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The fresh root's data source is named main and runs on SQLite; ping reports both.
  EXPECT_NE(r.out.find("main: ok: driver"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("database SQLite"), std::string::npos) << r.out;

  // The table as the library creates it, with rows a CSV or JSON reader
  // must read back whole.
  const hvtest::RunResult sql = Tool({"--root", root, "sql"});
  // sql prints the CREATE statements, which are run as they are on the root's database to make the
  // Note table.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((root + "/tavrix.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql.out.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql.out;
  // The second row holds a comma, double quotes, a newline and a NULL: the cases a CSV or JSON
  // writer must escape.
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO Note VALUES (1, 'plain', '2026-12-01 10:00:00');"
                         "INSERT INTO Note VALUES (2, 'comma, \"quote\" and\nline', NULL);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  // The script exits non-zero when an assertion fails. In CSV, row 0 is the header and row 2 is
  // the second data row, with NULL as an empty field; in JSON, rows are objects and NULL is None.
  const std::string check =
      "import csv, json, sys\n"
      "kind, path = sys.argv[1], sys.argv[2]\n"
      "text = open(path, newline='').read()\n"
      "if kind == 'csv':\n"
      "    rows = list(csv.reader(text.splitlines(keepends=True)))\n"
      "    assert rows[0] == ['NoteId', 'Text', 'Written'], rows\n"
      "    assert rows[2] == ['2', 'comma, \"quote\" and\\nline', ''], rows\n"
      "else:\n"
      "    rows = json.loads(text)\n"
      "    assert rows[1] == {'NoteId': 2, 'Text': 'comma, \"quote\" and\\nline', 'Written': "
      "None}, "
      "rows\n"
      "    assert rows[0]['Written'] == '2026-12-01 10:00:00', rows\n";
  hvtest::WriteFile(dir_.Sub("read.py"), check);
  // Each format's output is written to a file and parsed by Python, whose exit status is the
  // verdict.
  for (const std::string format : {"csv", "json"}) {
    SCOPED_TRACE(format);
    // The tool's own standard output only, for the parsers.
    const hvtest::RunResult rows =
        hvtest::RunProgram(TAVRIX_BINARY, {"--root", root, "select", "Note", "--format", format},
                           dir_.Sub("work"), {{"ODBCINI", ""}});
    ASSERT_EQ(rows.status, 0) << rows.out;
    hvtest::WriteFile(dir_.Sub("rows." + format), rows.out);
    const hvtest::RunResult parsed = hvtest::RunProgram(
        "/usr/bin/python3", {dir_.Sub("read.py"), format, dir_.Sub("rows." + format)},
        dir_.Sub("work"), {});
    EXPECT_EQ(parsed.status, 0) << rows.out;
  }
  // The criteria argument filters the rows, so only row 1 may appear and the second row's "comma"
  // must be absent.
  r = Tool({"--root", root, "select", "Note", "NoteId = 1"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(hvtest::FirstMissingInOrder(
                r.out, {"NoteId", "Text", "Written", "1", "plain", "2026-12-01 10:00:00", "1 row"}),
            "")
      << r.out;
  EXPECT_EQ(r.out.find("comma"), std::string::npos);
  r = Tool({"--root", root, "select", "Note", "--format", "xml"});
  // In XML the quotes and the newline of an attribute value must come out as &quot; and &#10;.
  EXPECT_NE(r.out.find("<Note NoteId=\"2\" Text=\"comma, &quot;quote&quot; and&#10;line\"/>"),
            std::string::npos)
      << r.out;
}

TEST_F(TavrixToolTest, WrongUseAndMissingFilesHaveTheirStatuses) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string words;
  };
  const std::string root = DemoRoot("usage");
  // Status 2 marks wrong use, 4 a missing data folder or file, 0 help. An empty words text is
  // always found, so the unknown subcommand case checks only its status.
  const std::vector<Case> cases = {
      {{}, 2, "A subcommand is required"},
      {{"frobnicate"}, 2, ""},
      {{"--root", root, "describe", "Nope"}, 2, "table Nope is not in the data dictionary"},
      {{"--root", root, "sql", "--dialect", "ORACLE"}, 2, "unknown dialect ORACLE"},
      {{"--root", root, "--format", "yaml", "tables"}, 2, "unknown format yaml"},
      {{"--root", dir_.Sub("nowhere"), "check"}, 4, "no data folder"},
      {{"--root", root, "ping", "elsewhere"}, 2, "no data source elsewhere"},
      {{"help", "check"}, 0, "FILE:LINE"},
      {{"check", "--help"}, 0, "--werror"},
  };
  for (const Case& c : cases) {
    const hvtest::RunResult r = Tool(c.args);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.words), std::string::npos) << r.out;
  }
  // With these two files removed, check must end with status 4 and name the missing dictionary
  // file.
  std::system(("rm '" + root + "/data/connparams.txt'").c_str());
  std::system(("rm '" + root + "/data/datadictionary.txt'").c_str());
  const hvtest::RunResult r = Tool({"--root", root, "check"});
  EXPECT_EQ(r.status, 4) << r.out;
  EXPECT_NE(r.out.find("datadictionary.txt: no such file"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// The demo schema on a SQLite database of the root's own: its personality
// listed with the select it builds, and a customer fetched with her orders.
TEST_F(TavrixToolTest, PersonalitiesAreListedAndFetched) {
  const std::string root = DemoRoot("personality");
  // An odbc.ini inside the root gives the demo's data source a SQLite database of its own at
  // root/demo.db.
  hvtest::WriteFile(root + "/odbc.ini",
                    "[tavrix_demo]\nDriver=SQLite3\nDatabase=" + root + "/demo.db\n");
  // migrate --apply creates the demo tables in that database before rows are inserted.
  ASSERT_EQ(Tool({"--root", root, "migrate", "--apply"}).status, 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((root + "/demo.db").c_str(), &db), SQLITE_OK);
  // Two customers with one order each; only the first customer's order has a line, so fetching
  // customer 1 reaches all three tables.
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO Customer VALUES (1, 'Ann', 'a@x', '2024-03-01', 1);"
                         "INSERT INTO Customer VALUES (2, 'Bob', 'b@x', '2025-03-01', 1);"
                         "INSERT INTO Orders VALUES (10, 1, '2026-12-01 10:00:00', 0, 'first');"
                         "INSERT INTO Orders VALUES (11, 2, '2026-12-02 10:00:00', 0, 'bob');"
                         "INSERT INTO OrderLine VALUES (10, 1, 'Widget', 3, 2.5);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  hvtest::RunResult r = Tool({"--root", root, "personality"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("CustomerOrders  (dominant table Customer)"), std::string::npos) << r.out;
  r = Tool({"--root", root, "personality", "CustomerOrders"});
  EXPECT_EQ(
      hvtest::FirstMissingInOrder(r.out, {"dominant table Customer", "table Orders",
                                          "table OrderLine", "select ", "left join", "OrderLine"}),
      "")
      << r.out;
  // The criteria select the dominant Customer row, and its orders and lines follow under "=="
  // headings.
  r = Tool({"--root", root, "fetch", "CustomerOrders", "CustomerId = 1"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(hvtest::FirstMissingInOrder(
                r.out, {"== Customer", "Ann", "== Orders", "first", "== OrderLine", "Widget"}),
            "")
      << r.out;
  // The other customer's order must not come along with customer 1's.
  EXPECT_EQ(r.out.find("Bob"), std::string::npos) << r.out;
  EXPECT_EQ(Tool({"--root", root, "personality", "Nobody"}).status, 2);
}

// init --engine firebird: a root on Firebird's embedded engine, whose
// database init makes; its table is created, filled and read back.
TEST_F(TavrixToolTest, InitOnFirebirdMakesARootWhoseTableIsCreatedFilledAndRead) {
  const std::string root = dir_.Sub("bird");
  hvtest::RunResult r = Tool({"init", root, "--engine", "firebird"});
  ASSERT_EQ(r.status, 0) << r.out;
  // init on Firebird creates the database file inside the root.
  EXPECT_TRUE(hvtest::FileExists(root + "/tavrix.fdb")) << r.out;
  r = Tool({"--root", root, "check"});
  EXPECT_EQ(r.status, 0) << r.out;
  r = Tool({"--root", root, "ping"});
  EXPECT_EQ(r.status, 0) << r.out;
  // ping names the engine and its version, which must begin with "03.".
  EXPECT_NE(r.out.find("database Firebird 03."), std::string::npos) << r.out;
  r = Tool({"--root", root, "migrate", "--apply"});
  ASSERT_EQ(r.status, 0) << r.out;
  // Status 0 from diff after migrate --apply means the database matches the dictionary.
  r = Tool({"--root", root, "diff"});
  EXPECT_EQ(r.status, 0) << r.out;
  hvtest::WriteFile(
      dir_.Sub("notes.xml"),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<List>\n"
      "  <Note NoteId=\"1\" Text=\"Ölüdeniz: first\" Written=\"2026-12-01 10:00:00\"/>\n"
      "  <Note NoteId=\"2\" Text=\"second\"/>\n</List>\n");
  // The second row has no Written attribute, which the CSV below shows as an empty last field.
  r = Tool({"--root", root, "import", dir_.Sub("notes.xml")});
  ASSERT_EQ(r.status, 0) << r.out;
  r = Tool({"--root", root, "--format", "csv", "select", "Note"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The first Note's text has non-ASCII letters, which must pass through import and select
  // unchanged under the UTF8 character set.
  EXPECT_NE(r.out.find("1,Ölüdeniz: first,2026-12-01 10:00:00"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2,second,"), std::string::npos) << r.out;
  // A second init of the same root writes nothing.
  EXPECT_EQ(Tool({"init", root, "--engine", "firebird"}).status, 2);
  // An unknown engine name must make init fail with a non-zero status.
  EXPECT_NE(Tool({"init", dir_.Sub("other"), "--engine", "oracle"}).status, 0);
  // The engine's name in any case.
  EXPECT_EQ(Tool({"init", dir_.Sub("mixed"), "--engine", "FireBird"}).status, 0);
  EXPECT_TRUE(hvtest::FileExists(dir_.Sub("mixed") + "/tavrix.fdb"));
}

// A root from init whose Note table holds the rows given as SQL.
std::string NoteRoot(const std::string& root, const std::string& rows) {
  // A free function rather than a fixture member, so it runs from "/" and uses EXPECT: gtest
  // allows ASSERT only in functions that return void.
  hvtest::RunResult r = hvtest::RunProgram(TAVRIX_BINARY, {"init", root}, "/", {{"ODBCINI", ""}});
  EXPECT_EQ(r.status, 0) << r.out;
  r = hvtest::RunProgram(TAVRIX_BINARY, {"--root", root, "sql"}, "/", {{"ODBCINI", ""}});
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open((root + "/tavrix.db").c_str(), &db), SQLITE_OK);
  // The CREATE statements printed by sql run first, then the given INSERTs, all in one exec call.
  EXPECT_EQ(sqlite3_exec(db, (r.out + rows).c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  return root;
}

TEST_F(TavrixToolTest, HelpAloneListsEveryCommand) {
  const hvtest::RunResult alone = Tool({"help"});
  const hvtest::RunResult flag = Tool({"--help"});
  EXPECT_EQ(alone.status, 0) << alone.out;
  // help and --help must print the same text.
  EXPECT_EQ(alone.out, flag.out);
  for (const char* command : {"check", "select", "export", "import", "dictionary", "migrate"}) {
    // Each command is matched with two leading spaces and one trailing space, as the listing shows
    // it, so a name inside another word does not count.
    EXPECT_NE(alone.out.find(std::string("  ") + command + " "), std::string::npos) << command;
  }
  const hvtest::RunResult one = Tool({"help", "select"});
  EXPECT_NE(one.out.find("--format"), std::string::npos) << one.out;
}

// Offline mistakes the engines or the strict conversions would change.
TEST_F(TavrixToolTest, CheckRefusesWhatTheEngineWouldRefuseOrChange) {
  struct Case {
    const char* what;
    const char* engine;
    std::string column;  // the column element planted into Customer
    std::string place;   // FILE:LINE of the finding
    std::vector<std::string> words;
  };
  // Forty bytes, over the limit of 31 that the Firebird message must name.
  const std::string longName(40, 'n');
  const std::vector<Case> cases = {
      {"a number default that is a word",
       "SQLITE",
       "<column name=\"Points\"><data-type>KES_SQL_SMALLINT</data-type>\n"
       "<default-value>zero</default-value></column>",
       "orderentry.xml:14: error: ",
       {"default value \"zero\"", "Points", "KES_SQL_SMALLINT"}},
      {"a name longer than Firebird takes",
       "FIREBIRD",
       "<column name=\"" + longName + "\"><data-type>KES_SQL_INT</data-type></column>",
       "orderentry.xml:13: error: ",
       {"column name " + longName, "40 bytes", "FIREBIRD", "at most 31"}},
      {"a word Firebird reserves",
       "FIREBIRD",
       "<column name=\"Value\"><data-type>KES_SQL_INT</data-type></column>",
       "orderentry.xml:13: error: ",
       {"column name Value of table Customer", "reserves", "FIREBIRD"}},
      {"a word every engine reserves",
       "PGSQL",
       "<column name=\"Order\"><data-type>KES_SQL_INT</data-type></column>",
       "orderentry.xml:13: error: ",
       {"column name Order", "PGSQL engine of data source demo reserves"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string root = DemoRoot("engine" + std::to_string(n++));
    Replace(root + "/data/orderentry.xml", "      <column name=\"Name\">",
            c.column + "\n      <column name=\"Name\">");
    // Only the first SQLITE in connparams.txt changes, which switches the demo data source's
    // engine for the check.
    Replace(root + "/data/connparams.txt", "SQLITE", c.engine);
    CheckFinds(root, c.place, c.words);
  }
}

// Text tables are aligned by what the eye sees, and criteria mistakes point
// at the word.
TEST_F(TavrixToolTest, SelectAlignsWideTextsAndPointsAtCriteriaMistakes) {
  const std::string root = NoteRoot(dir_.Sub("wide"),
                                    "INSERT INTO Note VALUES (1, 'Luís', '2026-12-01 10:00:00');"
                                    "INSERT INTO Note VALUES (2, '東京', NULL);"
                                    "INSERT INTO Note VALUES (22, 'e\xCC\x81t\xC3\xA9', NULL);");
  hvtest::RunResult r = Tool({"--root", root, "select", "Note"});
  ASSERT_EQ(r.status, 0) << r.out;
  // Every line's last column starts at the same place on the screen: code
  // points count one, the CJK ideographs two, the combining accent none.
  std::istringstream lines(r.out);
  std::vector<size_t> starts;
  for (std::string line; std::getline(lines, line);) {
    // The summary line has no columns to align and is skipped.
    if (line.find(" rows") != std::string::npos) continue;
    // The last double space is taken as the gap before the last column, so the width up to last +
    // 2 is where that column starts.
    const size_t last = line.rfind("  ");
    ASSERT_NE(last, std::string::npos) << line;
    size_t width = 0;
    for (size_t i = 0; i < last + 2; ++i) {
      const auto byte = static_cast<unsigned char>(line[i]);
      if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
      if (byte == 0xCC) continue;           // U+0301 takes no column
      width += byte >= 0xE3 && byte <= 0xE9 ? 2 : 1;
    }
    starts.push_back(width);
  }
  // Five lines remain besides the summary, and each must give the same start.
  ASSERT_EQ(starts.size(), 5u) << r.out;
  for (size_t s : starts) EXPECT_EQ(s, starts[0]) << r.out;

  r = Tool({"--root", root, "select", "Note", "NoteId = 1 AND Text = 'x'"});
  // Upper-case AND is refused with status 2. "NoteId = 1 " is eleven characters, so AND starts at
  // column 12, counting from one.
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("at column 12 (\"AND\")"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("writes and and or in lower case"), std::string::npos) << r.out;
  r = Tool({"--root", root, "select", "Note", "NoteId = and"});
  // A lower-case and where a value belongs is reported as a missing value.
  EXPECT_NE(r.out.find("(\"and\"): expected a value"), std::string::npos) << r.out;
  r = Tool({"--root", root, "select", "Note", "Texte = 'x'"});
  // An unknown column name is only a warning: status 0, with a message naming the column.
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Texte, which is not a column of table Note"), std::string::npos) << r.out;
}

}  // namespace
