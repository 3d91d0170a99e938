/*
 * Builds DataObjects for personalities or for explicit table lists by planning one SELECT that
 * left-joins the tables through their foreign keys (PlanQuery) and running it (RunPlanned).
 * GetDataObjectByRowUnit and GetDataObjectByCriteria are the base retrievals; the personality
 * variants supply the table list, and the plural variants call them once per name and merge the
 * results into the first object. GetDataObjectByRowUnit restricts rows by primary-key equality on
 * a row unit, while DeepRetrieveDO first reads the list of tables from the dominant table's "_IDX"
 * table and then takes the same path. The file reads the personality registry and the table
 * definitions but keeps no state of its own. Every public entry runs inside NoThrow and returns
 * null on an exception.
 */
#include "datastore/personality_fetch.h"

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
#include "datastore/personality_index.h"
#include "datastore/table_source.h"
#include "model/column_value.h"
#include "model/criteria_parser.h"
#include "runtime/conversions.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

namespace {

bool SameName(const char* a, const char* b) { return a && b && CompareStringNoCase(a, b) == 0; }

// --- retrieval -----------------------------------------------------------------

uint8_t CriteriaType(uint8_t type) {
  // In query criteria, text columns are compared with the varchar type; every other type passes
  // through unchanged.
  return type == KES_SQL_TEXT ? uint8_t{KES_SQL_VARCHAR} : type;
}

// One select over the tables: the anchor, then each table joined (left join)
// to a table already in the query through its foreign keys, or to the
// anchor's key through a chain of key columns.  Tables that cannot be
// joined are left out.  Every column of each table is selected.
SelectQuery* PlanQuery(const char* anchor, const std::vector<std::string>& tables) {
  // Every list, column and criteria node built here is allocated from query->pool, so freeing the
  // query on failure releases all of them together.
  SelectQuery* query = CreateSelectQuery();
  TableDefn* anchorDefn = GetTableDefn(anchor);
  if (!query || !anchorDefn) {
    if (!anchorDefn) LogError("No table definition found for %s\n", anchor);
    FreeSelectQuery(query);
    return nullptr;
  }
  // Joined tables are recorded under their definition names, so later comparisons use the defined
  // spelling rather than the caller's.
  std::vector<std::string> joined = {anchorDefn->name};
  std::vector<std::string> left;
  // Drops the anchor and case-insensitive repeats; with anchor "Order",
  // {"ORDER","Line","line","Item"} leaves {"Line","Item"}.
  for (const std::string& t : tables) {
    bool seen = SameName(t.c_str(), anchor);
    for (const std::string& l : left) seen = seen || SameName(l.c_str(), t.c_str());
    if (!seen) left.push_back(t);
  }
  bool ok = true;
  bool progress = true;
  // Each pass joins at most one table and then restarts from the front, so a table whose parent is
  // joined later still gets in. For anchor Order with Item referring to Line and Line referring to
  // Order, pass 1 joins Line and pass 2 joins Item; the loop stops after a pass that joins
  // nothing.
  while (ok && progress && !left.empty()) {
    progress = false;
    for (size_t i = 0; ok && i < left.size(); ++i) {
      const char* table = left[i].c_str();
      // A table without foreign keys can never be joined here; it stays in the remaining list and
      // is reported after the loop.
      Vector* keys = ForeignKeysOf(table);
      if (!keys) continue;
      // base holds the columns of the table already in the query, reference holds the new table's
      // columns, and entries are matched pairwise.
      Vector* base = CreateColumnList(query->pool);
      Vector* reference = CreateColumnList(query->pool);
      // Every key column pair of the first foreign key to a joined table.
      const char* to = nullptr;
      // The first foreign key that points at any joined table selects the target; all key pairs to
      // that same table are then added, which covers composite keys.
      for (VectorNode* n = keys->head; n && !to; n = n->next) {
        const auto* fk = static_cast<ForeignKeyEntry*>(n->data);
        for (const std::string& j : joined) {
          if (SameName(fk->referenceTable, j.c_str())) to = j.c_str();
        }
      }
      for (VectorNode* n = keys->head; to && n; n = n->next) {
        const auto* fk = static_cast<ForeignKeyEntry*>(n->data);
        if (!SameName(fk->referenceTable, to)) continue;
        ok = ok &&
             AddToColumnList(query->pool,
                             CreateListColumn(to, nullptr, fk->referenceColumn, nullptr, 0, 0,
                                              kFunctionNone, query->pool),
                             base) &&
             AddToColumnList(query->pool,
                             CreateListColumn(table, nullptr, fk->localColumn, nullptr, 0, 0,
                                              kFunctionNone, query->pool),
                             reference);
      }
      // Else the foreign keys that lead to the anchor's key columns.
      const ConstraintDefn* k = anchorDefn->constraints;
      // Fallback when no key points at a joined table: CompareRootRefTable reports whether the
      // key's referenced column leads to key column c of the anchor, and if it does, the table is
      // joined straight to the anchor even though the tables in between are not in the query.
      for (VectorNode* n = keys->head; !to && n; n = n->next) {
        const auto* fk = static_cast<ForeignKeyEntry*>(n->data);
        for (int32_t c = 0; k && c < k->primaryKeyCount; ++c) {
          bool found = false;
          CompareRootRefTable(fk->referenceTable, fk->referenceColumn, anchor,
                              k->primaryKeyColumns[c], &found);
          if (!found) continue;
          ok = ok &&
               AddToColumnList(query->pool,
                               CreateListColumn(anchorDefn->name, nullptr, k->primaryKeyColumns[c],
                                                nullptr, 0, 0, kFunctionNone, query->pool),
                               base) &&
               AddToColumnList(query->pool,
                               CreateListColumn(table, nullptr, fk->localColumn, nullptr, 0, 0,
                                                kFunctionNone, query->pool),
                               reference);
        }
      }
      // A table with no usable pair is skipped for this pass; when ok is false, the loop
      // conditions end the planning and the query is freed below.
      if (!ok || !base || base->count == 0) continue;
      TableDefn* defn = GetTableDefn(table);
      if (!defn) continue;
      // Only the first join names the anchor as its left side; left joins keep anchor rows that
      // have no matching rows in the joined table.
      ok = AddJoinToQuery(query, query->joins->count == 0 ? anchorDefn->name : nullptr, nullptr,
                          defn->name, nullptr, kLeftJoin, base, reference);
      joined.push_back(defn->name);
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
      progress = true;
      break;
    }
  }
  // Tables that could not be joined are only logged; the query is still built from the tables that
  // were joined.
  for (const std::string& t : left) {
    if (!ForeignKeysOf(t.c_str())) {
      LogError("No constraints for table %s.\n", t.c_str());
    } else {
      LogError("Table %s does not refer to the other tables of the query; left out.\n", t.c_str());
    }
  }
  // With no join the anchor is not yet in the query, so it is added as a plain table; otherwise
  // the first join already brought it in.
  if (ok && query->joins->count == 0) {
    ok = AddSelectTable(query, CreateTableEntry(anchorDefn->name, nullptr, query->pool));
  }
  // Columns are added table by table in join order; a table without a definition or without
  // columns contributes none.
  for (const std::string& j : joined) {
    TableDefn* defn = GetTableDefn(j.c_str());
    for (VectorNode* n = defn && defn->columns ? defn->columns->head : nullptr; ok && n;
         n = n->next) {
      ok =
          AddColumnToQuery(query, defn->name, nullptr, static_cast<ColumnDefnEntry*>(n->data)->name,
                           nullptr, 0, 0, kFunctionNone);
    }
  }
  if (!ok) {
    FreeSelectQuery(query);
    return nullptr;
  }
  return query;
}

// Runs a planned query into an object that does not keep the query.
DataObject* RunPlanned(SelectQuery* query) {
  if (!query) return nullptr;
  DataObject* object = GetDataObject(query);
  // The object's link to the query is cleared before the query is freed, so the object keeps no
  // pointer to freed memory.
  if (object) object->selectQuery = nullptr;
  FreeSelectQuery(query);
  return object;
}

std::vector<std::string> TableNames(Vector* names) {
  std::vector<std::string> out;
  for (VectorNode* n = names ? names->head : nullptr; n; n = n->next) {
    // Null entries are skipped; the names are copied, so the result does not depend on the Vector.
    if (n->data) out.emplace_back(static_cast<const char*>(n->data));
  }
  return out;
}

// The dominant table followed by the constituents (each once).
std::vector<std::string> PersonalityTables(PersonalityDefn* p) {
  // When a constituent names the dominant table, that name appears twice here; PlanQuery's
  // de-duplication drops the repeat.
  std::vector<std::string> out = {p->dominantTableName};
  for (VectorNode* n = p->constituentTables->head; n; n = n->next) {
    out.emplace_back(static_cast<ConstituentTable*>(n->data)->tableName);
  }
  return out;
}

// Case-sensitive, first match wins; the record is still owned by the registry.
PersonalityDefn* FindPersonality(const char* name) {
  if (!name) {
    LogError("Cannot get Personality.  personalityName is NULL\n");
    return nullptr;
  }
  PersonalityDefn* p = nullptr;
  for (VectorNode* n = gv_personalityDefnVect ? gv_personalityDefnVect->head : nullptr; n && !p;
       n = n->next) {
    auto* each = static_cast<PersonalityDefn*>(n->data);
    if (strcmp(each->name, name) == 0) p = each;
  }
  if (!p) LogError("No personality found for %s\n", name);
  return p;
}

// One object per personality name, merged into the first.
template <typename One>
DataObject* Merged(Vector* names, One one) {
  // A name whose retrieval yields null is skipped; for names A, B, C where B fails, the result is
  // A merged with C. A failed merge frees both objects and returns null, so earlier results are
  // lost too.
  DataObject* merged = nullptr;
  for (VectorNode* n = names ? names->head : nullptr; n; n = n->next) {
    DataObject* object = one(static_cast<const char*>(n->data));
    if (!object) continue;
    if (!merged) {
      merged = object;
      continue;
    }
    if (!MergeDataObject(merged, object)) {
      LogError("Cannot Merge DO's.\n");
      FreeDataObject(object);
      FreeDataObject(merged);
      return nullptr;
    }
    FreeDataObject(object);
  }
  return merged;
}

// Calls fetch with the table names as the Vector the retrievals take
// (names borrowed from tables), and frees the Vector afterwards.
template <typename Fetch>
DataObject* WithTableList(std::vector<std::string>& tables, Fetch fetch) {
  // The Vector points into the strings' buffers, so tables must not change or go away until fetch
  // returns; FreeVector and free release only the list itself, not the strings.
  Vector* list = CreateVector();
  for (std::string& t : tables) AddElementData(list, t.data());
  DataObject* object = fetch(list);
  FreeVector(list);
  free(list);
  return object;
}

}  // namespace

