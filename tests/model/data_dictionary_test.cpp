/*
 * Loads data-dictionary XML documents written to a temporary directory, then reads the resulting
 * table, column, key and allowed-value definitions back through the lookup functions while
 * checking the captured log for the expected ERROR and DEBUG lines. The DictionaryTest fixture
 * gives each test an empty registry in SetUp and frees it in TearDown. Its Load helper writes
 * every document under a new file name, so each log line can be matched to one load. Cases that
 * reuse table names free the registry between iterations so lookups and counts see only the
 * current document. The tests outside the fixture create their own temporary directory, log
 * capture and registry.
 */
#include "model/data_dictionary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datastore/startup.h"
#include "model/column_value.h"
#include "model/table_defn.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

namespace {

const std::string kFull = std::string(HV_SOURCE_DIR) + "/tests/fuzz/corpus-dictionary/full.xml";

// A dictionary document around the given table elements.
std::string Doc(const std::string& tables) {
  return "<?xml version=\"1.0\"?>\n<data-dictionary>\n" + tables + "\n</data-dictionary>\n";
}

// One table with one column of the given properties.
std::string OneColumn(const std::string& table, const std::string& properties) {
  // The column is always named C, and the properties are inserted verbatim as its child elements;
  // with no newlines added, the whole table stays on a single line.
  return "<table name=\"" + table + "\"><columns><column name=\"C\">" + properties +
         "</column></columns></table>";
}

class DictionaryTest : public ::testing::Test {
 protected:
  // Every test starts from an empty registry, so lookups and counts see only what that test
  // loaded.
  void SetUp() override { InitTableDefnList(); }
  void TearDown() override {
    FreeAllTableDefns();
    // Clears any root that ListFileRelativeThenUnderTheRoot set, so later tests do not search
    // under it.
    SetTavrixRoot(nullptr);
  }

  // Loads text as a dictionary file; the log lines it wrote.
  std::string Load(const std::string& text) {
    // The files_ counter gives every load a distinct name (dict0.xml, dict1.xml, ...);
    // NamesThatAreNotIdentifiersLeaveTheirTableOut predicts the next name from files_ before
    // calling Load.
    const std::string path = dir_.Sub("dict" + std::to_string(files_++) + ".xml");
    hvtest::WriteFile(path, text);
    // The loader is expected to report success even for damaged documents, which is why Load can
    // assert this for every input, including the broken ones below.
    EXPECT_TRUE(LoadDataDictFromXMLFile(path.c_str()));
    // Take returns only what was logged since the previous Take, so the returned text belongs to
    // this one load.
    return log_.Take();
  }
  ColumnDefnEntry* Column(const char* table, const char* column) {
    return GetColumnDefnEntry(table, column);
  }

