// A schema as real users have them, on every engine: tables listed
// alphabetically with references between them, a cycle of references, a
// self-reference, a composite key, every column type, and texts with
// colons, quotes, markup and non-ASCII letters.  It is created from scratch
// by start-up and by the command, saved in one run, exported from SQLite
// and imported into each engine value by value, an import that fails in its
// last table writes nothing, and a dictionary written from the database's
// catalog reads the same rows back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "database/db_provider.h"
#include "database/sql_dialect.h"
#include "datastore/persistence.h"
#include "datastore/startup.h"
#include "datastore/table_data.h"
#include "datastore/xml_import.h"
#include "tests/support/engine_test.h"
#include "tests/support/odbc_env.h"
#include "tests/support/test_support.h"

namespace {

using hvtest::Engine;

// Alphabetical, as a user lists tables: Album before the Artist it refers
// to, Department and Staff refer to each other, Employee to itself.
const char* const kShop = R"(<?xml version="1.0" encoding="UTF-8"?>
<data-dictionary>
  <table name="Album"><columns>
    <column name="AlbumId"><data-type>INTEGER</data-type><nullable>false</nullable></column>
    <column name="Title"><data-type>CHAR</data-type><max-size>160</max-size><nullable>false</nullable></column>
    <column name="ArtistId"><data-type>INTEGER</data-type><nullable>false</nullable></column>
  </columns>
  <primary-key><primary-key-column>AlbumId</primary-key-column></primary-key>
  <foreign-keys><foreign-key reference-table-name="Artist"><fk-columns><fk-column>
    <fk-local-column>ArtistId</fk-local-column><fk-reference-column>ArtistId</fk-reference-column>
  </fk-column></fk-columns></foreign-key></foreign-keys></table>
  <table name="Artist"><columns>
    <column name="ArtistId"><data-type>INTEGER</data-type><nullable>false</nullable></column>
    <column name="Name"><data-type>CHAR</data-type><max-size>120</max-size></column>
    <column name="Active"><data-type>BOOLEAN</data-type></column>
  </columns>
  <primary-key><primary-key-column>ArtistId</primary-key-column></primary-key></table>
  <table name="Department"><columns>
    <column name="DepartmentId"><data-type>INTEGER</data-type><nullable>false</nullable></column>
    <column name="Name"><data-type>CHAR</data-type><max-size>40</max-size></column>
    <column name="HeadId"><data-type>INTEGER</data-type></column>
  </columns>
  <primary-key><primary-key-column>DepartmentId</primary-key-column></primary-key>
  <foreign-keys><foreign-key reference-table-name="Staff"><fk-columns><fk-column>
    <fk-local-column>HeadId</fk-local-column><fk-reference-column>StaffId</fk-reference-column>
  </fk-column></fk-columns></foreign-key></foreign-keys></table>
  <table name="Employee"><columns>
    <column name="EmployeeId"><data-type>INTEGER</data-type><nullable>false</nullable></column>
    <column name="Name"><data-type>CHAR</data-type><max-size>40</max-size></column>
    <column name="ReportsTo"><data-type>INTEGER</data-type></column>
    <column name="Hired"><data-type>DATE</data-type></column>
  </columns>
  <primary-key><primary-key-column>EmployeeId</primary-key-column></primary-key>
  <foreign-keys><foreign-key reference-table-name="Employee"><fk-columns><fk-column>
    <fk-local-column>ReportsTo</fk-local-column><fk-reference-column>EmployeeId</fk-reference-column>
  </fk-column></fk-columns></foreign-key></foreign-keys></table>
  <table name="Measure"><columns>
    <column name="MeasureId"><data-type>INTEGER</data-type><nullable>false</nullable></column>
    <column name="TinyV"><data-type>KES_SQL_TINYINT</data-type></column>
    <column name="UTinyV"><data-type>KES_SQL_UNSIGNED_TINYINT</data-type></column>
    <column name="SmallV"><data-type>KES_SQL_SMALLINT</data-type></column>
    <column name="USmallV"><data-type>KES_SQL_UNSIGNED_SMALLINT</data-type></column>
    <column name="IntV"><data-type>KES_SQL_INT</data-type></column>
    <column name="UIntV"><data-type>KES_SQL_UNSIGNED_INT</data-type></column>
    <column name="BigV"><data-type>BIGINT</data-type></column>
    <column name="UBigV"><data-type>KES_SQL_UNSIGNED_LONG_INT</data-type></column>
    <column name="FloatV"><data-type>KES_SQL_FLOAT</data-type></column>
    <column name="DoubleV"><data-type>KES_SQL_DOUBLE</data-type></column>
    <column name="RealV"><data-type>KES_SQL_REAL</data-type></column>
    <column name="DecimalV"><data-type>KES_SQL_DECIMAL</data-type></column>
    <column name="NumericV"><data-type>KES_SQL_NUMERIC</data-type></column>
    <column name="FixedV"><data-type>KES_SQL_CHAR</data-type><max-size>20</max-size></column>
    <column name="VarV"><data-type>CHAR</data-type><max-size>60</max-size></column>
    <column name="DateV"><data-type>DATE</data-type></column>
    <column name="TimeV"><data-type>TIME</data-type></column>
    <column name="StampV"><data-type>DATETIME</data-type></column>
    <column name="FlagV"><data-type>BOOLEAN</data-type></column>
    <column name="BlobV"><data-type>BLOB</data-type></column>
    <column name="ClobV"><data-type>CLOB</data-type></column>
    <column name="TextV"><data-type>TEXT</data-type></column>
  </columns>
  <primary-key><primary-key-column>MeasureId</primary-key-column></primary-key></table>
  <table name="Playlist"><columns>
    <column name="PlaylistId"><data-type>INTEGER</data-type><nullable>false</nullable></column>
    <column name="Name"><data-type>CHAR</data-type><max-size>120</max-size></column>
  </columns>
  <primary-key><primary-key-column>PlaylistId</primary-key-column></primary-key></table>
  <table name="PlaylistTrack"><columns>
    <column name="PlaylistId"><data-type>INTEGER</data-type><nullable>false</nullable></column>
    <column name="TrackId"><data-type>INTEGER</data-type><nullable>false</nullable></column>
  </columns>
  <primary-key><primary-key-column>PlaylistId</primary-key-column><primary-key-column>TrackId</primary-key-column></primary-key>
  <foreign-keys><foreign-key reference-table-name="Playlist"><fk-columns><fk-column>
    <fk-local-column>PlaylistId</fk-local-column><fk-reference-column>PlaylistId</fk-reference-column>
  </fk-column></fk-columns></foreign-key>
  <foreign-key reference-table-name="Track"><fk-columns><fk-column>
    <fk-local-column>TrackId</fk-local-column><fk-reference-column>TrackId</fk-reference-column>
  </fk-column></fk-columns></foreign-key></foreign-keys></table>
  <table name="Staff"><columns>
    <column name="StaffId"><data-type>INTEGER</data-type><nullable>false</nullable></column>
    <column name="Name"><data-type>CHAR</data-type><max-size>40</max-size></column>
    <column name="DepartmentId"><data-type>INTEGER</data-type></column>
  </columns>
  <primary-key><primary-key-column>StaffId</primary-key-column></primary-key>
  <foreign-keys><foreign-key reference-table-name="Department"><fk-columns><fk-column>
    <fk-local-column>DepartmentId</fk-local-column><fk-reference-column>DepartmentId</fk-reference-column>
  </fk-column></fk-columns></foreign-key></foreign-keys></table>
  <table name="Track"><columns>
    <column name="TrackId"><data-type>INTEGER</data-type><nullable>false</nullable></column>
    <column name="Name"><data-type>CHAR</data-type><max-size>200</max-size></column>
    <column name="AlbumId"><data-type>INTEGER</data-type></column>
    <column name="Milliseconds"><data-type>INTEGER</data-type></column>
    <column name="Explicit"><data-type>BOOLEAN</data-type></column>
  </columns>
  <primary-key><primary-key-column>TrackId</primary-key-column></primary-key>
  <foreign-keys><foreign-key reference-table-name="Album"><fk-columns><fk-column>
    <fk-local-column>AlbumId</fk-local-column><fk-reference-column>AlbumId</fk-reference-column>
  </fk-column></fk-columns></foreign-key></foreign-keys></table>
</data-dictionary>
)";

