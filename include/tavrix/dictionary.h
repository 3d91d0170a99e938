/**
@file
@brief Table definitions and the data dictionary.

Table definitions and the data dictionary: the records that describe
every table (columns with types, defaults, keys), the process-wide
registry that holds them in load order, its lookups, and the loader of the
XML data-dictionary files.
*/
#ifndef TAVRIX_DICTIONARY_H
#define TAVRIX_DICTIONARY_H

#include "tavrix/base.h"

TAVRIX_BEGIN_DECLS

/// Allowed values of a column: with isRange 0 the listed texts followed by
/// an absent entry; with isRange 1 exactly two texts, lower and upper bound.
struct AllowedValues {
  char** values;    ///< the listed texts, ended by none; or the two bounds
  uint8_t isRange;  ///< 1 when values holds a lower and an upper bound
};

/** One column of a table definition. */
struct ColumnDefnEntry {
  char* name;                    ///< the column name
  uint8_t dataType;              ///< the type code (KES_SQL_...)
  char* defaultValue;            ///< binary form of the column type, or none
  int32_t defaultValueLength;    ///< the default value's length in bytes
  uint8_t unique;                ///< 1 when values must be unique
  char* generatorName;           ///< the sequence that draws its values, or none
  char* description;             ///< free text, or none
  int32_t maxSize;               ///< -1 when the text was not a number, 0 when absent
  uint8_t nullable;              ///< 1 when the column may be NULL
  AllowedValues* allowedValues;  ///< the values it may hold, or none
  /// 1 for the table's row-version column (`<row-version>true</row-version>`):
  /// saves write 1 into a new row that has none, add one with every update,
  /// and match UPDATE and DELETE on the version the row was loaded with.
  uint8_t rowVersion;
};

/** A foreign key of a table definition. */
struct ForeignKeyEntry {
  char* localColumn;      ///< the column of this table
  char* referenceColumn;  ///< the column it refers to
  char* referenceTable;   ///< the table it refers to
  uint8_t cascade;        ///< 1 when deletes cascade
  uint8_t reserved;       ///< always 0
  uint8_t bidirectional;  ///< 1 when the reference is followed both ways
};

/** The keys of a table definition. */
struct ConstraintDefn {
  char** primaryKeyColumns;  ///< an element without text leaves its slot absent
  int32_t primaryKeyCount;   ///< the number of key columns
  Vector* foreignKeys;       ///< of ForeignKeyEntry; none when the table has none
};

/** The definition of a table. */
struct TableDefn {
  char* name;                   ///< the table name
  char* description;            ///< free text, or none
  Vector* columns;              ///< of ColumnDefnEntry, in document order: the column index
  ConstraintDefn* constraints;  ///< its keys, or none
};

// The registry.
/** no arguments; makes the registry empty. */
TAVRIX_API void InitTableDefnList(void);
/** Takes: a TableDefn pointer. Returns: status byte (1 added, 0 on allocation failure). */
TAVRIX_API uint8_t AddTableDefn(TableDefn* defn);
/** Takes: table name. Returns: TableDefn pointer or none. With an empty registry it returns none
 * silently; with no name it logs "Table Name is NULL.\\n" at error level. */
TAVRIX_API TableDefn* GetTableDefn(const char* tableName);
/** Takes: no arguments. Returns: the registry Vector. */
TAVRIX_API Vector* GetTableDefnList(void);
/** table name; unlinks and frees one definition; nothing happens when the name is unknown. */
TAVRIX_API void RemoveTableDefn(const char* tableName);
/** no arguments; frees every definition and empties the registry (library shut-down). */
TAVRIX_API void FreeAllTableDefns(void);

// Lookups (column names compare exactly).
/** Takes: table name, column name. Returns: ColumnDefnEntry pointer or none. Column names here
 * compare exactly (case matters). */
TAVRIX_API ColumnDefnEntry* GetColumnDefnEntry(const char* tableName, const char* columnName);
/** Takes: table name, column name. Returns: type code, 0 when not found; same messages as
 * GetColumnDefnEntry (its banner carries that name too). */
TAVRIX_API uint8_t GetColumnDataType(const char* tableName, const char* columnName);
/** Takes: table name, column name, pointer to a found flag (4-byte integer). Returns: the
 * column's default-value buffer (may be absent); sets the flag to 1 when the column exists and
 * leaves it alone otherwise; same failure messages as GetColumnDefnEntry; column names compare
 * exactly. */
TAVRIX_API char* GetDefaultValue(const char* tableName, const char* columnName, int32_t* found);
/** Takes: a TableDefn pointer, local column name. Returns: the first ForeignKeyEntry whose local
 * column equals the name without regard to case, or none. Logs "No constraint Definition \\n" at
 * error level when the definition has no ConstraintDefn, "No Foreignkey Entries in Definition
 * \\n" at error level when it has no ... */