  hvtest::TempDir dir_;
  // Declared after dir_ because members are built in declaration order, so the directory path
  // already exists when the capture is set up.
  hvtest::LogCapture log_{dir_.path(), 4};
  int files_ = 0;
};

TEST_F(DictionaryTest, FullFixtureGivesEveryField) {
  ASSERT_TRUE(LoadDataDictFromXMLFile(kFull.c_str()));
  const std::string log = log_.Take();
  // The one mistake of the fixture: a number column's default that the
  // strict rules read as 0.
  EXPECT_EQ(hvtest::CountOf(log, "[ERROR]"), 1u) << log;
  // Error lines have the form file:line: followed by the message, with the offending text quoted.
  EXPECT_NE(log.find("full.xml:28: default value \"12abc\" of column Status"), std::string::npos)
      << log;

  TableDefn* customer = GetTableDefn("customer");
  ASSERT_NE(customer, nullptr);
  EXPECT_STREQ(customer->name, "Customer");
  EXPECT_STREQ(customer->description, "People who order");
  ASSERT_EQ(customer->columns->count, 7);

  ColumnDefnEntry* id = Column("Customer", "CustomerId");
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(id->dataType, KES_SQL_BIGINT);
  EXPECT_EQ(id->nullable, 0);
  EXPECT_EQ(id->unique, 1);
  EXPECT_STREQ(id->generatorName, "CustomerSeq");
  EXPECT_STREQ(id->description, "Key");
  // A column with no default element has a null defaultValue rather than an empty one.
  EXPECT_EQ(id->defaultValue, nullptr);

  ColumnDefnEntry* name = Column("Customer", "Name");
  EXPECT_EQ(name->dataType, KES_SQL_VARCHAR);
  EXPECT_EQ(name->maxSize, 80);
  EXPECT_EQ(name->nullable, 1);
  EXPECT_STREQ(name->defaultValue, "anonymous");
  // The length counts only the characters: "anonymous" is 9, with no terminator included.
  EXPECT_EQ(name->defaultValueLength, 9);
  // A CHAR whose max-size is over 255 is stored as TEXT; ColumnProperties pins the boundary at 255
  // (kept as CHAR) and 256 (becomes TEXT).
  EXPECT_EQ(Column("Customer", "Notes")->dataType, KES_SQL_TEXT) << "CHAR of 300 is TEXT";

  ColumnDefnEntry* status = Column("Customer", "Status");
  EXPECT_EQ(status->defaultValueLength, 4);
  // An integer default is kept as 4 bytes, and the text "12abc" ends up as four zero bytes.
  EXPECT_EQ(memcmp(status->defaultValue, "\0\0\0\0", 4), 0) << "12abc is 0";
  ASSERT_NE(status->allowedValues, nullptr);
  EXPECT_EQ(status->allowedValues->isRange, 0);
  EXPECT_STREQ(status->allowedValues->values[0], "1");
  EXPECT_STREQ(status->allowedValues->values[2], "3");
  // The list of allowed values ends with a null entry: three values, then nullptr at index 3.
  EXPECT_EQ(status->allowedValues->values[3], nullptr);

  ColumnDefnEntry* rating = Column("Customer", "Rating");
  ASSERT_NE(rating->allowedValues, nullptr);
  // A range is stored as two entries, the from bound at index 0 and the to bound at index 1.
  EXPECT_EQ(rating->allowedValues->isRange, 1);
  EXPECT_STREQ(rating->allowedValues->values[0], "1");
  EXPECT_STREQ(rating->allowedValues->values[1], "5");

  ColumnDefnEntry* active = Column("Customer", "Active");
  EXPECT_EQ(active->defaultValueLength, 1);
  // A boolean default takes a single byte.
  EXPECT_EQ(active->defaultValue[0], 0);
  ColumnDefnEntry* since = Column("Customer", "Since");
  EXPECT_EQ(since->defaultValueLength, 11);
  // A date default takes 11 bytes, and converting it back to text adds a zero time of day.
  EXPECT_EQ(hvtest::TakeText(ConvertValueToString(since->defaultValue, 11, KES_SQL_DATE)),
            "2020-01-31 00:00:00");

  ASSERT_EQ(customer->constraints->primaryKeyCount, 1);
  EXPECT_STREQ(customer->constraints->primaryKeyColumns[0], "CustomerId");
  EXPECT_EQ(customer->constraints->foreignKeys, nullptr);

  TableDefn* orders = GetTableDefn("ORDERS");
  ASSERT_NE(orders, nullptr);
  EXPECT_EQ(orders->description, nullptr);
  ASSERT_NE(orders->constraints->foreignKeys, nullptr);
  // Each local column gets its own entry, so the two Region columns plus CustomerId make three.
  ASSERT_EQ(orders->constraints->foreignKeys->count, 3);
  // Foreign-key lookup by local column also ignores letter case: "customerid" finds the CustomerId
  // entry.
  ForeignKeyEntry* toCustomer = GetForeignKeyEntry(orders, "customerid");
  ASSERT_NE(toCustomer, nullptr);
  EXPECT_STREQ(toCustomer->referenceTable, "Customer");
  EXPECT_EQ(toCustomer->cascade, 1);
  EXPECT_EQ(toCustomer->bidirectional, 1);
  ForeignKeyEntry* code = GetForeignKeyEntry(orders, "RegionCode");
  ForeignKeyEntry* country = GetForeignKeyEntry(orders, "RegionCountry");
  ASSERT_NE(country, nullptr);
  EXPECT_STREQ(code->referenceColumn, "Code");
  EXPECT_STREQ(country->referenceColumn, "Country");
  EXPECT_STREQ(country->referenceTable, "Region");
  EXPECT_EQ(code->cascade, 0);
  EXPECT_EQ(country->bidirectional, 0);
}

TEST_F(DictionaryTest, ColumnProperties) {
  // A type of 0 is the code a column gets when its type name is not accepted; "bigint" is
  // accepted, but "varchar" and "INT" are not.
  struct Case {
    const char* properties;
    uint8_t type;
    uint8_t nullable;
    uint8_t unique;
    int32_t defaultLength;  // -1: no default
    size_t errors;          // lines pointing at an unknown type or a default that does not convert
  } cases[] = {
      {"<data-type>bigint</data-type>", KES_SQL_BIGINT, 1, 0, -1, 0},
      {"<data-type>varchar</data-type>", 0, 1, 0, -1, 1},
      {"<data-type>KES_SQL_CHAR</data-type><max-size>255</max-size>", KES_SQL_CHAR, 1, 0, -1, 0},
      {"<data-type>CHAR</data-type><max-size>256</max-size>", KES_SQL_TEXT, 1, 0, -1, 0},
      {"<data-type>CHAR</data-type><nullable>TRUE</nullable>", KES_SQL_VARCHAR, 1, 0, -1, 0},
      {"<data-type>CHAR</data-type><nullable>no</nullable>", KES_SQL_VARCHAR, 0, 0, -1, 0},
      {"<data-type>CHAR</data-type><unique>TRUE</unique>", KES_SQL_VARCHAR, 1, 0, -1, 0},
      {"<unique>true</unique><data-type>CHAR</data-type>", KES_SQL_VARCHAR, 1, 1, -1, 0},
      {"<data-type>INT</data-type><default-value>12abc</default-value>", 0, 1, 0, 5, 1},
      // Texts the strict rules would read as another value are mistakes (the
      // value the library keeps is unchanged).
      {"<data-type>INTEGER</data-type><default-value>12abc</default-value>", KES_SQL_INT, 1, 0, 4,
       1},
      {"<data-type>KES_SQL_SMALLINT</data-type><default-value>zero</default-value>",
       KES_SQL_SMALLINT, 1, 0, 2, 1},
      {"<data-type>KES_SQL_SMALLINT</data-type><default-value>70000</default-value>",
       KES_SQL_SMALLINT, 1, 0, -1, 2},
      {"<data-type>KES_SQL_SMALLINT</data-type><default-value> -7 </default-value>",
       KES_SQL_SMALLINT, 1, 0, 2, 0},
      {"<data-type>KES_SQL_DOUBLE</data-type><default-value>1.5e3</default-value>", KES_SQL_DOUBLE,
       1, 0, 8, 0},
      {"<data-type>KES_SQL_DOUBLE</data-type><default-value>1,5</default-value>", KES_SQL_DOUBLE, 1,
       0, 8, 1},
      {"<data-type>DATE</data-type><default-value>2024-02-30x</default-value>", KES_SQL_DATE, 1, 0,
       11, 1},
      {"<data-type>INTEGER</data-type><allowed-values><value>1</value><value>two</value>"
       "</allowed-values>",
       KES_SQL_INT, 1, 0, -1, 1},
      {"<data-type>INTEGER</data-type><allowed-values><from>1</from><to>9</to></allowed-values>",
       KES_SQL_INT, 1, 0, -1, 0},
      {"<data-type>BOOLEAN</data-type><default-value>yes</default-value>", KES_SQL_BOOLEAN, 1, 0,
       -1, 1},
      {"<data-type>BOOLEAN</data-type><default-value>FALSE</default-value>", KES_SQL_BOOLEAN, 1, 0,
       1, 0},
  };
  // Each case gets its own table (T0, T1, ...) because the registry is not freed between cases, so
  // names must never collide.
  int n = 0;
  for (const Case& c : cases) {
    const std::string table = "T" + std::to_string(n++);
    // Each case is a separate file, so the returned log holds only that case's lines.
    const std::string log = Load(Doc(OneColumn(table, c.properties)));
    ColumnDefnEntry* column = Column(table.c_str(), "C");
    ASSERT_NE(column, nullptr) << c.properties;
    EXPECT_EQ(column->dataType, c.type) << c.properties;
    EXPECT_EQ(column->nullable, c.nullable) << c.properties;
    EXPECT_EQ(column->unique, c.unique) << c.properties;
    // A null default is mapped to -1 so that "no default" and "default of length n" compare
    // through one field; for example, SMALLINT 70000 is expected to leave no default, while " -7 "
    // is accepted with its spaces and stored in 2 bytes.
    EXPECT_EQ(column->defaultValue ? column->defaultValueLength : -1, c.defaultLength)
        << c.properties;
    // Counts every ERROR line of the load: the SMALLINT 70000 case expects two, and the INT case
    // gets one for the unknown type while its raw 5-character text is kept as the default.
    EXPECT_EQ(hvtest::CountOf(log, "[ERROR]"), c.errors) << c.properties << log;
  }
}

TEST_F(DictionaryTest, ColumnWithoutDataTypeIsLoggedAndGetsCodeZero) {
  const std::string log = Load(Doc(OneColumn("T", "<max-size>4</max-size>")));
  EXPECT_NE(log.find("Column data type not supported - Error while creating column definition.\n"),
            std::string::npos);
  // A column with no data-type element gets type code 0, but its other properties, such as
  // max-size 4, are still kept.
  EXPECT_EQ(GetColumnDataType("T", "C"), 0);
  EXPECT_EQ(Column("T", "C")->maxSize, 4);
}

TEST_F(DictionaryTest, FromWithoutToDropsOnlyThatTable) {
  const std::string log =
      Load(Doc(OneColumn("Bad",
                         "<data-type>INTEGER</data-type><allowed-values><from>1</from>"
                         "</allowed-values>") +
               OneColumn("Good", "<data-type>INTEGER</data-type>")));
  // A from bound without a to bound drops the whole Bad table, while the Good table in the same
  // file still loads.
  EXPECT_NE(log.find("In the allowed values attribute, 'to' tag is missing.\n"), std::string::npos);
  EXPECT_EQ(GetTableDefn("Bad"), nullptr);
  EXPECT_NE(GetTableDefn("Good"), nullptr);
}

TEST_F(DictionaryTest, TablesWithoutColumnsAreLeftOutSilently) {
  const std::string log =
      Load(Doc("<table name=\"NoColumns\"><description>x</description></table>"
               "<table name=\"Empty\"><columns></columns></table>"
               "<table name=\"Bare\"/>"
               "<table name=\"EmptyDescription\"><description/><columns/></table>"));
  // Covers four shapes of a table without columns: no columns element, an empty one, a
  // self-closing table, and an empty description with self-closing columns; none is registered,
  // and none logs an ERROR.
  for (const char* name : {"NoColumns", "Empty", "Bare", "EmptyDescription"}) {
    EXPECT_EQ(GetTableDefn(name), nullptr) << name;
  }
  EXPECT_EQ(hvtest::CountOf(log, "[ERROR]"), 0u) << log;
}

TEST_F(DictionaryTest, TwoFilesDefiningOneTableKeepBothAndTheFirstWins) {
  Load(Doc(OneColumn("Twice", "<data-type>BIGINT</data-type>")));
  Load(Doc(OneColumn("twice", "<data-type>CHAR</data-type>")));
  // The second file's "twice" is added beside "Twice" rather than replacing it, because names
  // differing only in case still make two entries.
  EXPECT_EQ(GetTableDefnList()->count, 2);
  // A case-insensitive lookup returns the definition loaded first, the BIGINT one.
  EXPECT_EQ(GetColumnDataType("TWICE", "C"), KES_SQL_BIGINT);
  RemoveTableDefn("Twice");
  // Removing "Twice" takes out the first definition, so the CHAR one without a max-size (stored as
  // VARCHAR) becomes visible.
  EXPECT_EQ(GetColumnDataType("TWICE", "C"), KES_SQL_VARCHAR);
  RemoveTableDefn("unknown");
  // Removing a name that is not registered leaves the count at 1.
  EXPECT_EQ(GetTableDefnList()->count, 1);
}

TEST_F(DictionaryTest, ExtraAttributeIsReportedAndTheColumnKeepsItsName) {
  const std::string log = Load(
      Doc("<table name=\"T\"><columns><column width=\"3\" name=\"C\"><data-type>INTEGER</data-type>"
          "</column></columns></table>"));
  // The width attribute comes before name, yet the column is still created under name C; the extra
  // attribute is reported exactly once.
  EXPECT_EQ(hvtest::CountOf(log, "\n Not all Attributes were read\n"), 1u);
  EXPECT_NE(Column("T", "C"), nullptr);
}

TEST_F(DictionaryTest, UnsoundForeignKeysAreDroppedAndTheTableKept) {
  // The same local column A referring to B is used in all three foreign keys, so only their other
  // parts differ.
  const std::string pair =
      "<fk-column><fk-local-column>A</fk-local-column>"
      "<fk-reference-column>B</fk-reference-column></fk-column>";
  // The first foreign key has no reference-table-name, the second puts fk-constraints before
  // fk-columns, and the third, referring to Y, is complete.
  const std::string log = Load(Doc(
      "<table name=\"T\"><columns><column name=\"A\"><data-type>INTEGER</data-type></column>"
      "</columns><foreign-keys>"
      "<foreign-key><fk-columns>" +
      pair +
      "</fk-columns></foreign-key>"
      "<foreign-key reference-table-name=\"X\"><fk-constraints>ON-DELETE-CASCADE</fk-constraints>"
      "<fk-columns>" +
      pair +
      "</fk-columns></foreign-key>"
      "<foreign-key reference-table-name=\"Y\"><fk-columns>" +
      pair +
      "</fk-columns></foreign-key>"
      "</foreign-keys></table>"));
  TableDefn* table = GetTableDefn("T");
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->constraints->foreignKeys, nullptr);
  // Only the third foreign key survives, and table T itself is still registered.
  EXPECT_EQ(table->constraints->foreignKeys->count, 1);
  EXPECT_STREQ(GetForeignKeyEntry(table, "A")->referenceTable, "Y");
  EXPECT_NE(log.find("[DEBUG] fk-columns tag not found \n"), std::string::npos);
  // Two ERROR lines come from the two dropped foreign keys' load, beside the DEBUG line checked
  // above.
  EXPECT_EQ(hvtest::CountOf(log, "[ERROR]"), 2u) << log;
}

