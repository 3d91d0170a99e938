#include "database/odbc_query.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "model/column_value.h"
#include "model/result_set.h"
#include "runtime/log.h"

namespace {

constexpr SQLSMALLINT kColumnNameBuffer = 99;
constexpr SQLLEN kBlobChunk = 1024;
// Room for any number, date or time text a bound column delivers.
constexpr size_t kMinTextWidth = 64;
// A UTF-8 character takes at most four bytes; column sizes count characters.
constexpr size_t kBytesPerCharacter = 4;

// The library's column type for an SQL data type.  Drivers of Unicode
// connections (Firebird's on UTF8, MariaDB's Unicode one) report texts as
// the wide types; their values are read as UTF-8 text all the same.
uint8_t MapSqlType(SQLSMALLINT sqlType) {
  switch (sqlType) {
    case SQL_TINYINT:
    case SQL_BIT:
      return KES_SQL_BOOLEAN;
    case SQL_SMALLINT:
      return KES_SQL_SMALLINT;
    case SQL_INTEGER:
      return KES_SQL_INT;
    case SQL_BIGINT:
      return KES_SQL_BIGINT;
    case SQL_FLOAT:  // ODBC's FLOAT is double precision (PostgreSQL's float8)
      return KES_SQL_DOUBLE;
    case SQL_DOUBLE:
      return KES_SQL_DOUBLE;
    case SQL_REAL:  // single precision (PostgreSQL's real, Firebird's FLOAT)
      return KES_SQL_REAL;
    case SQL_NUMERIC:
      return KES_SQL_NUMERIC;
    case SQL_DECIMAL:
      return KES_SQL_DECIMAL;
    case SQL_CHAR:
    case SQL_WCHAR:
      return KES_SQL_CHAR;
    case SQL_VARCHAR:
    case SQL_WVARCHAR:
      return KES_SQL_VARCHAR;
    case SQL_DATE:
    case SQL_TYPE_DATE:
      return KES_SQL_DATE;
    case SQL_TIME:
    case SQL_TYPE_TIME:
      return KES_SQL_TIME;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
      return KES_SQL_DATETIME;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return KES_SQL_BLOB;
    default:
      return KES_SQL_NOT_SUPPORTED_TYPE;
  }
}

bool IsBinarySqlType(SQLSMALLINT sqlType) {
  return sqlType == SQL_LONGVARCHAR || sqlType == SQL_WLONGVARCHAR || sqlType == SQL_BINARY ||
         sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY;
}

// One result column: what it is, its bound buffers when it has them, and
// the room its values are read and converted in.
struct Column {
  SQLSMALLINT sqlType = 0;
  SQLULEN size = 0;
  uint8_t type = 0;
  bool binary = false;    // a binary or long type
  bool floating = false;  // read as a double, never as text
  bool isUnsigned = false;
  SQLSMALLINT cType = SQL_C_CHAR;                   // the C type of its bound buffer
  SQLLEN width = 0;                                 // bytes of one bound value; 0: not bound
  std::vector<char> buffer;                         // block rows × width
  std::vector<SQLLEN> indicators;                   // one a block row
  std::vector<char> cell = std::vector<char>(256);  // a value read with SQLGetData
  char scratch[kValueScratchSize] = {0};            // a converted value
  std::string decimal;                              // a decimal given its leading zero
};

// A query's columns; the column records go to the sink, borrowed.
struct Columns {
  ColumnInfo** infos = nullptr;
  SQLSMALLINT count = 0;
  std::vector<Column> list;

