// Providers, data sources, the data-source map and the connection pool.
// Connections are real: SQLite through its ODBC driver, in a file database.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "database/db_init.h"
#include "database/db_provider.h"
#include "database/odbc_provider.h"
#include "datastore/startup.h"
#include "model/column_value.h"
#include "runtime/datetime.h"
#include "tests/support/log_capture.h"
#include "tests/support/odbc_env.h"
#include "tests/support/test_support.h"

namespace {

using hvtest::CountOf;

// Every test starts and ends with empty lists and the ODBC provider loaded
// in slot 0 only.
class ProviderTest : public ::testing::Test {
 protected:
  // SetUp runs in a fixed order. It prepares the ODBC test directory, clears anything a failed
  // earlier test left behind, then registers ODBC before loading it by name so that it occupies
  // slot 0. The connection lists are then initialised over that provider.
  void SetUp() override {
    hvtest::OdbcTestDirectory();
    ResetAll();
    RegisterODBCProvider();
    ASSERT_TRUE(LoadProvider("ODBC"));
    InitConnectionLists();
    // Setup messages are discarded here so that each test's first Take returns only what the test
    // itself logged.
    log_.Take();
  }
  void TearDown() override {
    ResetAll();
    // The fallback test sets a root inside its own temporary directory, so the root is cleared
    // here and later tests do not search a directory that is about to be deleted.
    SetTavrixRoot(nullptr);
  }
  // Connections are closed first, while their provider is still loaded; CloseDBConnection fails
  // when the slot is empty, as the execution test shows. Providers are then unloaded one at a time
  // until slot 0 reads empty.
  static void ResetAll() {
    CloseAllConnections();
    FreeAllConnParamsEntries();
    FreeAllDataSourceMapEntries();
    while (GetLoadedProvider(0)) UnloadProvider(GetLoadedProvider(0)->name);
  }

  // A SQLite data source in the test odbc.ini.
  static ConnParamsEntry* SqliteSource(const char* name) {
    // The arguments are, in order: DSN, user, password, connection name, use-connection-string
    // flag, connection string, provider and database type. The caller frees the entry with
    // FreeConnParamsEntry unless it hands it to AddConnParamsEntry.
    return CreateConnParamsEntry("tavrix_sqlite", nullptr, nullptr, name, 0, nullptr, "ODBC",
                                 "SQLITE");
  }

  // Every case reuses the same file name, so it is overwritten, and log messages cite that bare
  // name with a line number.
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = dir_.Sub(name);
    hvtest::WriteFile(path, content);
    return path;
  }

  hvtest::TempDir dir_;
  // Declared after dir_, so the temporary directory is built before the capture that takes its
  // path.
  hvtest::LogCapture log_{dir_.path(), 4};
};

// --- connparams.txt --------------------------------------------------------

struct Source {
  // String copies of a ConnParamsEntry, so whole records compare field by field, with absent
  // values shown as "(none)".
  std::string dsn, user, password, name, connectionString, provider, dbType;
  bool useConnectionString;
};

// Keeps null apart from empty: a "YES" flag with nothing after it yields "", while a "no" record
// leaves the connection string null, shown as "(none)".
std::string Text(const char* text) { return text ? text : "(none)"; }

std::vector<Source> LoadedSources() {
  std::vector<Source> out;
  Vector* list = GetConnParamsList();
  for (int32_t i = 0; i < list->count; ++i) {
    // Each list element's data is a ConnParamsEntry pointer, read in load order.
    auto* e = static_cast<ConnParamsEntry*>(ElementAt(list, i)->data);
    out.push_back({Text(e->dsn), Text(e->userId), Text(e->password), Text(e->connectionName),
                   Text(e->connectionString), Text(e->providerName), Text(e->dbType),
                   e->useConnectionString != 0});
  }
  return out;
}