TEST_F(DictionaryTest, MissingEndTagsAreReportedEach) {
  struct Case {
    std::string table;
    const char* message;
  } cases[] = {
      {OneColumn("T", "<allowed-values><from>1<x/></from><to>2</to></allowed-values>"),
       "\nNo Ending FROM tag \n"},
      {OneColumn("T", "<allowed-values><from>1</from><to>2<x/></to></allowed-values>"),
       "\nNo ending TO tag \n"},
      {OneColumn("T", "<allowed-values><value>1<x/></value></allowed-values>"),
       "\n No ending Value tag\n"},
      {"<table name=\"T\"><columns><column name=\"C\"/></columns><primary-key>"
       "<primary-key-column>C<x/></primary-key-column></primary-key></table>",
       "\nMissing primary-key-column end tag\n"},
      {"<table name=\"T\"><columns><column name=\"C\"/></columns><foreign-keys>"
       "<foreign-key reference-table-name=\"R\"><fk-columns><fk-column>"
       "<fk-local-column>C<x/></fk-local-column></fk-column></fk-columns></foreign-key>"
       "</foreign-keys></table>",
       "\n Missing endof FK-LOCAL-COLUMN tag\n"},
      {"<table name=\"T\"><columns><column name=\"C\"/></columns><foreign-keys>"
       "<foreign-key reference-table-name=\"R\"><fk-columns><fk-column>"
       "<fk-local-column>C</fk-local-column><fk-reference-column>D<x/></fk-reference-column>"
       "</fk-column></fk-columns></foreign-key></foreign-keys></table>",
       "\nMissing endof FK-REFERENCE-COLUMN\n"},
      {"<table name=\"T\"><columns><column name=\"C\"/></columns><foreign-keys>"
       "<foreign-key reference-table-name=\"R\"><fk-columns><other/></fk-columns></foreign-key>"
       "</foreign-keys></table>",
       "\nMissing end FK-COLUMNS\n"},
      {"<table name=\"T\"><columns><column name=\"C\"/></columns><foreign-keys>"
       "<foreign-key reference-table-name=\"R\"><fk-columns/><fk-constraints>x<y/>"
       "</fk-constraints></foreign-key></foreign-keys></table>",
       "\nMissing endof FK-CONSTRAINTS tag\n"},
  };
  for (const Case& c : cases) {
    const std::string log =
        Load(Doc(c.table + OneColumn("After", "<data-type>BIGINT</data-type>")));
    EXPECT_EQ(hvtest::CountOf(log, c.message), 1u) << c.message << log;
    EXPECT_NE(GetTableDefn("After"), nullptr) << "the rest of the file still loads";
    // Every case reuses table name T, so the registry is emptied before the next load.
    FreeAllTableDefns();
  }
}

