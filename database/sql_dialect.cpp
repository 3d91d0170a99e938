/*
 * Chooses a registered SQL dialect record for a table and hands query generation to that record's
 * functions, logging each generated text. A table's dialect comes from its data source's DB type
 * once the data-source map is marked valid, and from the library-wide default otherwise;
 * SetDSNMapValid switches between the two and, for the default, also loads the provider of the
 * same name. The built-in records are listed by InitSqlDialects, which must run before
 * FindSqlDialect can find them. Table and database creation run the generated text through
 * ExecuteUpdate on a connection taken by data source name and released after each statement.
 */
#include "database/sql_dialect.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "database/db_provider.h"
#include "model/table_defn.h"
#include "runtime/conversions.h"
#include "runtime/log.h"
#include "runtime/no_throw.h"

// Index order used by gv_defaultDialect and SetDSNMapValid: 0 MYSQL, 1 PGSQL, 2 FIREBIRD, 3
// SQLITE.
const char* const kDialectNames[4] = {"MYSQL", "PGSQL", "FIREBIRD", "SQLITE"};
// Set to 1 by SetDSNMapValid(1, ...); from then on each table's dialect comes through its data
// source.
uint8_t gv_dsnMapValid = 0;
// Index into kDialectNames of the dialect used while the map is not valid.
uint8_t gv_defaultDialect = 0;

namespace {

// Registered dialect records, searched from the head by FindSqlDialect.
Vector gs_dialects;

const SqlDialect kMysqlRecord = {"MYSQL",
                                 MysqlGenSelectQuery,
                                 MysqlGenUpdateQuery,
                                 MysqlGenInsertQuery,
                                 MysqlGenDelteQuery,
                                 MysqlGenCreateQuery,
                                 MysqlConvResultsetToRowobject};
const SqlDialect kPgsqlRecord = {"PGSQL",
                                 PgsqlGenSelectQuery,
                                 PgsqlGenUpdateQuery,
                                 PgsqlGenInsertQuery,
                                 PgsqlGenDeleteQuery,
                                 PgsqlGenCreateQuery,
                                 PgsqlConvResultsetToRowobject};
const SqlDialect kSqliteRecord = {"SQLITE",
                                  SqliteGenSelectQuery,
                                  SqliteGenUpdateQuery,
                                  SqliteGenInsertQuery,
                                  SqliteGenDeleteQuery,
                                  SqliteGenCreateQuery,
                                  SqliteConvResultsetToRowobject};
const SqlDialect kFirebirdRecord = {"FIREBIRD",
                                    FirebirdGenSelectQuery,
                                    FirebirdGenUpdateQuery,
                                    FirebirdGenInsertQuery,
                                    FirebirdGenDeleteQuery,
                                    FirebirdGenCreateQuery,
                                    FirebirdConvResultsetToRowobject};

// The dialect of a table: through its data source when the map decides,
// else the library-wide one.
const SqlDialect* DialectFor(const char* tableName) {
  if (!gv_dsnMapValid) {
    // A stored index out of range falls back to MYSQL.
    return FindSqlDialect(kDialectNames[gv_defaultDialect < 4 ? gv_defaultDialect : 0]);
  }
  // With the map valid, a null table, a table without data source or a source without DB type
  // gives no dialect.
  if (!tableName) return nullptr;
  const char* connection = GetDataSourceName(tableName);
  if (!connection) return nullptr;
  const char* type = GetDBType(connection);
  return type ? FindSqlDialect(type) : nullptr;
}

// Returns the text unchanged so generation and logging fit in one expression; a null result logs
// "(null)".
char* Logged(const char* what, char* text) {
  LogDebug("Generated %s Query: %s\n", what, text ? text : "(null)");
  return text;
}

}  // namespace

