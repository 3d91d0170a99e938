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
  char** values;
  uint8_t isRange;
};

struct ColumnDefnEntry {
  char* name;
  uint8_t dataType;
  char* defaultValue;  ///< binary form of the column type, or none
  int32_t defaultValueLength;
  uint8_t unique;
  char* generatorName;
  char* description;
  int32_t maxSize;  ///< -1 when the text was not a number, 0 when absent
  uint8_t nullable;
  AllowedValues* allowedValues;
};

struct ForeignKeyEntry {
  char* localColumn;
  char* referenceColumn;
  char* referenceTable;
  uint8_t cascade;
  uint8_t reserved;  ///< always 0
  uint8_t bidirectional;
};

struct ConstraintDefn {
  char** primaryKeyColumns;  ///< an element without text leaves its slot absent
  int32_t primaryKeyCount;
  Vector* foreignKeys;  ///< of ForeignKeyEntry; none when the table has none
};

struct TableDefn {
  char* name;
  char* description;
  Vector* columns;  ///< of ColumnDefnEntry, in document order: the column index
  ConstraintDefn* constraints;
};

/// The registry.
TAVRIX_API void InitTableDefnList(void);
TAVRIX_API uint8_t AddTableDefn(TableDefn* defn);
TAVRIX_API TableDefn* GetTableDefn(const char* tableName);
TAVRIX_API Vector* GetTableDefnList(void);
TAVRIX_API void RemoveTableDefn(const char* tableName);
TAVRIX_API void FreeAllTableDefns(void);

/// Lookups (column names compare exactly).
TAVRIX_API ColumnDefnEntry* GetColumnDefnEntry(const char* tableName, const char* columnName);
TAVRIX_API uint8_t GetColumnDataType(const char* tableName, const char* columnName);
TAVRIX_API char* GetDefaultValue(const char* tableName, const char* columnName, int32_t* found);
TAVRIX_API ForeignKeyEntry* GetForeignKeyEntry(TableDefn* defn, const char* localColumn);
TAVRIX_API void PrintTableDefn(TableDefn* defn);
TAVRIX_API void PrintAllTableDefns(void);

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

TAVRIX_API void FreeTableDefn(TableDefn* defn);
TAVRIX_API void FreeColumnDefn(ColumnDefnEntry* column);
/// Frees a Vector of ColumnDefnEntry made with CreateVector, and the vector.
TAVRIX_API void FreeColumnDefnList(Vector* columns);
TAVRIX_API void FreeConstraintDefn(ConstraintDefn* constraints);
TAVRIX_API void FreeForeignKeyEntry(ForeignKeyEntry* entry);
TAVRIX_API void FreeAllowedValues(AllowedValues* values);

/// The list "..\data\datadictionary.txt" beside the working directory, or
/// else <root>/data/datadictionary.txt; false when neither opens.
TAVRIX_API bool LoadAllDataDictFiles(void);
/// The list datadictionary.txt in directory; false when it does not open.
TAVRIX_API bool LoadDataDictFiles(const char* directory);
/// One dictionary file; true for any path (failures are logged), false for
/// no path.
TAVRIX_API bool LoadDataDictFromXMLFile(const char* path);
/// The parsing driver behind LoadDataDictFromXMLFile; always true.
TAVRIX_API bool XmlDataParser(const char* path);

TAVRIX_END_DECLS

#endif /* TAVRIX_DICTIONARY_H */