TAVRIX_API ForeignKeyEntry* GetForeignKeyEntry(TableDefn* defn, const char* localColumn);
/** Logs a table definition (columns, types, keys) at debug level. */
TAVRIX_API void PrintTableDefn(TableDefn* defn);
/** Logs every table definition at debug level. */
TAVRIX_API void PrintAllTableDefns(void);
/** Takes: table names and their count. Puts the names in the order their foreign keys need:
 * each table after the tables it references among the names, otherwise in the given order. A
 * table's reference to itself does not count, nor one that would close a cycle (it is left out
 * of the order; the CREATE TABLE texts leave such keys to an ALTER TABLE, see
 * GenerateAddedForeignKeys). Names without a definition keep their place among the others. */
TAVRIX_API void OrderTablesByReferences(const char** names, int32_t count);

/// Construction.  CreateColumnDefn copies the texts, converts the default
/// text to the declared type and records codes 14 and 15 with a max size of
/// 256 or more as KES_SQL_TEXT; it takes over allowedValues (freed also when
/// it fails).
TAVRIX_API ColumnDefnEntry* CreateColumnDefn(const char* name, uint8_t dataType,
                                             const char* defaultText, int32_t defaultTextLength,
                                             uint8_t unique, const char* generatorName,
                                             const char* description, int32_t maxSize,
                                             uint8_t nullable, AllowedValues* allowedValues);
/// Copies name and description; takes over columns and constraints.
TAVRIX_API TableDefn* CreateTableDefn(const char* name, const char* description, Vector* columns,
                                      ConstraintDefn* constraints);
/** Takes: local column, reference column, reference table, three flag bytes. Returns:
 * ForeignKeyEntry pointer with copied names. */
TAVRIX_API ForeignKeyEntry* CreateForeignKeyEntry(const char* localColumn,
                                                  const char* referenceColumn,
                                                  const char* referenceTable, uint8_t cascade,
                                                  uint8_t reserved, uint8_t bidirectional);
/// Takes over the entry when it succeeds (1); 99 when out of memory.
TAVRIX_API uint8_t AddForeignKeyEntry(ConstraintDefn* constraints, ForeignKeyEntry* entry);
/// Copies of count key column names (absent names stay absent slots).
TAVRIX_API ConstraintDefn* CreateConstraintDefn(const char* const* primaryKeyColumns,
                                                int32_t count);
/// Copies of count texts: a list (isRange 0) or the two bounds (isRange 1).
TAVRIX_API AllowedValues* CreateAllowedValues(const char* const* values, int32_t count,
                                              uint8_t isRange);

/** Frees a table definition with its texts, columns and constraints; none is ignored. */
TAVRIX_API void FreeTableDefn(TableDefn* defn);
/** Frees a column definition with its texts, default value and allowed values; none is ignored. */
TAVRIX_API void FreeColumnDefn(ColumnDefnEntry* column);
/// Frees a Vector of ColumnDefnEntry made with CreateVector, and the vector.
TAVRIX_API void FreeColumnDefnList(Vector* columns);
/** Frees the key column names, the foreign-key entries and their vector; none is ignored. */
TAVRIX_API void FreeConstraintDefn(ConstraintDefn* constraints);
/** Frees a foreign-key entry and its texts; none is ignored. */
TAVRIX_API void FreeForeignKeyEntry(ForeignKeyEntry* entry);
/** Frees the allowed-value texts, their array and the record; none is ignored. */
TAVRIX_API void FreeAllowedValues(AllowedValues* values);

/// The list "..\data\datadictionary.txt" beside the working directory, or
/// else \<root\>/data/datadictionary.txt; false when neither opens.
TAVRIX_API bool LoadAllDataDictFiles(void);
/// The list datadictionary.txt in directory; false when it does not open.
TAVRIX_API bool LoadDataDictFiles(const char* directory);
/// One dictionary file; true for any path (failures are logged), false for
/// no path.
TAVRIX_API bool LoadDataDictFromXMLFile(const char* path);
/// The parsing driver behind LoadDataDictFromXMLFile; always true.
TAVRIX_API bool XmlDataParser(const char* path);

/** Where a loaded table is defined: a new copy of its dictionary file's path
 * in *file (free it) and the line of its table element in *line.  False
 * for a table no dictionary file defined, or no memory. */
TAVRIX_API bool GetTableDefnOrigin(const char* tableName, char** file, int32_t* line);

TAVRIX_END_DECLS

#endif /* TAVRIX_DICTIONARY_H */
