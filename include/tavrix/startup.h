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
/// An update writes the columns changed since the row was loaded or saved;
/// an UPDATE that matches no row (the row was deleted elsewhere, or its
/// version moved on) fails the save, and GetLastSaveFailure names the row.
TAVRIX_API bool SaveTable(const char* tableName);
/** Takes: no arguments. Returns: true. */
TAVRIX_API bool SaveAllTables(void);
/** Takes: no arguments. Returns: true. */
TAVRIX_API bool SaveTablesFromList(void);
/// Takes: table names and their count.  Saves the tables' changes together,
/// one transaction per data source: the inserts and updates of referenced
/// tables before those of the tables that reference them, and the deletes
/// of referencing tables first, so that any set of changes that is
/// consistent in memory can be saved on an engine that checks references.
/// All of a data source's changes or none; data sources after one that
/// failed are not written.  SaveAllTables and SaveTablesFromList save the
/// same way (and go on with the other data sources after a failure).
/// Returns: true when every change was saved; false, with
/// GetLastSaveFailure naming the table and row, otherwise.
TAVRIX_API bool SaveTablesTogether(const char* const* names, int32_t count);

/** Takes: no arguments. Returns: bool. */
TAVRIX_API bool SaveDefaultData(void);
/// Imports the file and saves the tables of its top-level elements, in
/// groups of 50 names in order of first appearance.
TAVRIX_API bool SaveDataInXML(const char* path);

/** What kind of failure a failed save met (TavrixSaveFailure.kind). */
enum {
  /// A row with a row-version column was changed or deleted elsewhere.
  kSaveFailureConflict = 1,
  /// An UPDATE matched no row: the row was deleted elsewhere.
  kSaveFailureMissing = 2,
  /// A key or unique value that exists already (SQLSTATE class 23).
  kSaveFailureDuplicate = 3,
  /// Anything else: a refused statement or COMMIT, a lost connection.
  kSaveFailureOther = 4,
  /// The answer to the COMMIT was lost and whether it was carried out
  /// cannot be told yet: the rows keep their changes, and the next save of
  /// the table settles them (a row the database holds with exactly the
  /// save's values counts as saved).
  kSaveFailureInDoubt = 5,
};

/** Why the calling thread's last save failed, and with which row. */
typedef struct TavrixSaveFailure {
  char table[64];    ///< the table whose save failed
  char key[256];     ///< the row's key as "Column=value" pairs joined by ", " ("K=20")
  char sqlstate[6];  ///< the engine's SQLSTATE, when there is one (else empty)
  int kind;          ///< kSaveFailureConflict ... kSaveFailureInDoubt
} TavrixSaveFailure;

/// The calling thread's last failed save (SaveTable, SaveAllTables,
/// SaveTablesFromList, SaveDataObject): copied into *out, true.  False (and
/// *out untouched) when that thread's last save succeeded or none ran.
TAVRIX_API bool GetLastSaveFailure(TavrixSaveFailure* out);

/// Gives up the unsaved change of one row, so that the table's other
/// changes save: a new row leaves its table and is freed; a changed or
/// deleted row takes the database's current values again and counts as
/// saved; a row the database no longer has leaves the table (freed).
/// False when the table or row is unknown or the database cannot be read
/// (the row is then unchanged).
TAVRIX_API bool DiscardRowChanges(const char* tableName, RowObject* row);

TAVRIX_END_DECLS

#endif /* TAVRIX_STARTUP_H */
