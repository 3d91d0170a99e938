/*
 * Rebuilds select queries kept as rows of the QueryDetails, Queryvs... and ...Details tables. Each
 * Load function reads one part of a stored query by its id (columns, tables, joins, group-by, sort
 * or criteria) with one single-value statement per detail field, and adds that part to a
 * SelectQuery in that query's pool. BuildStoredQuery calls the loaders in a fixed order and turns
 * the result into select text; RunAllStoredQueries sets up logging, pools, providers and
 * connections, then builds and runs every stored query. Criteria are stored as a tree: a
 * BooleanExp row joins two child ids with AND or OR, and an id with no BooleanExp row is read as a
 * RelationalExp leaf.
 */
#include "database/stored_query.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "database/db_init.h"
#include "database/db_provider.h"
#include "database/sql_dialect.h"
#include "model/column_value.h"
#include "model/criteria_parser.h"
#include "model/data_dictionary.h"
#include "model/data_files.h"
#include "model/table_defn.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"
#include "runtime/textutil.h"

namespace {

// Deeper criteria trees than this are taken for a cycle in BooleanExp.
constexpr int kMaxCriteriaDepth = 1000;

// Formats a statement with one integer id into a 160-byte buffer; snprintf cuts a longer text
// short, so each format here must leave room for the widest id (11 characters, for -2147483648).
std::string Statement(const char* format, int32_t id) {
  char buffer[160];
  snprintf(buffer, sizeof(buffer), format, id);
  return buffer;
}

// Runs a statement on the connection of the table's data source.
ResultSet* Query(const char* table, const std::string& statement) {
  // The connection name comes from the table's data source, and the handle is released as soon as
  // the statement has run, before the caller reads the result set.
  const char* connection = GetDataSourceName(table);
  ConnectionHandle* handle = GetConnectionHandle(connection);
  ResultSet* set = ExecuteQuery(handle, statement.c_str());
  ReleaseConnectionHandle(connection);
  return set;
}

// A value as text: integers in decimal, anything else as its bytes.
std::string ValueAsText(const char* value, int32_t length, uint8_t type) {
  // Integer types from KES_SQL_TINYINT to KES_SQL_UNSIGNED_LONG_INT are read from their binary
  // form and printed in decimal; the test takes those type codes to form one contiguous range.
  if (type >= KES_SQL_TINYINT && type <= KES_SQL_UNSIGNED_LONG_INT) {
    return std::to_string(static_cast<int64_t>(ReadIntegerValue(value, length, type)));
  }
  // Any other type is taken byte for byte, and a negative length gives an empty text.
  return std::string(value, static_cast<size_t>(length > 0 ? length : 0));
}

// Every row's first value as a signed 32-bit identifier.
bool ReadIds(const char* table, const std::string& statement, std::vector<int32_t>* ids) {
  // False only when the statement gives no result set. Rows whose first value is NULL are skipped,
  // a text that is not a number becomes 0 through strtoll, and the 64-bit value is cut to 32 bits.
  ResultSet* set = Query(table, statement);
  if (!set) return false;
  while (ResultRow* row = GotoNextResultRow(set)) {
    const ResultValue* v = row->values;
    if (!v || !v->data) continue;
    const std::string text = ValueAsText(v->data, v->length, set->columns[0]->dataType);
    ids->push_back(static_cast<int32_t>(strtoll(text.c_str(), nullptr, 10)));
  }
  FreeResultSet(set);
  return true;
}

// The first row's first value as text; false when there is none.
bool ReadText(const char* table, const std::string& statement, std::string* text) {
  ResultSet* set = Query(table, statement);
  bool found = false;
  // Only the first row is read. A NULL first value counts as not found and leaves *text as it was,
  // which is what lets LoadStoredQueryColumns carry values over from one column to the next.
  if (set && GotoNextResultRow(set) && set->cursor->values && set->cursor->values->data) {
    const ResultValue* v = set->cursor->values;
    *text = ValueAsText(v->data, v->length, set->columns[0]->dataType);
    found = true;
  }
  FreeResultSet(set);
  return found;
}

// A value of the cursor row by column name, as text.
std::string Field(ResultSet* set, const char* name) {
  // A null pointer from the lookup gives an empty text, so callers cannot tell a NULL from an
  // empty string.
  int32_t length = 0;
  const char* value = GetResultValueByName(name, &length, set);
  if (!value) return "";
  return ValueAsText(value, length, GetResultColumnType(name, set));
}

QueryCriteriaNode* ReadBooleanExp(int32_t id, MemPool* pool, int depth);

QueryCriteriaNode* ReadRelationalExp(int32_t id, MemPool* pool) {
  // One RelationalExp leaf: LIDENTIFIER gives the column, RIDENTIFIER the value compared with it
  // and OPERATOR the operator name.
  ResultSet* set =
      Query("RelationalExp", Statement("SELECT * FROM RelationalExp WHERE R_ID = %d", id));
  if (!set || !GotoNextResultRow(set)) {
    FreeResultSet(set);
    LogDebug("\nInvalid ID\n");
    return nullptr;
  }
  const std::string column = Field(set, "LIDENTIFIER");
  const std::string value = Field(set, "RIDENTIFIER");
  const std::string op = Field(set, "OPERATOR");
  FreeResultSet(set);
  uint8_t index = 0;
  // The operator index is the last of the first 11 kOperatorNames entries that equals the stored
  // name; when none matches, the index stays 0.
  for (uint8_t i = 0; i < 11; ++i) {
    if (op == kOperatorNames[i]) index = i;
  }
  // The column gets no table and no alias and is typed KES_SQL_VARCHAR, whatever type the column
  // has in the table.
  QueryColumn* c = CreateQueryColumn(nullptr, nullptr, column.c_str(), nullptr, 0, KES_SQL_VARCHAR,
                                     kFunctionNone, pool);
  return CreateQueryCriteriaNode(c, value.c_str(), static_cast<int32_t>(value.size()), index, pool);
}

QueryCriteriaNode* ReadBooleanExp(int32_t id, MemPool* pool, int depth) {
  // The depth bound ends the recursion when BooleanExp rows refer back into their own tree, for
  // example a row whose LEXPRESSION is its own B_ID; that branch then gives no node.
  if (depth > kMaxCriteriaDepth) {
    LogError("Stored criteria deeper than %d levels: a cycle in BooleanExp?\n", kMaxCriteriaDepth);
    return nullptr;
  }
  ResultSet* set = Query("BooleanExp", Statement("SELECT * FROM BooleanExp WHERE B_ID = %d", id));
  // An id with no BooleanExp row is a leaf and is read from RelationalExp under the same id.
  if (!set || !GotoNextResultRow(set)) {
    FreeResultSet(set);
    return ReadRelationalExp(id, pool);
  }
  // atoi turns a NULL or non-numeric child id into 0, and 0 is then looked up like any other id.
  const int32_t left = atoi(Field(set, "LEXPRESSION").c_str());
  const int32_t right = atoi(Field(set, "REXPRESSION").c_str());
  const std::string op = Field(set, "OPERATOR");
  FreeResultSet(set);
  // Both children are read before the node is made, so either of them may be none when its id
  // matches neither table.
  QueryCriteriaNode* l = ReadBooleanExp(left, pool, depth + 1);
  QueryCriteriaNode* r = ReadBooleanExp(right, pool, depth + 1);
  // Any operator text other than exactly AND, NULL included, builds an OR node.
  return op == "AND" ? CreateAndNode(l, r, pool) : CreateOrNode(l, r, pool);
}

// Writes the tree that ReadBooleanExp reads as flat text: left child, operator, right child, with
// no spaces or parentheses. Every field is fetched by its own statement, and past the depth bound
// a branch adds nothing.
void AppendCriteriaText(int32_t id, std::string* out, int depth) {
  if (depth > kMaxCriteriaDepth) return;
  std::string found;
  // The B_ID probe decides between an inner node and a leaf; a row whose B_ID reads as NULL counts
  // as a leaf.
  if (ReadText("BooleanExp", Statement("SELECT B_ID FROM BooleanExp WHERE B_ID = %d", id),
               &found)) {
    std::string left, op, right;
    ReadText("BooleanExp", Statement("SELECT LEXPRESSION FROM BooleanExp WHERE B_ID = %d", id),
             &left);
    ReadText("BooleanExp", Statement("SELECT OPERATOR FROM BooleanExp WHERE B_ID = %d", id), &op);
    ReadText("BooleanExp", Statement("SELECT REXPRESSION FROM BooleanExp WHERE B_ID = %d", id),
             &right);
    AppendCriteriaText(atoi(left.c_str()), out, depth + 1);
    *out += op;
    AppendCriteriaText(atoi(right.c_str()), out, depth + 1);
    return;
  }
  std::string text;
  for (const char* format : {"SELECT LIDENTIFIER FROM RelationalExp WHERE R_ID = %d",
                             "SELECT OPERATOR FROM RelationalExp WHERE R_ID = %d",
                             "SELECT RIDENTIFIER FROM RelationalExp WHERE R_ID = %d"}) {
    // A leaf adds its column, operator and value in that order. A field that reads nothing adds
    // nothing, because text is only appended when the read succeeds.
    if (ReadText("RelationalExp", Statement(format, id), &text)) *out += text;
  }
}

// Names read from the stored-query tables reach SQL: each must be empty or
// a plain identifier, or the detail is left out with an error line.
bool StoredNamesAreIdentifiers(const char* detailTable, int32_t id,
                               std::initializer_list<const std::string*> names) {
  // Stops at the first name that is neither empty nor an identifier, so the log line names only
  // that one.
  for (const std::string* name : names) {
    if (name->empty() || IsSqlIdentifier(name->c_str())) continue;
    LogError("%s %d: name \"%s\" is not an identifier: it is left out of the stored query\n",
             detailTable, id, name->c_str());
    return false;
  }
  return true;
}

}  // namespace

