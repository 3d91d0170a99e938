/**
@file
@brief Library start-up, table load and save.

Library start-up, table load and save: the library root, InitTavrix and
DeInitTavrix, loading tables from their data sources into memory, saving
their changes back, and the default rows of a new database.
*/
#ifndef TAVRIX_STARTUP_H
#define TAVRIX_STARTUP_H

#include "tavrix/base.h"

TAVRIX_BEGIN_DECLS

/// Keeps the caller's pointer (no copy): the text must outlive its use.
TAVRIX_API void SetTavrixRoot(const char* root);
/// Brings the library up: log, memory pool, providers, dictionary, data
/// sources, connections, tables in the database, sequences, in-memory
/// tables and, on a new database, the default data.
TAVRIX_API bool InitTavrix(const char* root);
/// Takes down what start-up built, also after a failed start-up; a second
/// call does nothing.
TAVRIX_API void DeInitTavrix(void);

/** Takes: no arguments. Returns: bool. */
TAVRIX_API bool LoadAllTables(void);
/** Takes: path of a list file in the same form. Returns: bool (false without a message when it
 * cannot be opened). */
TAVRIX_API bool LoadTablesFromFile(const char* path);
/** Takes: table name. Returns: bool. */
TAVRIX_API bool LoadTable(const char* tableName);
/** Takes: table name, select statement. Returns: bool. */
TAVRIX_API bool LoadTableByQuery(const char* tableName, const char* query);
/** Takes: view name, base table name, select statement. Returns: bool. */
TAVRIX_API bool LoadViewByQuery(const char* viewName, const char* baseTableName, const char* query);
/** Takes: no arguments. Returns: bool; unloads every in-memory table (UnLoadAllTable) and runs
 * LoadAllTables. */
TAVRIX_API bool ReloadTableData(void);
/// Writes the table's changed, new and deleted rows in one transaction; when
/// any statement fails nothing is written and every row keeps its state.
TAVRIX_API bool SaveTable(const char* tableName);
/** Takes: no arguments. Returns: true. */
TAVRIX_API bool SaveAllTables(void);
/** Takes: no arguments. Returns: true. */
TAVRIX_API bool SaveTablesFromList(void);

/** Takes: no arguments. Returns: bool. */
TAVRIX_API bool SaveDefaultData(void);
/// Imports the file and saves the tables of its top-level elements, in
/// groups of 50 names in order of first appearance.
TAVRIX_API bool SaveDataInXML(const char* path);

TAVRIX_END_DECLS

#endif /* TAVRIX_STARTUP_H */