DataObject* GetDOFromPersonality(const char* personalityName) {
  return NoThrow<DataObject*>("GetDOFromPersonality", nullptr, [&]() -> DataObject* {
    LogTrace("\n\t@@@@@ Inside GetDOFromPersonality() @@@@@ \n");
    PersonalityDefn* p = FindPersonality(personalityName);
    if (!p) return nullptr;
    // No criteria is applied, so every row of the dominant table comes back together with its
    // left-joined constituent rows.
    DataObject* object = RunPlanned(PlanQuery(p->dominantTableName, PersonalityTables(p)));
    if (!object) LogError("Cannot get DO for personality %s\n", personalityName);
    return object;
  });
}

DataObject* GetDOFromPersonalities(Vector* personalityNames) {
  return NoThrow<DataObject*>("GetDOFromPersonalities", nullptr, [&]() -> DataObject* {
    return Merged(personalityNames, [](const char* name) { return GetDOFromPersonality(name); });
  });
}

DataObject* GetDOFromPersonalityByRowUnit(const char* personalityName, RowUnit* unit) {
  return NoThrow<DataObject*>("GetDOFromPersonalityByRowUnit", nullptr, [&]() -> DataObject* {
    PersonalityDefn* p = FindPersonality(personalityName);
    if (!p) return nullptr;
    std::vector<std::string> tables = PersonalityTables(p);
    // The unit's own table, not the dominant table, becomes the anchor of the query; the unit must
    // belong to one of the personality's tables or GetDataObjectByRowUnit returns null.
    return WithTableList(tables, [&](Vector* list) { return GetDataObjectByRowUnit(list, unit); });
  });
}

