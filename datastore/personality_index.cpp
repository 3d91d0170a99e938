/*
 * Maintains the "<table>_IDX" index tables of dominant tables and provides the key and foreign-key
 * helpers they rest on. CreateIndexTable runs per personality file and creates each index table
 * marked isindexed, unless a probe finds it already there. Saves then call AddEntryToIndexTable or
 * IndexStatementsForRow. These walk a row's foreign keys through FindRoots to the root tables they
 * reach, and turn the row's key value into INSERT or DELETE statements for each qualifying
 * dominant root. Definitions and foreign-key vectors are borrowed from the registry. The vectors
 * and strings returned by GetPKColumnInfo and the ConstructPK functions belong to the caller. Both
 * recursive walks carry the chain of visited tables, so a foreign-key cycle ends the walk instead
 * of recursing forever.
 */
#include "datastore/personality_index.h"

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "database/db_provider.h"
#include "database/sql_dialect.h"
#include "datastore/personality.h"
#include "datastore/table_source.h"
#include "model/column_value.h"
#include "runtime/conversions.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

namespace {

// A null on either side counts as no match, so even two nulls are not the same name.
bool SameName(const char* a, const char* b) { return a && b && CompareStringNoCase(a, b) == 0; }

ConstraintDefn* ConstraintsOf(const char* table) {
  TableDefn* defn = table ? GetTableDefn(table) : nullptr;
  return defn ? defn->constraints : nullptr;
}

// Depth-first walk up the foreign keys. A table without foreign keys is a root; it is appended to
// roots, and the column the walk reached it by goes to columns at the same position. With a column
// given, only keys whose local column is that column are followed; with null, every key is.
// Example: ORDERS.cust_id references CUSTOMER.id and CUSTOMER has no keys, so the walk from
// (CUSTOMER, id) appends CUSTOMER and id. Nothing is deduplicated: a root reached twice is
// appended twice.
void FindRoots(const char* table, const char* column, std::vector<const char*>* path, Vector* roots,
               Vector* columns) {
  TableDefn* defn = GetTableDefn(table);
  if (!defn) {
    LogError("No table definition found for %s\n", table ? table : "(null)");
    return;
  }
  Vector* keys = ForeignKeysOf(table);
  if (!keys) {
    AddElementData(roots, defn->name);
    AddElementData(columns, const_cast<char*>(column));
    return;
  }
  for (const char* p : *path) {
    if (SameName(p, table)) return;  // a cycle ends the walk
  }
  // Pushing and popping keeps path as the current chain only, so a table reached along two
  // separate chains is walked on both.
  path->push_back(table);
  for (VectorNode* n = keys->head; n; n = n->next) {
    const auto* fk = static_cast<ForeignKeyEntry*>(n->data);
    if (column && !SameName(fk->localColumn, column)) continue;
    if (fk->referenceTable)
      FindRoots(fk->referenceTable, fk->referenceColumn, path, roots, columns);
  }
  path->pop_back();
}

// Only keys whose local column is refColumn are followed, so the match must hold column by column
// along the chain, not just table by table. The first chain that reaches (table, column) ends the
// search. A table already on the current chain yields false.
bool LeadsTo(const char* refTable, const char* refColumn, const char* table, const char* column,
             std::vector<const char*>* path) {
  if (SameName(refTable, table) && SameName(refColumn, column)) return true;
  for (const char* p : *path) {
    if (SameName(p, refTable)) return false;
  }
  Vector* keys = ForeignKeysOf(refTable);
  if (!keys) return false;
  path->push_back(refTable);
  bool found = false;
  for (VectorNode* n = keys->head; n && !found; n = n->next) {
    const auto* fk = static_cast<ForeignKeyEntry*>(n->data);
    if (SameName(fk->localColumn, refColumn)) {
      found = LeadsTo(fk->referenceTable, fk->referenceColumn, table, column, path);
    }
  }
  path->pop_back();
  return found;
}

bool IsIndexed(const char* table) { return HasIndexTable(table); }

// Runs a statement on the table's data source in its own transaction.
bool RunOnSource(const char* table, const std::string& statement) {
  // The source is closed whether or not the update succeeded. A source that cannot be opened gives
  // false without running anything.
  TableSource source;
  if (!OpenTableSource(table, false, &source)) return false;
  const bool ok = ExecuteUpdate(source.handle, statement.c_str()) == kResultSuccess;
  CloseTableSource(&source);
  return ok;
}

// The index-table statements for a row: for each foreign key of the table
// that leads (directly or along key columns) to a dominant table with one
// key column, the entry of the row's value there.  onlyIndexed limits them
// to dominant tables whose index table exists.
bool IndexStatements(const char* tableName, RowObject* row, bool onlyIndexed,
                     std::vector<std::string>* out) {
  Vector* keys = ForeignKeysOf(tableName);
  if (!keys) {
    LogTrace("No References.\n");
    return true;
  }
  // Only inserts and deletes produce statements; any other row state returns true with nothing
  // added.
  const bool deleting = RowChangeOf(row->state) == RowChange::kDelete;
  const bool inserting = RowChangeOf(row->state) == RowChange::kInsert;
  if (!deleting && !inserting) return true;
  TableDefn* defn = GetTableDefn(tableName);
  std::set<std::string> done;
  for (VectorNode* n = keys->head; n; n = n->next) {
    const auto* fk = static_cast<ForeignKeyEntry*>(n->data);
    // Both vectors are freed at the end of each key's pass. If one cannot be created, the function
    // returns false, and statements already pushed for earlier keys stay in out.
    Vector* roots = CreateVector();
    Vector* rootColumns = CreateVector();
    if (!roots || !rootColumns) {
      FreeVector(roots);
      free(roots);
      FreeVector(rootColumns);
      free(rootColumns);
      LogError("MEMORY_ALLOCATION_FAILURE\n");
      return false;
    }
    FindRootTable(fk->referenceTable, fk->referenceColumn, roots, rootColumns);
    VectorNode* rc = rootColumns->head;
    for (VectorNode* r = roots->head; r; r = r->next, rc = rc ? rc->next : nullptr) {
      const char* root = static_cast<const char*>(r->data);
      ConstraintDefn* rootKeys = ConstraintsOf(root);
      // Only dominant roots with exactly one primary-key column qualify, because an index row
      // holds a single key value next to the table name.
      if (!IsDominantTable(root) || !rootKeys || rootKeys->primaryKeyCount != 1) continue;
      if (onlyIndexed && !IsIndexed(root)) continue;
      const char* rootKey = rootKeys->primaryKeyColumns[0];
      // A row's value arrays follow definition column order, so GetColIndex's position indexes
      // values and lengths. A null foreign-key value, meaning no reference, adds no entry.
      const int32_t at = GetColIndex(fk->localColumn, tableName, defn);
      ColumnDefnEntry* local = at >= 0 ? GetColumnDefnEntry(tableName, fk->localColumn) : nullptr;
      if (!local || !row->values[at] || !rootKey) continue;
      std::string value;
      // A value that cannot be rendered as a literal skips this root rather than failing the save.
      if (!AppendSqlLiteral(root, row->values[at], row->lengths[at], local->dataType, &value)) {
        continue;
      }
      std::string name;
      AppendSqlLiteral(root, tableName, static_cast<int32_t>(strlen(tableName)), KES_SQL_VARCHAR,
                       &name);
      // Example: billing_cust and shipping_cust both hold 42 into CUSTOMER. Without this set they
      // would write the same entry twice; each root and value pair is emitted once per row.
      if (!done.insert(std::string(root) + "\n" + value).second) continue;
      std::string index = std::string(root) + "_IDX";
      // Example: inserting an ORDERS row with cust_id 42, where cust_id leads to indexed CUSTOMER,
      // gives INSERT INTO CUSTOMER_IDX VALUES (42, ORDERS), with both parts as literals.
      if (inserting) {
        std::string s = "INSERT INTO " + index + " VALUES (" + value + ", " + name + ")";
        LogTrace("Insert Query for %s_IDX: %s\n", root, s.c_str());
        out->push_back(s);
      } else {
        // The table's entry goes, and comes back while other rows of the
        // table still refer to the key.
        out->push_back("DELETE FROM " + index + " WHERE " + rootKey + " = " + value +
                       " AND TABLENAME = " + name);
        // GROUP BY collapses all rows still holding that key into one entry. When none remain the
        // SELECT yields nothing, so the entry stays deleted.
        out->push_back("INSERT INTO " + index + " SELECT " + fk->localColumn + ", " + name +
                       " FROM " + tableName + " WHERE " + fk->localColumn + " = " + value +
                       " GROUP BY " + fk->localColumn);
      }
    }
    FreeVector(roots);
    free(roots);
    FreeVector(rootColumns);
    free(rootColumns);
  }
  return true;
}

}  // namespace