// Columns are added in the order their ids come back from QueryvsColumns, and each detail field is
// read with its own statement.
void LoadStoredQueryColumns(int32_t queryId, SelectQuery* query, MemPool* pool) {
  NoThrowVoid("LoadStoredQueryColumns", [&]() {
    std::vector<int32_t> ids;
    if (!ReadIds("QueryvsColumns",
                 Statement("SELECT COLUMN_ID FROM QueryvsColumns WHERE QUERY_ID = %d", queryId),
                 &ids)) {
      LogDebug("\nNo Columns to be selected.\n");
      return;
    }
    // A detail that reads nothing keeps the previous column's value.
    std::string alias, tableAlias;
    // The type and the function carry over too. A column the dictionary does not know keeps the
    // previous column's type (KES_SQL_CHAR for the first column), and a FUNCTIONNAME that names no
    // function keeps the previous function.
    uint8_t type = KES_SQL_CHAR;
    uint8_t function = kFunctionNone;
    for (int32_t id : ids) {
      // name and table are made fresh for each column, so they read as empty when their field is
      // NULL.
      std::string name, table, text;
      ReadText("ColumnDetails",
               Statement("SELECT COLUMNNAME FROM ColumnDetails WHERE COLUMN_ID = %d", id), &name);
      ReadText("ColumnDetails",
               Statement("SELECT COLUMNALIAS FROM ColumnDetails WHERE COLUMN_ID = %d", id), &alias);
      ReadText("ColumnDetails",
               Statement("SELECT TABLENAME FROM ColumnDetails WHERE COLUMN_ID = %d", id), &table);
      ReadText("ColumnDetails",
               Statement("SELECT TABLEALIAS FROM ColumnDetails WHERE COLUMN_ID = %d", id),
               &tableAlias);
      if (ReadText("ColumnDetails",
                   Statement("SELECT FUNCTIONNAME FROM ColumnDetails WHERE COLUMN_ID = %d", id),
                   &text)) {
        // The function is the last of the first 7 kFunctionNames entries that equals the stored
        // name.
        for (uint8_t f = 0; f < 7; ++f) {
          if (text == kFunctionNames[f]) function = f;
        }
      }
      // A column with a name that is not an identifier is skipped whole. The alias, table alias
      // and function already read still carry over to the next column.
      if (!StoredNamesAreIdentifiers("ColumnDetails", id, {&name, &alias, &table, &tableAlias})) {
        continue;
      }
      if (ColumnDefnEntry* c = GetColumnDefnEntry(table.c_str(), name.c_str())) type = c->dataType;
      // Empty texts become null pointers, so an empty name or alias means none.
      QueryColumn* column = CreateQueryColumn(
          table.empty() ? nullptr : table.c_str(),
          tableAlias.empty() ? nullptr : tableAlias.c_str(), name.empty() ? nullptr : name.c_str(),
          alias.empty() ? nullptr : alias.c_str(), 0, type, function, pool);
      if (column) AddSelectColumn(query, column);
    }
  });
}