const SqlDialect* GetMysqlDialect() {
  return NoThrow<const SqlDialect*>("GetMysqlDialect", nullptr,
                                    [&]() -> const SqlDialect* { return &kMysqlRecord; });
}
const SqlDialect* GetPgsqlDialect() {
  return NoThrow<const SqlDialect*>("GetPgsqlDialect", nullptr,
                                    [&]() -> const SqlDialect* { return &kPgsqlRecord; });
}
const SqlDialect* GetSqliteDialect() {
  return NoThrow<const SqlDialect*>("GetSqliteDialect", nullptr,
                                    [&]() -> const SqlDialect* { return &kSqliteRecord; });
}
const SqlDialect* GetFirebirdDialect() {
  return NoThrow<const SqlDialect*>("GetFirebirdDialect", nullptr,
                                    [&]() -> const SqlDialect* { return &kFirebirdRecord; });
}

void SetDSNMapValid(uint8_t status, uint8_t dialectIndex) {
  NoThrowVoid("SetDSNMapValid", [&]() {
    LogTrace("\n\t@@@@@ Inside SetDSNMapValid() @@@@@ \n");
    // Status 1 ignores dialectIndex and leaves the default dialect as it was.
    if (status == 1) {
      gv_dsnMapValid = 1;
    } else if (status == 0 && dialectIndex < 4) {
      gv_dsnMapValid = 0;
      gv_defaultDialect = dialectIndex;
      // Loads the provider registered under the dialect's own name; the result of the load is not
      // checked here.
      LoadProvider(kDialectNames[dialectIndex]);
    } else {
      // Any other status, or status 0 with an index of 4 or more, changes nothing.
      LogError("\nInvalid Status\n");
    }
  });
}

void InitSqlDialects() {
  // Once any record is listed nothing is added, so records registered before this call leave the
  // built-ins out.
  if (gs_dialects.count > 0) return;
  InitVector(&gs_dialects, nullptr);
  RegisterSqlDialect(&kPgsqlRecord);
  RegisterSqlDialect(&kMysqlRecord);
  RegisterSqlDialect(&kSqliteRecord);
  RegisterSqlDialect(&kFirebirdRecord);
}

// Emptying the list lets a later InitSqlDialects register the built-ins again.
void FreeSqlDialects() {
  while (gs_dialects.count > 0) DeleteElementAt(&gs_dialects, 0);
}

bool RegisterSqlDialect(const SqlDialect* dialect) {
  // The pointer is stored, not a copy, so the record must outlive its registration; null is
  // refused.
  return dialect &&
         AddElementData(&gs_dialects, const_cast<SqlDialect*>(dialect)) == kResultSuccess;
}

const SqlDialect* FindSqlDialect(const char* name) {
  return NoThrow<const SqlDialect*>("FindSqlDialect", nullptr, [&]() -> const SqlDialect* {
    if (!name) return nullptr;
    for (VectorNode* n = gs_dialects.head; n; n = n->next) {
      const auto* d = static_cast<const SqlDialect*>(n->data);
      // Case is ignored and the first listed record with the name wins, so after InitSqlDialects a
      // user record named like a built-in is never found.
      if (CompareStringNoCase(d->name, name) == 0) return d;
    }
    return nullptr;
  });
}

const SqlDialect* GetSqlDialectForTable(const char* tableName) {
  return NoThrow<const SqlDialect*>("GetSqlDialectForTable", nullptr,
                                    [&]() -> const SqlDialect* { return DialectFor(tableName); });
}

bool AppendSqlLiteral(const char* tableName, const char* value, int32_t length, uint8_t type,
                      std::string* out) {
  const SqlDialect* record = DialectFor(tableName);
  // The literal is written by the dialect's name, so any record named like a built-in writes that
  // built-in's literals.
  return record && AppendDialectLiteral(record->name, value, length, type, out);
}

char* GenerateSelectQuery(SelectQuery* query) {
  return NoThrow<char*>("GenerateSelectQuery", nullptr, [&]() -> char* {
    if (!query) return nullptr;
    const char* table = nullptr;
    // The dialect follows the first listed table, else the first join's base table.
    if (query->tables && query->tables->head) {
      table = static_cast<QueryTableEntry*>(query->tables->head->data)->name;
    } else if (query->joins && query->joins->head) {
      table = static_cast<QueryJoin*>(query->joins->head->data)->baseTable;
    } else if (gv_dsnMapValid) {
      LogError("No Tables selected in select query.\n");
      return nullptr;
    }
    const SqlDialect* d = DialectFor(table);
    return Logged("Select", d ? d->genSelectQuery(query) : nullptr);
  });
}