TEST_F(DictionaryTest, BrokenFilesNeverCrashAndKeepWhatLoaded) {
  // The reader parses ahead in chunks, so a table stays loaded when the
  // fault lies a few kilobytes after it.
  const std::string good =
      OneColumn("Good", "<data-type>BIGINT</data-type>") + "<!--" + std::string(8192, 'p') + " -->";
  // Ends inside the Cut table's column element, so Cut can never be complete.
  const std::string cut = Doc(good + "<table name=\"Cut\"><columns><column name=\"C\">");
  struct Case {
    const char* what;
    std::string text;
    bool goodLoads;
    const char* message;
  } cases[] = {
      {"truncated", Doc(good).substr(0, Doc(good).size() - 10), true, " : failed to parse\n"},
      {"cut inside a table", cut.substr(0, cut.rfind("<column name=\"C\">") + 9), true,
       " : failed to parse\n"},
      {"wrong nesting", Doc(good + "<table name=\"X\"><columns></table></columns>"), true,
       " : failed to parse\n"},
      {"empty", "", false, " : failed to parse\n"},
      {"binary", std::string("\x00\xff\xfe\x01garbage\x7f", 12), false, " : failed to parse\n"},
      {"description without end", "<data-dictionary><description>text", false,
       "\nNo Description end tag\n"},
  };
  for (const Case& c : cases) {
    const std::string log = Load(c.text);
    // Good is only in the first three documents; the empty, binary and description cases never
    // contain it.
    EXPECT_EQ(GetTableDefn("Good") != nullptr, c.goodLoads) << c.what;
    EXPECT_EQ(GetTableDefn("Cut"), nullptr) << c.what;
    EXPECT_NE(log.find(c.message), std::string::npos) << c.what << log;
    FreeAllTableDefns();
  }
  // A file that cannot be opened is logged with its path, but the call still returns true; only a
  // null path returns false.
  EXPECT_TRUE(LoadDataDictFromXMLFile(dir_.Sub("absent.xml").c_str()));
  EXPECT_NE(log_.Take().find("Unable to open " + dir_.Sub("absent.xml")), std::string::npos);
  EXPECT_FALSE(LoadDataDictFromXMLFile(nullptr));
}