DataObject* GetDOFromPersonalitiesByRowUnit(Vector* personalityNames, RowUnit* unit) {
  return NoThrow<DataObject*>("GetDOFromPersonalitiesByRowUnit", nullptr, [&]() -> DataObject* {
    return Merged(personalityNames,
                  [unit](const char* name) { return GetDOFromPersonalityByRowUnit(name, unit); });
  });
}

DataObject* GetDOFromPersonalityByCriteria(const char* personalityName,
                                           QueryCriteriaNode* condition) {
  return NoThrow<DataObject*>("GetDOFromPersonalityByCriteria", nullptr, [&]() -> DataObject* {
    PersonalityDefn* p = FindPersonality(personalityName);
    if (!p) return nullptr;
    std::vector<std::string> tables = PersonalityTables(p);
    return WithTableList(tables,
                         [&](Vector* list) { return GetDataObjectByCriteria(list, condition); });
  });
}

DataObject* GetDOFromPersonalitiesByCriteria(Vector* personalityNames,
                                             QueryCriteriaNode* condition) {
  return NoThrow<DataObject*>("GetDOFromPersonalitiesByCriteria", nullptr, [&]() -> DataObject* {
    return Merged(personalityNames, [condition](const char* name) {
      return GetDOFromPersonalityByCriteria(name, condition);
    });
  });
}