  Columns() = default;
  Columns(const Columns&) = delete;
  Columns& operator=(const Columns&) = delete;
  ~Columns() {
    if (infos) FreeColumnInfos(infos, count);
  }
};

bool DescribeColumns(SQLHSTMT statement, Columns* columns) {
  columns->infos =
      static_cast<ColumnInfo**>(calloc(columns->count ? columns->count : 1, sizeof(ColumnInfo*)));
  if (!columns->infos) return false;
  columns->list.resize(static_cast<size_t>(columns->count));
  for (SQLSMALLINT i = 0; i < columns->count; ++i) {
    std::vector<SQLCHAR> name(kColumnNameBuffer);
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT sqlType = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = 0;
    SQLRETURN r = SQLDescribeCol(statement, i + 1, name.data(), kColumnNameBuffer, &nameLength,
                                 &sqlType, &size, &digits, &nullable);
    if (r == SQL_SUCCESS_WITH_INFO && nameLength >= kColumnNameBuffer) {
      // A longer name than the buffer: ask again with room for all of it.
      name.assign(nameLength + 1, 0);
      r = SQLDescribeCol(statement, i + 1, name.data(), nameLength + 1, &nameLength, &sqlType,
                         &size, &digits, &nullable);
    }
    if (OdbcFailed(r, SQL_HANDLE_STMT, statement, "SQLDescribeCol failed\n")) return false;
    uint8_t type = MapSqlType(sqlType);
    // An unsigned integer column (MariaDB's) keeps its whole range.
    SQLLEN isUnsigned = SQL_FALSE;
    if (type == KES_SQL_SMALLINT || type == KES_SQL_INT || type == KES_SQL_BIGINT) {
      if (OdbcSucceeded(SQLColAttribute(statement, i + 1, SQL_DESC_UNSIGNED, nullptr, 0, nullptr,
                                        &isUnsigned),
                        SQL_HANDLE_STMT, statement) &&
          isUnsigned == SQL_TRUE) {
        type = type == KES_SQL_SMALLINT ? KES_SQL_UNSIGNED_SMALLINT
               : type == KES_SQL_INT    ? KES_SQL_UNSIGNED_INT
                                        : KES_SQL_UNSIGNED_LONG_INT;
      }
    }
    Column& column = columns->list[static_cast<size_t>(i)];
    column.sqlType = sqlType;
    column.size = size;
    column.type = type;
    column.binary = IsBinarySqlType(sqlType);
    column.floating = type == KES_SQL_DOUBLE || type == KES_SQL_FLOAT || type == KES_SQL_REAL;
    column.isUnsigned = isUnsigned == SQL_TRUE;
    columns->infos[i] = CreateColumnInfo(reinterpret_cast<char*>(name.data()), type);
    if (!columns->infos[i]) return false;
  }
  return true;
}

bool IsIntegerType(uint8_t type) {
  return type == KES_SQL_SMALLINT || type == KES_SQL_UNSIGNED_SMALLINT || type == KES_SQL_INT ||
         type == KES_SQL_UNSIGNED_INT || type == KES_SQL_BIGINT ||
         type == KES_SQL_UNSIGNED_LONG_INT;
}

// The C type a bound buffer of the column takes.
SQLSMALLINT BoundCType(const Column& column, const FetchAbilities& abilities) {
  if (column.floating) return SQL_C_DOUBLE;
  if (abilities.typedIntegers && IsIntegerType(column.type)) {
    return column.isUnsigned ? SQL_C_UBIGINT : SQL_C_SBIGINT;
  }
  if (abilities.typedDates && column.type == KES_SQL_DATE) return SQL_C_DATE;
  if (abilities.typedDates && column.type == KES_SQL_DATETIME) return SQL_C_TIMESTAMP;
  return SQL_C_CHAR;
}

// The bytes one bound value of the column takes, or 0 when the column is
// read with SQLGetData: binary and long columns, types of no known text
// form, and sizes that are unknown or too large.
SQLLEN BoundWidth(const Column& column) {
  switch (column.cType) {
    case SQL_C_DOUBLE:
      return sizeof(double);
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
      return sizeof(uint64_t);
    case SQL_C_DATE:
      return sizeof(DATE_STRUCT);
    case SQL_C_TIMESTAMP:
      return sizeof(TIMESTAMP_STRUCT);
    default:
      break;
  }
  if (column.binary || column.type == KES_SQL_NOT_SUPPORTED_TYPE) return 0;
  if (column.size == 0 || column.size > kMaxBoundWidth / kBytesPerCharacter) return 0;
  return static_cast<SQLLEN>(
      std::max(kMinTextWidth, static_cast<size_t>(column.size) * kBytesPerCharacter + 1));
}

enum class Cell { kValue, kNull, kError };

// Reads a column of the current row whole into column->cell: as text, or
// for the binary SQL types as its bytes (the standard conversion of bytes to
// text is hexadecimal, which would turn the value into another).
Cell ReadTextCell(SQLHSTMT statement, SQLUSMALLINT number, Column* column, size_t* length) {
  std::vector<char>& buffer = column->cell;
  const bool bytes = column->sqlType == SQL_BINARY || column->sqlType == SQL_VARBINARY ||
                     column->sqlType == SQL_LONGVARBINARY;
  const SQLSMALLINT cType = bytes ? SQL_C_BINARY : SQL_C_CHAR;
  const SQLLEN terminator = bytes ? 0 : 1;
  size_t used = 0;
  for (;;) {
    SQLLEN indicator = 0;
    const SQLLEN room = static_cast<SQLLEN>(buffer.size() - used);
    const SQLRETURN r =
        SQLGetData(statement, number, cType, buffer.data() + used, room, &indicator);
    if (r == SQL_NO_DATA) break;
    if (!OdbcSucceeded(r, SQL_HANDLE_STMT, statement)) {
      LogError("SQLGetData failed\n");
      return Cell::kError;
    }
    if (indicator == SQL_NULL_DATA) return Cell::kNull;
    if (indicator != SQL_NO_TOTAL && indicator + terminator <= room) {
      used += static_cast<size_t>(indicator);
      break;
    }
    // Cut off: keep what arrived (all but a terminating NUL) and make room
    // for the rest.
    used += static_cast<size_t>(room - terminator);
    size_t wanted = buffer.size() * 2;
    if (indicator != SQL_NO_TOTAL) {
      wanted = std::max(wanted, used + static_cast<size_t>(indicator - (room - terminator)) + 1);
    }
    buffer.resize(wanted);
  }
  if (used >= buffer.size()) buffer.resize(used + 1);
  buffer[used] = '\0';
  *length = used;
  return Cell::kValue;
}

// Sends a binary column of the current row to the consumer in pieces of at
// most 1024 bytes, then the closing call.  False when the driver fails.
bool StreamBinaryCell(SQLHSTMT statement, SQLUSMALLINT column, DataConsumer consumer,
                      void* context) {
  char chunk[kBlobChunk];
  bool ok = true;
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN r = SQLGetData(statement, column, SQL_C_BINARY, chunk, kBlobChunk, &indicator);
    if (r == SQL_NO_DATA) break;
    if (!OdbcSucceeded(r, SQL_HANDLE_STMT, statement)) {
      LogError("SQLGetData failed\n");
      ok = false;
      break;
    }
    if (indicator == SQL_NULL_DATA) {
      consumer(chunk, -1, context);
      break;
    }
    // SQL_NO_TOTAL: the driver filled the chunk without telling what remains.
    const int32_t piece = indicator == SQL_NO_TOTAL || indicator > kBlobChunk
                              ? static_cast<int32_t>(kBlobChunk)
                              : static_cast<int32_t>(indicator);
    consumer(chunk, piece, context);
    if (r == SQL_SUCCESS) break;  // that was the last piece
  }
  consumer(nullptr, 0, context);
  return ok;
}