TEST_F(DictionaryTest, NamesThatAreNotIdentifiersLeaveTheirTableOut) {
  struct Case {
    std::string table;  // the table element, a table named Good beside it
    std::string name;   // the refused name the error line shows
  };
  const std::string column = "<column name=\"C\"><data-type>BIGINT</data-type></column>";
  // Refused names include ones with punctuation and spaces, a primary-key column name with a
  // semicolon, a 64-character name, a 1,048,576-character name and one starting with a digit; for
  // the very long name, the check only looks for a run of 40 n's in the log.
  const std::vector<Case> cases = {
      {OneColumn("H8(a);DROP/**/TABLE/**/Customer;--", "<data-type>BIGINT</data-type>"),
       "H8(a);DROP/**/TABLE/**/Customer;--"},
      {"<table name=\"T\"><columns><column name=\"a int); DROP TABLE Orders; --\">"
       "<data-type>BIGINT</data-type></column></columns></table>",
       "a int); DROP TABLE Orders; --"},
      {"<table name=\"T\"><columns>" + column +
           "</columns><primary-key><primary-key-column>C;x</primary-key-column>"
           "</primary-key></table>",
       "C;x"},
      {OneColumn(std::string(64, 'n'), "<data-type>BIGINT</data-type>"), std::string(64, 'n')},
      {OneColumn(std::string(1 << 20, 'n'), "<data-type>BIGINT</data-type>"), std::string(40, 'n')},
      {OneColumn("9lives", "<data-type>BIGINT</data-type>"), "9lives"},
  };
  for (const Case& c : cases) {
    // Computed before Load increments files_, so it is the same name Load is about to write.
    const std::string path = dir_.Sub("dict" + std::to_string(files_) + ".xml");
    const std::string log = Load(Doc(c.table + OneColumn("Good", "<data-type>BIGINT</data-type>")));
    EXPECT_NE(GetTableDefn("Good"), nullptr) << c.name;
    // Only Good is registered, so the refused name removes its whole table.
    EXPECT_EQ(GetTableDefnList()->count, 1) << c.name;
    // The file and the line of the element (the table's is line 3).
    EXPECT_NE(log.find("[ERROR] " + path + ":3: "), std::string::npos) << log;
    EXPECT_NE(log.find(c.name), std::string::npos) << log;
    FreeAllTableDefns();
  }
  // The longest name accepted: 63 bytes.
  Load(Doc(OneColumn(std::string(63, '_'), "<data-type>BIGINT</data-type>")));
  // 63 characters is accepted, so 64 (refused above) is the first length over the limit.
  EXPECT_NE(GetTableDefn(std::string(63, '_').c_str()), nullptr);
}