// The schema's nine tables in the order Counts reports them, so counts[0] is Album, counts[1]
// Artist and counts[8] Track. WriteRoot maps only these names (plus SeqGenState) to the data
// source, and the export's argument list is built from them, so a table added to kShop but not
// here is neither mapped, counted nor exported.
const std::vector<std::string> kTables = {"Album",         "Artist",  "Department",
                                          "Employee",      "Measure", "Playlist",
                                          "PlaylistTrack", "Staff",   "Track"};

// The rows, written by hand as users write the import's files: a text with
// two or more colons after two colons of its own.
const char* const kSeed = R"(<?xml version="1.0" encoding="UTF-8"?>
<List>
  <Album AlbumId="1" Title="::Fauré: Requiem, Ravel: Pavane &amp; Others" ArtistId="2"/>
  <Album AlbumId="2" Title="::Symphony No. 104 in D Major &quot;London&quot;: IV. Finale: Spiritoso" ArtistId="2"/>
  <Album AlbumId="3" Title="Live: one colon" ArtistId="1"/>
  <Album AlbumId="4" Title="line one&#10;line two&#9;tab" ArtistId="3"/>
  <Artist ArtistId="1" Name="AC/DC" Active="true"/>
  <Artist ArtistId="2" Name="Fauré &amp; Ravel" Active="false"/>
  <Artist ArtistId="3" Name="Luís &quot;Lu&quot; &lt;Ole&gt; O'Brien"/>
  <Department DepartmentId="1" Name="Sales" HeadId="1"/>
  <Employee EmployeeId="1" Name="Boss" Hired="2003-05-01"/>
  <Employee EmployeeId="2" Name="Worker" ReportsTo="1" Hired="2004-02-29"/>
  <Measure MeasureId="1" TinyV="-5" UTinyV="200" SmallV="-32000" USmallV="65000"
           IntV="-2000000000" UIntV="4000000000" BigV="-9000000000000000000"
           UBigV="9000000000000000000" FloatV="1.5" DoubleV="2.71828182845905" RealV="2.25"
           DecimalV="12345.5" NumericV="-0.25" FixedV="fixed" VarV="Ölüdeniz 東京"
           DateV="2024-02-29" TimeV="23:59:58" StampV="2024-02-29 12:34:56" FlagV="false"
           BlobV="blob bytes" ClobV="::clob: with: colons" TextV="text &amp; &lt;more&gt;"/>
  <Measure MeasureId="2"/>
  <Playlist PlaylistId="1" Name="Mix"/>
  <PlaylistTrack PlaylistId="1" TrackId="1"/>
  <PlaylistTrack PlaylistId="1" TrackId="2"/>
  <Staff StaffId="1" Name="Ann"/>
  <Track TrackId="1" Name="::Track: one: two" AlbumId="1" Milliseconds="343719" Explicit="false"/>
  <Track TrackId="2" Name="Ölüdeniz" AlbumId="3" Milliseconds="400001" Explicit="true"/>
