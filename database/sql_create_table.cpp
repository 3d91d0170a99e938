// CREATE TABLE statements of the four dialects from the table definitions.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database/sql_generation.h"
#include "model/column_value.h"
#include "model/table_defn.h"
#include "runtime/conversions.h"
#include "runtime/log.h"

namespace {

// The four dialects GenCreate writes, picked by the exported wrappers at the end of the file.
enum class Kind { kMysql, kPgsql, kSqlite, kFirebird };

// The column's type text in a dialect (every code has one, so a dictionary
// with any type creates on every engine).
std::string TypeText(uint8_t type, int32_t size, Kind k) {
  // Three flags cover MySQL, PostgreSQL and SQLite; Firebird is the case where all three are
  // false, which the branches below rely on.
  const bool my = k == Kind::kMysql, pg = k == Kind::kPgsql, lite = k == Kind::kSqlite;
  switch (type) {
    case KES_SQL_TINYINT:
    case KES_SQL_SMALLINT:
    case KES_SQL_INT:
      return "int";
    case KES_SQL_UNSIGNED_TINYINT:
      // Not tinyint: drivers report tinyint columns as booleans.
      return my ? "smallint unsigned" : "smallint";
    // Outside MySQL an unsigned type takes the next wider signed type so its range fits: unsigned
    // smallint becomes integer, unsigned int becomes bigint.
    case KES_SQL_UNSIGNED_SMALLINT:
      return my ? "smallint unsigned" : "integer";
    case KES_SQL_UNSIGNED_INT:
      return my ? "int unsigned" : "bigint";
    case KES_SQL_BIGINT:
      return "bigint";
    case KES_SQL_UNSIGNED_LONG_INT:
      return my ? "bigint unsigned" : (pg || lite) ? "bigint" : "numeric(18,0)";
    case KES_SQL_FLOAT:
    case KES_SQL_REAL:
      return my ? "float" : pg ? "real" : lite ? "real" : "float";
    case KES_SQL_DOUBLE:
      return my ? "double" : lite ? "double" : "double precision";
    case KES_SQL_DECIMAL:
      // Firebird's decimals and numerics get precision 18 with 4 places; the others get 30 digits
      // with 10 after the point.
      return k == Kind::kFirebird ? "decimal(18,4)" : "decimal(30,10)";
    case KES_SQL_NUMERIC:
      return k == Kind::kFirebird ? "numeric(18,4)" : "numeric(30,10)";
    case KES_SQL_CHAR:
    case KES_SQL_VARCHAR:
      // A size of zero or less gives varchar(255).
      return "varchar(" + std::to_string(size > 0 ? size : 255) + ")";
    case KES_SQL_DATE:
      // SQLite gets dates, times and datetimes as varchar(30) text.
      return lite ? "varchar(30)" : "date";
    case KES_SQL_TIME:
      return lite ? "varchar(30)" : "time";
    case KES_SQL_DATETIME:
      return lite ? "varchar(30)" : my ? "datetime" : "timestamp";
    case KES_SQL_BOOLEAN:
      return my ? "tinyint" : k == Kind::kFirebird ? "SMALLINT" : "boolean";
    case KES_SQL_BLOB:
      return pg ? "bytea" : my ? "blob" : "blob";
    case KES_SQL_CLOB:
      return pg || lite ? "text" : my ? "blob" : "blob sub_type text";
    case KES_SQL_TEXT:
      return k == Kind::kFirebird ? "blob sub_type text" : "text";
    // Any type code without a case gets a binary column type.
    default:
      return lite ? "blob" : pg ? "bytea" : "blob";
  }
}

// Doubles every single quote, and in MySQL every backslash, so the text can sit in a quoted
// literal: O'Brien becomes O''Brien, and in MySQL a\b becomes a\\b.
std::string Escaped(const char* text, size_t n, Kind k) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += text[i];
    if (text[i] == '\'' || (k == Kind::kMysql && text[i] == '\\')) out += text[i];
  }
  return out;
}

