// One statement over many rows of parameters: integers bound as 64-bit
// numbers, doubles as doubles, booleans as bits, binary values as bytes,
// everything else as the text the statement-per-row way writes as its
// literal (a date as "2020-01-31", a four-byte floating value in its
// shortest exact form), each sent with the column's SQL type, so that each
// engine converts it as it would that literal.
#include "database/odbc_batch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/column_value.h"
#include "runtime/log.h"

namespace {

// How the values of one parameter are bound.
enum class Carried { kInteger, kUnsigned, kDouble, kBit, kText, kBinary };

struct ParameterArray {
  Carried carried = Carried::kText;
  SQLSMALLINT cType = SQL_C_CHAR;
  SQLSMALLINT sqlType = SQL_VARCHAR;
  std::vector<int64_t> numbers;  // kInteger, kUnsigned
  std::vector<double> doubles;   // kDouble
  std::vector<char> bytes;       // kText, kBinary: width bytes a row
  std::vector<SQLLEN> lengths;   // or SQL_NULL_DATA
  SQLLEN width = 0;
  SQLULEN size = 0;
  SQLSMALLINT digits = 0;
};

void Describe(uint8_t type, ParameterArray* p) {
  switch (type) {
    case KES_SQL_TINYINT:
    case KES_SQL_UNSIGNED_TINYINT:
    case KES_SQL_SMALLINT:
    case KES_SQL_UNSIGNED_SMALLINT:
    case KES_SQL_INT:
    case KES_SQL_UNSIGNED_INT:
    case KES_SQL_BIGINT:
      p->carried = Carried::kInteger;
      p->cType = SQL_C_SBIGINT;
      p->sqlType = SQL_BIGINT;
      return;
    case KES_SQL_UNSIGNED_LONG_INT:
      p->carried = Carried::kUnsigned;
      p->cType = SQL_C_UBIGINT;
      p->sqlType = SQL_DECIMAL;
      p->size = 20;
      return;
    case KES_SQL_DOUBLE:
      // Every driver here hands a double over exactly.
      p->carried = Carried::kDouble;
      p->cType = SQL_C_DOUBLE;
      p->sqlType = SQL_DOUBLE;
      return;
    case KES_SQL_FLOAT:
    case KES_SQL_REAL:
      // As text: widened to a double, a four-byte value would be stored as
      // another number where the column holds doubles (SQLite's REAL).
      p->sqlType = SQL_DOUBLE;
      return;
    case KES_SQL_DECIMAL:
      p->sqlType = SQL_DECIMAL;
      return;
    case KES_SQL_NUMERIC:
      p->sqlType = SQL_NUMERIC;
      return;
    case KES_SQL_DATE:
      p->sqlType = SQL_TYPE_DATE;
      return;
    case KES_SQL_TIME:
      p->sqlType = SQL_TYPE_TIME;
      return;
    case KES_SQL_DATETIME:
      p->sqlType = SQL_TYPE_TIMESTAMP;
      return;
    case KES_SQL_BOOLEAN:
      // As a bit: MariaDB's driver fails on a NULL among texts for a bit.
      p->carried = Carried::kBit;
      p->cType = SQL_C_BIT;
      p->sqlType = SQL_BIT;
      p->size = 1;
      return;
    case KES_SQL_TEXT:
    case KES_SQL_CLOB:
      p->sqlType = SQL_LONGVARCHAR;
      return;
    case KES_SQL_BLOB:
      p->carried = Carried::kBinary;
      p->cType = SQL_C_BINARY;
      p->sqlType = SQL_LONGVARBINARY;
      return;
    default:
      p->sqlType = SQL_VARCHAR;
      return;
  }
}

// The bytes a row's values may take in the arrays: a bound for choosing
// how many rows go at once.
size_t RowBytes(const BatchStatement* b, int32_t row) {
  size_t bytes = 0;
  for (int32_t k = 0; k < b->parameterCount; ++k) {
    const int32_t length = b->lengths[static_cast<size_t>(row) * b->parameterCount + k];
    bytes += 48 + static_cast<size_t>(length > 0 ? length : 0);
  }
  return bytes;
}

// Fills the arrays with rows [first, first + count) and binds them.  False
// (logged, failedRow set) for a value without a text.
bool Fill(SQLHSTMT statement, BatchStatement* b, int32_t first, int32_t count,
          std::vector<ParameterArray>* arrays) {
  std::string text;
  std::vector<std::string> texts;
  for (int32_t k = 0; k < b->parameterCount; ++k) {
    ParameterArray& p = (*arrays)[k];
    p.lengths.assign(static_cast<size_t>(count), 0);
    const auto at = [&](int32_t r) {
      return static_cast<size_t>(first + r) * b->parameterCount + k;
    };
    if (p.carried == Carried::kInteger || p.carried == Carried::kUnsigned) {
      p.numbers.assign(static_cast<size_t>(count), 0);
      for (int32_t r = 0; r < count; ++r) {
        const char* value = b->values[at(r)];
        if (!value) {
          p.lengths[r] = SQL_NULL_DATA;
          continue;
        }
        p.numbers[r] =
            static_cast<int64_t>(ReadIntegerValue(value, b->lengths[at(r)], b->types[k]));
      }
    } else if (p.carried == Carried::kDouble) {
      p.doubles.assign(static_cast<size_t>(count), 0);
      for (int32_t r = 0; r < count; ++r) {
        const char* value = b->values[at(r)];
        const int32_t length = b->lengths[at(r)];
        if (!value) {
          p.lengths[r] = SQL_NULL_DATA;
          continue;
        }
        if (length >= 8) {
          memcpy(&p.doubles[r], value, 8);
        } else if (length >= 4) {
          float f = 0;
          memcpy(&f, value, 4);
          p.doubles[r] = f;
        }
      }
    } else if (p.carried == Carried::kBit) {
      p.width = 1;
      p.bytes.assign(static_cast<size_t>(count), 0);
      for (int32_t r = 0; r < count; ++r) {
        const char* value = b->values[at(r)];
        if (!value) {
          p.lengths[r] = SQL_NULL_DATA;
          continue;
        }
        p.bytes[r] = b->lengths[at(r)] > 0 && value[0] == 1 ? 1 : 0;
        p.lengths[r] = 1;
      }
    } else {
      // The values' texts first, then one array as wide as the longest.
      texts.resize(static_cast<size_t>(count));
      size_t widest = 0;
      SQLSMALLINT digits = 0;
      for (int32_t r = 0; r < count; ++r) {
        const char* value = b->values[at(r)];
        const int32_t length = b->lengths[at(r)];
        if (!value) {
          p.lengths[r] = SQL_NULL_DATA;
          continue;
        }
        texts[r].clear();
        if (p.carried == Carried::kBinary) {
          texts[r].assign(value, static_cast<size_t>(length > 0 ? length : 0));
        } else if (!AppendSqlValueText(value, length, b->types[k], &texts[r])) {
          LogError("A value of row %d of the batch has no text: nothing of the row is written\n",
                   first + r + 1);
          b->failedRow = first + r;
          return false;
        }
        widest = std::max(widest, texts[r].size());
        if (p.sqlType == SQL_DECIMAL || p.sqlType == SQL_NUMERIC) {
          const size_t point = texts[r].find('.');
          if (point != std::string::npos) {
            digits = std::max(digits, static_cast<SQLSMALLINT>(texts[r].size() - point - 1));
          }
        }
      }
      p.width = static_cast<SQLLEN>(widest + 1);
      p.bytes.assign(static_cast<size_t>(p.width) * count, 0);
      for (int32_t r = 0; r < count; ++r) {
        if (p.lengths[r] == SQL_NULL_DATA) continue;
        memcpy(&p.bytes[static_cast<size_t>(r) * p.width], texts[r].data(), texts[r].size());
        p.lengths[r] = static_cast<SQLLEN>(texts[r].size());
      }
      p.size = std::max<SQLULEN>(widest, 1);
      p.digits = digits;
      if (p.sqlType == SQL_TYPE_DATE) p.size = 10;
      if (p.sqlType == SQL_TYPE_TIME) p.size = 8;
      if (p.sqlType == SQL_TYPE_TIMESTAMP) p.size = 19;
    }
    const bool number = p.carried == Carried::kInteger || p.carried == Carried::kUnsigned;
    void* data = number                          ? static_cast<void*>(p.numbers.data())
                 : p.carried == Carried::kDouble ? static_cast<void*>(p.doubles.data())
                                                 : static_cast<void*>(p.bytes.data());
    const SQLLEN width = number || p.carried == Carried::kDouble ? 0 : p.width;
    if (OdbcFailed(
            SQLBindParameter(statement, static_cast<SQLUSMALLINT>(k + 1), SQL_PARAM_INPUT, p.cType,
                             p.sqlType, p.size, p.digits, data, width, p.lengths.data()),
            SQL_HANDLE_STMT, statement, "SQLBindParameter failed\n")) {
      return false;
    }
  }
  return true;
}

// The refused row of a failed execution of count rows, where the statuses
// tell it unmistakably: one row in error, every row before it run.
int32_t RefusedRow(const std::vector<SQLUSMALLINT>& status, int32_t count) {
  if (count == 1) return 0;
  int32_t refused = -1;
  for (int32_t r = 0; r < count; ++r) {
    const SQLUSMALLINT s = status[r];
    if (s == SQL_PARAM_ERROR) {
      if (refused >= 0) return -1;
      refused = r;
    } else if (s != SQL_PARAM_SUCCESS && s != SQL_PARAM_SUCCESS_WITH_INFO &&
               (refused < 0 || s != SQL_PARAM_UNUSED)) {
      return -1;
    }
  }
  return refused;
}

// Reads the counts of an executed array of count rows from row first:
// each row's where the driver hands them one by one, else the array's.
// Adds to *total (-1 stays unknown).
void ReadCounts(SQLHSTMT statement, BatchStatement* b, int32_t first, int32_t count,
                bool ranNothing, bool eachRow, int64_t* total) {
  SQLLEN rows = 0;
  const bool counted = ranNothing || SQL_SUCCEEDED(SQLRowCount(statement, &rows));
  int64_t sum = ranNothing ? 0 : static_cast<int64_t>(rows);
  if (!counted) sum = -1;
  if (count == 1 || (eachRow && counted)) {
    if (b->touched) b->touched[first] = sum;
    for (int32_t r = 1; r < count && sum >= 0; ++r) {
      const SQLRETURN more = SQLMoreResults(statement);
      if (!SQL_SUCCEEDED(more) || !SQL_SUCCEEDED(SQLRowCount(statement, &rows))) {
        sum = -1;
        break;
      }
      if (b->touched) b->touched[first + r] = rows;
      sum += rows;
    }
  }
  *total = (*total < 0 || sum < 0) ? -1 : *total + sum;
}

}  // namespace