</List>
)";

// Each test runs once per engine given by GetParam. Before each one, a library root under root_
// points at that engine, and the engine holds none of the schema's tables.
class RealSchemaTest : public hvtest::EngineTest {
 protected:
  // The root is written and the work directory made before the drop. The drop leaves the engine
  // without the schema, so start-up or migrate in a test creates every table from nothing.
  void SetUp() override {
    hvtest::EngineTest::SetUp();
    // A fatal failure in the base set-up ends set-up here, before any file is written or any table
    // dropped.
    if (HasFatalFailure()) return;
    // The name "s" is the data source each table is mapped to in dsn_table_map.txt, and the first
    // field of connparams.txt.
    WriteRoot(root_.path(), details_, "s");
    hvtest::MakeDirs(dir_.Sub("work"));
    // DropSchema returns false only when connections cannot be established. The drops of tables
    // that do not exist are run without checking their results, so a first run on an empty engine
    // still passes.
    ASSERT_TRUE(DropSchema(details_));
  }
  void TearDown() override {
    // The library is shut down and the DSN map marked invalid even when a test failed between
    // InitTavrix and DeInitTavrix. The schema is then dropped only when notRunning_ is empty.
    DeInitTavrix();
    SetDSNMapValid(0, 0);
    if (notRunning_.empty()) DropSchema(details_);
  }