// " DEFAULT ..." for a column's default, or "".
std::string DefaultText(const ColumnDefnEntry* c, Kind k) {
  // The text returned carries no leading blank; GenCreate writes the blank before it.
  if (!c->defaultValue) return "";
  const char* v = c->defaultValue;
  const int32_t n = c->defaultValueLength;
  switch (c->dataType) {
    case KES_SQL_TINYINT:
    case KES_SQL_SMALLINT:
    case KES_SQL_INT:
    case KES_SQL_BIGINT:
      // Signed types cast ReadIntegerValue's result to int64_t so a negative default keeps its
      // minus sign; the unsigned types below print the value as returned.
      return "DEFAULT " + std::to_string(static_cast<int64_t>(ReadIntegerValue(v, n, c->dataType)));
    case KES_SQL_UNSIGNED_TINYINT:
    case KES_SQL_UNSIGNED_SMALLINT:
    case KES_SQL_UNSIGNED_INT:
    case KES_SQL_UNSIGNED_LONG_INT:
      return "DEFAULT " + std::to_string(ReadIntegerValue(v, n, c->dataType));
    case KES_SQL_CHAR:
    case KES_SQL_VARCHAR:
    case KES_SQL_BLOB:
    case KES_SQL_CLOB:
      // Blob and clob defaults are written only for MySQL; other engines get no default clause for
      // them.
      if (k != Kind::kMysql && (c->dataType == KES_SQL_BLOB || c->dataType == KES_SQL_CLOB))
        return "";
      // The length is bounded by defaultValueLength and by the first zero byte; a length of zero
      // or less writes DEFAULT ''.
      return "DEFAULT '" + Escaped(v, strnlen(v, static_cast<size_t>(n > 0 ? n : 0)), k) + "'";
    case KES_SQL_BOOLEAN: {
      // Only a first byte of exactly 1 counts as true; an empty value or any other byte writes the
      // false default.
      const bool yes = n > 0 && v[0] == 1;
      if (k == Kind::kMysql || k == Kind::kFirebird) return yes ? "DEFAULT 1" : "DEFAULT 0";
      return yes ? "DEFAULT 't'" : "DEFAULT 'f'";
    }
    default:
      return "";
  }
}

// Foreign keys gathered into groups: consecutive entries to the same
// reference table (case ignored) with a reference column other than the
// group's first.
struct ForeignGroup {
  // locals and references are comma-joined column lists in matching order; table is the reference
  // table of the group's first entry.
  std::string locals, table, references;
};

std::vector<ForeignGroup> Groups(Vector* keys) {
  std::vector<ForeignGroup> groups;
  const ForeignKeyEntry* first = nullptr;
  for (VectorNode* n = keys ? keys->head : nullptr; n; n = n->next) {
    const auto* fk = static_cast<ForeignKeyEntry*>(n->data);
    // Each key is compared only with its group's first entry: keys a→T.x, b→T.y, c→T.x give the
    // groups (a,b → x,y) and (c → x), since c repeats the first entry's reference column.
    const bool joins = first && fk->referenceTable && first->referenceTable &&
                       CompareStringNoCase(fk->referenceTable, first->referenceTable) == 0 &&
                       fk->referenceColumn && first->referenceColumn &&
                       CompareStringNoCase(fk->referenceColumn, first->referenceColumn) != 0;
    if (joins) {
      // A null column name adds an empty name after its comma.
      groups.back().locals += std::string(",") + (fk->localColumn ? fk->localColumn : "");
      groups.back().references +=
          std::string(",") + (fk->referenceColumn ? fk->referenceColumn : "");
      continue;
    }
    first = fk;
    groups.push_back({fk->localColumn ? fk->localColumn : "",
                      fk->referenceTable ? fk->referenceTable : "",
                      fk->referenceColumn ? fk->referenceColumn : ""});
  }
  return groups;
}