TEST_F(ProviderTest, ConnParamsFileIsReadAsTenTokensAndTheRestOfTheLine) {
  const std::string longToken(256, 'x');
  const std::string longRest(254, 'c');
  struct Case {
    const char* label;
    std::string file;
    std::vector<Source> expected;
    const char* logged;  // an ERROR text expected in the log, or none
  };
  // As the expected values show, the third token is the DSN, the fourth the user, the fifth the
  // password, the seventh the connection name, the eighth the provider, the ninth the type and the
  // tenth the yes/no flag. The first, second and sixth tokens reach no field, and only the exact
  // text NULL means no password. Under yes, one separator character is skipped and the rest of the
  // line is the connection string, so "Yes  two blanks" keeps " two blanks".
  const std::vector<Case> cases = {
      {"plain record",
       "db 1 Sales u p x main ODBC MYSQL no\n",
       {{"Sales", "u", "p", "main", "(none)", "ODBC", "MYSQL", false}},
       nullptr},
      {"NULL is no password, null is one",
       "db 1 A u NULL x a ODBC PGSQL no\ndb 2 B u null x b ODBC PGSQL NO\n",
       {{"A", "u", "(none)", "a", "(none)", "ODBC", "PGSQL", false},
        {"B", "u", "null", "b", "(none)", "ODBC", "PGSQL", false}},
       nullptr},
      {"yes in any case takes the rest of the line after one character",
       "db 1 A u p x a ODBC SQLITE yes DRIVER={SQLite3};Database=/tmp/a b.db\n"
       "db 1 B u p x b ODBC SQLITE Yes  two blanks\n"
       "db 1 C u p x c ODBC SQLITE YES\n",
       {{"A", "u", "p", "a", "DRIVER={SQLite3};Database=/tmp/a b.db", "ODBC", "SQLITE", true},
        {"B", "u", "p", "b", " two blanks", "ODBC", "SQLITE", true},
        {"C", "u", "p", "c", "", "ODBC", "SQLITE", true}},
       nullptr},
      {"tokens across blanks, tabs and lines; CRLF endings",
       "db\t1  A\nu p\r\n x a ODBC FIREBIRD no\r\n",
       {{"A", "u", "p", "a", "(none)", "ODBC", "FIREBIRD", false}},
       nullptr},
      {"a last record ending right after its tenth token is lost",
       "db 1 A u p x a ODBC MYSQL no\ndb 1 B u p x b ODBC MYSQL no",
       {{"A", "u", "p", "a", "(none)", "ODBC", "MYSQL", false}},
       nullptr},
      {"an incomplete record ends the reading, and says where",
       "db 1 A u p x a ODBC MYSQL no\ndb 1 B u\n",
       {{"A", "u", "p", "a", "(none)", "ODBC", "MYSQL", false}},
       "connparams.txt:2: a data source needs ten fields and a connection string"},
      {"the second token must be a number",
       "db one A u p x a ODBC MYSQL no\n",
       {},
       "connparams.txt:1: the second field \"one\" is not a number: the line is left out"},
      {"a line with a bad number is left out and the next is read",
       "\ndb 1 A u p x a ODBC MYSQL no\ndb 1x B u p x b ODBC MYSQL no\ndb 3 C u p x c ODBC MYSQL "
       "no\n",
       {{"A", "u", "p", "a", "(none)", "ODBC", "MYSQL", false},
        {"C", "u", "p", "c", "(none)", "ODBC", "MYSQL", false}},
       "connparams.txt:3: the second field \"1x\" is not a number"},
      {"a token over 255 characters is refused, not cut",
       "db 1 A u p x a ODBC MYSQL no\ndb 1 " + longToken + " u p x b ODBC MYSQL no\n",
       {{"A", "u", "p", "a", "(none)", "ODBC", "MYSQL", false}},
       "token longer than 255 characters"},
      {"a connection string over 253 characters is refused, not cut",
       "db 1 A u p x a ODBC MYSQL yes " + longRest + "\n",
       {},
       "connection string longer than 253 characters"},
      {"an empty file", "", {}, nullptr},
  };
  // The list is emptied before each case so records from earlier cases do not pile up in the
  // comparison.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FreeAllConnParamsEntries();
    // Loading still returns true when records are rejected or reading stops early; only a file
    // that cannot be opened gives false.
    EXPECT_TRUE(LoadConnParamsEntryFromFile(Write("connparams.txt", c.file).c_str()));
    const std::vector<Source> loaded = LoadedSources();
    ASSERT_EQ(loaded.size(), c.expected.size());
    for (size_t i = 0; i < loaded.size(); ++i) {
      const Source& got = loaded[i];
      const Source& want = c.expected[i];
      EXPECT_EQ(got.dsn, want.dsn);
      EXPECT_EQ(got.user, want.user);
      EXPECT_EQ(got.password, want.password);
      EXPECT_EQ(got.name, want.name);
      EXPECT_EQ(got.useConnectionString, want.useConnectionString);
      EXPECT_EQ(got.connectionString, want.connectionString);
      EXPECT_EQ(got.provider, want.provider);
      EXPECT_EQ(got.dbType, want.dbType);
    }
    // Take returns the log so far and empties it, so each case sees only its own messages.
    const std::string log = log_.Take();
    if (c.logged) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    } else {
      // A case with no expected message must log no error of any kind, not just miss a particular
      // text.
      EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }
  }
}

