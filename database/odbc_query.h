// Reading a query's rows through ODBC: the result's columns described, each
// value converted once into its column type's binary form and handed on a
// row at a time.  Rows come in blocks of bound column arrays where the driver
// allows it, one bound row at a time where it can only re-read a cut-off
// value of the current row, and value by value with SQLGetData otherwise.
// Included only by the ODBC provider's own files.
#pragma once

#include <tavrix/database.h>

#include <cstdint>
#include <string>

#include "database/odbc_diagnostics.h"

// How a query's rows are fetched.
enum class FetchMode {
  kGetData,  // one row a fetch, every value with SQLGetData
  kBound,    // one row a fetch into bound buffers
  kBlock,    // a block of rows a fetch into bound column arrays
};

// What the driver says it can do with SQLGetData (SQL_GETDATA_EXTENSIONS).
struct GetDataAbilities {
  bool anyColumn = false;  // before the last bound column too
  bool anyOrder = false;   // columns in any order
  bool bound = false;      // bound columns too
  bool block = false;      // any row of a block, after SQLSetPos
};

// What a connection's driver and engine allow the reader, read once when
// the connection is made: what SQLGetData can do, and which values a bound
// buffer may take in their own C type rather than as text (where the engine
// holds a column to its type, the number or date it delivers is the one its
// text would give: PostgreSQL and MariaDB for integers, MariaDB for dates;
// SQLite's INTEGER column may hold any text, and PostgreSQL's infinity and
// BC dates have no such date).
struct FetchAbilities {
  GetDataAbilities getData;
  bool typedIntegers = false;
  bool typedDates = false;
};
// The engine's name as the driver reports it (SQL_DBMS_NAME): "PostgreSQL",
// "MariaDB", "Firebird", ...; empty when the driver does not say.  Read
// once a connection.
std::string DbmsName(SQLHDBC dbc);
// dbms: DbmsName of the connection.
FetchAbilities ReadFetchAbilities(SQLHDBC dbc, const std::string& dbms);

// The most rows a block holds, and the bytes its bound buffers may take.
constexpr int32_t kMaxBlockRows = 512;
constexpr size_t kBlockBufferBytes = 256 * 1024;
// A column whose values may be longer than this many bytes is not bound.
constexpr size_t kMaxBoundWidth = 4096;

// The rows a fetch may bring, from TAVRIX_ODBC_FETCH_ROWS: 0 reads every
// value with SQLGetData, 1 one bound row a fetch, N blocks of at most N
// rows; -1 (unset) lets each query choose.  Anything but digits logs an
// ERROR and chooses.
int32_t FetchRowsSetting();

// The way to fetch: the setting (FetchRowsSetting), what the driver can do,
// and whether every column has a bound buffer (a column read with
// SQLGetData keeps the fetch to one row).
FetchMode ChooseFetchMode(int32_t setting, const GetDataAbilities& abilities,
                          bool everyColumnBound);

// Reads the rows of an executed statement of a connection with the given
// abilities: the columns, then each row, to the sink; binary columns go to
// the consumer when there is one (their value in the row is NULL).  False
// when the driver fails, memory runs out or the sink stops.
bool ReadQueryRows(const FetchAbilities& abilities, SQLHSTMT statement, DataConsumer consumer,
                   void* context, const QueryRowSink* sink);
// ReadQueryRows into a new result set, or none.  Never throws.
ResultSet* ReadQueryResult(const FetchAbilities& abilities, SQLHSTMT statement,
                           DataConsumer consumer, void* context);