  // A library root on the engine: the shop dictionary, every table in the
  // data source named source.
  static void WriteRoot(const std::string& root, const hvtest::OdbcEngine& engine,
                        const std::string& source) {
    // The layout the library reads: data/ with the dictionary, its list, the table map, the
    // connection line and the load list, and logs/ for tavrix.log.
    const std::string data = root + "/data";
    hvtest::MakeDirs(data);
    hvtest::MakeDirs(root + "/logs");
    hvtest::WriteFile(data + "/shop.xml", kShop);
    hvtest::WriteFile(data + "/datadictionary.txt", "shop.xml\n");
    std::string map;
    // One line per table, then SeqGenState, each naming the data source. For source "s" these are
    // ten lines, from "Album s" to "Track s" and "SeqGenState s".
    for (const std::string& t : kTables) map += t + " " + source + "\n";
    map += "SeqGenState " + source + "\n";
    hvtest::WriteFile(data + "/dsn_table_map.txt", map);
    // A single space-separated connection line. An empty user or password is written as the
    // literal NULL so the fields keep their positions; with no user or password it reads "s 1
    // <dsn> NULL NULL x s ODBC <dbType> no".
    hvtest::WriteFile(data + "/connparams.txt",
                      source + " 1 " + engine.dsn + " " +
                          (engine.user.empty() ? "NULL" : engine.user) + " " +
                          (engine.password.empty() ? "NULL" : engine.password) + " x " + source +
                          " ODBC " + engine.dbType + " no\n");
    // Only Album and Artist are named here, which is why the save test loads Track itself before
    // deleting a row of it.
    hvtest::WriteFile(data + "/loadtablelist.txt", "Album\nArtist\n");
  }

  // Every table of the schema dropped, referencing tables first (the keys
  // of the cycle first of all).
  static bool DropSchema(const hvtest::OdbcEngine& engine) {
    // An extra data source named "drop" with an empty table list; it serves only to run the
    // statements below.
    hvtest::AddEngineDataSource(engine, "drop", {});
    if (!EstablishDBConnections()) return false;
    ConnectionHandle* c = GetConnectionHandle("drop");
    const std::string type = engine.dbType;
    // The cycle's keys would keep either table of it from going first.
    if (type == "MYSQL") ExecuteUpdate(c, "SET FOREIGN_KEY_CHECKS = 0");
    // On Firebird, every foreign-key constraint in the database is dropped first, which lets the
    // tables go in any order. TRIM removes the blank padding of the catalog's fixed-width names,
    // so the quoted names in the ALTER TABLE match the real ones.
    if (type == "FIREBIRD") {
      ExecuteUpdate(c,
                    "EXECUTE BLOCK AS DECLARE r VARCHAR(63); DECLARE k VARCHAR(63); BEGIN "
                    "FOR SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$CONSTRAINT_NAME) FROM "
                    "RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = 'FOREIGN KEY' INTO :r, "
                    ":k DO EXECUTE STATEMENT 'ALTER TABLE \"' || r || '\" DROP CONSTRAINT \"' "
                    "|| k || '\"'; END");
    }
    // Each table referring to another goes before the one it refers to: PlaylistTrack before Track
    // and Playlist, Track before Album, Album before Artist. Department and Staff can go only
    // because of the disabled checks, the dropped Firebird keys or PostgreSQL's CASCADE.
    // SeqGenState is dropped with them.
    for (const char* table : {"PlaylistTrack", "Track", "Album", "Artist", "Playlist", "Employee",
                              "Measure", "Department", "Staff", "SeqGenState"}) {
      const std::string drop = hvtest::DropTableSql(GetParam(), table);
      // On PostgreSQL, CASCADE also removes the foreign keys of other tables that point at the
      // table being dropped, which is what lets either table of the cycle go.
      ExecuteUpdate(c, (drop + (type == "PGSQL" ? " CASCADE" : "")).c_str());
    }
    // The checks are turned back on before the connection is handed back and closed.
    if (type == "MYSQL") ExecuteUpdate(c, "SET FOREIGN_KEY_CHECKS = 1");
    // Everything set up here is released, so the next AddEngineDataSource and
    // EstablishDBConnections start with no connections or data sources. The function returns true
    // even when a drop failed.
    ReleaseConnectionHandle("drop");
    CloseAllConnections();
    FreeAllConnParamsEntries();
    FreeAllDataSourceMapEntries();
    hvtest::RemoveEngineDataSources();
    return true;
  }