char* GenerateUpdateQuery(const char* tableName, RowObject* row) {
  return NoThrow<char*>("GenerateUpdateQuery", nullptr, [&]() -> char* {
    const SqlDialect* d = DialectFor(tableName);
    return Logged("Update", d ? d->genUpdateQuery(tableName, row) : nullptr);
  });
}

namespace {
// The built-in dialect a registered record writes with, or none for a
// dialect of the user's own.
const char* BuiltInName(const SqlDialect* d) {
  if (!d) return nullptr;
  // A record counts as a built-in when its update generator is that built-in's function, so a user
  // record reusing the pointer is treated as the built-in.
  for (const SqlDialect* builtIn :
       {GetMysqlDialect(), GetPgsqlDialect(), GetSqliteDialect(), GetFirebirdDialect()}) {
    if (builtIn && d->genUpdateQuery == builtIn->genUpdateQuery) return builtIn->name;
  }
  return nullptr;
}
}  // namespace

char* GenerateSaveUpdate(const char* tableName, RowObject* row, const uint8_t* changed,
                         int32_t version) {
  return NoThrow<char*>("GenerateSaveUpdate", nullptr, [&]() -> char* {
    const SqlDialect* d = DialectFor(tableName);
    const char* builtIn = BuiltInName(d);
    // A user's dialect has no save form: its plain update is used, and changed and version are not
    // applied.
    if (!builtIn) return Logged("Update", d ? d->genUpdateQuery(tableName, row) : nullptr);
    return Logged("Update", SaveUpdateText(builtIn, tableName, row, changed, version));
  });
}

char* GenerateSaveDelete(const char* tableName, RowObject* row, int32_t version) {
  return NoThrow<char*>("GenerateSaveDelete", nullptr, [&]() -> char* {
    const SqlDialect* d = DialectFor(tableName);
    const char* builtIn = BuiltInName(d);
    // As for updates, a user's dialect deletes without the version.
    if (!builtIn) return Logged("Delete", d ? d->genDeleteQuery(tableName, row) : nullptr);
    return Logged("Delete", SaveDeleteText(builtIn, tableName, row, version));
  });
}

char* GenerateInsertQuery(const char* tableName, RowObject* row) {
  return NoThrow<char*>("GenerateInsertQuery", nullptr, [&]() -> char* {
    const SqlDialect* d = DialectFor(tableName);
    return Logged("Insert", d ? d->genInsertQuery(tableName, row) : nullptr);
  });
}

char* GenerateDeleteQuery(const char* tableName, RowObject* row) {
  return NoThrow<char*>("GenerateDeleteQuery", nullptr, [&]() -> char* {
    const SqlDialect* d = DialectFor(tableName);
    return Logged("Delete", d ? d->genDeleteQuery(tableName, row) : nullptr);
  });
}

char* GenerateCreateTableQuery(const char* tableName) {
  return NoThrow<char*>("GenerateCreateTableQuery", nullptr, [&]() -> char* {
    const SqlDialect* d = DialectFor(tableName);
    return Logged("Create Table", d ? d->genCreateQuery(tableName) : nullptr);
  });
}

RowObject* ConvertResultsetToRowobject(ResultSet* set, const char* dialectName,
                                       const char* tableName) {
  return NoThrow<RowObject*>("ConvertResultsetToRowobject", nullptr, [&]() -> RowObject* {
    // The dialect comes from the given name, not from the table.
    const SqlDialect* d = FindSqlDialect(dialectName);
    return d ? d->convResultsetToRowobject(set, tableName) : nullptr;
  });
}

