/**
@file
@brief The select query model and the criteria parser.

The select query model and the criteria parser: select queries built from
columns, tables, joins, criteria, grouping and sorting in a memory pool,
and criteria text parsed into a tree.
*/
#ifndef TAVRIX_QUERY_H
#define TAVRIX_QUERY_H

#include "tavrix/base.h"

TAVRIX_BEGIN_DECLS

enum {
  kFunctionNone = 0,
  kFunctionDistinct = 1,
  kFunctionCount = 2,
  kFunctionMin = 3,
  kFunctionMax = 4,
  kFunctionSum = 5,
  kFunctionAvg = 6,
  kInnerJoin = 0,
  kLeftJoin = 1,
  kSortDescending = 0,
  kSortAscending = 1,
};

/** A column of a select query, or a value of a comparison. */
struct QueryColumn {
  char* tableName;    ///< its table, or none
  char* tableAlias;   ///< its table's alias, or none
  char* columnName;   ///< the column, or none for a function over all columns
  char* columnAlias;  ///< its alias, or none
  int32_t value;      ///< the value bytes of a comparison, or none
  uint8_t dataType;   ///< at most 21
  uint8_t function;   ///< into kFunctionNames
};

/** A table of a select query's FROM list. */
struct QueryTableEntry {
  char* name;   ///< the table
  char* alias;  ///< its alias, or none
};

/** A join of a select query. */
struct QueryJoin {
  char* baseTable;           ///< the table joined from
  char* baseAlias;           ///< its alias, or none
  char* referenceTable;      ///< the table joined
  char* referenceAlias;      ///< its alias, or none
  uint8_t joinType;          ///< kInnerJoin or kLeftJoin
  Vector* baseColumns;       ///< of QueryColumn, paired by position with
  Vector* referenceColumns;  ///< these
};

/** A node of a select query's criteria: a comparison or AND/OR over two subtrees. */
struct QueryCriteriaNode {
  QueryColumn* column;        ///< none in AND and OR nodes
  char* value;                ///< the column's stored form, with a NUL after it
  int32_t length;             ///< the length of the value bytes
  uint8_t operatorIndex;      ///< the operator code (as in CriteriaNode)
  QueryCriteriaNode* left;    ///< the left subtree, or none
  QueryCriteriaNode* right;   ///< the right subtree, or none
  QueryCriteriaNode* parent;  ///< the node above, or none
};

/** The GROUP BY part of a select query. */
struct QueryGroupBy {
  Vector* columns;            ///< of QueryColumn
  QueryCriteriaNode* having;  ///< a leaf whose column carries a function, or none
};

/** The ORDER BY part of a select query. */
struct QuerySort {
  Vector* columns;  ///< of QueryColumn
  uint8_t order;    ///< kSortDescending, anything else ascending
};

/** A select query: columns, tables, joins, criteria, grouping and sorting, in a memory pool of its
 * own. */
struct SelectQuery {
  MemPool* pool;                ///< the query's memory pool, which holds all its parts
  Vector* columns;              ///< of QueryColumn; empty: all columns
  Vector* joins;                ///< of QueryJoin
  QueryCriteriaNode* criteria;  ///< the WHERE criteria, or none
  QueryGroupBy* groupBy;        ///< the GROUP BY part, or none
  QuerySort* sort;              ///< the ORDER BY part, or none
  Vector* tables;               ///< of QueryTableEntry
  int32_t rowLimit;             ///< 0: no limit
  int32_t rowOffset;            ///< 0: none
};

/** Takes: none. Returns: empty query with its own memory pool (a child of the global pool);
 * failure: "\\nMEMORY ALLOCATION FOR SELECTQUERYPTR FAILED\\n". */
TAVRIX_API SelectQuery* CreateSelectQuery(void);
/** Takes: query. Returns: destroys the query's memory pool and frees the record. */
TAVRIX_API void FreeSelectQuery(SelectQuery* query);

/** Takes: table, table alias, column name, column alias, value, type, function, pool. Returns:
 * new column; no column name and no function: "\\nColumn Name is NULL\\n"; type above 21:
 * "\\nInvalid Data Type\\n". */
TAVRIX_API QueryColumn* CreateQueryColumn(const char* tableName, const char* tableAlias,
                                          const char* columnName, const char* columnAlias,
                                          int32_t value, uint8_t dataType, uint8_t function,
                                          MemPool* pool);
/** Takes: query, column. Returns: appends to the column list. */
TAVRIX_API bool AddSelectColumn(SelectQuery* query, QueryColumn* column);
/** Takes: query, column name, table name. Returns: removes every column whose name matches
 * (ignoring case) and, for columns that have a table name, whose table name matches too; true
 * when at least one was removed, otherwise logs "Invalid Column Name" and returns false. */
TAVRIX_API bool RemoveSelectColumn(SelectQuery* query, const char* columnName,
                                   const char* tableName);

/** Takes: column, value bytes, length, operator, pool. Returns: comparison node; no column:
 * "\\nEmpty Column Assigned\\n". */
TAVRIX_API QueryCriteriaNode* CreateQueryCriteriaNode(QueryColumn* column, const char* value,
                                                      int32_t length, uint8_t operatorIndex,
                                                      MemPool* pool);
/** Takes: left tree, right tree, pool. Returns: node with operator 7 or 8 over the two trees. */
TAVRIX_API QueryCriteriaNode* CreateAndNode(QueryCriteriaNode* left, QueryCriteriaNode* right,
                                            MemPool* pool);
/** Takes: left tree, right tree, pool. Returns: node with operator 7 or 8 over the two trees. */
TAVRIX_API QueryCriteriaNode* CreateOrNode(QueryCriteriaNode* left, QueryCriteriaNode* right,
                                           MemPool* pool);