  // The tool on a root with the test's ODBC set-up, standard error joined.
  hvtest::RunResult Tool(const std::string& root, const std::vector<std::string>& args) {
    // The shell execs "$0", the binary, with "$@", the rest of the arguments. Its exit status is
    // therefore the tool's own, and 2>&1 puts error messages into the output the tests search.
    // Tool(root, {"diff"}) runs TAVRIX_BINARY --root <root> diff in the work directory.
    std::vector<std::string> all = {"-c", "exec \"$0\" \"$@\" 2>&1", TAVRIX_BINARY, "--root", root};
    all.insert(all.end(), args.begin(), args.end());
    return hvtest::RunProgram("/bin/sh", all, dir_.Sub("work"), {});
  }

  // Rows of each table through a connection of its own.
  std::vector<int64_t> Counts(const hvtest::OdbcEngine& engine) {
    // Counting uses a separate data source, "count", with no tables of its own. EXPECT_TRUE is
    // used because the function returns a value, so a failed connection still lets the counts be
    // taken.
    hvtest::AddEngineDataSource(engine, "count", {});
    EXPECT_TRUE(EstablishDBConnections());
    std::vector<int64_t> counts;
    for (const std::string& t : kTables) counts.push_back(hvtest::RowsOf("count", t));
    CloseAllConnections();
    hvtest::RemoveEngineDataSources();
    return counts;
  }

  // Returns false only for SQLITE; the start-up test then skips the inserts that expect a
  // reference to be refused.
  bool ChecksReferences() const { return std::string(details_.dbType) != "SQLITE"; }