bool CreateTableInDataSource(const char* tableName, const char* connectionName) {
  return NoThrow<bool>("CreateTableInDataSource", false, [&]() -> bool {
    if (!tableName || !connectionName) return false;
    // The dialect follows the connection given rather than the table's data source.
    const SqlDialect* d = gv_dsnMapValid ? FindSqlDialect(GetDBType(connectionName))
                                         : FindSqlDialect(kDialectNames[gv_defaultDialect % 4]);
    char* text = d ? d->genCreateQuery(tableName) : nullptr;
    LogDebug("Generated Create Table Query: %s\n", text ? text : "(null)");
    if (!text) return false;
    // A null handle reaches ExecuteUpdate, which logs and returns 0; the handle is released and
    // the text freed either way.
    ConnectionHandle* connection = GetConnectionHandle(connectionName);
    const uint8_t result = ExecuteUpdate(connection, text);
    ReleaseConnectionHandle(connectionName);
    free(text);
    return result == 1;
  });
}

char* GenerateAddedForeignKeys(const char* tableName, const char* dialectName) {
  return NoThrow<char*>("GenerateAddedForeignKeys", nullptr, [&]() -> char* {
    // An explicit dialect name wins over the table's own.
    if (dialectName) return GenAddedForeignKeys(tableName, dialectName);
    const SqlDialect* d = DialectFor(tableName);
    return d ? GenAddedForeignKeys(tableName, d->name) : nullptr;
  });
}

std::vector<const char*> TablesInCreationOrder() {
  std::vector<const char*> names;
  Vector* tables = GetTableDefnList();
  for (VectorNode* n = tables ? tables->head : nullptr; n; n = n->next) {
    names.push_back(static_cast<TableDefn*>(n->data)->name);
  }
  // Table definitions in list order go to ReferenceOrder, whose order CreateAllTables creates them
  // in.
  return ReferenceOrder(names, nullptr);
}

bool ExecuteLines(ConnectionHandle* handle, const char* text) {
  // Example: "A;\nB;" runs "A;" then "B;"; blank lines are skipped and the first failure stops the
  // rest.
  for (const char* line = text; line && *line;) {
    const char* end = strchr(line, '\n');
    const std::string statement(line, end ? static_cast<size_t>(end - line) : strlen(line));
    line = end ? end + 1 : nullptr;
    if (!statement.empty() && ExecuteUpdate(handle, statement.c_str()) != kResultSuccess)
      return false;
  }
  return true;
}

bool CreateAllTables() {
  return NoThrow<bool>("CreateAllTables", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside CreateAllTables() @@@@@ \n");
    // Referenced tables first, then the keys that close cycles.
    const std::vector<const char*> order = TablesInCreationOrder();
    // Pass one creates every table; pass two adds the cycle-closing keys once every referenced
    // table exists.
    for (const bool keys : {false, true}) {
      for (const char* table : order) {
        char* text =
            keys ? GenerateAddedForeignKeys(table, nullptr) : GenerateCreateTableQuery(table);
        // A table without cycle-closing keys is skipped in pass two, while a null CREATE text in
        // pass one fails the whole run.
        if (keys && !text) continue;
        const char* connection = GetDataSourceName(table);
        // Each statement takes a handle by the table's data source and releases it right after.
        ConnectionHandle* handle = GetConnectionHandle(connection);
        const bool done = text && (keys ? ExecuteLines(handle, text)
                                        : ExecuteUpdate(handle, text) == kResultSuccess);
        ReleaseConnectionHandle(connection);
        free(text);
        // Stops at the first failure; tables created before it stay.
        if (!done) return false;
      }
    }
    return true;
  });
}

bool CreateDB(const char* databaseName) {
  return NoThrow<bool>("CreateDB", false, [&]() -> bool {
    LogTrace("\n\t@@@@@ Inside CreateDB() @@@@@ \n");
    if (!databaseName) return false;
    ConnectionHandle* connection = GetConnectionHandle(nullptr);
    if (!connection) {
      LogError("Cannot create DB.  Connection not established.\n");
      return false;
    }
    // The name goes into the statement as given, without quoting.
    const std::string statement = std::string("create database ") + databaseName;
    const uint8_t result = ExecuteUpdate(connection, statement.c_str());
    // Released before the result is checked, so a failure does not keep the handle.
    ReleaseConnectionHandle(nullptr);
    if (result != 1) {
      LogError("Cannot create database %s.\n", databaseName);
      return false;
    }
    return true;
  });
}