/** Takes: query, tree. Returns: sets the criteria. */
TAVRIX_API bool SetSelectCriteria(SelectQuery* query, QueryCriteriaNode* criteria);

/** Takes: base table, base alias, reference table, reference alias, type, base columns, reference
 * columns, pool. Returns: join record. */
TAVRIX_API QueryJoin* CreateJoin(const char* baseTable, const char* baseAlias,
                                 const char* referenceTable, const char* referenceAlias,
                                 uint8_t joinType, Vector* baseColumns, Vector* referenceColumns,
                                 MemPool* pool);
/** Takes: query, join. Returns: appends. */
TAVRIX_API bool AddSelectJoin(SelectQuery* query, QueryJoin* join);

/** Takes: columns, having criterion, pool. Returns: group-by record; sets it. */
TAVRIX_API QueryGroupBy* CreateGroupBy(Vector* columns, QueryCriteriaNode* having, MemPool* pool);
/** Takes: query, record. Returns: group-by record; sets it. */
TAVRIX_API bool SetSelectGroupBy(SelectQuery* query, QueryGroupBy* groupBy);
/** Takes: columns, order, pool. Returns: sort record; sets it. */
TAVRIX_API QuerySort* CreateSort(Vector* columns, uint8_t order, MemPool* pool);
/** Takes: query, record. Returns: sort record; sets it. */
TAVRIX_API bool SetSelectSort(SelectQuery* query, QuerySort* sort);
/** Takes: name, alias, pool. Returns: table entry; appends it. */
TAVRIX_API QueryTableEntry* CreateTableEntry(const char* name, const char* alias, MemPool* pool);
/** Takes: query, entry. Returns: table entry; appends it. */
TAVRIX_API bool AddSelectTable(SelectQuery* query, QueryTableEntry* table);

/** Takes: pool. Returns: empty column list. */
TAVRIX_API Vector* CreateColumnList(MemPool* pool);
/** Takes: as CreateQueryColumn. Returns: as CreateQueryColumn, but the column name is always
 * required. */
TAVRIX_API QueryColumn* CreateListColumn(const char* tableName, const char* tableAlias,
                                         const char* columnName, const char* columnAlias,
                                         int32_t value, uint8_t dataType, uint8_t function,
                                         MemPool* pool);
/** Takes: pool, column, list. Returns: appends. */
TAVRIX_API bool AddToColumnList(MemPool* pool, QueryColumn* column, Vector* list);
/// A list of count pool copies of the texts that follow.
TAVRIX_API Vector* MakeColumnVector(MemPool* pool, int32_t count, ...);
/// A list of count QueryColumns of the table, one per column name that follows.
TAVRIX_API Vector* MakeColumnVectorForJoin(MemPool* pool, const char* tableName, int32_t count,
                                           ...);

/** Takes: query, then the arguments of CreateQueryColumn without the pool. Returns:
 * CreateQueryColumn in the query's pool, then AddSelectColumn; true when both succeed. */
TAVRIX_API bool AddColumnToQuery(SelectQuery* query, const char* tableName, const char* tableAlias,
                                 const char* columnName, const char* columnAlias, int32_t value,
                                 uint8_t dataType, uint8_t function);
/** Takes: query, then the arguments of CreateJoin without the pool. Returns: CreateJoin in the
 * query's pool, then AddSelectJoin; true when both succeed. */
TAVRIX_API bool AddJoinToQuery(SelectQuery* query, const char* baseTable, const char* baseAlias,
                               const char* referenceTable, const char* referenceAlias,
                               uint8_t joinType, Vector* baseColumns, Vector* referenceColumns);
/// Joins on equally named columns: count column names follow.
TAVRIX_API bool AddJoinOnColumns(SelectQuery* query, const char* baseTable, const char* baseAlias,
                                 const char* referenceTable, const char* referenceAlias,
                                 uint8_t joinType, int32_t count, ...);

enum {
  kOperatorInvalid = 0,
  kOperatorLess = 1,
  kOperatorGreater = 2,
  kOperatorLessOrEqual = 3,
  kOperatorGreaterOrEqual = 4,
  kOperatorEqual = 5,
  kOperatorNotEqual = 6,
  kOperatorAnd = 7,
  kOperatorOr = 8,
  kOperatorLike = 9,
  kOperatorBetween = 10,
};

/// A comparison (column name and value text as written, quotes kept) or an
/// AND / OR node over two children.  columnIndex and columnType are filled by
/// the store when it binds the tree to a table.
struct CriteriaNode {
  char* columnName;  ///< the column of a comparison; none in AND/OR
  char* value;       ///< the value text as written (quoted texts keep their quotes); none in AND/OR
  uint8_t operatorIndex;  ///< 1 <, 2 >, 3 <=, 4 >=, 5 =, 6 !=, 7 AND, 8 OR
  uint8_t columnIndex;    ///< the column's position, filled in when bound to a table
  uint8_t columnType;     ///< the column's type code, filled in when bound to a table
  CriteriaNode* left;     ///< the left subtree, or none
  CriteriaNode* right;    ///< the right subtree, or none
  CriteriaNode* parent;   ///< the AND/OR node above, or none
};

/// The tree of the last expression of the text (expressions end at line
/// feeds; one is added to the text), or none for an empty text, a syntax
/// error, or nesting deeper than the parser's 10,000-entry stack.  Keeps no
/// state between calls: threads may parse at once.  Free the tree with
/// FreeCriteriaTree.
TAVRIX_API CriteriaNode* ParseCriteria(const char* text);
/** Frees a tree made by ParseCriteria, with its texts; none is ignored. */
TAVRIX_API void FreeCriteriaTree(CriteriaNode* root);

TAVRIX_END_DECLS

#endif /* TAVRIX_QUERY_H */