TEST_F(DictionaryTest, ListFileRelativeThenUnderTheRoot) {
  // Relative: ../data/datadictionary.txt from a working directory bin/.
  hvtest::MakeDirs(dir_.Sub("work/bin"));
  hvtest::MakeDirs(dir_.Sub("work/data"));
  hvtest::WriteFile(dir_.Sub("work/data/a.xml"),
                    Doc(OneColumn("A", "<data-type>BIGINT</data-type>")));
  hvtest::WriteFile(dir_.Sub("work/data/b.xml"),
                    Doc(OneColumn("B", "<data-type>BIGINT</data-type>")));
  hvtest::WriteFile(dir_.Sub("work/data/datadictionary.txt"),
                    "a.xml\n  missing.xml\tb.xml " + std::string(128, 'x') + "\n");
  // Under the root: root/data/datadictionary.txt.
  hvtest::MakeDirs(dir_.Sub("root/data"));
  hvtest::WriteFile(dir_.Sub("root/data/c.xml"),
                    Doc(OneColumn("C", "<data-type>BIGINT</data-type>")));
  hvtest::WriteFile(dir_.Sub("root/data/datadictionary.txt"), "c.xml");

  // getcwd with a null buffer and size 0 allocates the result, which is why it is released with
  // free at the end.
  char* cwd = getcwd(nullptr, 0);
  // From work/bin, the relative list ../data/datadictionary.txt is work/data's list, which is
  // searched before the root's.
  ASSERT_EQ(chdir(dir_.Sub("work/bin").c_str()), 0);
  const std::string root = dir_.Sub("root");
  SetTavrixRoot(root.c_str());
  EXPECT_TRUE(LoadAllDataDictFiles());
  std::string log = log_.Take();
  EXPECT_NE(GetTableDefn("A"), nullptr);
  EXPECT_NE(GetTableDefn("B"), nullptr);
  EXPECT_EQ(GetTableDefn("C"), nullptr) << "the relative list wins";
#if defined(_WIN32)
  const std::string up = "..\\data\\";  // the paths the system writes, as Windows has them
#else
  const std::string up = "../data/";
#endif
  EXPECT_NE(log.find("Opening " + up + "a.xml"), std::string::npos) << log;
  // missing.xml is logged and skipped, and b.xml after it still loads.
  EXPECT_NE(log.find("Unable to open " + up + "missing.xml"), std::string::npos);
  EXPECT_EQ(hvtest::CountOf(log, "longer than 127 characters refused"), 1u) << log;

  FreeAllTableDefns();
  // From the temporary directory itself, ../data holds no list, so the loader falls back to the
  // list under the root.
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  EXPECT_TRUE(LoadAllDataDictFiles());
  log = log_.Take();
  EXPECT_NE(GetTableDefn("C"), nullptr);
  EXPECT_NE(log.find("Opening " + root + "/data/datadictionary.txt"), std::string::npos) << log;
  EXPECT_NE(log.find("Opening " + root + "/data/c.xml"), std::string::npos) << log;

  SetTavrixRoot(nullptr);
  // With no root set and no relative list found, the loader returns false and logs that it cannot
  // open the list.
  EXPECT_FALSE(LoadAllDataDictFiles());
  EXPECT_NE(log_.Take().find("Cannot open DataDictionary File.\n"), std::string::npos);

  FreeAllTableDefns();
  // Given a directory, the loader reads the list file from there directly, without the relative or
  // root search.
  EXPECT_TRUE(LoadDataDictFiles(dir_.Sub("work/data").c_str()));
  EXPECT_NE(GetTableDefn("B"), nullptr);
  EXPECT_FALSE(LoadDataDictFiles(dir_.Sub("nowhere").c_str()));
  // A 300-character directory name is rejected with false.
  EXPECT_FALSE(LoadDataDictFiles(std::string(300, 'd').c_str()));
  ASSERT_EQ(chdir(cwd), 0);
  free(cwd);
}

TEST_F(DictionaryTest, LookupMessages) {
  EXPECT_EQ(GetTableDefn("T"), nullptr);
  EXPECT_EQ(log_.Take().find("[ERROR]"), std::string::npos) << "empty registry: silent";
  ASSERT_TRUE(LoadDataDictFromXMLFile(kFull.c_str()));
  log_.Take();
  EXPECT_EQ(GetTableDefn(nullptr), nullptr);
  EXPECT_NE(log_.Take().find("Table Name is NULL.\n"), std::string::npos);
  EXPECT_EQ(GetColumnDefnEntry("Customer", nullptr), nullptr);
  // A null column name logs this message even though the call here is a column lookup.
  EXPECT_NE(log_.Take().find("Cannot fetch default value;\n"), std::string::npos);
  EXPECT_EQ(GetColumnDataType("Nope", "C"), 0);
  EXPECT_NE(log_.Take().find("No definition found for table Nope\n"), std::string::npos);
  EXPECT_EQ(GetColumnDefnEntry("Customer", "name"), nullptr) << "column names compare exactly";

  int32_t found = 0;
  EXPECT_EQ(GetDefaultValue("Customer", "CustomerId", &found), nullptr);
  // found is set to 1 for a known column even when it has no default and the result is null.
  EXPECT_EQ(found, 1);
  found = 0;
  EXPECT_STREQ(GetDefaultValue("Customer", "Name", &found), "anonymous");
  // 7 is a marker value, used to show the output is not written when the column is unknown.
  found = 7;
  EXPECT_EQ(GetDefaultValue("Customer", "Nope", &found), nullptr);
  EXPECT_EQ(found, 7) << "left alone when the column is unknown";

  EXPECT_EQ(GetForeignKeyEntry(GetTableDefn("Customer"), "CustomerId"), nullptr);
  // A table whose constraints have no foreign keys logs one message, while a zero-initialized
  // TableDefn with no constraints at all logs a different one.
  EXPECT_NE(log_.Take().find("No Foreignkey Entries in Definition \n"), std::string::npos);
  TableDefn bare{};
  EXPECT_EQ(GetForeignKeyEntry(&bare, "x"), nullptr);
  EXPECT_NE(log_.Take().find("No constraint Definition \n"), std::string::npos);
}

TEST_F(DictionaryTest, PrintsTheDefinition) {
  ASSERT_TRUE(LoadDataDictFromXMLFile(kFull.c_str()));
  log_.Take();
  PrintTableDefn(GetTableDefn("Orders"));
  const std::string log = log_.Take();
  // FirstMissingInOrder returns an empty string when every fragment appears in the log in the
  // given order; the order here is table header, each column, the primary key, then the foreign
  // keys between two star lines.
  EXPECT_EQ(hvtest::FirstMissingInOrder(
                log, {"Table Name : Orders\n", "Description: \n",
                      "---------------------------------------\n\n", "Column Name : OrderId\n",
                      "Column Type : 5\n", "Unique Flag : FALSE\n", "Description : \n",
                      "Primary key : OrderId\n\n", "Foreign key Constraints\n",
                      "********************************\n", "Column Name : CustomerId\n",
                      "Ref Column  : CustomerId\n", "Tablename : Customer\n",
                      "Column Name : RegionCountry\n", "********************************\n"}),
            "");
  TableDefn empty{};
  PrintTableDefn(&empty);
  // A definition with no columns prints nothing at DEBUG level.
  EXPECT_EQ(log_.Take().find("[DEBUG]"), std::string::npos) << "no columns: nothing printed";
}

