// The four SQL dialects (MYSQL, PGSQL, SQLITE, FIREBIRD): each turns the
// library's select queries, rows and table definitions into statement texts
// and query results back into rows.  Quoted values never end their literal
// early: quotes (and for MYSQL backslashes) are doubled.
#pragma once

#include <tavrix/sql.h>

#include <cstdint>
#include <string>

#include "../model/query_model.h"
#include "../model/result_set.h"
#include "../model/row.h"
#include "../model/table_defn.h"
#include "../runtime/vector.h"

// A result value delivered as type from, in the binary form of type to: a
// new buffer (none for the SQL NULL) and its length.  False when out of
// memory.
bool ConvertResultValue(const ResultValue* value, uint8_t from, uint8_t to, char** out,
                        int32_t* length);

// The types a query's columns take in the table: the definition's column
// types when it has count columns, else the columns' own.
void TableColumnTypes(const TableDefn* defn, ColumnInfo* const* columns, int32_t count,
                      uint8_t* to);
// A table row (state kRowInDatabase) from one query row: count values of the
// columns' types (none for NULL), each in the binary form of type to[i].
// None when out of memory or when a value does not fit its type (logged,
// naming the value, the column and the table).
RowObject* ConvertValuesToRow(const char* const* values, const int32_t* lengths,
                              ColumnInfo* const* columns, const uint8_t* to, int32_t count,
                              const char* tableName);

// The statements a save writes for a row of a table, in one of the four
// dialects (none for another name, or when there is nothing to write): an
// UPDATE of the changed columns (changed: one mark per column; none: every
// column) and a DELETE; with a row-version column at position version (-1:
// none) both match the version the row holds, and the UPDATE moves it on by
// one.
char* SaveUpdateText(const char* dialectName, const char* tableName, RowObject* row,
                     const uint8_t* changed, int32_t version);
char* SaveDeleteText(const char* dialectName, const char* tableName, RowObject* row,
                     int32_t version);

// A value of the type as a literal of the named dialect, appended to out:
// texts, dates and large objects quoted and escaped, booleans as the
// dialect writes them, "NULL" for an absent value.  False (out unchanged)
// for a type without text.
bool AppendDialectLiteral(const char* dialectName, const char* value, int32_t length, uint8_t type,
                          std::string* out);
// The clause builders of each dialect (Mysql, Pgsql, Sqlite, Firebird): the
// clause's text, made in the query's pool, or none.
#define HV_DECLARE_CLAUSE_BUILDERS(P)                                       \
  char* P##GenerateColumnsStr(Vector* columns, MemPool* pool);              \
  char* P##GenerateJoinsStr(Vector* joins, MemPool* pool);                  \
  char* P##GenerateTableListStr(Vector* tables, MemPool* pool);             \
  char* P##GenerateCriteriaStr(QueryCriteriaNode* criteria, MemPool* pool); \
  char* P##GenCriteriaString(QueryCriteriaNode* node, MemPool* pool);       \
  char* P##GenerateGroupByStr(QueryGroupBy* groupBy, MemPool* pool);        \
  char* P##GenerateSortColumnStr(QuerySort* sort, MemPool* pool);
HV_DECLARE_CLAUSE_BUILDERS(Mysql)
HV_DECLARE_CLAUSE_BUILDERS(Pgsql)
HV_DECLARE_CLAUSE_BUILDERS(Sqlite)
HV_DECLARE_CLAUSE_BUILDERS(Firebird)
#undef HV_DECLARE_CLAUSE_BUILDERS

// A statement text as a new heap text for the caller to free; none (logged)
// when out of memory.
char* HeapCopy(const std::string& text);

// The ALTER TABLE statements (one a line) that add a table's foreign keys
// closing a cycle of references, which its CREATE TABLE leaves out; none
// when it has none, and always for SQLITE (its CREATE TABLE keeps them).
char* GenAddedForeignKeys(const char* tableName, const char* dialectName);