char* GenCreate(const char* tableName, Kind k) {
  TableDefn* defn = GetTableDefn(tableName);
  // No definition or no columns gives null instead of a statement.
  if (!defn || !defn->columns || defn->columns->count == 0) return nullptr;
  const ConstraintDefn* constraints = defn->constraints;
  const bool hasKey = constraints && constraints->primaryKeyCount > 0;
  std::string text = std::string("CREATE TABLE ") + defn->name + "(\n";
  LogTrace("Create table %s: %d columns\n", defn->name, defn->columns->count);
  for (VectorNode* n = defn->columns->head; n; n = n->next) {
    const auto* c = static_cast<ColumnDefnEntry*>(n->data);
    LogTrace("  column %s type %d\n", c->name, c->dataType);
    // The line's form by type: dates and times take no default, text ends
    // in a blank, booleans put a blank after their default, all others
    // write their default or a single blank.
    const std::string type = TypeText(c->dataType, c->maxSize, k);
    const std::string fallback = DefaultText(c, k);
    // An empty default becomes one blank, so a column without a default ends in two blanks after
    // its type.
    const std::string d = fallback.empty() ? " " : fallback;
    text += std::string("\t") + c->name + " " + type;
    if (c->dataType == KES_SQL_TEXT) {
      text += " ";
    } else if (c->dataType == KES_SQL_BOOLEAN) {
      text += " " + d + " ";
    } else if (c->dataType != KES_SQL_DATE && c->dataType != KES_SQL_TIME &&
               c->dataType != KES_SQL_DATETIME) {
      text += " " + d;
    }
    if (!c->nullable) text += " NOT NULL";
    // A column that alone is the primary key is unique already; a second
    // constraint on it is redundant everywhere, and Firebird refuses it.
    const bool soleKey = hasKey && constraints->primaryKeyCount == 1 &&
                         constraints->primaryKeyColumns[0] &&
                         CompareStringNoCase(constraints->primaryKeyColumns[0], c->name) == 0;
    if (c->unique && !soleKey) text += " UNIQUE";
    // A comma ends every column line but the last, and the last one too when a PRIMARY KEY clause
    // follows.
    if (n->next || hasKey) {
      text += ",\n";
    } else {
      text += "\n";
    }
  }
  if (hasKey) {
    text += "\tPRIMARY KEY(";
    bool firstKey = true;
    for (int32_t i = 0; i < constraints->primaryKeyCount; ++i) {
      // Null key columns are skipped; the first one written gets no leading separator.
      if (!constraints->primaryKeyColumns[i]) continue;
      text += std::string(firstKey ? "" : ", ") + constraints->primaryKeyColumns[i];
      firstKey = false;
    }
    text += ")";
  }
  // Groups are numbered including those skipped below, so the MySQL index numbers can have gaps.
  const std::vector<ForeignGroup> groups = Groups(constraints ? constraints->foreignKeys : nullptr);
  for (size_t g = 0; g < groups.size(); ++g) {
    // A key that closes a cycle of references is added once every table of
    // the cycle exists (SQLite checks references only when rows are written,
    // and cannot add a key later, so it keeps them all here).
    if (k != Kind::kSqlite && ClosesReferenceCycle(defn->name, groups[g].table.c_str())) continue;
    // The separator goes before each key, because the last column or the PRIMARY KEY clause ends
    // without one.
    text += ",\n";
    text += "\tFOREIGN KEY(" + groups[g].locals + ") REFERENCES " + groups[g].table + " (" +
            groups[g].references + ") ON DELETE CASCADE";
    if (k == Kind::kMysql) {
      // MySQL also gets an index over each key's local columns, named after the table with _IDX
      // and the group's number.
      text += ",\n\tINDEX " + std::string(defn->name) + "_IDX" + std::to_string(g) + " (" +
              groups[g].locals + ")";
    }
  }
  text += k == Kind::kMysql ? "\n) ENGINE = InnoDB;\n\n" : "\n);\n\n";
  // The heap copy belongs to the caller; the dialect code releases it with free().
  return HeapCopy(text);
}

}  // namespace

char* MysqlGenCreateQuery(const char* tableName) { return GenCreate(tableName, Kind::kMysql); }
char* PgsqlGenCreateQuery(const char* tableName) { return GenCreate(tableName, Kind::kPgsql); }
char* SqliteGenCreateQuery(const char* tableName) { return GenCreate(tableName, Kind::kSqlite); }
char* FirebirdGenCreateQuery(const char* tableName) {
  return GenCreate(tableName, Kind::kFirebird);
}

// Writes the foreign keys GenCreate left out because they close a reference cycle, one ALTER TABLE
// statement per line.
char* GenAddedForeignKeys(const char* tableName, const char* dialectName) {
  const TableDefn* defn = GetTableDefn(tableName);
  // SQLite gets none, its CREATE TABLE having kept them all, whatever case its dialect name is
  // written in.
  if (!defn || !defn->constraints || !dialectName ||
      CompareStringNoCase(dialectName, "SQLITE") == 0) {
    return nullptr;
  }
  std::string text;
  const std::vector<ForeignGroup> groups = Groups(defn->constraints->foreignKeys);
  for (const ForeignGroup& group : groups) {
    if (!ClosesReferenceCycle(defn->name, group.table.c_str())) continue;
    text += std::string("ALTER TABLE ") + defn->name + " ADD FOREIGN KEY(" + group.locals +
            ") REFERENCES " + group.table + " (" + group.references + ") ON DELETE CASCADE;\n";
  }
  // Null when no group closes a cycle, so callers can skip the table.
  return text.empty() ? nullptr : HeapCopy(text);
}