TEST_F(DictionaryTest, DefinitionsBuiltInCode) {
  const char* keys[] = {"Id"};
  // The same definitions the XML loader builds are created directly here; each Add call returns 1
  // when it succeeds.
  ConstraintDefn* constraints = CreateConstraintDefn(keys, 1);
  ASSERT_EQ(
      AddForeignKeyEntry(constraints, CreateForeignKeyEntry("Parent", "Id", "Other", 1, 0, 0)), 1);
  Vector* columns = CreateVector();
  const char* range[] = {"0", "9"};
  AddElementData(columns, CreateColumnDefn("Id", KES_SQL_INT, "42", 2, 1, "Seq", "key", 0, 0,
                                           CreateAllowedValues(range, 2, 1)));
  AddElementData(columns, CreateColumnDefn("Text", KES_SQL_CHAR, "abc", 3, 0, nullptr, nullptr,
                                           1000, 1, nullptr));
  ASSERT_EQ(AddTableDefn(CreateTableDefn("Coded", "made in code", columns, constraints)), 1);
  // A CHAR column with a max-size of 1000 becomes TEXT here as well, the same rule the XML path
  // applies over 255.
  EXPECT_EQ(GetColumnDataType("Coded", "Text"), KES_SQL_TEXT);
  ColumnDefnEntry* id = GetColumnDefnEntry("Coded", "Id");
  // The text default "42" of length 2 is converted to a 4-byte integer whose first byte the test
  // reads as 42.
  EXPECT_EQ(id->defaultValueLength, 4);
  EXPECT_EQ(id->defaultValue[0], 42);
  // Range mode with only one bound is refused and returns null.
  EXPECT_EQ(CreateAllowedValues(range, 1, 1), nullptr) << "a range has two bounds";
}

}  // namespace