// Returns the definition's column entries (borrowed) for the primary key, in key order, in a new
// vector the caller releases with FreeVector and free. Names compare case-sensitively. A key
// column missing from the column list is left out, so the vector can be shorter than
// primaryKeyCount. Null means no name, no definition, no primary key or no memory.
Vector* GetPKColumnInfo(const char* tableName) {
  return NoThrow<Vector*>("GetPKColumnInfo", nullptr, [&]() -> Vector* {
    if (!tableName) {
      LogError("Cannot get PKColumnInfo.  TableName is NULL\n");
      return nullptr;
    }
    TableDefn* defn = GetTableDefn(tableName);
    if (!defn) {
      LogError("No table definition found for %s.\n", tableName);
      return nullptr;
    }
    const ConstraintDefn* k = defn->constraints;
    if (!k || k->primaryKeyCount <= 0) {
      LogError("No constraints for table %s\n", tableName);
      return nullptr;
    }
    Vector* columns = CreateVector();
    if (!columns) {
      LogError("MEMORY_ALLOCATION_FAILURE\n");
      return nullptr;
    }
    for (int32_t i = 0; i < k->primaryKeyCount; ++i) {
      for (VectorNode* n = defn->columns ? defn->columns->head : nullptr; n; n = n->next) {
        auto* c = static_cast<ColumnDefnEntry*>(n->data);
        if (k->primaryKeyColumns[i] && strcmp(c->name, k->primaryKeyColumns[i]) == 0) {
          if (AddElementData(columns, c) != kResultSuccess) {
            FreeVector(columns);
            free(columns);
            LogError("MEMORY_ALLOCATION_FAILURE\n");
            return nullptr;
          }
          break;
        }
      }
    }
    return columns;
  });
}

