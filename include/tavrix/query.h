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

struct QueryColumn {
  char* tableName;
  char* tableAlias;
  char* columnName;
  char* columnAlias;
  int32_t value;
  uint8_t dataType;  ///< at most 21
  uint8_t function;  ///< into kFunctionNames
};

struct QueryTableEntry {
  char* name;
  char* alias;
};

struct QueryJoin {
  char* baseTable;
  char* baseAlias;
  char* referenceTable;
  char* referenceAlias;
  uint8_t joinType;
  Vector* baseColumns;       ///< of QueryColumn, paired by position with
  Vector* referenceColumns;  ///< these
};

struct QueryCriteriaNode {
  QueryColumn* column;  ///< none in AND and OR nodes
  char* value;          ///< the column's stored form, with a NUL after it
  int32_t length;
  uint8_t operatorIndex;
  QueryCriteriaNode* left;
  QueryCriteriaNode* right;
  QueryCriteriaNode* parent;
};

struct QueryGroupBy {
  Vector* columns;            ///< of QueryColumn
  QueryCriteriaNode* having;  ///< a leaf whose column carries a function, or none
};

struct QuerySort {
  Vector* columns;  ///< of QueryColumn
  uint8_t order;    ///< kSortDescending, anything else ascending
};

struct SelectQuery {
  MemPool* pool;
  Vector* columns;  ///< of QueryColumn; empty: all columns
  Vector* joins;    ///< of QueryJoin
  QueryCriteriaNode* criteria;
  QueryGroupBy* groupBy;
  QuerySort* sort;
  Vector* tables;     ///< of QueryTableEntry
  int32_t rowLimit;   ///< 0: no limit
  int32_t rowOffset;  ///< 0: none
};

TAVRIX_API SelectQuery* CreateSelectQuery(void);
TAVRIX_API void FreeSelectQuery(SelectQuery* query);

TAVRIX_API QueryColumn* CreateQueryColumn(const char* tableName, const char* tableAlias,
                                          const char* columnName, const char* columnAlias,
                                          int32_t value, uint8_t dataType, uint8_t function,
                                          MemPool* pool);
TAVRIX_API bool AddSelectColumn(SelectQuery* query, QueryColumn* column);
TAVRIX_API bool RemoveSelectColumn(SelectQuery* query, const char* columnName,
                                   const char* tableName);

TAVRIX_API QueryCriteriaNode* CreateQueryCriteriaNode(QueryColumn* column, const char* value,
                                                      int32_t length, uint8_t operatorIndex,
                                                      MemPool* pool);
TAVRIX_API QueryCriteriaNode* CreateAndNode(QueryCriteriaNode* left, QueryCriteriaNode* right,
                                            MemPool* pool);
TAVRIX_API QueryCriteriaNode* CreateOrNode(QueryCriteriaNode* left, QueryCriteriaNode* right,
                                           MemPool* pool);
TAVRIX_API bool SetSelectCriteria(SelectQuery* query, QueryCriteriaNode* criteria);

TAVRIX_API QueryJoin* CreateJoin(const char* baseTable, const char* baseAlias,
                                 const char* referenceTable, const char* referenceAlias,
                                 uint8_t joinType, Vector* baseColumns, Vector* referenceColumns,
                                 MemPool* pool);
TAVRIX_API bool AddSelectJoin(SelectQuery* query, QueryJoin* join);

TAVRIX_API QueryGroupBy* CreateGroupBy(Vector* columns, QueryCriteriaNode* having, MemPool* pool);
TAVRIX_API bool SetSelectGroupBy(SelectQuery* query, QueryGroupBy* groupBy);
TAVRIX_API QuerySort* CreateSort(Vector* columns, uint8_t order, MemPool* pool);
TAVRIX_API bool SetSelectSort(SelectQuery* query, QuerySort* sort);
TAVRIX_API QueryTableEntry* CreateTableEntry(const char* name, const char* alias, MemPool* pool);
TAVRIX_API bool AddSelectTable(SelectQuery* query, QueryTableEntry* table);

TAVRIX_API Vector* CreateColumnList(MemPool* pool);
TAVRIX_API QueryColumn* CreateListColumn(const char* tableName, const char* tableAlias,
                                         const char* columnName, const char* columnAlias,
                                         int32_t value, uint8_t dataType, uint8_t function,
                                         MemPool* pool);
TAVRIX_API bool AddToColumnList(MemPool* pool, QueryColumn* column, Vector* list);
/// A list of count pool copies of the texts that follow.
TAVRIX_API Vector* MakeColumnVector(MemPool* pool, int32_t count, ...);
/// A list of count QueryColumns of the table, one per column name that follows.
TAVRIX_API Vector* MakeColumnVectorForJoin(MemPool* pool, const char* tableName, int32_t count,
                                           ...);

TAVRIX_API bool AddColumnToQuery(SelectQuery* query, const char* tableName, const char* tableAlias,
                                 const char* columnName, const char* columnAlias, int32_t value,
                                 uint8_t dataType, uint8_t function);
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
  char* columnName;
  char* value;
  uint8_t operatorIndex;
  uint8_t columnIndex;
  uint8_t columnType;
  CriteriaNode* left;
  CriteriaNode* right;
  CriteriaNode* parent;
};

/// The tree of the last expression of the text (expressions end at line
/// feeds; one is added to the text), or none for an empty text, a syntax
/// error, or nesting deeper than the parser's 10,000-entry stack.  Keeps no
/// state between calls: threads may parse at once.  Free the tree with
/// FreeCriteriaTree.
TAVRIX_API CriteriaNode* ParseCriteria(const char* text);
TAVRIX_API void FreeCriteriaTree(CriteriaNode* root);

TAVRIX_END_DECLS

#endif /* TAVRIX_QUERY_H */