BatchAbilities ReadBatchAbilities(SQLHDBC dbc, const std::string& dbms, int32_t setting) {
  BatchAbilities abilities;
  SQLUINTEGER counts = 0;
  if (OdbcSucceeded(SQLGetInfo(dbc, SQL_PARAM_ARRAY_ROW_COUNTS, &counts, sizeof(counts), nullptr),
                    SQL_HANDLE_DBC, dbc)) {
    abilities.countsEachRow = counts == SQL_PARC_BATCH;
  }
  // Firebird's driver runs only the first row of an array and reports the
  // array run: its statements go row by row.
  abilities.rowsAtOnce = dbms.rfind("Firebird", 0) == 0 ? 1 : kMaxBatchRows;
  // SQLite's driver cuts every binary value of an array to the first row's
  // length: statements with one go row by row there.
  abilities.binaryArrays = dbms.rfind("SQLite", 0) != 0;
  // The setting lowers the rows an execution carries; it never gives
  // arrays to a driver that cannot run them.
  if (setting > 0) abilities.rowsAtOnce = std::min(abilities.rowsAtOnce, setting);
  return abilities;
}

bool RunBatch(SQLHSTMT statement, BatchStatement* b, const BatchAbilities& abilities) {
  if (OdbcFailed(SQLPrepare(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(b->statement)),
                            SQL_NTS),
                 SQL_HANDLE_STMT, statement, "SQLPrepare failed\n")) {
    return false;
  }
  bool binary = false;
  for (int32_t k = 0; k < b->parameterCount; ++k) binary = binary || b->types[k] == KES_SQL_BLOB;
  const int32_t most = binary && !abilities.binaryArrays
                           ? 1
                           : std::max(1, std::min(abilities.rowsAtOnce, b->rowCount));
  std::vector<SQLUSMALLINT> status(static_cast<size_t>(most), SQL_PARAM_UNUSED);
  SQLULEN processed = 0;
  const bool arrays = most > 1;
  if (arrays &&
      (OdbcFailed(SQLSetStmtAttr(statement, SQL_ATTR_PARAM_BIND_TYPE,
                                 reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0),
                  SQL_HANDLE_STMT, statement, "SQLSetStmtAttr failed\n") ||
       OdbcFailed(SQLSetStmtAttr(statement, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0),
                  SQL_HANDLE_STMT, statement, "SQLSetStmtAttr failed\n") ||
       OdbcFailed(SQLSetStmtAttr(statement, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0),
                  SQL_HANDLE_STMT, statement, "SQLSetStmtAttr failed\n"))) {
    return false;
  }
  std::vector<ParameterArray> parameters(static_cast<size_t>(b->parameterCount));
  for (int32_t k = 0; k < b->parameterCount; ++k) Describe(b->types[k], &parameters[k]);
  int64_t total = 0;
  for (int32_t first = 0; first < b->rowCount;) {
    // As many rows as fit the arrays' bytes, one at least.
    int32_t count = 0;
    size_t bytes = 0;
    while (first + count < b->rowCount && count < most) {
      bytes += RowBytes(b, first + count);
      if (count > 0 && bytes > kBatchBufferBytes) break;
      ++count;
    }
    if (!Fill(statement, b, first, count, &parameters)) return false;
    if (arrays) {
      std::fill(status.begin(), status.end(), SQL_PARAM_UNUSED);
      processed = 0;
      if (OdbcFailed(SQLSetStmtAttr(statement, SQL_ATTR_PARAMSET_SIZE,
                                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(count)), 0),
                     SQL_HANDLE_STMT, statement, "SQLSetStmtAttr failed\n")) {
        return false;
      }
    }
    // A searched statement that touches no row may report SQL_NO_DATA: it ran.
    const SQLRETURN executed = SQLExecute(statement);
    if (executed != SQL_NO_DATA &&
        OdbcFailed(executed, SQL_HANDLE_STMT, statement, "SQLExecute failed\n")) {
      const int32_t refused = RefusedRow(status, count);
      if (refused >= 0) b->failedRow = first + refused;
      return false;
    }
    ReadCounts(statement, b, first, count, executed == SQL_NO_DATA, abilities.countsEachRow,
               &total);
    SQLFreeStmt(statement, SQL_CLOSE);
    first += count;
  }
  b->total = total;
  return true;
}