// Builds the key-column part of an index table's CREATE TABLE. For id INT and code VARCHAR(10) it
// yields "id INT, code VARCHAR(10), "; the trailing comma is there for the TABLENAME column that
// CreateIndexTable appends. Any type outside the integer and character types rejects the whole key
// with null. The caller frees the string with free.
char* ConstructPKColumnString(Vector* keyColumns) {
  return NoThrow<char*>("ConstructPKColumnString", nullptr, [&]() -> char* {
    if (!keyColumns) return nullptr;
    std::string text;
    for (VectorNode* n = keyColumns->head; n; n = n->next) {
      const auto* c = static_cast<ColumnDefnEntry*>(n->data);
      text += std::string(c->name) + " ";
      switch (c->dataType) {
        case KES_SQL_TINYINT:
        case KES_SQL_SMALLINT:
        case KES_SQL_INT:
          text += "INT, ";
          break;
        case KES_SQL_BIGINT:
          text += "BIGINT, ";  // an INT column would cut 64-bit keys
          break;
        case KES_SQL_CHAR:
        case KES_SQL_VARCHAR:
          // The length comes from maxSize, so a CHAR key is declared as a VARCHAR of the same
          // size.
          text += "VARCHAR(" + std::to_string(c->maxSize) + "), ";
          break;
        default:
          LogError("Key column %s of type %u cannot be held in an index table\n", c->name,
                   static_cast<unsigned>(c->dataType));
          return nullptr;
      }
    }
    char* copy = nullptr;
    AllocateAndCopyString(&copy, text.c_str());
    return copy;
  });
}