TEST_F(ProviderTest, DataFilesFallBackToTheLibraryRootAndReportWhenMissing) {
  // With no root set, a missing file returns false and logs exactly one error per file.
  EXPECT_FALSE(LoadConnParamsEntryFromFile(dir_.Sub("nowhere/connparams.txt").c_str()));
  EXPECT_FALSE(LoadDataSourceMapEntryFromFile(dir_.Sub("nowhere/dsn_table_map.txt").c_str()));
  std::string log = log_.Take();
  EXPECT_EQ(CountOf(log, "[ERROR] Cannot open Connection Parameters File.\n"), 1u) << log;
  EXPECT_EQ(CountOf(log, "[ERROR] Cannot open DataSourceMap Entry File.\n"), 1u) << log;

  hvtest::MakeDirs(dir_.Sub("root/data"));
  Write("root/data/connparams.txt", "db 1 A u p x a ODBC MYSQL no\n");
  Write("root/data/dsn_table_map.txt", "Orders a\n");
  const std::string root = dir_.Sub("root");
  // With a root set, the same missing paths are looked up again under the root's data directory,
  // as the DEBUG Opening lines show.
  SetTavrixRoot(root.c_str());
  EXPECT_TRUE(LoadConnParamsEntryFromFile(dir_.Sub("nowhere/connparams.txt").c_str()));
  EXPECT_TRUE(LoadDataSourceMapEntryFromFile(dir_.Sub("nowhere/dsn_table_map.txt").c_str()));
  log = log_.Take();
  EXPECT_NE(log.find("[DEBUG] Opening " + root + "/data/connparams.txt\n"), std::string::npos);
  EXPECT_NE(log.find("[DEBUG] Opening " + root + "/data/dsn_table_map.txt\n"), std::string::npos);
  // With only one source loaded, its name is the default connection name.
  EXPECT_STREQ(GetDefaultConnectionName(), "a");
  // The table is found as "Orders" although it is asked for in lower case.
  EXPECT_STREQ(GetDataSourceName("orders"), "a");
}

TEST_F(ProviderTest, DataSourceMapPairsTablesWithConnectionsIgnoringTheTableNamesCase) {
  // Pairs are read as a stream of whitespace-separated tokens, so one line can hold two pairs, as
  // the second line does. "Lonely" has no partner before the end of the file.
  EXPECT_TRUE(LoadDataSourceMapEntryFromFile(
      Write("dsn_table_map.txt", "Customer main\n\tOrders  main Customer other\nLonely").c_str()));
  EXPECT_STREQ(GetDataSourceName("CUSTOMER"), "main");  // the first of a table listed twice
  EXPECT_STREQ(GetDataSourceName("orders"), "main");
  // Clears the load messages so that only the failed lookup's error is checked next.
  log_.Take();
  EXPECT_EQ(GetDataSourceName("Lonely"), nullptr);
  EXPECT_NE(log_.Take().find("[ERROR] No DataSourceMap Entry for Table name Lonely \n"),
            std::string::npos);
  // Deletion also ignores case, and only the first "Customer" pair goes, so the later pair mapping
  // it to "other" becomes the match.
  EXPECT_TRUE(DeleteDataSourceMapEntry("customer"));
  EXPECT_STREQ(GetDataSourceName("Customer"), "other");

  // Mistakes name their line.
  FreeAllDataSourceMapEntries();
  EXPECT_TRUE(LoadDataSourceMapEntryFromFile(
      Write("bad_map.txt", "A a\nB\nc\nOrder-Lines d\nLast").c_str()));
  const std::string mistakes = log_.Take();
  EXPECT_NE(mistakes.find("bad_map.txt:2: table B and its data source c are not on one line"),
            std::string::npos)
      << mistakes;
  EXPECT_NE(mistakes.find("bad_map.txt:4: table name \"Order-Lines\" is not an identifier"),
            std::string::npos);
  EXPECT_NE(mistakes.find("bad_map.txt:5: table Last has no data source: the file ends first"),
            std::string::npos);

  // A name over 255 characters is refused, not cut, and ends the reading.
  FreeAllDataSourceMapEntries();
  // The 256-character name on the second line stops the reading, so "A" before it is kept and "C"
  // after it is never stored.
  EXPECT_TRUE(LoadDataSourceMapEntryFromFile(
      Write("long_map.txt", "A a\n" + std::string(256, 'T') + " b\nC c\n").c_str()));
  EXPECT_NE(log_.Take().find("token longer than 255 characters"), std::string::npos);
  EXPECT_STREQ(GetDataSourceName("A"), "a");
  EXPECT_EQ(GetDataSourceName("C"), nullptr);
}

TEST_F(ProviderTest, DataSourceLookupsMatchConnectionNamesExactly) {
  ASSERT_TRUE(AddConnParamsEntry(
      CreateConnParamsEntry("d", "u", nullptr, "Main", 0, nullptr, "ODBC", "PGSQL")));
  // Unlike table names, connection names are matched with case: "main" misses "Main".
  EXPECT_NE(GetConnParamsEntry("Main"), nullptr);
  EXPECT_EQ(GetConnParamsEntry("main"), nullptr);
  EXPECT_STREQ(GetDBType("Main"), "PGSQL");
  EXPECT_STREQ(GetProviderName("Main"), "ODBC");
  log_.Take();
  // A failed type lookup returns null and logs an error naming the connection that was asked for.
  EXPECT_EQ(GetDBType("main"), nullptr);
  EXPECT_NE(log_.Take().find("[ERROR] dbConnPtr is NULL for Connection Name main \n"),
            std::string::npos);
  EXPECT_FALSE(DeleteConnParamsEntry("main"));
  EXPECT_TRUE(DeleteConnParamsEntry("Main"));
  // With the only entry deleted, there is no default connection name left.
  EXPECT_EQ(GetDefaultConnectionName(), nullptr);
}