// The fetch of one query: the statement, how its rows come and where a
// row's values are gathered before they go to the sink.
class RowReader {
 public:
  RowReader(SQLHSTMT statement, Columns* columns, DataConsumer consumer, void* context)
      : statement_(statement), columns_(columns), consumer_(consumer), context_(context) {}

  // Chooses the fetch and binds the buffers it needs.  False when the
  // driver fails in a way that leaves the statement unusable.
  bool Prepare(const FetchAbilities& abilities) {
    bool everyColumnBound = true;
    size_t rowBytes = sizeof(SQLUSMALLINT);
    for (Column& column : columns_->list) {
      column.cType = BoundCType(column, abilities);
      column.width = BoundWidth(column);
      if (column.width == 0) everyColumnBound = false;
      rowBytes += static_cast<size_t>(column.width) + sizeof(SQLLEN);
    }
    const int32_t setting = FetchRowsSetting();
    mode_ = ChooseFetchMode(setting, abilities.getData, everyColumnBound);
    if (mode_ == FetchMode::kGetData) return Unbind(false);
    SQLULEN rows = 1;
    if (mode_ == FetchMode::kBlock) {
      rows = setting > 1 ? static_cast<SQLULEN>(setting)
                         : std::clamp<SQLULEN>(kBlockBufferBytes / rowBytes, 1, kMaxBlockRows);
      rows = SetBlockRows(rows);
      if (rows <= 1) mode_ = FetchMode::kBound;
    }
    status_.assign(rows, SQL_ROW_SUCCESS);
    if (mode_ == FetchMode::kBlock &&
        (!OdbcSucceeded(SQLSetStmtAttr(statement_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0),
                        SQL_HANDLE_STMT, statement_) ||
         !OdbcSucceeded(SQLSetStmtAttr(statement_, SQL_ATTR_ROW_STATUS_PTR, status_.data(), 0),
                        SQL_HANDLE_STMT, statement_))) {
      LogDebug("The driver keeps no count of a block's rows: one row a fetch\n");
      mode_ = FetchMode::kBound;
      SetBlockRows(1);
    }
    for (size_t i = 0; i < columns_->list.size(); ++i) {
      Column& column = columns_->list[i];
      if (column.width == 0) continue;
      column.buffer.assign(static_cast<size_t>(column.width) * rows, 0);
      column.indicators.assign(rows, 0);
      const SQLRETURN r = SQLBindCol(statement_, static_cast<SQLUSMALLINT>(i + 1), column.cType,
                                     column.buffer.data(), column.width, column.indicators.data());
      if (!OdbcSucceeded(r, SQL_HANDLE_STMT, statement_)) {
        LogDebug("SQLBindCol failed \n");
        LogDebug("The driver refuses bound columns: every value with SQLGetData\n");
        mode_ = FetchMode::kGetData;
        // Back to one row a fetch, or SQLGetData would see only each
        // block's first row.
        if (rows > 1) SetBlockRows(1);
        return Unbind(i > 0);
      }
    }
    LogTrace("Fetching %lu row(s) a fetch, %s\n", static_cast<unsigned long>(rows),
             mode_ == FetchMode::kGetData ? "value by value" : "into bound buffers");
    return true;
  }