  // An export file's rows, sorted (engines return rows in their own order);
  // decimals without the zeros an engine's scale pads them with.
  static std::vector<std::string> SortedRows(const std::string& path) {
    std::istringstream in(hvtest::ReadFile(path));
    std::vector<std::string> rows;
    // Group 1 keeps the attribute name, the sign, the integer digits, the dot and the shortest run
    // of fraction digits before the trailing zeros. The replacement writes it back with its
    // closing quote, so DecimalV="12345.5000" becomes DecimalV="12345.5" and NumericV="-0.250"
    // becomes NumericV="-0.25". A value with no trailing zero is left as it is.
    static const std::regex kDecimal(R"re(((?:DecimalV|NumericV)="-?[0-9]+\.[0-9]*?)0+")re");
    for (std::string line; std::getline(in, line);) {
      // rfind with position 0 tests whether the line starts with two spaces and "<". Only the row
      // elements do, so the XML declaration and the List wrapper are left out.
      if (line.rfind("  <", 0) == 0) rows.push_back(std::regex_replace(line, kDecimal, "$1\""));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // The library root of each test: WriteRoot fills it in SetUp, and InitTavrix and Tool are
  // pointed at it.
  hvtest::TempDir root_;
};

TEST_P(RealSchemaTest, StartUpCreatesTheTablesInTheOrderTheirReferencesNeed) {
  // On failure the log is printed so the reason start-up refused is shown.
  ASSERT_TRUE(InitTavrix(root_.path().c_str()))
      << hvtest::ReadFile(root_.path() + "/logs/tavrix.log");
  const std::string log = hvtest::ReadFile(root_.path() + "/logs/tavrix.log");
  // Neither message may appear: no table failed to be created and no key failed to be added,
  // whatever the order in which the tables are listed.
  EXPECT_EQ(log.find("cannot be created"), std::string::npos) << log;
  EXPECT_EQ(log.find("cannot be added"), std::string::npos) << log;
  DeInitTavrix();
  // Counted after shutdown through Counts' own connection. Every table must exist, which a failed
  // count would show, and be empty.
  for (int64_t rows : Counts(details_)) EXPECT_EQ(rows, 0);
  // The key that closed the cycle was added after both tables existed.
  if (ChecksReferences()) {
    hvtest::AddEngineDataSource(details_, "k", {});
    ASSERT_TRUE(EstablishDBConnections());
    // The positional VALUES follow kShop's column order: Staff (StaffId, Name, DepartmentId) and
    // Employee (EmployeeId, Name, ReportsTo, Hired). A missing department 99 or manager 99 must be
    // refused, and a NULL reference accepted.
    EXPECT_FALSE(hvtest::ExecOn("k", "INSERT INTO Staff VALUES (9, 'x', 99)"));
    EXPECT_TRUE(hvtest::ExecOn("k", "INSERT INTO Staff VALUES (9, 'x', NULL)"));
    EXPECT_FALSE(hvtest::ExecOn("k", "INSERT INTO Employee VALUES (9, 'x', 99, NULL)"));
    CloseAllConnections();
    hvtest::RemoveEngineDataSources();
  }
  // diff on a schema just created by start-up is expected to exit with status 0.
  EXPECT_EQ(Tool(root_.path(), {"diff"}).status, 0);
}

TEST_P(RealSchemaTest, SavingSeveralTablesWritesReferencedRowsFirst) {
  ASSERT_TRUE(InitTavrix(root_.path().c_str()));
  // A new artist and her new album, the album's table loaded first.
  const std::string rows =
      "<List><Album AlbumId=\"7\" Title=\"First\" ArtistId=\"7\"/>"
      "<Track TrackId=\"7\" Name=\"Opening\" AlbumId=\"7\"/>"
      "<Artist ArtistId=\"7\" Name=\"New\" Active=\"true\"/></List>";
  // The buffer holds Album, Track and Artist in that order, the referenced Artist last. The length
  // is cast to the int32_t that the loader takes.
  ASSERT_TRUE(LoadTableDataFromXMLBuffer(rows.c_str(), static_cast<int32_t>(rows.size())));
  EXPECT_TRUE(SaveAllTables());
  TavrixSaveFailure failure{};
  // When a save failure is recorded, its table and key are printed.
  EXPECT_FALSE(GetLastSaveFailure(&failure)) << failure.table << " " << failure.key;
  DeInitTavrix();
  const std::vector<int64_t> counts = Counts(details_);
  EXPECT_EQ(counts[0], 1) << "Album";
  EXPECT_EQ(counts[1], 1) << "Artist";
  EXPECT_EQ(counts[8], 1) << "Track";

  // The tracks and the album go before the artist they refer to.
  ASSERT_TRUE(InitTavrix(root_.path().c_str()));
  // Track is not in loadtablelist.txt, so it is loaded here before its row is deleted.
  ASSERT_TRUE(LoadTable("Track"));
  // The rows are deleted, and the names passed, starting with the referenced Artist. For every
  // count to reach zero, SaveTablesTogether has to delete Track's row, then Album's, then
  // Artist's.
  ASSERT_TRUE(DeleteRowObjectByCriteria("Artist", "ArtistId = 7"));
  ASSERT_TRUE(DeleteRowObjectByCriteria("Album", "AlbumId = 7"));
  ASSERT_TRUE(DeleteRowObjectByCriteria("Track", "TrackId = 7"));
  const char* names[] = {"Artist", "Album", "Track"};
  EXPECT_TRUE(SaveTablesTogether(names, 3));
  DeInitTavrix();
  for (int64_t count : Counts(details_)) EXPECT_EQ(count, 0);
}

// Created by the command, filled from an export of SQLite, and compared
// value by value; an import that fails in its last table writes nothing.
TEST_P(RealSchemaTest, AnExportOfSqliteComesBackWholeInEveryEngine) {
  std::string notRunning;
  // A SQLite engine is used as the source of the export whatever engine is under test; its
  // notRunning message is not checked.
  const hvtest::OdbcEngine lite = hvtest::EngineDetails(Engine::kSqlite, &notRunning);
  // A second root, "lite", on SQLite, with its schema dropped and then created by migrate --apply
  // instead of by start-up.
  const std::string source = dir_.Sub("lite");
  WriteRoot(source, lite, "s");
  ASSERT_TRUE(DropSchema(lite));
  hvtest::RunResult r = Tool(source, {"migrate", "--apply"});
  ASSERT_EQ(r.status, 0) << r.out;
  hvtest::WriteFile(dir_.Sub("seed.xml"), kSeed);
  r = Tool(source, {"import", dir_.Sub("seed.xml")});
  ASSERT_EQ(r.status, 0) << r.out;
  // Arguments "export", the nine tables, "-o" and the output path. The path is the last element,
  // which is replaced later to export again from the engine under test.
  std::vector<std::string> args = {"export"};
  for (const std::string& t : kTables) args.push_back(t);
  args.push_back("-o");
  args.push_back(dir_.Sub("lite.xml"));
  r = Tool(source, args);
  ASSERT_EQ(r.status, 0) << r.out;
  // The texts as they were written, not only the same on both sides.
  const std::string exported = hvtest::ReadFile(dir_.Sub("lite.xml"));
  for (const char* text :
       {"Title=\"::Fauré: Requiem, Ravel: Pavane &amp; Others\"",
        "Title=\"::Symphony No. 104 in D Major &quot;London&quot;: IV. Finale: Spiritoso\"",
        "Title=\"Live: one colon\"", "Title=\"line one&#10;line two&#9;tab\"",
        "Name=\"Luís &quot;Lu&quot; &lt;Ole&gt; O'Brien\"", "Active=\"false\"", "Active=\"true\"",
        "VarV=\"Ölüdeniz 東京\"", "ClobV=\"::clob: with: colons\"", "FlagV=\"false\""}) {
    EXPECT_NE(exported.find(text), std::string::npos) << text << "\n" << exported;
  }
  // For the SQLite parameter, the engine under test is emptied here so the migrate below creates
  // the schema from no tables; the export file already holds the rows.
  if (GetParam() == Engine::kSqlite) {
    ASSERT_TRUE(DropSchema(details_));
  }

  r = Tool(root_.path(), {"migrate", "--apply"});
  ASSERT_EQ(r.status, 0) << r.out;
  // One duplicate in the last table of the file's reference order: nothing
  // of the import is written.
  std::string broken = exported;
  // The line is inserted in front of its own copy, giving PlaylistTrack a duplicate key. The
  // import must exit with 3, name the row, and leave every table, including those imported before
  // it, with no rows.
  const std::string line = "  <PlaylistTrack PlaylistId=\"1\" TrackId=\"2\"/>\n";
  const size_t at = broken.find(line);
  ASSERT_NE(at, std::string::npos) << exported;
  broken.insert(at, line);
  hvtest::WriteFile(dir_.Sub("broken.xml"), broken);
  r = Tool(root_.path(), {"import", dir_.Sub("broken.xml")});
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_NE(r.out.find("PlaylistTrack: the row PlaylistId=1, TrackId=2 (duplicate"),
            std::string::npos)
      << r.out;
  for (int64_t count : Counts(details_)) EXPECT_EQ(count, 0) << r.out;

  r = Tool(root_.path(), {"import", dir_.Sub("lite.xml")});
  ASSERT_EQ(r.status, 0) << r.out;
  // The "-o" path is replaced, so the same tables are exported from the engine under test into
  // again.xml.
  args[args.size() - 1] = dir_.Sub("again.xml");
  r = Tool(root_.path(), args);
  ASSERT_EQ(r.status, 0) << r.out;
  // Sorting and trimming decimal zeros makes the comparison independent of each engine's row order
  // and scale. Everything else must match the SQLite export text for text.
  EXPECT_EQ(SortedRows(dir_.Sub("again.xml")), SortedRows(dir_.Sub("lite.xml")));
  r = Tool(root_.path(), {"--format", "json", "select", "Artist", "ArtistId = 2"});
  // The seed gives ArtistId 2 Active="false", which the JSON output must show as a boolean.
  EXPECT_NE(r.out.find("\"Active\": false"), std::string::npos) << r.out;
  // A criterion comparing a boolean column with 1 must be accepted on every engine; only the
  // status is checked.
  r = Tool(root_.path(), {"select", "Track", "Explicit = 1"});
  EXPECT_EQ(r.status, 0) << r.out;
  // TearDown drops only the engine under test, so the SQLite schema made by this test is dropped
  // here for the other engines.
  if (GetParam() != Engine::kSqlite) DropSchema(lite);
}

// A dictionary written from the catalog of a database the shop schema
// made: it checks clean, diff finds nothing, and every row reads back.
TEST_P(RealSchemaTest, ADictionaryFromTheCatalogReadsEveryRowBack) {
  // The schema is created by migrate on the test's own root and filled with the seed before its
  // catalog is read.
  ASSERT_EQ(Tool(root_.path(), {"migrate", "--apply"}).status, 0);
  hvtest::WriteFile(dir_.Sub("seed.xml"), kSeed);
  hvtest::RunResult r = Tool(root_.path(), {"import", dir_.Sub("seed.xml")});
  ASSERT_EQ(r.status, 0) << r.out;

  // A second root on the same connection. The dictionary command, run on the first root, writes
  // catalog.xml and overwrites the table map that WriteRoot put there.
  const std::string adopted = dir_.Sub("adopted");
  WriteRoot(adopted, details_, "s");
  r = Tool(root_.path(), {"dictionary", "-o", adopted + "/data/catalog.xml", "--map",
                          adopted + "/data/dsn_table_map.txt"});
  ASSERT_EQ(r.status, 0) << r.out;
  // The adopted root now reads catalog.xml instead of shop.xml, and its load list names no table.
  hvtest::WriteFile(adopted + "/data/datadictionary.txt", "catalog.xml\n");
  hvtest::WriteFile(adopted + "/data/loadtablelist.txt", "");
  r = Tool(adopted, {"check"});
  EXPECT_EQ(r.status, 0) << r.out << hvtest::ReadFile(adopted + "/data/catalog.xml");
  r = Tool(adopted, {"diff"});
  EXPECT_EQ(r.status, 0) << r.out;
  r = Tool(adopted, {"tables"});
  for (const std::string& t : kTables) {
    // The name as the catalog spells it: PlaylistTrack becomes playlisttrack on PostgreSQL and
    // PLAYLISTTRACK on Firebird.
    std::string name = t;
    // PostgreSQL keeps unquoted names in lower case and Firebird in capitals,
    // and their catalogs say so.
    if (GetParam() == Engine::kPostgres) {
      for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    if (GetParam() == Engine::kFirebird) {
      for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    // The trailing space keeps "Playlist" from being found inside "PlaylistTrack ".
    EXPECT_NE(r.out.find(name + " "), std::string::npos) << name << "\n" << r.out;
    // The same table is read through both roots as CSV: by its dictionary name on the first and by
    // its catalog name on the adopted one.
    const hvtest::RunResult mine = Tool(root_.path(), {"--format", "csv", "select", t});
    const hvtest::RunResult theirs = Tool(adopted, {"--format", "csv", "select", name});
    ASSERT_EQ(theirs.status, 0) << theirs.out;
    std::istringstream a(mine.out), b(theirs.out);
    std::vector<std::string> left, right;
    for (std::string l; std::getline(a, l);) left.push_back(l);
    for (std::string l; std::getline(b, l);) right.push_back(l);
    // The same values row by row; the header as the catalog spells the
    // column names.
    for (std::vector<std::string>* side : {&left, &right}) {
      if (side->empty()) continue;
      // Only the first line, the header, is lower-cased, on both sides. An empty output has no
      // header and is skipped.
      for (char& c : side->front()) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    // MariaDB's booleans are tinyint columns and Firebird's (in the
    // dialect's tables) SMALLINT, and their catalogs say so: the adopted
    // dictionary reads them as the numbers their clients show.
    if (GetParam() == Engine::kMariaDb || GetParam() == Engine::kFirebird) {
      // A field that is exactly true or false, at the start of a line or after a comma, and
      // followed by a comma or the \r that getline leaves on each line. In the replacement, $01 is
      // group 1 (the comma or nothing) followed by a literal digit, so ",true\r" becomes ",1\r".
      // Only the shop side is rewritten.
      static const std::regex kTrue("(^|,)true(?=,|\r)"), kFalse("(^|,)false(?=,|\r)");
      for (std::string& row : left)
        row = std::regex_replace(std::regex_replace(row, kTrue, "$011"), kFalse, "$010");
    }
    EXPECT_EQ(left, right) << t;
  }
}

// Each test of the suite runs once for every engine from AllEngines, named by EngineTestName.
INSTANTIATE_TEST_SUITE_P(Engines, RealSchemaTest, hvtest::AllEngines(), hvtest::EngineTestName);

}  // namespace