// --- the provider registry -------------------------------------------------

TEST_F(ProviderTest, InitDBProviderLoadsOdbcAloneAndRefusesASecondCall) {
  // SetUp has already loaded ODBC, so the registry is emptied before InitDBProvider is tried on a
  // clean slate.
  ResetAll();
  log_.Take();
  EXPECT_TRUE(InitDBProvider());
  EXPECT_EQ(GetLoadedProvider(0), GetODBCProvider());
  EXPECT_EQ(GetLoadedProvider(1), nullptr);  // no provider is registered as SQLITE
  EXPECT_EQ(FindProviderIndex("ODBC"), 0);
  // Provider names are matched with case, so "odbc" is not found.
  EXPECT_EQ(FindProviderIndex("odbc"), -1);
  // With ODBC in slot 0 and nothing else loaded, slot 1 is the first free one.
  EXPECT_EQ(FindFreeProviderSlot(), 1);
  EXPECT_FALSE(InitDBProvider());
  EXPECT_NE(log_.Take().find("[ERROR] InitDBProvider Failed as already initialized\n"),
            std::string::npos);

  // With no data sources at all, loading fails with the general message. Once a MYSQL source
  // exists, the failure names that type, since no provider for it is loaded.
  EXPECT_FALSE(LoadDataSourceProvider());
  EXPECT_NE(log_.Take().find("[ERROR] Cannot Load DB provider.\n"), std::string::npos);
  ASSERT_TRUE(AddConnParamsEntry(
      CreateConnParamsEntry("d", nullptr, nullptr, "a", 0, nullptr, "ODBC", "MYSQL")));
  // Only ODBC is loaded, so the MYSQL source's type finds no provider.
  EXPECT_FALSE(LoadDataSourceProvider());
  EXPECT_NE(log_.Take().find("[ERROR] Cannot Load MYSQL provider.\n"), std::string::npos);
}

TEST_F(ProviderTest, ExecutionWithoutConnectionOrTextFailsWithItsMessage) {
  // A real connection is opened so the missing-text cases can reach their text check with a valid
  // handle.
  ConnParamsEntry* source = SqliteSource("a");
  ConnectionHandle* connection = OpenDBConnection(source);
  ASSERT_NE(connection, nullptr);
  struct Case {
    const char* label;
    bool ok;
    const char* message;
  };
  // All eight calls run while the vector is built, before the log is taken, so one log holds every
  // message. The no-text messages have two spaces after the tag.
  const std::vector<Case> cases = {
      {"update", ExecuteUpdate(nullptr, "X") == 0,
       "[ERROR] ConnectionHandle NULL in ExecuteUpdate for Query X \n"},
      {"update blob", ExecuteUpdateBlob(nullptr, "X", nullptr, nullptr) == 0,
       "[ERROR] ConnectionHandle NULL in ExecuteUpdateBlob for Query X \n"},
      {"query", ExecuteQuery(nullptr, "X") == nullptr,
       "[ERROR] ConnectionHandle NULL in ExecuteQuery for Query X \n"},
      {"query blob", ExecuteQueryBlob(nullptr, "X", nullptr, nullptr) == nullptr,
       "[ERROR] ConnectionHandle NULL in ExecuteQueryBlob for Query X \n"},
      {"update text", ExecuteUpdate(connection, nullptr) == 0,
       "[ERROR]  No Query To be Updated \n"},
      {"update blob text", ExecuteUpdateBlob(connection, nullptr, nullptr, nullptr) == 0,
       "[ERROR]  No Query To be Updated \n"},
      {"query text", ExecuteQuery(connection, nullptr) == nullptr,
       "[ERROR]  No Query To be Executed \n"},
      {"query blob text", ExecuteQueryBlob(connection, nullptr, nullptr, nullptr) == nullptr,
       "[ERROR]  No Query To be Executed \n"},
  };
  const std::string log = log_.Take();
  for (const Case& c : cases) {
    EXPECT_TRUE(c.ok) << c.label;
    EXPECT_NE(log.find(c.message), std::string::npos) << c.label << "\n" << log;
  }
  // An empty provider slot fails without a message.
  UnloadProvider("ODBC");
  // With slot 0 empty, calls through the connection return 0 or false and log nothing.
  EXPECT_EQ(ExecuteUpdate(connection, "SELECT 1"), 0);
  EXPECT_EQ(BeginTransaction(connection), 0);
  EXPECT_FALSE(CloseDBConnection(connection));
  EXPECT_EQ(log_.Take().find("[ERROR]"), std::string::npos);
  // Reloading ODBC makes the same handle closable again, so its native connection is not left
  // open.
  ASSERT_TRUE(LoadProvider("ODBC"));
  EXPECT_TRUE(CloseDBConnection(connection));
  // The entry was never added to the list, so the test frees it itself.
  FreeConnParamsEntry(source);
}

