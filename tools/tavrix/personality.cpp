// tavrix personality and tavrix fetch: the personalities of the data
// folder with their tables and the select each builds, and one fetched as a
// data object, listed table by table.
#include <tavrix/tavrix.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tools/tavrix/commands.h"
#include "tools/tavrix/folder.h"

namespace tavrix_tool {

namespace {

// The library up on the folder with its personalities read (reading them
// makes or finds the index tables, so the data sources must be reached).
int OpenPersonalities(const Options& options) {
  // A failed connection returns its status unchanged, before any personality state is set up, so
  // there is nothing to free on that path.
  if (const int status = OpenConnected(options); status != kExitClean) return status;
  // The personalities are read from personalities.xml directly under the data folder.
  const std::string file = DataFolder(options) + "/personalities.xml";
  // InitPersonality runs before the XML is read. On a read failure, whatever was read is freed and
  // the library is closed before kExitFile, so the caller has nothing left to release.
  InitPersonality();
  if (CreatePersonalityFromXMLFile(file.c_str()) != kResultSuccess) {
    std::cerr << "tavrix: " << file << " could not be read\n";
    FreeAllPersonalities();
    CloseLibrary();
    return kExitFile;
  }
  return kExitClean;
}

// This undoes a successful OpenPersonalities, freeing the personalities before the library closes,
// in the same order as the failure path above.
void ClosePersonalities() {
  FreeAllPersonalities();
  CloseLibrary();
}

// Criteria text as a select query's condition on the table's columns, in
// the pool; the converted values are kept in values until the fetch ends.
QueryCriteriaNode* Condition(const CriteriaNode* node, const char* table, MemPool* pool,
                             std::vector<char*>* values) {
  // An absent subtree yields null, and every caller treats null as a condition that could not be
  // built.
  if (!node) return nullptr;
  // Operator indexes 7 and 8 join two subtrees and become an AND node and an OR node; any other
  // index is a comparison on a single column.
  if (node->operatorIndex == 7 || node->operatorIndex == 8) {
    QueryCriteriaNode* left = Condition(node->left, table, pool, values);
    QueryCriteriaNode* right = Condition(node->right, table, pool, values);
    // If either side fails, the whole condition fails; values already converted stay in values so
    // the caller still frees them.
    if (!left || !right) return nullptr;
    return node->operatorIndex == 7 ? CreateAndNode(left, right, pool)
                                    : CreateOrNode(left, right, pool);
  }
  // The column's type is taken from the table's definition, so the criteria text is converted the
  // way that column holds its data.
  const uint8_t type = GetColumnDataType(table, node->columnName);
  std::string text = node->value ? node->value : "";
  // A value wrapped in single quotes loses them: 'abc' becomes abc, while a lone quote (size 1) is
  // kept as it is.
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
    text = text.substr(1, text.size() - 2);
  }
  // The length is passed by address to the conversion, and the same variable is then handed to the
  // criteria node with the converted value.
  int32_t length = static_cast<int32_t>(text.size());
  char* value = ConvertStringToValue(text.c_str(), &length, type);
  if (!value) return nullptr;
  // The value is kept in values instead of freed here because the criteria node refers to it until
  // the fetch has run; RunFetch frees each one afterwards.
  values->push_back(value);
  QueryColumn* column =
      CreateQueryColumn(table, nullptr, node->columnName, nullptr, 0, type, 0, pool);
  return column ? CreateQueryCriteriaNode(column, value, length, node->operatorIndex, pool)
                : nullptr;
}

// Each row collection of the object is printed as its own aligned table under its table name,
// header first; a null object prints nothing.
void ListObject(DataObject* object) {
  for (RowCollection* c = object ? object->firstCollection : nullptr; c; c = c->next) {
    std::cout << "== " << c->tableName << "\n";
    std::vector<std::vector<std::string>> lines(1);
    for (int32_t i = 0; i < c->columnCount; ++i) lines[0].push_back(c->columnNames[i]);
    for (RowUnit* u = c->firstRowUnit; u; u = u->next) {
      std::vector<std::string> cells;
      for (int32_t i = 0; i < c->columnCount; ++i) {
        int32_t length = 0;
        // When positions is set, column i is read from the row unit at positions[i]; otherwise the
        // unit's order is taken to match the column order.
        const int32_t position = c->positions ? c->positions[i] : i;
        const char* value = RowUnitValueAt(u, position, &length);
        // A value the row unit does not return is shown as NULL; others go through the library's
        // text conversion for the column's type.
        cells.push_back(value ? TakeText(ConvertValueToString(value, length, c->columnTypes[i]))
                              : std::string("NULL"));
      }
      lines.push_back(cells);
    }
    PrintAligned(lines, "", true);
  }
}

}  // namespace