DataObject* DeepRetrieveDO(const char* dominantTableName, RowUnit* unit) {
  return NoThrow<DataObject*>("DeepRetrieveDO", nullptr, [&]() -> DataObject* {
    LogTrace("\n\t@@@@@ Inside DeepRetrieveDO() @@@@@ \n");
    if (!dominantTableName || !unit) return nullptr;
    // The primary-key values of the unit, rendered as condition text, select the rows of the index
    // table.
    char* condition = ConstructPKValueString(dominantTableName, unit);
    if (!condition) {
      LogError("No primary keys in dominant table %s\n", dominantTableName);
      return nullptr;
    }
    // The index table is the dominant table's name with "_IDX" appended, and its TABLENAME column
    // lists the tables that hold rows for the entity.
    const std::string query =
        "SELECT TABLENAME FROM " + std::string(dominantTableName) + "_IDX WHERE " + condition;
    free(condition);
    ResultSet* set = nullptr;
    TableSource source;
    // Without a source, set stays null and the branch below logs and returns null.
    if (OpenTableSource(dominantTableName, false, &source)) {
      set = ExecuteQuery(source.handle, query.c_str());
      CloseTableSource(&source);
    }
    if (!set || set->rowCount == 0 || !set->rows) {
      LogError("Query: %s. No tables indexed.  Cannot deep retrieve DO for %s\n", query.c_str(),
               dominantTableName);
      FreeResultSet(set);
      return nullptr;
    }
    std::vector<std::string> tables = {dominantTableName};
    for (ResultRow* r = set->rows; r; r = r->next) {
      // Only the first value of each row is used; its length bounds the copy, so no terminating
      // null is needed.
      if (r->values && r->values->data) tables.emplace_back(r->values->data, r->values->length);
    }
    FreeResultSet(set);
    // The tables are the dominant table plus the indexed ones, so a unit from any other table is
    // rejected by GetDataObjectByRowUnit.
    return WithTableList(tables, [&](Vector* list) { return GetDataObjectByRowUnit(list, unit); });
  });
}

