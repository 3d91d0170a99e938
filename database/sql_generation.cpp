// Statement generation in the four dialects, from one implementation and a
// record of where each dialect differs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database/sql_generation.h"
#include "model/column_value.h"
#include "model/criteria_parser.h"
#include "model/table_defn.h"
#include "runtime/conversions.h"
#include "runtime/datetime.h"
#include "runtime/log.h"
#include "runtime/textutil.h"

// Returns a malloc'd copy of the text with its terminating NUL, which the caller must free; on
// allocation failure it logs and returns nullptr. Each full-statement generator below returns its
// result through here, so its callers own that memory.
char* HeapCopy(const std::string& text) {
  char* copy = static_cast<char*>(malloc(text.size() + 1));
  if (!copy) {
    LogError("@@@ Query String Copy falied @@@\n");
    return nullptr;
  }
  memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

namespace {

// Where each dialect puts a row limit and offset: kLimitOffsetFirst appends "limit OFFSET , LIMIT"
// at the end, kLimitThenOffset appends "limit LIMIT offset OFFSET", and kFirstSkip writes "first
// LIMIT skip OFFSET" straight after "select".
enum class Range { kLimitOffsetFirst, kLimitThenOffset, kFirstSkip };

// One record of the points where the dialects' texts differ; every generator in this file takes
// one and reads only these fields. A new dialect needs a constant below and an entry in
// BuiltInDialect's list.
struct Dialect {
  const char* name;
  Range range;
  bool tableAliasAs;        // " as %s " (else " %s ")
  const char* trueLiteral;  // booleans in criteria, assignments and inserts
  const char* falseLiteral;
  // When true, GenUpdate quotes every key value, numbers included, e.g. "id='5'"; GenDelete never
  // forces quoting.
  bool quoteEveryKey;    // update key conditions
  bool escapeBackslash;  // MYSQL reads backslash escapes in literals
  // Appended after the closing of an INSERT's VALUES list: MYSQL's ends with ")" and no semicolon,
  // the others with ");".
  const char* insertEnd;
  const char* createEnd;
};

// Fields in Dialect's order: name, range, alias with "as", true and false literals, quoteEveryKey,
// escapeBackslash, insertEnd, createEnd. Only FIREBIRD writes aliases without "as" and ranges with
// first/skip, only PGSQL writes booleans as 't' and 'f', and only MYSQL doubles backslashes.
const Dialect kMysql = {"MYSQL", Range::kLimitOffsetFirst,  true, "1", "0", true, true,
                        ")",     "\n) ENGINE = InnoDB;\n\n"};
const Dialect kPgsql = {"PGSQL",   Range::kLimitThenOffset, true, "'t'", "'f'", false, false, ");",
                        "\n);\n\n"};
const Dialect kSqlite = {"SQLITE",  Range::kLimitThenOffset, true, "1", "0", false, false, ");",
                         "\n);\n\n"};
const Dialect kFirebird = {"FIREBIRD", Range::kFirstSkip, false, "1", "0", false, false,
                           ");",       "\n);\n\n"};

// Coerce sends these target types to the date scanner rather than the generic string conversion.
bool IsDateType(uint8_t t) {
  return t == KES_SQL_DATE || t == KES_SQL_TIME || t == KES_SQL_DATETIME;
}
bool IsTextType(uint8_t t) {
  return t == KES_SQL_CHAR || t == KES_SQL_VARCHAR || t == KES_SQL_TEXT || t == KES_SQL_CLOB;
}
// Values written as quoted literals: texts, dates and times, large objects.
bool QuotedInValues(uint8_t t) { return IsTextType(t) || IsDateType(t) || t == KES_SQL_BLOB; }

// Declared ahead so that Quoted can call it before its definition.
void AppendQuoted(const std::string& text, const Dialect& d, std::string* out);

// A quoted literal of the text: single quotes doubled, and for dialects
// that read backslash escapes, backslashes doubled too, so the literal
// never ends early.
std::string Quoted(const std::string& text, const Dialect& d) {
  std::string out;
  AppendQuoted(text, d, &out);
  return out;
}

// The text of a value of a column type, or none (types without a text).
bool ValueText(const char* value, int32_t length, uint8_t type, std::string* out) {
  // Cleared first because callers reuse one buffer across columns (GenInsert's value, GenDelete's
  // text); without this a column's text would carry the previous column's text in front of it.
  out->clear();
  return AppendValueText(value, length, type, out);
}

void AppendQuoted(const std::string& text, const Dialect& d, std::string* out) {
  out->push_back('\'');
  for (char c : text) {
    out->push_back(c);
    if (c == '\'' || (d.escapeBackslash && c == '\\')) out->push_back(c);
  }
  out->push_back('\'');
}

// A boolean is stored as one byte holding 1: a null value, an empty value or any other first byte
// (the character '1' included) reads as false.
bool IsTrue(const char* value, int32_t length) { return value && length > 0 && value[0] == 1; }

// --- select ---------------------------------------------------------------

std::string Prefix(const QueryColumn* c) {
  // The table alias wins over the table name; with neither set the column is written unqualified.
  if (c->tableAlias) return std::string(c->tableAlias) + ".";
  if (c->tableName) return std::string(c->tableName) + ".";
  return "";
}

// Builds the select list. Aggregate codes up to kFunctionAvg are written as NAME(col), or NAME(*)
// without a column name; any other code is written as a plain column. Only plain columns get an
// "as" alias. Items are separated by "," and the last ends with " \n", so GenSelect can put "from
// " right after.
std::string ColumnsText(Vector* columns) {
  std::string out;
  for (VectorNode* n = columns->head; n; n = n->next) {
    const auto* c = static_cast<QueryColumn*>(n->data);
    if (c->function == kFunctionNone || c->function > kFunctionAvg) {
      out += Prefix(c) + (c->columnName ? c->columnName : "");
      if (c->columnAlias) out += std::string(" as ") + c->columnAlias + " ";
    } else if (!c->columnName) {
      out += std::string(" ") + kFunctionNames[c->function] + "(*)";
    } else {
      out += std::string(" ") + kFunctionNames[c->function] + "(" + Prefix(c) + c->columnName + ")";
    }
    out += n->next ? "," : " \n";
  }
  return out;
}

// A join column's prefix: its own alias, else the join's alias for a column
// of the join's own table (engines refuse the name of an aliased table),
// else its own table, else the join's table.
std::string JoinColumn(const QueryColumn* c, const char* alias, const char* table) {
  // Example: a join from ORDERS aliased o; a column whose tableName is "orders" gives "o.col"
  // (names compared without case), one of "customers" gives "customers.col", and one without table
  // name or alias gives "o.col" as well.
  const bool ofJoinTable =
      alias && (!c->tableName || (table && CompareStringNoCase(c->tableName, table) == 0));
  const char* prefix = c->tableAlias  ? c->tableAlias
                       : ofJoinTable  ? alias
                       : c->tableName ? c->tableName
                                      : table;
  return std::string(prefix ? prefix : "") + "." + (c->columnName ? c->columnName : "");
}

// Only the first join writes the base table and its alias, so later joins chain onto it. The
// on-columns are paired by position and the pairing stops at the shorter list. An unknown join
// type logs and returns false, leaving partial text in out, which GenSelect then drops because it
// builds into its own string.
bool JoinsText(Vector* joins, const Dialect& d, std::string* out) {
  const char* as = d.tableAliasAs ? "as " : "";
  for (VectorNode* n = joins->head; n; n = n->next) {
    const auto* j = static_cast<QueryJoin*>(n->data);
    if (n == joins->head) {
      if (j->baseTable) *out += std::string(" ") + j->baseTable + " ";
      if (j->baseAlias) *out += std::string(as) + j->baseAlias + " ";
    }
    if (j->joinType == kInnerJoin) {
      *out += " inner join ";
    } else if (j->joinType == kLeftJoin) {
      *out += " left join ";
    } else {
      LogError("Invalid Join Type\n");
      return false;
    }
    *out += std::string(" ") + (j->referenceTable ? j->referenceTable : "") + " ";
    if (j->referenceAlias) *out += std::string(as) + j->referenceAlias + " ";
    if (j->baseColumns && j->referenceColumns) {
      *out += " on ";
      VectorNode* r = j->referenceColumns->head;
      for (VectorNode* b = j->baseColumns->head; b && r; b = b->next, r = r->next) {
        if (b != j->baseColumns->head) *out += " and ";
        *out +=
            JoinColumn(static_cast<QueryColumn*>(b->data), j->baseAlias, j->baseTable) + " = " +
            JoinColumn(static_cast<QueryColumn*>(r->data), j->referenceAlias, j->referenceTable);
      }
      *out += " ";
    }
  }
  return true;
}

// Comma-separated table list, with the dialect's alias form and a newline after the last table.
std::string TablesText(Vector* tables, const Dialect& d) {
  std::string out;
  for (VectorNode* n = tables->head; n; n = n->next) {
    const auto* t = static_cast<QueryTableEntry*>(n->data);
    out += t->name ? t->name : "";
    if (t->alias) out += std::string(d.tableAliasAs ? " as " : " ") + t->alias + " ";
    out += n->next ? ", " : "\n";
  }
  return out;
}

// Writes the tree in order (left subtree, node, right subtree) and adds no parentheses, so the
// tree's shape only sets the order of the words and the engine's precedence decides grouping.
void CriteriaText(const QueryCriteriaNode* node, const Dialect& d, std::string* out) {
  if (!node) return;
  CriteriaText(node->left, d, out);
  // Operator codes past kOperatorBetween are clamped to 0 so the index into kOperatorNames stays
  // in range.
  const uint8_t op = node->operatorIndex <= kOperatorBetween ? node->operatorIndex : 0;
  if (op == kOperatorAnd || op == kOperatorOr) {
    *out += std::string(" ") + kOperatorNames[op] + " ";
  } else if (node->column) {
    const QueryColumn* c = node->column;
    const char* qualifier = c->tableAlias ? c->tableAlias : c->tableName;
    if (qualifier) *out += std::string(" ") + qualifier + ".";
    *out += c->columnName ? c->columnName : "";
    *out += std::string(" ") + kOperatorNames[op] + " ";
    if (node->value) {
      // A between value is written verbatim, neither quoted nor escaped; booleans use the
      // dialect's literals.
      if (op == kOperatorBetween) {
        *out += std::string(" ") + std::string(node->value, node->length) + " ";
      } else if (c->dataType == KES_SQL_BOOLEAN) {
        *out += std::string(" ") +
                (IsTrue(node->value, node->length) ? d.trueLiteral : d.falseLiteral) + " ";
      } else {
        std::string text;
        // A value of a type without a text leaves the operator with nothing after it.
        if (ValueText(node->value, node->length, c->dataType, &text)) {
          const bool quote = QuotedInValues(c->dataType);
          *out += " " + (quote ? Quoted(text, d) : text) + " ";
        }
      }
    }
  }
  CriteriaText(node->right, d, out);
}

// Group columns are written by alias, else as table.column, so a column without table name comes
// out as ".col". Only one HAVING condition is written: its function code is clamped to 0 past
// kFunctionAvg, and its value is quoted only for text types.
std::string GroupByText(const QueryGroupBy* g, const Dialect& d) {
  std::string out = "group by ";
  for (VectorNode* n = g->columns ? g->columns->head : nullptr; n; n = n->next) {
    const auto* c = static_cast<QueryColumn*>(n->data);
    if (c->columnAlias) {
      out += c->columnAlias;
    } else {
      out += std::string(c->tableName ? c->tableName : "") + "." +
             (c->columnName ? c->columnName : "");
    }
    out += n->next ? "," : "\n";
  }
  if (g->having && g->having->column) {
    const QueryColumn* c = g->having->column;
    const uint8_t op = g->having->operatorIndex <= kOperatorBetween ? g->having->operatorIndex : 0;
    out += std::string("having ") + " " +
           kFunctionNames[c->function <= kFunctionAvg ? c->function : 0] + "(" + Prefix(c) +
           (c->columnName ? c->columnName : "") + ") " + " " + kOperatorNames[op] + " ";
    std::string text;
    if (ValueText(g->having->value, g->having->length, c->dataType, &text)) {
      out += " " + (IsTextType(c->dataType) ? Quoted(text, d) : text) + " ";
    }
  }
  return out;
}

// A single direction for every sort column, written once after the last column, e.g. "order by
// t.a,t.b  asc ".
std::string SortText(const QuerySort* s) {
  std::string out = "order by ";
  for (VectorNode* n = s->columns ? s->columns->head : nullptr; n; n = n->next) {
    const auto* c = static_cast<QueryColumn*>(n->data);
    out += Prefix(c) + (c->columnName ? c->columnName : "");
    out += n->next ? "," : " ";
  }
  out += s->order == kSortDescending ? " desc " : " asc ";
  return out;
}

// Clause order: range (FIREBIRD), columns or "*", joins, tables, where, group by, order by, then
// range (LIMIT dialects). Example with limit 10, offset 20: PGSQL and SQLITE end in "limit 10
// offset 20", MYSQL in "limit 20 , 10", and FIREBIRD starts "select first 10 skip 20 ". Returns
// nullptr when there are neither joins nor tables.
char* GenSelect(SelectQuery* q, const Dialect& d) {
  if (!q) return nullptr;
  const bool hasJoins = q->joins && q->joins->count > 0;
  const bool hasTables = q->tables && q->tables->count > 0;
  if (!hasJoins && !hasTables) {
    LogError("\nNo Tables To Be Selected\n");
    return nullptr;
  }
  std::string text = "select ";
  // FIREBIRD's range has to come before the select list, so it is written here rather than at the
  // end.
  if (d.range == Range::kFirstSkip) {
    if (q->rowLimit != 0) text += "first " + std::to_string(q->rowLimit) + " ";
    if (q->rowOffset != 0) text += "skip " + std::to_string(q->rowOffset) + " ";
  }
  if (q->columns && q->columns->count > 0) {
    text += ColumnsText(q->columns) + "from ";
  } else {
    text += d.range == Range::kFirstSkip ? " * from " : "* from ";
  }
  if (hasJoins) {
    std::string joins;
    if (JoinsText(q->joins, d, &joins)) text += joins;
  }
  if (hasTables) {
    // Joined tables and plain tables are combined with a comma in one FROM clause.
    if (hasJoins) text += ",";
    text += TablesText(q->tables, d);
  }
  if (q->criteria) {
    text += "where ";
    CriteriaText(q->criteria, d, &text);
  }
  if (q->groupBy) text += GroupByText(q->groupBy, d);
  if (q->sort) text += SortText(q->sort);
  // A zero limit means no limit. The LIMIT dialects then drop the offset too; only FIREBIRD's
  // "skip" is written without a limit.
  if (q->rowLimit != 0 && d.range == Range::kLimitOffsetFirst) {
    text += "limit";
    if (q->rowOffset != 0) text += " " + std::to_string(q->rowOffset) + " ,";
    text += " " + std::to_string(q->rowLimit);
  } else if (q->rowLimit != 0 && d.range == Range::kLimitThenOffset) {
    text += "limit " + std::to_string(q->rowLimit);
    if (q->rowOffset != 0) text += " offset " + std::to_string(q->rowOffset);
  }
  return HeapCopy(text);
}

// --- update, insert, delete -------------------------------------------------------

TableDefn* DefinitionWithColumns(const char* tableName) {
  // Returns null for an unknown table or one without columns, so the generators need only one
  // check.
  TableDefn* defn = GetTableDefn(tableName);
  return defn && defn->columns && defn->columns->count > 0 ? defn : nullptr;
}

// Appends the key condition of a key column (" and " before all but the
// first) from the value's text; false for an absent value, which leaves the
// key incomplete: such a statement could reach other rows.
bool AppendKeyCondition(const ColumnDefnEntry* c, const char* value, int32_t length,
                        const std::string& text, const Dialect& d, bool quoteAlways,
                        std::string* out) {
  if (!value) return false;
  // Example: keys id INTEGER 5 and code VARCHAR ab give "id=5 and code='ab'"; with quoteAlways the
  // first is "id='5'".
  if (!out->empty()) out->append(" and ");
  out->append(c->name).append("=");
  if (c->dataType == KES_SQL_BOOLEAN) {
    out->append(IsTrue(value, length) ? d.trueLiteral : d.falseLiteral);
  } else if (quoteAlways || QuotedInValues(c->dataType)) {
    AppendQuoted(text, d, out);
  } else {
    out->append(text);
  }
  return true;
}

// The row-version condition and new value of a save: " and V=7" (or " and
// V is null") and "8" (or "1").
void VersionParts(const ColumnDefnEntry* c, const char* value, int32_t length, std::string* match,
                  std::string* next) {
  if (!value) {
    match->append(" and ").append(c->name).append(" is null");
    *next = "1";
    return;
  }
  // The loaded version is read by the column's own type and kept in 64 bits, so the next value
  // old+1 is computed without 32-bit wraparound.
  const auto old = static_cast<int64_t>(ReadIntegerValue(value, length, c->dataType));
  match->append(" and ").append(c->name).append("=").append(std::to_string(old));
  *next = std::to_string(old + 1);
}

// An UPDATE of the row: every column but the keys, or (with changed) only
// the changed ones; with a row-version column at version (-1: none) the
// version moves on by one and the row must still hold the one it was loaded
// with.
char* GenUpdate(const char* tableName, RowObject* row, const Dialect& d,
                const uint8_t* changed = nullptr, int32_t version = -1) {
  // Columns are walked in definition order, and i indexes row->values, row->lengths and changed by
  // the same position. Returns nullptr for an unknown table, a null row, a column without text, or
  // a missing or incomplete key.
  TableDefn* defn = DefinitionWithColumns(tableName);
  if (!defn || !row) return nullptr;
  std::string text = std::string("update ") + tableName + " set ";
  std::string keys;
  std::string versionMatch;
  bool complete = true;
  bool first = true;
  int32_t i = 0;
  for (VectorNode* n = defn->columns->head; n; n = n->next, ++i) {
    const auto* c = static_cast<ColumnDefnEntry*>(n->data);
    std::string value;
    // The version column is handled before the key and changed tests. It is written on every save
    // whatever changed holds, and it is never part of the key condition, even when it is a key.
    if (i == version) {
      VersionParts(c, row->values[i], row->lengths[i], &versionMatch, &value);
      if (!first) text.push_back(',');
      text.append(c->name).append("=").append(value);
      first = false;
      continue;
    }
    const bool key = IsPrimaryKeyColumn(defn, c->name);
    // Key columns are always processed, changed or not, because they make up the WHERE condition.
    if (!key && changed && !changed[i]) continue;
    if (!ValueText(row->values[i], row->lengths[i], c->dataType, &value)) {
      LogError("Unsupported Datatype Used in Query generation.\n");
      return nullptr;
    }
    if (key) {
      // The call comes before "&& complete", so it is never short-circuited: every key is still
      // appended after one is found missing, and a single missing key still marks the key
      // incomplete.
      complete = AppendKeyCondition(c, row->values[i], row->lengths[i], value, d, d.quoteEveryKey,
                                    &keys) &&
                 complete;
      continue;
    }
    // An absent value is written as the bare NULL literal, not as a quoted empty text.
    if (!row->values[i]) {
      value = "NULL";
    } else if (c->dataType == KES_SQL_BOOLEAN) {
      value = IsTrue(row->values[i], row->lengths[i]) ? d.trueLiteral : d.falseLiteral;
    } else if (QuotedInValues(c->dataType)) {
      value = Quoted(value, d);
    }
    if (!first) text.push_back(',');
    text.append(c->name).append("=").append(value);
    first = false;
  }
  // No statement for a row with any key value absent or for a table without key columns, since the
  // condition could then match other rows.
  if (!complete || keys.empty()) {
    LogError("No complete key for a row of %s: no update statement\n", tableName);
    return nullptr;
  }
  // With a version column, first is already false, so a save with nothing changed still writes
  // one. Example: columns id (key), name, ver with version=2, id 5, ver 7 and nothing changed give
  // "update t set ver=8 where id=5 and ver=7".
  if (first && changed) return nullptr;  // nothing changed: nothing to write
  return HeapCopy(text + " where " + keys + versionMatch);
}

// VALUES is positional and has no column list: every definition column is written in definition
// order, so the row's values must follow that order.
char* GenInsert(const char* tableName, RowObject* row, const Dialect& d) {
  TableDefn* defn = DefinitionWithColumns(tableName);
  if (!defn || !row) return nullptr;
  std::string text;
  text.reserve(256);
  text.append("insert into  ").append(tableName).append(" values(");
  std::string value;
  int32_t i = 0;
  for (VectorNode* n = defn->columns->head; n; n = n->next, ++i) {
    const auto* c = static_cast<ColumnDefnEntry*>(n->data);
    if (i > 0) text += ",";
    if (!row->values[i]) {
      text += "NULL";
    } else if (!ValueText(row->values[i], row->lengths[i], c->dataType, &value)) {
      // A value without a text is never written as NULL in its place.
      LogError("The value of column %s of table %s cannot be written: no insert statement\n",
               c->name, tableName);
      return nullptr;
    } else if (c->dataType == KES_SQL_BOOLEAN) {
      text += IsTrue(row->values[i], row->lengths[i]) ? d.trueLiteral : d.falseLiteral;
    } else if (QuotedInValues(c->dataType)) {
      AppendQuoted(value, d, &text);
    } else {
      text += value;
    }
  }
  // The dialect's insertEnd closes the VALUES list.
  return HeapCopy(text + d.insertEnd);
}

// Matches the row by its key columns and, with a version column, by the version it was loaded
// with.
char* GenDelete(const char* tableName, RowObject* row, const Dialect& d, int32_t version = -1) {
  TableDefn* defn = DefinitionWithColumns(tableName);
  if (!defn || !row) return nullptr;
  std::string keys;
  std::string text;
  std::string versionMatch;
  bool complete = true;
  int32_t i = 0;
  for (VectorNode* n = defn->columns->head; n; n = n->next, ++i) {
    const auto* c = static_cast<ColumnDefnEntry*>(n->data);
    // Only the match part is kept for a delete; the next version value is not written.
    if (i == version) {
      std::string next;
      VersionParts(c, row->values[i], row->lengths[i], &versionMatch, &next);
    }
    // Every column's value must have a text, non-key columns included, or no statement is
    // produced.
    if (!ValueText(row->values[i], row->lengths[i], c->dataType, &text)) return nullptr;
    // Keys are quoted here only by their type, whatever quoteEveryKey says.
    if (IsPrimaryKeyColumn(defn, c->name)) {
      complete =
          AppendKeyCondition(c, row->values[i], row->lengths[i], text, d, false, &keys) && complete;
    }
  }
  if (!complete || keys.empty()) {
    LogError("No complete key for a row of %s: no delete statement\n", tableName);
    return nullptr;
  }
  return HeapCopy(std::string("delete from ") + tableName + "  where " + keys + versionMatch);
}

// --- results to rows --------------------------------------------------------

// A result value as the definition's column type: booleans become one byte
// 1 or 0 whatever the driver delivered, date texts are scanned by the
// column's type, other differing types go through their text.
bool Coerce(const ResultValue* v, uint8_t from, uint8_t to, char** out, int32_t* length) {
  *out = nullptr;
  *length = 0;
  // An absent value succeeds with a null pointer and length 0.
  if (!v->data) return true;
  auto copy = [&]() {
    *length = v->length;
    return AllocateAndCopyBytes(out, v->data, v->length) == kResultSuccess;
  };
  // For the same type the bytes are copied as they are.
  if (from == to) return copy();
  std::string text;
  // These source types already arrive as text, so the value's bytes are taken as the text.
  if (from == KES_SQL_NOT_SUPPORTED_TYPE || from == KES_SQL_NUMERIC || from == KES_SQL_DECIMAL ||
      from == KES_SQL_BLOB || from == KES_SQL_CLOB) {
    text.assign(v->data, v->length);
  } else if (from == KES_SQL_BOOLEAN) {
    // A driver that reports a small integer column as a boolean: its 1 or 0
    // (the boolean's quoted text would read as no number at all).
    text = v->length > 0 && v->data[0] != 0 ? "1" : "0";
  } else if (!ValueText(v->data, v->length, from, &text)) {
    // A source type without a text keeps its raw bytes under the new type.
    return copy();
  }
  if (to == KES_SQL_BOOLEAN) {
    // Example: "TRUE", "t", "'t'" and "1" read as 1, and "0" or "false" as 0; a single byte 1
    // reads as 1 whatever its text.
    const bool yes = text == "1" || text == "'t'" || CompareStringNoCase(text.c_str(), "t") == 0 ||
                     CompareStringNoCase(text.c_str(), "true") == 0 ||
                     (v->length == 1 && v->data[0] == 1);
    const char b = yes ? 1 : 0;
    *length = 1;
    return AllocateAndCopyBytes(out, &b, 1) == kResultSuccess;
  }
  // The date text is scanned by the target type; a text that does not scan fails the value.
  if (IsDateType(to)) {
    int32_t n = 0;
    *out = ConvertDateTextToValue(text.c_str(), &n, to);
    *length = n;
    return *out != nullptr;
  }
  // n carries the text's length in and the converted value's length out.
  int32_t n = static_cast<int32_t>(text.size());
  *out = ConvertStringToValue(text.c_str(), &n, to);
  if (!*out) {
    // A number the target type cannot hold is never kept in another
    // type's bytes (it would be read wrapped and written back changed).
    if (to >= KES_SQL_TINYINT && to <= KES_SQL_REAL) return false;
    return copy();
  }
  *length = n;
  return true;
}

// The text of a result value for an error line.
std::string ShownValue(const ResultValue* v, uint8_t type) {
  std::string text;
  if (!v->data) return "NULL";
  if (type == KES_SQL_NOT_SUPPORTED_TYPE || type == KES_SQL_NUMERIC || type == KES_SQL_DECIMAL ||
      !ValueText(v->data, v->length, type, &text)) {
    // strnlen bounds the copy by the value's length and also stops it at the first NUL.
    text.assign(v->data, strnlen(v->data, static_cast<size_t>(v->length)));
  }
  return text;
}

RowObject* ConvertRow(ResultSet* set, const char* tableName) {
  if (!set || !set->cursor) return nullptr;
  const int32_t count = set->columnCount;
  // Sized at least one so data() is valid even when the result has no columns.
  std::vector<uint8_t> to(static_cast<size_t>(count > 0 ? count : 1));
  // Target types come from the table's definition when it fits the result (see TableColumnTypes),
  // else from the driver's columns.
  TableColumnTypes(tableName ? GetTableDefn(tableName) : nullptr, set->columns, count, to.data());
  std::vector<const char*> values(to.size(), nullptr);
  std::vector<int32_t> lengths(to.size(), 0);
  int32_t i = 0;
  // Stops at count or at the end of the value list; cells not reached stay null and convert to
  // absent values.
  for (const ResultValue* v = set->cursor->values; v && i < count; v = v->next, ++i) {
    values[i] = v->data;
    lengths[i] = v->length;
  }
  return ConvertValuesToRow(values.data(), lengths.data(), set->columns, to.data(), count,
                            tableName);
}

}  // namespace

void TableColumnTypes(const TableDefn* defn, ColumnInfo* const* columns, int32_t count,
                      uint8_t* to) {
  // The definition's types are used only when its column count equals the result's, and they are
  // matched by position, not by name; otherwise every column keeps the driver's type.
  const VectorNode* column =
      defn && defn->columns && defn->columns->count == count ? defn->columns->head : nullptr;
  for (int32_t i = 0; i < count; ++i) {
    to[i] =
        column ? static_cast<const ColumnDefnEntry*>(column->data)->dataType : columns[i]->dataType;
    if (column) column = column->next;
  }
}

RowObject* ConvertValuesToRow(const char* const* cells, const int32_t* cellLengths,
                              ColumnInfo* const* columns, const uint8_t* to, int32_t count,
                              const char* tableName) {
  // Both arrays are zero-filled and allocated with at least one element, so a zero column count
  // still gives non-null arrays.
  auto** values = static_cast<char**>(calloc(count > 0 ? count : 1, sizeof(char*)));
  auto* lengths = static_cast<int32_t*>(calloc(count > 0 ? count : 1, sizeof(int32_t)));
  bool ok = values && lengths;
  // Conversion stops at the first value that fails; the failure is logged with its value, column,
  // target type and table.
  for (int32_t i = 0; ok && i < count; ++i) {
    // A null cell gets length 0 whatever cellLengths holds, so Coerce sees a proper absent value.
    const ResultValue v{const_cast<char*>(cells[i]), cells[i] ? cellLengths[i] : 0, 0, nullptr,
                        nullptr};
    const uint8_t from = columns[i]->dataType;
    ok = Coerce(&v, from, to[i], &values[i], &lengths[i]);
    if (!ok) {
      LogError("The value %s of column %s does not fit its type %s in table %s\n",
               ShownValue(&v, from).c_str(), columns[i]->name ? columns[i]->name : "",
               GetDataTypeName(to[i]), tableName ? tableName : "(none)");
    }
  }
  // On any failure every value converted so far is freed; the slots never reached are still null
  // from calloc, and free does nothing with them.
  RowObject* row = ok ? static_cast<RowObject*>(calloc(1, sizeof(RowObject))) : nullptr;
  if (!row) {
    for (int32_t k = 0; values && k < count; ++k) free(values[k]);
    free(values);
    free(lengths);
    return nullptr;
  }
  row->values = values;
  row->lengths = lengths;
  // The row is marked as read from the database.
  row->state = kRowInDatabase;
  return row;
}

// Public entry to the same conversion ConvertRow uses for each cell.
bool ConvertResultValue(const ResultValue* value, uint8_t from, uint8_t to, char** out,
                        int32_t* length) {
  return Coerce(value, from, to, out, length);
}

namespace {
// Names are matched without case; a null or unknown name gives nullptr.
const Dialect* BuiltInDialect(const char* dialectName) {
  for (const Dialect* each : {&kMysql, &kPgsql, &kSqlite, &kFirebird}) {
    if (dialectName && CompareStringNoCase(each->name, dialectName) == 0) return each;
  }
  return nullptr;
}
}  // namespace

// Returns nullptr for a dialect name that is not one of the four built in, and also whenever
// GenUpdate refuses the row.
char* SaveUpdateText(const char* dialectName, const char* tableName, RowObject* row,
                     const uint8_t* changed, int32_t version) {
  const Dialect* d = BuiltInDialect(dialectName);
  return d ? GenUpdate(tableName, row, *d, changed, version) : nullptr;
}

char* SaveDeleteText(const char* dialectName, const char* tableName, RowObject* row,
                     int32_t version) {
  const Dialect* d = BuiltInDialect(dialectName);
  return d ? GenDelete(tableName, row, *d, version) : nullptr;
}

bool AppendDialectLiteral(const char* dialectName, const char* value, int32_t length, uint8_t type,
                          std::string* out) {
  const Dialect* named = BuiltInDialect(dialectName);
  // A null or unknown dialect name falls back to SQLITE's rules: booleans as 1 and 0, and
  // backslashes left undoubled.
  const Dialect* d = named ? named : &kSqlite;
  if (!value) {
    out->append("NULL");
    return true;
  }
  if (type == KES_SQL_BOOLEAN) {
    out->append(IsTrue(value, length) ? d->trueLiteral : d->falseLiteral);
    return true;
  }
  std::string text;
  if (!ValueText(value, length, type, &text)) return false;
  if (QuotedInValues(type)) {
    AppendQuoted(text, *d, out);
  } else {
    out->append(text);
  }
  return true;
}

// The fixed entry points of each dialect. Updates made through them cover all non-key columns and
// have no version condition. The result converters are the same for all four, since ConvertRow
// takes no dialect.
char* MysqlGenSelectQuery(SelectQuery* q) { return GenSelect(q, kMysql); }
char* MysqlGenUpdateQuery(const char* t, RowObject* r) { return GenUpdate(t, r, kMysql); }
char* MysqlGenInsertQuery(const char* t, RowObject* r) { return GenInsert(t, r, kMysql); }
char* MysqlGenDelteQuery(const char* t, RowObject* r) { return GenDelete(t, r, kMysql); }
RowObject* MysqlConvResultsetToRowobject(ResultSet* s, const char* t) { return ConvertRow(s, t); }
char* PgsqlGenSelectQuery(SelectQuery* q) { return GenSelect(q, kPgsql); }
char* PgsqlGenUpdateQuery(const char* t, RowObject* r) { return GenUpdate(t, r, kPgsql); }
char* PgsqlGenInsertQuery(const char* t, RowObject* r) { return GenInsert(t, r, kPgsql); }
char* PgsqlGenDeleteQuery(const char* t, RowObject* r) { return GenDelete(t, r, kPgsql); }
RowObject* PgsqlConvResultsetToRowobject(ResultSet* s, const char* t) { return ConvertRow(s, t); }
char* SqliteGenSelectQuery(SelectQuery* q) { return GenSelect(q, kSqlite); }
char* SqliteGenUpdateQuery(const char* t, RowObject* r) { return GenUpdate(t, r, kSqlite); }
char* SqliteGenInsertQuery(const char* t, RowObject* r) { return GenInsert(t, r, kSqlite); }
char* SqliteGenDeleteQuery(const char* t, RowObject* r) { return GenDelete(t, r, kSqlite); }
RowObject* SqliteConvResultsetToRowobject(ResultSet* s, const char* t) { return ConvertRow(s, t); }
char* FirebirdGenSelectQuery(SelectQuery* q) { return GenSelect(q, kFirebird); }
char* FirebirdGenUpdateQuery(const char* t, RowObject* r) { return GenUpdate(t, r, kFirebird); }
char* FirebirdGenInsertQuery(const char* t, RowObject* r) { return GenInsert(t, r, kFirebird); }
char* FirebirdGenDeleteQuery(const char* t, RowObject* r) { return GenDelete(t, r, kFirebird); }
RowObject* FirebirdConvResultsetToRowobject(ResultSet* s, const char* t) {
  return ConvertRow(s, t);
}

// The clause builders of each dialect: the clause's text in the query's pool.
namespace {

// Copies the text into the query's pool; returns nullptr when there is no pool or the copy fails.
char* InPool(const std::string& text, MemPool* pool) {
  char* copy = nullptr;
  return pool && PoolStrdup(&copy, text.c_str(), pool) ? copy : nullptr;
}

char* JoinsInPool(Vector* joins, const Dialect& d, MemPool* pool) {
  std::string text;
  if (!joins || !JoinsText(joins, d, &text)) return nullptr;
  return InPool(text, pool);
}

// where selects the form: GenerateCriteriaStr's text starts with "where ", GenCriteriaString's is
// the bare condition.
char* CriteriaInPool(QueryCriteriaNode* criteria, const Dialect& d, MemPool* pool, bool where) {
  if (!criteria) return nullptr;
  std::string text = where ? "where " : "";
  CriteriaText(criteria, d, &text);
  return InPool(text, pool);
}

}  // namespace

// Defines the seven clause builders for one dialect prefix. The column and sort builders do not
// depend on the dialect, and each builder returns nullptr for a null input or when the pool copy
// fails.
#define HV_CLAUSE_BUILDERS(P, D)                                                                  \
  char* P##GenerateColumnsStr(Vector* columns, MemPool* pool) {                                   \
    return columns ? InPool(ColumnsText(columns), pool) : nullptr;                                \
  }                                                                                               \
  char* P##GenerateJoinsStr(Vector* joins, MemPool* pool) { return JoinsInPool(joins, D, pool); } \
  char* P##GenerateTableListStr(Vector* tables, MemPool* pool) {                                  \
    return tables ? InPool(TablesText(tables, D), pool) : nullptr;                                \
  }                                                                                               \
  char* P##GenerateCriteriaStr(QueryCriteriaNode* criteria, MemPool* pool) {                      \
    return CriteriaInPool(criteria, D, pool, true);                                               \
  }                                                                                               \
  char* P##GenCriteriaString(QueryCriteriaNode* node, MemPool* pool) {                            \
    return CriteriaInPool(node, D, pool, false);                                                  \
  }                                                                                               \
  char* P##GenerateGroupByStr(QueryGroupBy* groupBy, MemPool* pool) {                             \
    return groupBy ? InPool(GroupByText(groupBy, D), pool) : nullptr;                             \
  }                                                                                               \
  char* P##GenerateSortColumnStr(QuerySort* sort, MemPool* pool) {                                \
    return sort ? InPool(SortText(sort), pool) : nullptr;                                         \
  }

// One set of builders for each of the four dialects, named by their prefix.
HV_CLAUSE_BUILDERS(Mysql, kMysql)
HV_CLAUSE_BUILDERS(Pgsql, kPgsql)
HV_CLAUSE_BUILDERS(Sqlite, kSqlite)
HV_CLAUSE_BUILDERS(Firebird, kFirebird)