void LoadStoredQueryTables(int32_t queryId, SelectQuery* query, MemPool* pool) {
  NoThrowVoid("LoadStoredQueryTables", [&]() {
    std::vector<int32_t> ids;
    if (!ReadIds("QueryvsTables",
                 Statement("SELECT TABLE_ID FROM QueryvsTables WHERE QUERY_ID = %d", queryId),
                 &ids)) {
      LogDebug("\nNo Tables to be selected\n");
      return;
    }
    for (int32_t id : ids) {
      std::string name, alias;
      ReadText("TableDetails",
               Statement("SELECT TABLENAME FROM TableDetails WHERE TABLE_ID = %d", id), &name);
      // A table alias is used only when this table's own TABLEALIAS read a value; unlike the
      // column aliases, alias is made fresh on every pass.
      const bool hasAlias = ReadText(
          "TableDetails", Statement("SELECT TABLEALIAS FROM TableDetails WHERE TABLE_ID = %d", id),
          &alias);
      if (!StoredNamesAreIdentifiers("TableDetails", id, {&name, &alias})) continue;
      // The alias is also printed to standard output, not to the log.
      if (hasAlias) printf("\nTable Alias = %s", alias.c_str());
      QueryTableEntry* entry =
          CreateTableEntry(name.c_str(), hasAlias ? alias.c_str() : nullptr, pool);
      if (entry) AddSelectTable(query, entry);
    }
  });
}