TEST_F(ProviderTest, ConnectingNeedsADataSourceNameAndReportsTheDriversRefusal) {
  ConnParamsEntry* noDsn = CreateConnParamsEntry(
      nullptr, nullptr, nullptr, "a", 1, "DRIVER={SQLite3};Database=/tmp/x.db", "ODBC", "SQLITE");
  // A connection string is given and flagged, yet opening fails without a DSN.
  EXPECT_EQ(OpenDBConnection(noDsn), nullptr);
  EXPECT_NE(log_.Take().find("[ERROR] ODBC connection Parameter missing\n"), std::string::npos);
  ConnParamsEntry* unknown =
      CreateConnParamsEntry("no_such_dsn", "u", "p", "a", 0, nullptr, "ODBC", "SQLITE");
  // The driver itself refuses a DSN that is missing from the test odbc.ini.
  EXPECT_EQ(OpenDBConnection(unknown), nullptr);
  EXPECT_NE(log_.Take().find("[ERROR] Connecting to driver failed\n"), std::string::npos);
  ConnParamsEntry* otherProvider =
      CreateConnParamsEntry("tavrix_sqlite", nullptr, nullptr, "a", 0, nullptr, "JDBC", "SQLITE");
  // No JDBC provider is loaded, so opening returns null.
  EXPECT_EQ(OpenDBConnection(otherProvider), nullptr);
  // None of these entries were added to the list, so each is freed here.
  FreeConnParamsEntry(noDsn);
  FreeConnParamsEntry(unknown);
  FreeConnParamsEntry(otherProvider);
}

// --- the pool ----------------------------------------------------------------

// Takes a connection on a thread of its own and keeps it (no release).
ConnectionHandle* TakeOnAnotherThread(const char* name) {
  ConnectionHandle* taken = nullptr;
  // The thread is joined before returning, so taken has been written. Its connection stays held by
  // a thread that has already ended.
  std::thread([&] { taken = GetConnectionHandle(name); }).join();
  return taken;
}

TEST_F(ProviderTest, OneConnectionIsSharedByAllThreads) {
  ASSERT_TRUE(AddConnParamsEntry(SqliteSource("a")));
  // EstablishDBConnections opens one connection per data source and marks it shared rather than
  // owned by one thread.
  ASSERT_TRUE(EstablishDBConnections());
  EXPECT_NE(log_.Take().find("[DEBUG]  a : Connection Established\n"), std::string::npos);
  ConnectionHandle* mine = GetConnectionHandle("a");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->owner, kConnectionShared);
  EXPECT_EQ(TakeOnAnotherThread("a"), mine);
  EXPECT_EQ(TakeOnAnotherThread(nullptr), mine);  // one data source: no name needed
  // Releasing the shared connection marks it free.
  EXPECT_TRUE(ReleaseConnectionHandle("a"));
  EXPECT_EQ(mine->owner, kConnectionFree);
}

TEST_F(ProviderTest, SeveralConnectionsGoToOneThreadEachAndNoneIsLeftForAThird) {
  ASSERT_TRUE(AddConnParamsEntry(SqliteSource("a")));
  // A pool of two: each of the next two threads holds one connection and ends without giving it
  // back, so a third thread finds none free.
  ASSERT_TRUE(EstablishDBConnectionPool(2));
  ConnectionHandle* first = TakeOnAnotherThread("a");
  ConnectionHandle* second = TakeOnAnotherThread("a");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(TakeOnAnotherThread("a"), nullptr);
  // The same thread asking again gets its own connection back.
  ConnectionHandle* again = nullptr;
  ConnectionHandle* twice = nullptr;
  // The thread that took first has ended, so first is freed directly to let a new thread claim it.
  first->owner = kConnectionFree;
  std::thread([&] {
    again = GetConnectionHandle("a");
    twice = GetConnectionHandle("a");
    EXPECT_TRUE(ReleaseConnectionHandle("a"));
    // After the first release this thread holds no connection, so a second release fails.
    EXPECT_FALSE(ReleaseConnectionHandle("a"));
  }).join();
  EXPECT_EQ(again, first);
  EXPECT_EQ(twice, first);
  EXPECT_EQ(first->owner, kConnectionFree);
}