// Every mistake of a dictionary document is logged at ERROR with the file,
// the line of the element involved and the names, and the library does with
// the input what it did before (the table still loads where it did).
TEST(DictionaryMistakes, EachMistakePointsAtItsLine) {
  struct Case {
    const char* what;
    // Because of the declaration and the root element, each "\n" inside the table moves the
    // following element one line down from 3.
    std::string table;  // the table element, starting on line 3
    int line;
    std::vector<std::string> words;
  };
  // Ends with a newline, so each copy of this column occupies its own line.
  const std::string a = "<column name=\"A\"><data-type>INTEGER</data-type></column>\n";
  const std::vector<Case> cases = {
      {"unknown type",
       "<table name=\"T\"><columns>\n<column "
       "name=\"C\">\n<data-type>CHARR</data-type>\n</column></columns></table>",
       5,
       {"unknown type name \"CHARR\"", "column C", "table T", "nearest accepted name: CHAR)"}},
      {"a type name cut short",
       "<table name=\"T\"><columns>\n<column "
       "name=\"C\"><data-type>INT</data-type>\n</column></columns></table>",
       4,
       {"unknown type name \"INT\"", "nearest accepted name: INTEGER"}},
      {"a size that is not a number",
       "<table name=\"T\"><columns>\n<column "
       "name=\"C\"><data-type>CHAR</data-type>\n<max-size>8O</max-size>\n</column></columns></"
       "table>",
       5,
       {"max-size \"8O\"", "column C", "is not a number"}},
      {"a default that does not convert",
       "<table name=\"T\"><columns>\n<column "
       "name=\"C\"><data-type>BOOLEAN</data-type>\n<default-value>maybe</default-value>\n</"
       "column></columns></table>",
       5,
       {"default value \"maybe\"", "column C", "does not convert to KES_SQL_BOOLEAN"}},
      {"a key column that is not there",
       "<table name=\"T\"><columns>\n" + a +
           "</columns><primary-key>\n<primary-key-column>B</primary-key-column>\n</primary-key></"
           "table>",
       6,
       {"primary-key column B of table T is not a column of the table"}},
      {"a foreign-key column that is not there",
       "<table name=\"T\"><columns>\n" + a +
           "</columns><foreign-keys><foreign-key "
           "reference-table-name=\"T\"><fk-columns>\n<fk-column><fk-local-column>Z</"
           "fk-local-column><fk-reference-column>A</fk-reference-column></fk-column>\n</"
           "fk-columns></foreign-key></foreign-keys></table>",
       6,
       {"foreign-key column Z of table T is not a column of the table"}},
      {"a column twice",
       "<table name=\"T\"><columns>\n" + a + a + "</columns></table>",
       5,
       {"column A of table T is defined twice"}},
      {"a row version that is not a whole number",
       "<table name=\"T\"><columns>\n<column name=\"V\"><data-type>CHAR</data-type>\n"
       "<row-version>true</row-version></column></columns></table>",
       5,
       {"row-version column V of table T is not of an integer type"}},
      {"a second row version",
       "<table name=\"T\"><columns>\n<column name=\"V\"><data-type>INTEGER</data-type>"
       "<row-version>true</row-version></column>\n<column name=\"W\"><data-type>INTEGER"
       "</data-type>\n<row-version>true</row-version></column></columns></table>",
       6,
       {"table T has a second row-version column W (the first is V)"}},
      {"a row version that is a key column",
       "<table name=\"T\"><columns>\n<column name=\"V\"><data-type>INTEGER</data-type>\n"
       "<row-version>true</row-version></column></columns><primary-key><primary-key-column>V"
       "</primary-key-column></primary-key></table>",
       5,
       {"row-version column V of table T is a key column"}},
      {"a table twice",
       OneColumn("T", "<data-type>CHAR</data-type>") + "\n" +
           OneColumn("t", "<data-type>CHAR</data-type>"),
       4,
       {"table t is defined again (first at ", ":3)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hvtest::TempDir dir;
    hvtest::LogCapture log(dir.path(), 4);
    // Runs outside the fixture, so each case sets up its own registry, directory and log capture.
    InitTableDefnList();
    const std::string path = dir.Sub("dict.xml");
    hvtest::WriteFile(
        path, "<?xml version=\"1.0\"?>\n<data-dictionary>\n" + c.table + "\n</data-dictionary>\n");
    EXPECT_TRUE(LoadDataDictFromXMLFile(path.c_str()));
    const std::string text = log.Take();
    // The error must name this exact file and the expected line, not just contain the message
    // somewhere.
    const std::string place = "[ERROR] " + path + ":" + std::to_string(c.line) + ": ";
    const size_t at = text.find(place);
    ASSERT_NE(at, std::string::npos) << text;
    // Only that one log line is kept, so every expected word must appear on the same line as the
    // file and line prefix.
    const std::string line = text.substr(at, text.find('\n', at) - at);
    for (const std::string& word : c.words) EXPECT_NE(line.find(word), std::string::npos) << line;
    // The mistake is reported, but table T is still registered.
    EXPECT_NE(GetTableDefn("T"), nullptr) << "the table still loads";
    FreeAllTableDefns();
  }
}

TEST(DictionaryRowVersion, OneIntegerNonKeyColumnIsTheRowVersion) {
  hvtest::TempDir dir;
  InitTableDefnList();
  const std::string path = dir.Sub("dict.xml");
  hvtest::WriteFile(path,
                    "<?xml version=\"1.0\"?>\n<data-dictionary><table name=\"T\"><columns>"
                    "<column name=\"K\"><data-type>INTEGER</data-type></column>"
                    "<column name=\"V\"><data-type>BIGINT</data-type><row-version>true"
                    "</row-version></column></columns><primary-key><primary-key-column>K"
                    "</primary-key-column></primary-key></table></data-dictionary>\n");
  ASSERT_TRUE(LoadDataDictFromXMLFile(path.c_str()));
  // The row-version column's index is zero-based: V is the second column, so its index is 1, and
  // key column K has its flag cleared.
  EXPECT_EQ(RowVersionIndex(GetTableDefn("T")), 1);
  EXPECT_EQ(GetColumnDefnEntry("T", "K")->rowVersion, 0);
  FreeAllTableDefns();
}

TEST(DictionaryMistakes, AForeignKeyToAMissingTableOrColumnIsNamedAfterTheWholeDictionary) {
  hvtest::TempDir dir;
  hvtest::LogCapture log(dir.path(), 4);
  InitTableDefnList();
  hvtest::WriteFile(dir.Sub("datadictionary.txt"), "orders.xml\n");
  hvtest::WriteFile(
      dir.Sub("orders.xml"),
      "<?xml version=\"1.0\"?>\n<data-dictionary>\n"
      "<table name=\"Customer\"><columns><column name=\"ID\"><data-type>INTEGER</data-type>"
      "</column></columns></table>\n"
      "<table name=\"Orders\"><columns><column name=\"CID\"><data-type>INTEGER</data-type></column>"
      "<column name=\"PID\"><data-type>INTEGER</data-type></column></columns>\n"
      "<foreign-keys>\n"
      "<foreign-key reference-table-name=\"Product\"><fk-columns><fk-column><fk-local-column>PID"
      "</fk-local-column><fk-reference-column>ID</fk-reference-column></fk-column></fk-columns>"
      "</foreign-key>\n"
      "<foreign-key reference-table-name=\"Customer\"><fk-columns><fk-column><fk-local-column>CID"
      "</fk-local-column><fk-reference-column>NUMBER</fk-reference-column></fk-column>"
      "</fk-columns></foreign-key>\n"
      "</foreign-keys></table>\n</data-dictionary>\n");
  // Loading through the list file checks every foreign key only after the whole dictionary has
  // been read, so both a missing table and a missing column are named with their lines.
  ASSERT_TRUE(LoadDataDictFiles(dir.path().c_str()));
  const std::string text = log.Take();
  // The file as the loader names it (with the platform's separator).
  const std::string file = "orders.xml";
  EXPECT_NE(text.find(file + ":6: foreign key of table Orders refers to table Product, which is "
                             "not defined"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(file + ":7: foreign key of table Orders refers to column NUMBER, which "
                             "table Customer lacks"),
            std::string::npos)
      << text;
  char* origin = nullptr;
  int32_t line = 0;
  // The origin lookup ignores letter case, hands back a string allocated for the caller (hence the
  // free below), and gives the table's starting line, 4.
  ASSERT_TRUE(GetTableDefnOrigin("orders", &origin, &line));
  EXPECT_NE(std::string(origin).find(file), std::string::npos) << origin;
  EXPECT_EQ(line, 4);
  free(origin);
  FreeAllTableDefns();
}