void LoadStoredQueryJoins(int32_t queryId, SelectQuery* query, MemPool* pool) {
  NoThrowVoid("LoadStoredQueryJoins", [&]() {
    std::vector<int32_t> ids;
    if (!ReadIds("QueryvsJoins",
                 Statement("SELECT JOIN_ID FROM QueryvsJoins WHERE QUERY_ID = %d", queryId),
                 &ids)) {
      LogDebug("\nNo Join details\n");
      return;
    }
    // The join type carries over from the previous join when JOINTYPE is NULL or names neither an
    // inner nor a left join; the first join starts as an inner join.
    uint8_t joinType = kInnerJoin;
    for (int32_t id : ids) {
      std::string base, baseAlias, reference, referenceAlias, baseColumn, referenceColumn, type;
      const char* table = "JoinDetails";
      ReadText(table, Statement("SELECT BASETABLENAME FROM JoinDetails WHERE JOIN_ID = %d", id),
               &base);
      const bool hasBaseAlias = ReadText(
          table, Statement("SELECT BASETABLEALIAS FROM JoinDetails WHERE JOIN_ID = %d", id),
          &baseAlias);
      ReadText(table, Statement("SELECT REFTABLENAME FROM JoinDetails WHERE JOIN_ID = %d", id),
               &reference);
      const bool hasReferenceAlias =
          ReadText(table, Statement("SELECT REFTABLEALIAS FROM JoinDetails WHERE JOIN_ID = %d", id),
                   &referenceAlias);
      ReadText(table, Statement("SELECT BASETABLECOLUMN FROM JoinDetails WHERE JOIN_ID = %d", id),
               &baseColumn);
      ReadText(table, Statement("SELECT REFTABLECOLUMN FROM JoinDetails WHERE JOIN_ID = %d", id),
               &referenceColumn);
      if (!StoredNamesAreIdentifiers(
              table, id,
              {&base, &baseAlias, &reference, &referenceAlias, &baseColumn, &referenceColumn})) {
        continue;
      }
      // JOINTYPE is read only after the names pass the identifier check, so a skipped join does
      // not change the join type that carries over.
      if (ReadText(table, Statement("SELECT JOINTYPE FROM JoinDetails WHERE JOIN_ID = %d", id),
                   &type)) {
        if (type == kJoinTypeNames[kInnerJoin]) joinType = kInnerJoin;
        if (type == kJoinTypeNames[kLeftJoin]) joinType = kLeftJoin;
      }
      // Each side of the join gets a vector of one column, named together with its table.
      Vector* baseColumns = MakeColumnVectorForJoin(pool, base.c_str(), 1, baseColumn.c_str());
      Vector* referenceColumns =
          MakeColumnVectorForJoin(pool, reference.c_str(), 1, referenceColumn.c_str());
      QueryJoin* join =
          CreateJoin(base.c_str(), hasBaseAlias ? baseAlias.c_str() : nullptr, reference.c_str(),
                     hasReferenceAlias ? referenceAlias.c_str() : nullptr, joinType, baseColumns,
                     referenceColumns, pool);
      if (join) AddSelectJoin(query, join);
    }
  });
}