TEST_F(ProviderTest, PoolOpensFiveConnectionsPerDataSourceByDefault) {
  ASSERT_TRUE(AddConnParamsEntry(SqliteSource("a")));
  ASSERT_TRUE(AddConnParamsEntry(SqliteSource("b")));
  // A size of 0 means the default of five connections per data source.
  ASSERT_TRUE(EstablishDBConnectionPool(0));
  Vector* pool = GetConnectionPool();
  ASSERT_EQ(pool->count, 2);
  for (int32_t i = 0; i < 2; ++i) {
    auto* entry = static_cast<ConnectionPoolEntry*>(ElementAt(pool, i)->data);
    EXPECT_EQ(entry->connections->count, 5);
  }
  const std::string log = log_.Take();
  // The index counts from 0, so "4 : b" logs the fifth connection of data source b.
  EXPECT_NE(log.find("[DEBUG]  4 : b : Connection Established\n"), std::string::npos);
  // Two data sources: a name is needed to take one, none to give one back
  // (the first data source's).
  EXPECT_EQ(GetConnectionHandle(nullptr), nullptr);
  ConnectionHandle* a = GetConnectionHandle("a");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(ReleaseConnectionHandle(nullptr));
  EXPECT_EQ(a->owner, kConnectionFree);
  // No data source is named "c", so releasing under that name fails.
  EXPECT_FALSE(ReleaseConnectionHandle("c"));

  FreeAllConnParamsEntries();
  // With no data sources the pool cannot be built, whatever size is asked for.
  EXPECT_FALSE(EstablishDBConnectionPool(3));
  EXPECT_NE(log_.Take().find("[ERROR] There is no entry in data source vector\n"),
            std::string::npos);
}

TEST_F(ProviderTest, EstablishingStopsAtADataSourceThatDoesNotOpen) {
  ASSERT_TRUE(AddConnParamsEntry(SqliteSource("a")));
  ASSERT_TRUE(AddConnParamsEntry(
      CreateConnParamsEntry("no_such_dsn", nullptr, nullptr, "b", 0, nullptr, "ODBC", "SQLITE")));
  // Sources are opened in list order; "b" names an unknown DSN, so establishing stops there and
  // returns false.
  EXPECT_FALSE(EstablishDBConnections());
  EXPECT_NE(log_.Take().find("[ERROR] Cannot establish connection.\n"), std::string::npos);
  EXPECT_EQ(GetConnectionPool()->count, 1);  // the entries made so far stay
}