DataObject* GetDataObjectByRowUnit(Vector* tableNames, RowUnit* unit) {
  return NoThrow<DataObject*>("GetDataObjectByRowUnit", nullptr, [&]() -> DataObject* {
    LogTrace("\n\t@@@@@ Inside GetDataObjectByRowUnit() @@@@@ \n");
    if (!tableNames || !unit || !unit->tableName) return nullptr;
    std::vector<std::string> tables = TableNames(tableNames);
    bool listed = false;
    // The unit's table must be in the list, compared case-insensitively, because it becomes the
    // anchor of the query.
    for (const std::string& t : tables) listed = listed || SameName(t.c_str(), unit->tableName);
    if (!listed) {
      LogError("RowUnit belongs to table %s, which is not present in the tableList.\n",
               unit->tableName);
      return nullptr;
    }
    TableDefn* defn = GetTableDefn(unit->tableName);
    // Without a primary key there is nothing to restrict the rows, so the call fails instead of
    // returning every row.
    if (!defn || !defn->constraints || defn->constraints->primaryKeyCount <= 0) {
      LogError("No constraints for table %s.\n", unit->tableName);
      return nullptr;
    }
    SelectQuery* query = PlanQuery(unit->tableName, tables);
    if (!query) return nullptr;
    // The unit's key values select the entity.
    QueryCriteriaNode* criteria = nullptr;
    const ConstraintDefn* k = defn->constraints;
    for (int32_t i = 0; i < k->primaryKeyCount; ++i) {
      // A negative position means the column is missing from the definition; it then counts as
      // having no value, and the call fails.
      const int32_t position = GetColIndex(k->primaryKeyColumns[i], defn->name, defn);
      ColumnDefnEntry* column = GetColumnDefnEntry(defn->name, k->primaryKeyColumns[i]);
      int32_t length = 0;
      const char* value = position >= 0 ? RowUnitValueAt(unit, position, &length) : nullptr;
      if (!column || !value) {
        LogError("RowUnit of table %s has no value for key column %s.\n", unit->tableName,
                 k->primaryKeyColumns[i] ? k->primaryKeyColumns[i] : "(null)");
        FreeSelectQuery(query);
        return nullptr;
      }
      QueryColumn* qc =
          CreateQueryColumn(defn->name, nullptr, column->name, nullptr, 0,
                            CriteriaType(column->dataType), kFunctionNone, query->pool);
      QueryCriteriaNode* leaf =
          qc ? CreateQueryCriteriaNode(qc, value, length, kOperatorEqual, query->pool) : nullptr;
      // The first leaf becomes the criteria and later leaves are ANDed onto it; key (A,B) gives
      // AND(A=a, B=b). A failed leaf or AND node leaves criteria null, which frees the query.
      criteria = criteria && leaf ? CreateAndNode(criteria, leaf, query->pool) : leaf;
      if (!criteria) {
        FreeSelectQuery(query);
        return nullptr;
      }
    }
    // The criteria live in the query's pool and are applied before the query runs.
    SetSelectCriteria(query, criteria);
    return RunPlanned(query);
  });
}

DataObject* GetDataObjectByCriteria(Vector* tableNames, QueryCriteriaNode* condition) {
  return NoThrow<DataObject*>("GetDataObjectByCriteria", nullptr, [&]() -> DataObject* {
    std::vector<std::string> tables = TableNames(tableNames);
    if (tables.empty()) return nullptr;
    // The first listed table is the anchor; tables that cannot be joined to it are left out, and a
    // null condition returns every row.
    SelectQuery* query = PlanQuery(tables.front().c_str(), tables);
    if (query && condition) SetSelectCriteria(query, condition);
    DataObject* object = RunPlanned(query);
    if (!object) LogError("Cannot create DataObject.\n");
    return object;
  });
}

char* GetPersonalitySelectText(const char* personalityName) {
  return NoThrow<char*>("GetPersonalitySelectText", nullptr, [&]() -> char* {
    PersonalityDefn* p = FindPersonality(personalityName);
    if (!p) return nullptr;
    // Plans the same query as GetDOFromPersonality but does not run it; it returns the generated
    // SQL text and frees the query.
    SelectQuery* query = PlanQuery(p->dominantTableName, PersonalityTables(p));
    if (!query) return nullptr;
    char* text = GenerateSelectQuery(query);
    FreeSelectQuery(query);
    return text;
  });
}