void LoadStoredQueryGroupBy(int32_t queryId, SelectQuery* query, MemPool* pool) {
  NoThrowVoid("LoadStoredQueryGroupBy", [&]() {
    std::vector<int32_t> ids;
    if (!ReadIds("QueryvsGB", Statement("SELECT GB_ID FROM QueryvsGB WHERE QUERY_ID = %d", queryId),
                 &ids)) {
      LogDebug("\nNo GroupBy details\n");
      return;
    }
    // A query with no group-by ids gets no group-by clause at all, not an empty one.
    if (ids.empty()) return;
    Vector* columns = CreateColumnList(pool);
    for (int32_t id : ids) {
      std::string table, name;
      ReadText("GroupByDetails",
               Statement("SELECT TABLENAME FROM GroupByDetails WHERE GB_ID = %d", id), &table);
      ReadText("GroupByDetails",
               Statement("SELECT COLUMNNAME FROM GroupByDetails WHERE GB_ID = %d", id), &name);
      // Every group-by column is typed KES_SQL_CHAR with no function, and a NULL field gives an
      // empty name.
      QueryColumn* c =
          CreateListColumn(table.c_str(), nullptr, name.c_str(), nullptr, 0, KES_SQL_CHAR, 0, pool);
      if (c) AddToColumnList(pool, c, columns);
    }
    SetSelectGroupBy(query, CreateGroupBy(columns, nullptr, pool));
  });
}

void LoadStoredQuerySort(int32_t queryId, SelectQuery* query, MemPool* pool) {
  NoThrowVoid("LoadStoredQuerySort", [&]() {
    std::vector<int32_t> ids;
    if (!ReadIds("QueryvsSort",
                 Statement("SELECT SORT_ID FROM QueryvsSort WHERE QUERY_ID = %d", queryId), &ids)) {
      LogDebug("\nNo Sort details\n");
      return;
    }
    if (ids.empty()) return;
    Vector* columns = CreateColumnList(pool);
    // The whole sort has one order. Each SORTTYPE that is read replaces it, so the last sort
    // column with a SORTTYPE decides; when none has one, the order stays ascending.
    uint8_t order = kSortAscending;
    for (int32_t id : ids) {
      std::string table, name;
      ReadText("SortDetails", Statement("SELECT TABLENAME FROM SortDetails WHERE SORT_ID = %d", id),
               &table);
      ReadText("SortDetails",
               Statement("SELECT COLUMNNAME FROM SortDetails WHERE SORT_ID = %d", id), &name);
      ResultSet* set = Query("SortDetails",
                             Statement("SELECT SORTTYPE FROM SortDetails WHERE SORT_ID = %d", id));
      if (set && GotoNextResultRow(set) && set->cursor->values && set->cursor->values->data &&
          set->cursor->values->length > 0) {
        // The order is the first raw byte of SORTTYPE, not its text as ValueAsText would give it.
        order = static_cast<uint8_t>(set->cursor->values->data[0]);
      }
      FreeResultSet(set);
      QueryColumn* c =
          CreateListColumn(table.c_str(), nullptr, name.c_str(), nullptr, 0, KES_SQL_CHAR, 0, pool);
      if (c) AddToColumnList(pool, c, columns);
    }
    SetSelectSort(query, CreateSort(columns, order, pool));
  });
}