TEST_F(ProviderTest, AConnectionOlderThan27900SecondsIsReplacedWhenHandedOut) {
  ASSERT_TRUE(AddConnParamsEntry(SqliteSource("a")));
  ASSERT_TRUE(EstablishDBConnections());
  const uint32_t now = GetCurrentTimeInSeconds();
  struct Case {
    const char* label;
    uint32_t openedAt;
    bool replaced;
  };
  // The clock may tick between setting and asking: stay clear of the edge
  // on the side that must not be replaced only by the tick itself.
  const std::vector<Case> cases = {
      {"opened just now", now, false},
      {"one second under the limit", now - 27899, false},
      {"one second over", now - 27901, true},
      {"a day old", now - 86400, true},
      {"clock set back before its opening", now + 3600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The first call takes the shared connection and the next line backdates its age. The second
    // call then decides whether to keep it or replace it.
    ConnectionHandle* held = GetConnectionHandle("a");
    ASSERT_NE(held, nullptr);
    void* native = held->nativeHandle;
    held->openedAt = c.openedAt;
    log_.Take();
    ConnectionHandle* handed = GetConnectionHandle("a");
    ASSERT_NE(handed, nullptr);
    // A replaced connection is a fresh one opened during this case: its time lies between now and
    // the current clock, it logs its opening again and it answers a query.
    if (c.replaced) {
      EXPECT_GE(handed->openedAt, now);
      EXPECT_LE(handed->openedAt, GetCurrentTimeInSeconds());
      EXPECT_NE(log_.Take().find("[DEBUG]  a : Connection Established\n"), std::string::npos);
      ResultSet* set = ExecuteQuery(handed, "SELECT 1");
      EXPECT_NE(set, nullptr);
      FreeResultSet(set);
    } else {
      EXPECT_EQ(handed, held);
      EXPECT_EQ(handed->nativeHandle, native);
      EXPECT_EQ(handed->openedAt, c.openedAt);
    }
    // Whether kept or replaced, the connection stays shared and the pool keeps one connection, so
    // a replacement takes the old one's place rather than being added.
    EXPECT_EQ(handed->owner, kConnectionShared);
    auto* entry = static_cast<ConnectionPoolEntry*>(ElementAt(GetConnectionPool(), 0)->data);
    EXPECT_EQ(entry->connections->count, 1);
  }
}

TEST_F(ProviderTest, ExactlyAtTheLimitTheConnectionIsKept) {
  ASSERT_TRUE(AddConnParamsEntry(SqliteSource("a")));
  ASSERT_TRUE(EstablishDBConnections());
  // Retry when the clock ticked between setting the age and asking.
  for (int attempt = 0; attempt < 5; ++attempt) {
    ConnectionHandle* held = GetConnectionHandle("a");
    ASSERT_NE(held, nullptr);
    const uint32_t before = GetCurrentTimeInSeconds();
    held->openedAt = before - kConnectionMaxAge;
    ConnectionHandle* handed = GetConnectionHandle("a");
    if (GetCurrentTimeInSeconds() != before) continue;
    EXPECT_EQ(handed, held);
    EXPECT_EQ(handed->openedAt, before - kConnectionMaxAge);
    return;
  }
  FAIL() << "the clock kept ticking";
}

TEST_F(ProviderTest, AStaleConnectionWhoseDataSourceIsGoneIsNotHandedOut) {
  ASSERT_TRUE(AddConnParamsEntry(SqliteSource("a")));
  ASSERT_TRUE(EstablishDBConnections());
  // An opening time of 0 makes the connection stale, so the next request has to reopen it from its
  // data source.
  GetConnectionHandle("a")->openedAt = 0;
  ASSERT_TRUE(DeleteConnParamsEntry("a"));
  log_.Take();
  // With the parameters deleted, the stale connection cannot be reopened, and it is not handed out
  // either.
  EXPECT_EQ(GetConnectionHandle("a"), nullptr);
  EXPECT_NE(log_.Take().find("[ERROR] Cannot return connection handle. Error in fetching "
                             "connection parameters.\n"),
            std::string::npos);
}

TEST_F(ProviderTest, ConnectionPoolServesManyThreadsWithoutSharingAConnection) {
  ASSERT_TRUE(AddConnParamsEntry(SqliteSource("a")));
  ASSERT_TRUE(EstablishDBConnectionPool(4));
  std::atomic<int> taken{0};
  std::atomic<int> shared{0};
  std::vector<std::thread> threads;
  // One counter per pooled connection, sized to the pool of four made above.
  std::vector<std::atomic<int>> users(4);
  std::vector<ConnectionHandle*> all;
  // The pool's handles are collected before the threads start, so each handle a thread receives
  // can be found by index.
  auto* entry = static_cast<ConnectionPoolEntry*>(ElementAt(GetConnectionPool(), 0)->data);
  for (int32_t i = 0; i < entry->connections->count; ++i) {
    all.push_back(static_cast<ConnectionHandle*>(ElementAt(entry->connections, i)->data));
  }
  // Eight threads share four connections for 200 rounds each. A thread that finds none free skips
  // that round.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 200; ++round) {
        ConnectionHandle* connection = GetConnectionHandle("a");
        if (!connection) continue;
        ++taken;
        size_t index = 0;
        while (index < all.size() && all[index] != connection) ++index;
        // A nonzero previous count means another thread held the same connection at that moment; a
        // handle outside the pool also counts as sharing.
        if (index == all.size() || users[index].fetch_add(1) != 0) ++shared;
        if (index < all.size()) users[index].fetch_sub(1);
        ReleaseConnectionHandle("a");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_GT(taken.load(), 0);
  EXPECT_EQ(shared.load(), 0);
  // Every thread released each connection it took, so all must end up free.
  for (ConnectionHandle* connection : all) EXPECT_EQ(connection->owner, kConnectionFree);
}

// --- dates and data sources ------------------------------------------------

TEST(OdbcConvertDateTime, ScansTheColumnTextByType) {
  struct Case {
    const char* text;
    uint8_t type;
    const char* shown;  // the value as the library writes it
  };
  // Fractional seconds are dropped, a missing day shows as 00, and a date read as DATETIME gains a
  // midnight time.
  const std::vector<Case> cases = {
      {"2020-01-31", KES_SQL_DATE, "2020-01-31"},
      {"2020-01-31 08:05:09", KES_SQL_DATETIME, "2020-01-31 08:05:09"},
      {"2020-01-31 08:05:09.250", KES_SQL_DATETIME, "2020-01-31 08:05:09"},
      {"08:05:09", KES_SQL_TIME, "08:05:09"},
      {"2020-01", KES_SQL_DATE, "2020-01-00"},
      {"2020-01-31", KES_SQL_DATETIME, "2020-01-31 00:00:00"},
  };
  for (const Case& c : cases) {
    int32_t length = 0;
    // The text is scanned into a value of fixed size kDateValueSize, which the caller frees with
    // free.
    char* value = ODBCConvertDateTime(c.text, &length, c.type);
    ASSERT_NE(value, nullptr) << c.text;
    EXPECT_EQ(length, kDateValueSize);
    // The value is turned back into text by the library's own writer so the parsed fields can be
    // compared.
    EXPECT_EQ(hvtest::TakeText(ConvertValueToString(value, length, c.type)), c.shown) << c.text;
    free(value);
  }
  int32_t length = 0;
  // A non-date type or null text gives null.
  EXPECT_EQ(ODBCConvertDateTime("2020-01-31", &length, KES_SQL_VARCHAR), nullptr);
  EXPECT_EQ(ODBCConvertDateTime(nullptr, &length, KES_SQL_DATE), nullptr);
}

// Returns the text from the "[name]" header up to the next line starting with '[', or to the end
// of the file. For "[a]\nk=1\n[b]" and name "a", it returns "[a]\nk=1". It returns an empty string
// when there is no such header.
std::string IniSection(const std::string& ini, const std::string& name) {
  const size_t start = ini.find("[" + name + "]");
  if (start == std::string::npos) return "";
  const size_t end = ini.find("\n[", start + 1);
  return ini.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST_F(ProviderTest, CreateDSNWritesADataSourceThatAConnectionThenUses) {
  const std::string database = dir_.Sub("created.db");
  // The arguments are DSN, description, server, user, password, database and driver. "null",
  // "NULL" and "Null" all count as absent here: none of the four keys is written, unlike
  // connparams.txt, where only NULL meant no password.
  EXPECT_TRUE(CreateDSN("tavrix_created", "null", "NULL", "NULL", "Null", database.c_str(),
                        "SQLite3 Setup"))
      << log_.Take();
  const std::string ini = hvtest::ReadFile(hvtest::OdbcTestDirectory() + "/odbc.ini");
  const std::string section = IniSection(ini, "tavrix_created");
  ASSERT_FALSE(section.empty()) << ini;
  EXPECT_NE(section.find(database), std::string::npos) << section;
  for (const char* key : {"DESCRIPTION", "SERVER", "UID", "PWD"}) {
    EXPECT_EQ(section.find(std::string("\n") + key + "="), std::string::npos) << key << section;
  }
  ConnParamsEntry* source =
      CreateConnParamsEntry("tavrix_created", nullptr, nullptr, "c", 0, nullptr, "ODBC", "SQLITE");
  // The new DSN opens at once through the ODBC provider, and the table creation makes the database
  // file exist.
  ConnectionHandle* connection = OpenDBConnection(source);
  ASSERT_NE(connection, nullptr) << log_.Take();
  EXPECT_EQ(ExecuteUpdate(connection, "CREATE TABLE made (id INTEGER)"), 1);
  CloseDBConnection(connection);
  FreeConnParamsEntry(source);
  EXPECT_TRUE(hvtest::FileExists(database));

  EXPECT_FALSE(CreateDSN(nullptr, "d", "s", "u", "p", "db", "SQLite3"));
  EXPECT_FALSE(CreateDSN("x", "d", "s", "u", "p", "db", nullptr));
  // Each of the two null-name calls logs the same message once.
  EXPECT_EQ(CountOf(log_.Take(), "[ERROR] DriverName or DSN name is NULL \n"), 2u);
  EXPECT_FALSE(CreateDSN("x", "d", "s", "u", "p", "db", "No Such Driver"));
  EXPECT_NE(log_.Take().find("[ERROR] SQLConfigDataSource returned FALSE \n"), std::string::npos);
  const std::string longValue(250, 'v');
  // The description alone is only 250 characters, so the length that is refused belongs to a
  // longer text built from it.
  EXPECT_FALSE(CreateDSN("x", longValue.c_str(), "s", "u", "p", "db", "SQLite3 Setup"));
  EXPECT_NE(log_.Take().find("longer than 255 characters refused"), std::string::npos);
}

TEST_F(ProviderTest, CreateDSNsFromFileCreatesEachRecordAndGoesOnAfterAFailure) {
  // Each record has six tokens, then the rest of the line is the driver name, blanks inside it
  // included; the three blanks before "SQLite3 Setup" are skipped.
  const std::string file =
      Write("dsns.txt", "tavrix_file1 NULL NULL NULL NULL " + dir_.Sub("f1.db") +
                            "   SQLite3 Setup\n"
                            "tavrix_bad NULL NULL NULL NULL db  No Such Driver\n"
                            "tavrix_file2 desc NULL u NULL " +
                            dir_.Sub("f2.db") +
                            " SQLite3 Setup\n"
                            "tavrix_incomplete a b c");
  // The bad driver fails its record only and the next record is still created. The unfinished last
  // record is skipped without a message, and the call returns true.
  EXPECT_TRUE(CreateDSNsFromFile(file.c_str()));
  const std::string log = log_.Take();
  EXPECT_EQ(CountOf(log, "[ERROR] Creating DSN tavrix_bad Failed\n"), 1u) << log;
  EXPECT_EQ(log.find("tavrix_incomplete"), std::string::npos);
  const std::string ini = hvtest::ReadFile(hvtest::OdbcTestDirectory() + "/odbc.ini");
  EXPECT_FALSE(IniSection(ini, "tavrix_file1").empty());
  EXPECT_FALSE(IniSection(ini, "tavrix_file2").empty());
  EXPECT_TRUE(IniSection(ini, "tavrix_bad").empty());

  // Only a file that cannot be opened makes the call return false, and the error names the path.
  EXPECT_FALSE(CreateDSNsFromFile(dir_.Sub("missing.txt").c_str()));
  EXPECT_NE(log_.Take().find("[ERROR] Error opening File " + dir_.Sub("missing.txt") + " \n"),
            std::string::npos);
}

}  // namespace
