// The dialect registry: chooses a table's SQL dialect through its data
// source (or one library-wide dialect) and offers the statement dispatch,
// table creation and database creation.  The dialects themselves are in
// sql_generation.h.
#pragma once

#include <tavrix/sql.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../model/query_model.h"
#include "../model/result_set.h"
#include "../model/row.h"
#include "db_provider.h"
#include "sql_generation.h"

// Index into the dialect name table: 0 "MYSQL", 1 "PGSQL", 2 "FIREBIRD", 3 "SQLITE".
extern const char* const kDialectNames[4];
extern uint8_t gv_dsnMapValid;
extern uint8_t gv_defaultDialect;

// The dialect that writes a table's statements, or none.
const SqlDialect* GetSqlDialectForTable(const char* tableName);
// The UPDATE and DELETE a save writes for a row of the table, in its
// dialect (see SaveUpdateText): only the changed columns, and the row
// version matched and moved on.  A dialect of the user's own writes its
// own full texts.  Logged at DEBUG like every generated statement.
char* GenerateSaveUpdate(const char* tableName, RowObject* row, const uint8_t* changed,
                         int32_t version);
char* GenerateSaveDelete(const char* tableName, RowObject* row, int32_t version);

// A value of the type as a literal of the table's dialect, appended to out:
// texts, dates and large objects quoted and escaped, booleans as the
// dialect writes them, "NULL" for an absent value.  False (out unchanged)
// for a type without text or a table without dialect.
bool AppendSqlLiteral(const char* tableName, const char* value, int32_t length, uint8_t type,
                      std::string* out);

// The dictionary's tables in the order they can be created: referenced
// tables first (see ReferenceOrder).
std::vector<const char*> TablesInCreationOrder();
// Runs each line of a text as one statement: false at the first that fails.
bool ExecuteLines(ConnectionHandle* handle, const char* text);
