/*
 * Selects, deletes and tests table rows against a criteria text. ParseCriteria turns the text into
 * a tree, and Compile binds each leaf to a column by name. Compile then flattens the tree into a
 * vector of Compiled slots, with the root at slot 0 and each leaf's value converted once. Matches
 * walks that vector for each row. DeleteRowObjectByCriteria and SelectRows compile under the store
 * lock and scan the table's row list, and GetColumnValue reads one column of the first selected
 * row. BindCriteria compiles against a bare table definition so that CriteriaMatchRow can test
 * rows later, until FreeBoundCriteria releases it.
 */
#include "datastore/table_data.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "datastore/notification.h"
#include "datastore/sequence.h"
#include "datastore/table_registry.h"
#include "model/column_value.h"
#include "runtime/conversions.h"
#include "runtime/datetime.h"
#include "runtime/locktable.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

namespace {

// A criteria tree bound to a table's columns, flattened, with each leaf's
// value converted once to its column's type.
struct Compiled {
  // The node's operator. And and Or slots only join their children through left and right; every
  // other code makes the slot a leaf that Compare applies.
  uint8_t op;
  int32_t column;  // leaves
  // The column's type, copied from the node; Matches picks the comparison by it.
  uint8_t type;
  bool usable;  // the value converted; a leaf that is not never matches
  // Integer leaves store the same converted bits in both fields; Matches reads the signed one for
  // signed column types and the unsigned one for unsigned types.
  int64_t signedValue;
  uint64_t unsignedValue;
  float floatValue;
  std::string text;  // text types: the criteria text without its first and last character
  // Slot indices of an And or Or node's children, -1 when the child is absent, which Matches
  // evaluates as false.
  int32_t left;
  int32_t right;
};

// True only for a non-empty string of ASCII digits, so a value with a sign, such as "-3", leaves
// an integer leaf unusable.
bool IsDigits(const char* text) {
  if (!*text) return false;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  return true;
}

// The number text of a criteria value (digits, or digits.digits).
bool IsNumber(const char* text) {
  // For example "12.5" is split into "12" and "5" and passes. "12." and ".5" fail because one side
  // is empty, and "1.2.3" fails because "2.3" still holds a dot.
  const char* dot = strchr(text, '.');
  if (!dot) return IsDigits(text);
  const std::string whole(text, dot);
  return IsDigits(whole.c_str()) && IsDigits(dot + 1);
}

// Fills the slot's column and type from the node and sets usable only when the value converts. On
// any failure the slot keeps its zeroed values and stays unusable.
void CompileLeaf(const CriteriaNode* node, Compiled* out) {
  out->column = node->columnIndex;
  out->type = node->columnType;
  const char* text = node->value;
  switch (node->columnType) {
    case KES_SQL_TINYINT:
    case KES_SQL_SMALLINT:
    case KES_SQL_INT:
    case KES_SQL_BIGINT:
    case KES_SQL_UNSIGNED_TINYINT:
    case KES_SQL_UNSIGNED_SMALLINT:
    case KES_SQL_UNSIGNED_INT: {
      // Integer values must be plain digits before the converter sees them.
      if (!IsDigits(text)) return;
      char scratch[kValueScratchSize];
      const char* bytes = nullptr;
      int32_t length = static_cast<int32_t>(strlen(text));
      // The length goes in as the text length and is passed by address; the read at the next step
      // uses whatever length it holds afterwards.
      if (!ConvertStringToValueBytes(text, &length, node->columnType, scratch, &bytes)) return;
      const uint64_t v = ReadIntegerValue(bytes, length, node->columnType);
      // For example text "7" stores 7 in both fields.
      out->signedValue = static_cast<int64_t>(v);
      out->unsignedValue = v;
      out->usable = true;
      return;
    }
    case KES_SQL_FLOAT: {
      if (!IsNumber(text)) return;
      char scratch[kValueScratchSize];
      const char* bytes = nullptr;
      int32_t length = static_cast<int32_t>(strlen(text));
      if (!ConvertStringToValueBytes(text, &length, node->columnType, scratch, &bytes)) return;
      // Only the first four bytes of the converted value are taken, as a float.
      memcpy(&out->floatValue, bytes, sizeof(float));
      out->usable = true;
      return;
    }
    case KES_SQL_CHAR:
    case KES_SQL_VARCHAR:
    case KES_SQL_TEXT: {
      const size_t n = strlen(text);
      // For example 'abc' with its quotes becomes abc; a one-character or empty text becomes the
      // empty string.
      out->text = n >= 2 ? std::string(text + 1, n - 2) : std::string();
      out->usable = true;
      return;
    }
    default:
      // Types not listed above, including dates, doubles and the unsigned long integer type, stay
      // unusable here.
      return;  // other types never match
  }
}

// Binds the leaves to the table's columns (first name match, case ignored;
// no match: index 0, type 0) and flattens the tree; returns the root's slot.
int32_t Compile(CriteriaNode* node, const TableData* table, std::vector<Compiled>* program) {
  // The slot is taken before recursing, so a parent always precedes its children and the first
  // call on an empty program gets slot 0.
  const int32_t slot = static_cast<int32_t>(program->size());
  // Every slot starts unusable with no children; leaves keep left and right at -1.
  program->push_back(Compiled{node->operatorIndex, 0, 0, false, 0, 0, 0.0f, {}, -1, -1});
  if (node->operatorIndex == kOperatorAnd || node->operatorIndex == kOperatorOr) {
    // Children are written through the slot index, not a reference held across the calls, because
    // the recursive push_back calls may reallocate the vector.
    const int32_t left = node->left ? Compile(node->left, table, program) : -1;
    const int32_t right = node->right ? Compile(node->right, table, program) : -1;
    (*program)[slot].left = left;
    (*program)[slot].right = right;
    return slot;
  }
  // A leaf without a column name or value stays unusable.
  if (!node->columnName || !node->value) return slot;
  Vector* columns = ColumnList(table);
  const int32_t index = FindColumn(table->kind, columns, node->columnName);
  if (index >= 0) {
    // The node's byte fields reach the first 256 columns; the compiled leaf
    // keeps the whole index, and a leaf past them matches nothing.
    if (index < 256) {
      node->columnIndex = static_cast<uint8_t>(index);
      // The type is read from the column definition and written back to the node, where
      // CompileLeaf reads it.
      node->columnType = ColumnType(table->kind, ElementAt(columns, index)->data);
    }
  } else {
    // Still a condition that matches nothing, but one the user should hear of.
    LogError("The criteria name %s, which is not a column of table %s: it matches no row\n",
             node->columnName, table->name);
    node->columnIndex = 0;
    node->columnType = 0;
  }
  // A column not found, or one at index 256 or above, never reaches CompileLeaf, so its slot never
  // matches.
  if (index >= 0 && index < 256) CompileLeaf(node, &(*program)[slot]);
  return slot;
}

// Applies one of the six relational operators; any other operator code gives false. Text
// comparison reuses it on the sign of a memcmp result against 0.
template <typename T>
bool Compare(T row, T criteria, uint8_t op) {
  switch (op) {
    case kOperatorLess:
      return row < criteria;
    case kOperatorGreater:
      return row > criteria;
    case kOperatorLessOrEqual:
      return row <= criteria;
    case kOperatorGreaterOrEqual:
      return row >= criteria;
    case kOperatorEqual:
      return row == criteria;
    case kOperatorNotEqual:
      return row != criteria;
    default:
      return false;
  }
}

bool Matches(const std::vector<Compiled>& program, int32_t slot, const RowObject* row,
             int32_t columnCount) {
  // A missing child is false, so an And with a missing side never matches, while an Or with one
  // missing side behaves like its other child.
  if (slot < 0) return false;
  const Compiled& node = program[slot];
  if (node.op == kOperatorAnd) {
    // And and Or short-circuit: the right subtree is not evaluated once the left decides.
    return Matches(program, node.left, row, columnCount) &&
           Matches(program, node.right, row, columnCount);
  }
  if (node.op == kOperatorOr) {
    return Matches(program, node.left, row, columnCount) ||
           Matches(program, node.right, row, columnCount);
  }
  // A slot whose column lies beyond the row's column count never matches.
  if (!node.usable || node.column >= columnCount) return false;
  const char* value = row->values[node.column];
  const int32_t length = row->lengths[node.column];
  if (!value) return false;  // NULL matches nothing
  switch (node.type) {
    case KES_SQL_TINYINT:
    case KES_SQL_SMALLINT:
    case KES_SQL_INT:
    case KES_SQL_BIGINT:
      // For example a leaf with value "5" and the less operator matches a row whose stored integer
      // reads as 3.
      return Compare(static_cast<int64_t>(ReadIntegerValue(value, length, node.type)),
                     node.signedValue, node.op);
    case KES_SQL_UNSIGNED_TINYINT:
    case KES_SQL_UNSIGNED_SMALLINT:
    case KES_SQL_UNSIGNED_INT:
      return Compare(ReadIntegerValue(value, length, node.type), node.unsignedValue, node.op);
    case KES_SQL_FLOAT: {
      float f = 0;
      // A stored float shorter than four bytes never matches.
      if (length < 4) return false;
      memcpy(&f, value, sizeof(float));
      return Compare(f, node.floatValue, node.op);
    }
    case KES_SQL_CHAR:
    case KES_SQL_VARCHAR:
    case KES_SQL_TEXT: {
      const size_t n = static_cast<size_t>(std::max(length, 0));
      const size_t m = node.text.size();
      // The common prefix is compared first, then the lengths. For example row "ab" against
      // criteria "abc": memcmp over 2 bytes is 0, and 2 < 3 gives -1, so the row counts as less.
      int c = memcmp(value, node.text.data(), std::min(n, m));
      if (c == 0) c = n < m ? -1 : (n > m ? 1 : 0);
      return Compare(c, 0, node.op);
    }
    default:
      return false;
  }
}

// Parses and binds criteria for a table; false for a view, a table without
// columns or a parse failure.  Caller holds the store lock.
bool CompileCriteria(const TableData* table, const char* criteria, std::vector<Compiled>* program) {
  // The parsed tree is freed on every path after a successful parse; the program keeps only copied
  // values.
  CriteriaNode* tree = ParseCriteria(criteria);
  if (!tree) return false;
  Vector* columns = ColumnList(table);
  // Views and column-less tables are refused only after parsing, so a bad text and a bad table
  // both give false.
  if (table->kind != kTableKind || !columns || columns->count == 0) {
    FreeCriteriaTree(tree);
    return false;
  }
  // The root's slot is not needed: the callers pass an empty program, so it is 0.
  Compile(tree, table, program);
  FreeCriteriaTree(tree);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Selection and deletion by criteria

bool DeleteRowObjectByCriteria(const char* name, const char* criteria) {
  return NoThrow<bool>("DeleteRowObjectByCriteria", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside DeleteRowObjectByCriteria() @@@@@ \n");
    TableData* table = GetTableDataByName(name);
    if (!table || !criteria) return false;
    // The lock is taken after the lookup and held until the lambda returns, covering both the
    // compile and the scan.
    ObjectLock lock(GetStoreLockKey());
    std::vector<Compiled> program;
    if (!CompileCriteria(table, criteria, &program)) return false;
    for (RowObject* row = table->firstRow; row;) {
      // The next link is read first because DeleteRowObject unlinks and frees a row not yet in the
      // database.
      RowObject* next = row->next;
      if (Matches(program, 0, row, table->columnCount)) DeleteRowObject(table->name, row);
      row = next;
    }
    // True even when no row matched.
    return true;
  });
}

ResultData* SelectRows(const char* name, const char* criteria) {
  return NoThrow<ResultData*>("SelectRows", nullptr, [&]() -> ResultData* {
    LogTrace("\n\t@@@@@ Inside SelectRows() @@@@@ \n");
    TableData* table = GetTableDataByName(name);
    if (!table) return nullptr;
    // The row count argument is 0; AddRowToResultData counts the rows as they are added.
    ResultData* result = CreateResultData(0, table->columnCount, table);
    if (!result) return nullptr;
    // A selection by criteria holds the store's lock; every row needs none.
    std::optional<ObjectLock> lock;
    std::vector<Compiled> program;
    if (criteria) {
      // The lock lives in the optional until the lambda returns, so it covers the compile and the
      // whole scan.
      lock.emplace(GetStoreLockKey());
      if (!CompileCriteria(table, criteria, &program)) {
        // A criteria text that fails to compile frees the result and gives null, unlike a text
        // that simply matches nothing.
        FreeResultData(result);
        return nullptr;
      }
    }
    for (RowObject* row = table->firstRow; row; row = row->next) {
      if (criteria && !Matches(program, 0, row, table->columnCount)) continue;
      if (!AddRowToResultData(row, result)) {
        LogError("not able to Add row \n");
        FreeResultData(result);
        return nullptr;
      }
    }
    // AddRowToResultData leaves the cursor on the last node; clearing it makes the first
    // GotoNextRowObject return the first row.
    ResetResultDataCursor(result);
    return result;
  });
}

char* GetColumnValue(const char* tableName, const char* columnName, const char* criteria,
                     int32_t* length) {
  LogTrace("\n\t@@@@@ Inside GetColumnValue() @@@@@ \n");
  // A null criteria selects every row, so the value then comes from the table's first row.
  ResultData* result = SelectRows(tableName, criteria);
  if (!result) {
    LogError("Error in executing SelectRows(%s,%s)\n", tableName ? tableName : "(null)",
             criteria ? criteria : "(null)");
    return nullptr;
  }
  if (!GotoNextRowObject(result)) {
    LogTrace("No such row available in the %s for %s", tableName, criteria ? criteria : "(null)");
    FreeResultData(result);
    return nullptr;
  }
  int32_t found = 0;
  char* value = GetColumnValueByName(columnName, &found, result);
  // The returned pointer is the row's own value buffer, not a copy, so it outlives the freed
  // result only as long as the row keeps that value.
  FreeResultData(result);
  if (!value) {
    LogError("columnValue is NULL for :%s\n", columnName ? columnName : "(null)");
    return nullptr;
  }
  // The length is written only when a value is returned.
  if (length) *length = found;
  return value;
}

// A compiled program plus the definition's column count, which Matches uses as its column bound.
struct BoundCriteria {
  std::vector<Compiled> program;
  int32_t columnCount;
};

// A zeroed TableData on the stack carries the definition's name, the table kind and the column
// count, so CompileCriteria accepts it. It holds no rows and lasts only for the compile. Null
// input gives null.
BoundCriteria* BindCriteria(TableDefn* defn, const char* criteria) {
  return NoThrow<BoundCriteria*>("BindCriteria", nullptr, [&]() -> BoundCriteria* {
    if (!defn || !defn->columns || !criteria) return nullptr;
    TableData table{};
    table.name = defn->name;
    table.kind = kTableKind;
    table.tableDefn = defn;
    table.columnCount = defn->columns->count;
    // The nothrow allocation turns memory failure into a null return.
    auto* bound = new (std::nothrow) BoundCriteria();
    if (!bound) return nullptr;
    bound->columnCount = table.columnCount;
    if (!CompileCriteria(&table, criteria, &bound->program)) {
      delete bound;
      return nullptr;
    }
    return bound;
  });
}

bool CriteriaMatchRow(const BoundCriteria* criteria, const RowObject* row) {
  return NoThrow<bool>("CriteriaMatchRow", false, [&]() -> bool {
    // False for a null criteria or row; otherwise the same test as a selection, taken without the
    // store lock.
    return criteria && row && Matches(criteria->program, 0, row, criteria->columnCount);
  });
}

void FreeBoundCriteria(BoundCriteria* criteria) { delete criteria; }