  // Fetches every row into the sink.
  bool Run(const QueryRowSink* sink) {
    const size_t count = columns_->list.size();
    std::vector<const char*> values(count ? count : 1);
    std::vector<int32_t> lengths(values.size());
    // A statement without result columns (not a query) has no rows to fetch.
    while (count > 0) {
      const SQLRETURN fetched = SQLFetch(statement_);
      if (fetched == SQL_NO_DATA) break;
      if (!OdbcSucceeded(fetched, SQL_HANDLE_STMT, statement_)) {
        LogError("SQLFetch failed\n");
        return false;
      }
      const SQLULEN rows = mode_ == FetchMode::kBlock ? fetched_ : 1;
      for (SQLULEN row = 0; row < rows; ++row) {
        if (mode_ == FetchMode::kBlock) {
          if (status_[row] == SQL_ROW_NOROW) continue;
          if (status_[row] == SQL_ROW_ERROR) {
            LogError("SQLFetch failed\n");
            return false;
          }
        }
        for (size_t i = 0; i < count; ++i) {
          if (!ReadValue(i, row, &values[i], &lengths[i])) return false;
        }
        if (sink->row && !sink->row(values.data(), lengths.data(), sink->context)) return false;
      }
    }
    return true;
  }

 private:
  // Asks for blocks of rows; the rows the driver agreed to.
  SQLULEN SetBlockRows(SQLULEN rows) {
    SQLSetStmtAttr(statement_, SQL_ATTR_ROW_BIND_TYPE,
                   reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(SQL_BIND_BY_COLUMN)), 0);
    const SQLRETURN r =
        SQLSetStmtAttr(statement_, SQL_ATTR_ROW_ARRAY_SIZE,
                       reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(rows)), 0);
    SQLULEN agreed = 1;
    if (r == SQL_SUCCESS) return rows;
    if (r == SQL_SUCCESS_WITH_INFO &&
        OdbcSucceeded(SQLGetStmtAttr(statement_, SQL_ATTR_ROW_ARRAY_SIZE, &agreed, 0, nullptr),
                      SQL_HANDLE_STMT, statement_) &&
        agreed >= 1 && agreed <= rows) {
      return agreed;  // the driver changed the size to one it can do
    }
    LogDebug("The driver refuses blocks of %lu rows: one row a fetch\n",
             static_cast<unsigned long>(rows));
    SQLSetStmtAttr(statement_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
    return 1;
  }

  // Every column read with SQLGetData; the columns bound so far (when
  // anyBound) are released.
  bool Unbind(bool anyBound) {
    for (Column& column : columns_->list) column.width = 0;
    return !anyBound ||
           OdbcSucceeded(SQLFreeStmt(statement_, SQL_UNBIND), SQL_HANDLE_STMT, statement_);
  }

  // The value of column i in block row `row`, converted, into value and
  // length (none for NULL).
  bool ReadValue(size_t i, SQLULEN row, const char** value, int32_t* length) {
    Column& column = columns_->list[i];
    const auto number = static_cast<SQLUSMALLINT>(i + 1);
    *value = nullptr;
    *length = 0;
    if (column.binary && consumer_)
      return StreamBinaryCell(statement_, number, consumer_, context_);
    if (column.floating) return ReadFloating(column, number, row, value, length);
    if (column.width > 0 && column.cType != SQL_C_CHAR) {
      return ReadTyped(column, columns_->infos[i], row, value, length);
    }
    const char* text = nullptr;
    size_t textLength = 0;
    if (column.width > 0) {
      const SQLLEN indicator = column.indicators[row];
      if (indicator == SQL_NULL_DATA) return true;
      text = column.buffer.data() + static_cast<size_t>(column.width) * row;
      if (indicator == SQL_NO_TOTAL || indicator >= column.width) {
        // Longer than the buffer (an engine that does not hold values to
        // their declared size): read whole with SQLGetData.
        if (!RereadCutOff(column, number, row, &text, &textLength)) return false;
      } else {
        textLength = static_cast<size_t>(indicator);
      }
    } else {
      switch (ReadTextCell(statement_, number, &column, &textLength)) {
        case Cell::kError:
          return false;
        case Cell::kNull:
          return true;
        case Cell::kValue:
          text = column.cell.data();
          break;
      }
    }
    // MariaDB's driver hands a BIT(1) over as its one raw byte.
    if (column.sqlType == SQL_BIT && textLength == 1 && (text[0] == 0 || text[0] == 1)) {
      text = text[0] ? "1" : "0";
    }
    // Firebird's driver writes a decimal below one without its leading zero
    // ("-.2500"); every other engine, and the values written, have it.
    if ((column.type == KES_SQL_NUMERIC || column.type == KES_SQL_DECIMAL) && textLength > 0) {
      const size_t sign = text[0] == '-' ? 1 : 0;
      if (textLength > sign && text[sign] == '.') {
        column.decimal.assign(text, textLength);
        column.decimal.insert(sign, 1, '0');
        text = column.decimal.c_str();
        ++textLength;
      }
    }
    *length = static_cast<int32_t>(textLength);
    if (ConvertEngineTextToValueBytes(text, length, column.type, column.scratch, value)) {
      return true;
    }
    const ColumnInfo* info = columns_->infos[i];
    LogError("The value %s of column %s does not fit its type %s\n", text,
             info->name ? info->name : "", GetDataTypeName(column.type));
    return false;
  }

  // A floating value as a double, in the column type's width.
  bool ReadFloating(Column& column, SQLUSMALLINT number, SQLULEN row, const char** value,
                    int32_t* length) {
    double read = 0.0;
    SQLLEN indicator = 0;
    if (column.width > 0) {
      indicator = column.indicators[row];
      memcpy(&read, column.buffer.data() + sizeof(double) * row, sizeof(double));
    } else {
      const SQLRETURN r =
          SQLGetData(statement_, number, SQL_C_DOUBLE, &read, sizeof(read), &indicator);
      if (!OdbcSucceeded(r, SQL_HANDLE_STMT, statement_)) {
        LogError("SQLGetData failed\n");
        return false;
      }
    }
    if (indicator == SQL_NULL_DATA) return true;
    if (column.type == KES_SQL_FLOAT || column.type == KES_SQL_REAL) {
      const auto single = static_cast<float>(read);
      memcpy(column.scratch, &single, sizeof(single));
      *length = sizeof(single);
    } else {
      memcpy(column.scratch, &read, sizeof(read));
      *length = sizeof(read);
    }
    *value = column.scratch;
    return true;
  }

  // A bound integer or date in its own C type, in the column type's binary
  // form.
  bool ReadTyped(Column& column, const ColumnInfo* info, SQLULEN row, const char** value,
                 int32_t* length) {
    if (column.indicators[row] == SQL_NULL_DATA) return true;
    const char* bound = column.buffer.data() + static_cast<size_t>(column.width) * row;
    bool converted = false;
    if (column.cType == SQL_C_DATE || column.cType == SQL_C_TIMESTAMP) {
      TIMESTAMP_STRUCT parts{};
      memcpy(&parts, bound, static_cast<size_t>(column.width));
      converted = DatePartsToValue(parts.year, parts.month, parts.day, parts.hour, parts.minute,
                                   parts.second, column.type, column.scratch);
      *length = kDateValueSize;
    } else {
      uint64_t raw = 0;
      memcpy(&raw, bound, sizeof(raw));
      converted = EngineIntegerToValueBytes(raw, column.cType == SQL_C_UBIGINT, column.type,
                                            column.scratch, length);
    }
    if (!converted) {
      LogError("A value of column %s does not fit its type %s\n", info->name ? info->name : "",
               GetDataTypeName(column.type));
      *length = 0;
      return false;
    }
    *value = column.scratch;
    return true;
  }

  // A bound value that did not fit its buffer, read again whole.  In a
  // block the row is chosen first; what the driver gives again must begin
  // as the bound part did, or the query fails rather than take another
  // row's value.
  bool RereadCutOff(Column& column, SQLUSMALLINT number, SQLULEN row, const char** text,
                    size_t* length) {
    if (mode_ == FetchMode::kBlock &&
        !OdbcSucceeded(SQLSetPos(statement_, static_cast<SQLSETPOSIROW>(row + 1), SQL_POSITION,
                                 SQL_LOCK_NO_CHANGE),
                       SQL_HANDLE_STMT, statement_)) {
      LogError("SQLSetPos failed: a value of column %s longer than its buffer cannot be read\n",
               columns_->infos[number - 1]->name ? columns_->infos[number - 1]->name : "");
      return false;
    }
    if (ReadTextCell(statement_, number, &column, length) != Cell::kValue) return false;
    const size_t bound = static_cast<size_t>(column.width) - 1;
    if (*length < bound ||
        memcmp(column.cell.data(), column.buffer.data() + (bound + 1) * row, bound) != 0) {
      LogError(
          "The driver gave another value when column %s was read again; set "
          "TAVRIX_ODBC_FETCH_ROWS=1 for this driver\n",
          columns_->infos[number - 1]->name ? columns_->infos[number - 1]->name : "");
      return false;
    }
    *text = column.cell.data();
    return true;
  }

  SQLHSTMT statement_;
  Columns* columns_;
  DataConsumer consumer_;
  void* context_;
  FetchMode mode_ = FetchMode::kGetData;
  SQLULEN fetched_ = 0;
  std::vector<SQLUSMALLINT> status_;
};