// Builds a WHERE fragment for a row unit's primary key, such as "id = <literal> AND code =
// <literal> " with a trailing space. A key column is skipped when its value is null, its type is
// neither integer nor character, or its literal cannot be made. So the fragment can cover fewer
// columns than the key. Null is returned when no column remains.
char* ConstructPKValueString(const char* tableName, RowUnit* unit) {
  return NoThrow<char*>("ConstructPKValueString", nullptr, [&]() -> char* {
    TableDefn* defn = tableName ? GetTableDefn(tableName) : nullptr;
    if (!defn) {
      LogError("No table definition found for %s\n", tableName ? tableName : "(null)");
      return nullptr;
    }
    const ConstraintDefn* k = defn->constraints;
    if (!k || k->primaryKeyCount <= 0) {
      LogError("No primary columns in the dominant table.\n");
      return nullptr;
    }
    std::string text;
    // Testing unit in the loop condition makes a null unit skip every column and end in the null
    // return below.
    for (int32_t i = 0; unit && i < k->primaryKeyCount; ++i) {
      const int32_t position = GetColIndex(k->primaryKeyColumns[i], tableName, defn);
      ColumnDefnEntry* column =
          position >= 0 ? GetColumnDefnEntry(defn->name, k->primaryKeyColumns[i]) : nullptr;
      if (!column) continue;
      int32_t length = 0;
      const char* value = RowUnitValueAt(unit, position, &length);
      const uint8_t t = column->dataType;
      const bool number =
          t == KES_SQL_TINYINT || t == KES_SQL_SMALLINT || t == KES_SQL_INT || t == KES_SQL_BIGINT;
      const bool textual = t == KES_SQL_CHAR || t == KES_SQL_VARCHAR;
      if (!value || (!number && !textual)) continue;
      std::string literal;
      if (!AppendSqlLiteral(defn->name, value, length, t, &literal)) continue;
      if (!text.empty()) text += " AND ";
      text += std::string(column->name) + " = " + literal + " ";
    }
    if (text.empty()) return nullptr;
    char* copy = nullptr;
    AllocateAndCopyString(&copy, text.c_str());
    return copy;
  });
}

// Attributes are read in document order, and the table name is taken when DOMINANTTABLEID is met.
// An isindexed="true" placed before it therefore sees a null table and fails through
// GetPKColumnInfo. isindexed is compared with "true" case-insensitively; any other value leaves
// the table without an index. The first table that cannot be indexed returns false, and the
// remaining elements are not visited.
bool CreateIndexTable(Vector* elements) {
  return NoThrow<bool>("CreateIndexTable", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside CreateIndexTable() @@@@@ \n");
    for (VectorNode* n = elements ? elements->head : nullptr; n; n = n->next) {
      const auto* e = static_cast<XmlElementInfo*>(n->data);
      if (!SameName(e->name, "DominantTableConfig")) continue;
      const char* table = nullptr;
      for (VectorNode* a = e->attributes->head; a; a = a->next) {
        const auto* pair = static_cast<XmlAttributePair*>(a->data);
        if (SameName(pair->name, "DOMINANTTABLEID")) {
          table = pair->value;
          continue;
        }
        if (!SameName(pair->name, "isindexed") || CompareStringNoCase(pair->value, "true") != 0) {
          continue;  // nonindexlimit is accepted and not used
        }
        Vector* keys = GetPKColumnInfo(table);
        char* columns = keys ? ConstructPKColumnString(keys) : nullptr;
        FreeVector(keys);
        free(keys);
        if (!columns) {
          LogError("Cannot create Index Table for %s\n", table ? table : "(null)");
          return false;
        }
        // defn cannot be null here because GetPKColumnInfo already found it. Example: CUSTOMER
        // with id INT gives "CREATE TABLE CUSTOMER_IDX(id INT,  TABLENAME VARCHAR(40))".
        TableDefn* defn = GetTableDefn(table);
        const std::string index = std::string(defn->name) + "_IDX";
        const std::string statement =
            "CREATE TABLE " + index + "(" + columns + " TABLENAME VARCHAR(40))";
        free(columns);
        // A database that has the index table already (a later start) keeps it.
        TableSource source;
        bool exists = false;
        if (OpenTableSource(defn->name, false, &source)) {
          // WHERE 1 = 0 returns no rows but still fails when the table is missing, so a non-null
          // result set shows the table exists. If the source cannot be opened, exists stays false,
          // and the creation attempt decides the outcome.
          ResultSet* probe = ExecuteQuery(
              source.handle, ("SELECT TABLENAME FROM " + index + " WHERE 1 = 0").c_str());
          exists = probe != nullptr;
          FreeResultSet(probe);
          CloseTableSource(&source);
        }
        if (!exists) {
          LogTrace("Create Query for %s: %s\n", index.c_str(), statement.c_str());
          if (!RunOnSource(defn->name, statement)) return false;
        }
        // Reached both when the table was found and when it was created, so an existing index
        // table is remembered just as a new one is.
        RememberIndexTable(defn->name);
      }
    }
    return true;
  });
}