void LoadStoredQueryCriteria(int32_t queryId, SelectQuery* query, MemPool* pool) {
  NoThrowVoid("LoadStoredQueryCriteria", [&]() {
    std::vector<int32_t> ids;
    if (!ReadIds("QueryvsCriteria",
                 Statement("SELECT B_ID FROM QueryvsCriteria WHERE QUERY_ID = %d", queryId),
                 &ids) ||
        ids.empty()) {
      return;
    }
    // Only the first B_ID is used as the root; any further criteria ids of the query are not read.
    QueryCriteriaNode* root = ReadBooleanExp(ids.front(), pool, 0);
    // A root that cannot be read leaves the query without criteria.
    if (root) SetSelectCriteria(query, root);
  });
}

// The six loaders each run under NoThrowVoid and fill the query in a fixed order, so a part that
// fails leaves the other parts in place. The text is generated before the query is freed, because
// every part lives in query->pool.
char* BuildStoredQuery(int32_t queryId) {
  LogTrace("\n\t@@@@@ Inside BuildStoredQuery() @@@@@ \n");
  SelectQuery* query = CreateSelectQuery();
  if (!query) return nullptr;
  LoadStoredQueryColumns(queryId, query, query->pool);
  LoadStoredQueryTables(queryId, query, query->pool);
  LoadStoredQueryJoins(queryId, query, query->pool);
  LoadStoredQueryGroupBy(queryId, query, query->pool);
  LoadStoredQuerySort(queryId, query, query->pool);
  LoadStoredQueryCriteria(queryId, query, query->pool);
  char* text = GenerateSelectQuery(query);
  FreeSelectQuery(query);
  return text;
}

// The setup runs on every call. Logging is set up only when no log file is open and connections
// only when the pool has none, and FIREBIRD is loaded as the provider before any stored query is
// read.
bool RunAllStoredQueries() {
  return NoThrow<bool>("RunAllStoredQueries", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside RunAllStoredQueries() @@@@@ \n");
    if (!gv_logFilePtr) {
      InitLogDefaults();
      OpenLogFile();
    }
    InitializeMemPool();
    InitDBProvider();
    InitSqlDialects();
    InitTableDefnList();
    LoadDataFolder(false);
    if (GetConnectionPool()->count == 0) EstablishDBConnections();
    LoadProvider("FIREBIRD");
    std::vector<int32_t> ids;
    // False only when the list of query ids cannot be read; a query whose text cannot be built is
    // skipped.
    if (!ReadIds("QueryDetails", "SELECT QUERY_ID FROM QueryDetails", &ids)) {
      LogError("Query failed\n");
      return false;
    }
    for (int32_t id : ids) {
      char* text = BuildStoredQuery(id);
      if (!text) continue;
      const char* connection = GetDataSourceName("QueryDetails");
      ConnectionHandle* handle = GetConnectionHandle(connection);
      // Each built statement runs on the connection of the QueryDetails data source, and its
      // result is freed without being read.
      FreeResultSet(ExecuteQuery(handle, text));
      ReleaseConnectionHandle(connection);
      free(text);
    }
    return true;
  });
}

// Only the first criteria id of the query is printed, as AppendCriteriaText's flat text.
void PrintStoredCriteria(int32_t queryId) {
  NoThrowVoid("PrintStoredCriteria", [&]() {
    std::vector<int32_t> ids;
    if (!ReadIds("QueryvsCriteria",
                 Statement("SELECT B_ID FROM QueryvsCriteria WHERE QUERY_ID = %d", queryId),
                 &ids) ||
        ids.empty()) {
      return;
    }
    std::string text;
    AppendCriteriaText(ids.front(), &text, 0);
    LogDebug("\n%s\n", text.c_str());
  });
}