bool ReadRows(const FetchAbilities& abilities, SQLHSTMT statement, DataConsumer consumer,
              void* context, const QueryRowSink* sink) {
  SQLLEN rowCount = 0;
  if (OdbcFailed(SQLRowCount(statement, &rowCount), SQL_HANDLE_STMT, statement,
                 "No Rows Affected\n")) {
    return false;
  }
  Columns columns;
  if (OdbcFailed(SQLNumResultCols(statement, &columns.count), SQL_HANDLE_STMT, statement,
                 "SQLNumResultCols Failed\n")) {
    return false;
  }
  if (!DescribeColumns(statement, &columns)) return false;
  if (sink->columns && !sink->columns(columns.infos, columns.count, sink->context)) return false;
  if (columns.count == 0) return true;  // not a query: no rows to fetch
  RowReader reader(statement, &columns, consumer, context);
  return reader.Prepare(abilities) && reader.Run(sink);
}

}  // namespace

int32_t FetchRowsSetting() {
  const char* text = getenv("TAVRIX_ODBC_FETCH_ROWS");
  if (!text || !*text) return -1;
  int64_t rows = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9' || rows > 1000000) {
      LogError("TAVRIX_ODBC_FETCH_ROWS is not a number of rows: %s\n", text);
      return -1;
    }
    rows = rows * 10 + (*c - '0');
  }
  return static_cast<int32_t>(std::min<int64_t>(rows, 16 * kMaxBlockRows));
}