// Writes entries for every qualifying dominant root, not only those whose index table is
// remembered. All statements run in one transaction on the saved table's source. A failed open,
// begin or statement rolls back what ran and returns false. A row that yields no statements
// returns true without opening a source.
bool AddEntryToIndexTable(const char* tableName, RowObject* row) {
  return NoThrow<bool>("AddEntryToIndexTable", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside AddEntryToIndexTable() @@@@@ \n");
    if (!tableName || !row) return false;
    std::vector<std::string> statements;
    if (!IndexStatements(tableName, row, false, &statements)) return false;
    if (statements.empty()) return true;
    TableSource source;
    bool ok = OpenTableSource(tableName, false, &source) &&
              BeginTransaction(source.handle) == kResultSuccess;
    for (size_t i = 0; ok && i < statements.size(); ++i) {
      ok = ExecuteUpdate(source.handle, statements[i].c_str()) == kResultSuccess;
    }
    if (source.handle) {
      if (ok) {
        ok = CommitTransaction(source.handle) == kResultSuccess;
      } else {
        RollbackTransaction(source.handle);
      }
    }
    CloseTableSource(&source);
    if (!ok) LogError("Cannot Add Entry Into Index Table\n");
    return ok;
  });
}

// Unlike AddEntryToIndexTable, this keeps only roots whose index table exists, and executes
// nothing. The statements are appended to the caller's vector.
bool IndexStatementsForRow(const char* tableName, RowObject* row,
                           std::vector<std::string>* statements) {
  return NoThrow<bool>("IndexStatementsForRow", false,
                       [&]() -> bool { return IndexStatements(tableName, row, true, statements); });
}

void FindRootTable(const char* tableName, const char* columnName, Vector* roots,
                   Vector* rootColumns) {
  // Each call starts with an empty path for the cycle check. Null output vectors make the call do
  // nothing.
  NoThrowVoid("FindRootTable", [&]() {
    if (!roots || !rootColumns) return;
    std::vector<const char*> path;
    FindRoots(tableName, columnName, &path, roots, rootColumns);
  });
}

// Gives the zero-based position in definition order, which is also the position of the column's
// value in a row. Names compare case-sensitively. When defn is given it is used as is, and
// tableName is not consulted. -1 means no definition, no columns, no name or no match.
int32_t GetColIndex(const char* columnName, const char* tableName, TableDefn* defn) {
  return NoThrow<int32_t>("GetColIndex", -1, [&]() -> int32_t {
    if (!defn) defn = tableName ? GetTableDefn(tableName) : nullptr;
    if (!defn || !defn->columns || !columnName) return -1;
    int32_t i = 0;
    for (VectorNode* n = defn->columns->head; n; n = n->next, ++i) {
      if (strcmp(static_cast<ColumnDefnEntry*>(n->data)->name, columnName) == 0) return i;
    }
    return -1;
  });
}

void CompareRootRefTable(const char* referencedTable, const char* referencedColumn,
                         const char* table, const char* column, bool* found) {
  // A null found is left alone; otherwise it is overwritten with the walk's answer, false
  // included.
  NoThrowVoid("CompareRootRefTable", [&]() {
    if (!found) return;
    std::vector<const char*> path;
    *found = LeadsTo(referencedTable, referencedColumn, table, column, &path);
  });
}

// A missing definition, missing constraints and an empty foreign-key list all give null. FindRoots
// takes that null as the mark of a root table.
Vector* ForeignKeysOf(const char* table) {
  ConstraintDefn* k = ConstraintsOf(table);
  return k && k->foreignKeys && k->foreignKeys->count > 0 ? k->foreignKeys : nullptr;
}