// With no name, every personality is listed with its dominant table; with a name, its tables and
// select text are printed, and an unknown name gives kExitUsage. Every path after a successful
// open ends in ClosePersonalities.
int RunPersonality(const Options& options, const std::string& name) {
  if (const int status = OpenPersonalities(options); status != kExitClean) return status;
  int status = kExitClean;
  if (name.empty()) {
    char** names = GetPersonalityNames();
    // The name array ends at a null entry; each name is freed as it is printed, then the array
    // itself.
    for (char** n = names; n && *n; ++n) {
      const PersonalityDefn* p = GetPersonalityDefn(*n);
      std::cout << *n << "  (dominant table " << (p ? p->dominantTableName : "?") << ")\n";
      free(*n);
    }
    free(names);
  } else if (const PersonalityDefn* p = GetPersonalityDefn(name.c_str())) {
    std::cout << "personality " << p->name << "\n";
    if (p->description) std::cout << "  " << p->description << "\n";
    std::cout << "  dominant table " << p->dominantTableName << "\n";
    for (VectorNode* n = p->constituentTables ? p->constituentTables->head : nullptr; n;
         n = n->next) {
      const auto* c = static_cast<const ConstituentTable*>(n->data);
      std::cout << "  table " << c->tableName << (c->mandatory ? " (mandatory)" : "");
      if (c->fkConstraintId) std::cout << " through " << c->fkConstraintId;
      std::cout << "\n";
    }
    std::cout << TakeText(GetPersonalitySelectText(name.c_str())) << "\n";
  } else {
    std::cerr << "tavrix personality: no personality " << name << "\n";
    status = kExitUsage;
  }
  ClosePersonalities();
  return status;
}

int RunFetch(const Options& options, const std::string& name, const std::string& criteria) {
  LibraryLog log;
  if (const int status = OpenPersonalities(options); status != kExitClean) return status;
  const PersonalityDefn* p = GetPersonalityDefn(name.c_str());
  if (!p) {
    std::cerr << "tavrix fetch: no personality " << name << "\n";
    ClosePersonalities();
    return kExitUsage;
  }
  DataObject* object = nullptr;
  // Without criteria the whole data object is fetched; with them, the text is parsed into a tree
  // and turned into a condition on the dominant table.
  if (criteria.empty()) {
    object = GetDOFromPersonality(name.c_str());
  } else {
    CriteriaNode* tree = ParseCriteria(criteria.c_str());
    MemPool* pool = nullptr;
    std::vector<char*> values;
    QueryCriteriaNode* condition = nullptr;
    // Condition runs only when both the parse and the pool succeed, since the query column and
    // nodes are built in the pool.
    if (tree && CreateMemPool(&pool, nullptr, nullptr) == kResultSuccess) {
      condition = Condition(tree, p->dominantTableName, pool, &values);
    }
    // Without a condition, the logged errors and a usage message are printed and no fetch is
    // tried.
    if (!condition) {
      for (const LoggedError& e : log.Take()) std::cerr << "tavrix fetch: " << e.text << "\n";
      std::cerr << "tavrix fetch: the criteria \"" << criteria
                << "\" do not parse or name no column of " << p->dominantTableName << "\n";
    } else {
      object = GetDOFromPersonalityByCriteria(name.c_str(), condition);
    }
    // Cleanup runs after the fetch on both paths, in this order: converted values, pool, parse
    // tree. Only then does a failed condition return kExitUsage.
    for (char* v : values) free(v);
    if (pool) DestroyMemPool(pool);
    FreeCriteriaTree(tree);
    if (!condition) {
      ClosePersonalities();
      return kExitUsage;
    }
  }
  int status = kExitClean;
  // A null object from either fetch is reported as a data-source failure.
  if (!object) {
    std::cerr << "tavrix fetch: the data object of " << name << " could not be fetched\n";
    status = kExitDataSource;
  } else {
    ListObject(object);
    FreeDataObject(object);
  }
  ClosePersonalities();
  return status;
}

}  // namespace tavrix_tool