FetchMode ChooseFetchMode(int32_t setting, const GetDataAbilities& abilities,
                          bool everyColumnBound) {
  if (setting == 0) return FetchMode::kGetData;
  // A bound value longer than its buffer, and every column that is not
  // bound, is read with SQLGetData after the fetch: the driver must allow it
  // for bound columns, in any column and in any order.
  if (!abilities.bound || !abilities.anyColumn || !abilities.anyOrder) return FetchMode::kGetData;
  // In a block it must allow it in any row; columns that are never bound
  // (long, binary) keep the fetch to one row.
  if (setting == 1 || !abilities.block || !everyColumnBound) return FetchMode::kBound;
  return FetchMode::kBlock;
}

FetchAbilities ReadFetchAbilities(SQLHDBC dbc, const std::string& dbms) {
  FetchAbilities abilities;
  SQLUINTEGER mask = 0;
  if (OdbcSucceeded(SQLGetInfo(dbc, SQL_GETDATA_EXTENSIONS, &mask, sizeof(mask), nullptr),
                    SQL_HANDLE_DBC, dbc)) {
    abilities.getData.anyColumn = (mask & SQL_GD_ANY_COLUMN) != 0;
    abilities.getData.anyOrder = (mask & SQL_GD_ANY_ORDER) != 0;
    abilities.getData.bound = (mask & SQL_GD_BOUND) != 0;
    abilities.getData.block = (mask & SQL_GD_BLOCK) != 0;
  }
  if (!dbms.empty()) {
    auto named = [&](const char* engine) { return dbms.rfind(engine, 0) == 0; };
    // Firebird's driver writes the smallest SMALLINT (-32768) as text wrongly;
    // as a number it arrives right.
    abilities.typedIntegers =
        named("PostgreSQL") || named("MariaDB") || named("MySQL") || named("Firebird");
    abilities.typedDates = named("MariaDB") || named("MySQL");
  }
  return abilities;
}

std::string DbmsName(SQLHDBC dbc) {
  SQLCHAR name[64] = {0};
  SQLSMALLINT length = 0;
  if (!OdbcSucceeded(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof(name), &length), SQL_HANDLE_DBC,
                     dbc)) {
    return std::string();
  }
  return reinterpret_cast<const char*>(name);
}

bool ReadQueryRows(const FetchAbilities& abilities, SQLHSTMT statement, DataConsumer consumer,
                   void* context, const QueryRowSink* sink) {
  if (!sink) return false;
  try {
    return ReadRows(abilities, statement, consumer, context, sink);
  } catch (const std::exception&) {
    LogError("Out of memory while reading the rows of a query\n");
    return false;
  }
}

ResultSet* ReadQueryResult(const FetchAbilities& abilities, SQLHSTMT statement,
                           DataConsumer consumer, void* context) {
  ResultSetCollector collector;
  const QueryRowSink sink = collector.Sink();
  if (!ReadQueryRows(abilities, statement, consumer, context, &sink)) return nullptr;
  return collector.Take();
}
