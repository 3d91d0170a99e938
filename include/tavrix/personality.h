/**
@file
@brief Personalities and index tables.

Personalities and index tables: a business entity named with its dominant
table and the constituent tables whose rows refer to it, read from an XML
file, fetched as one data object by name, by a row of the dominant table
or by criteria; index tables record which tables hold rows for each
dominant key.
*/
#ifndef TAVRIX_PERSONALITY_H
#define TAVRIX_PERSONALITY_H

#include "tavrix/base.h"

TAVRIX_BEGIN_DECLS

/** A table of a personality whose rows refer to the dominant table. */
struct ConstituentTable {
  char* dominantTableName;  ///< shared with the personality
  char* tableName;          ///< the table
  int32_t tableIndex;       ///< its position in the personality file
  uint8_t mandatory;        ///< 1 when the entity needs rows of it
  char* fkConstraintId;     ///< the foreign key that leads to the dominant table, or none
};

/** A personality: a business entity named with its dominant table and its constituent tables. */
struct PersonalityDefn {
  char* name;                 ///< the personality's name
  char* dominantTableName;    ///< the table whose primary key identifies the entity
  char* description;          ///< free text, or none
  Vector* constituentTables;  ///< of ConstituentTable, in document order
};

/// One element of a personality file: its name and its attributes in
/// document order (owned texts).
struct XmlAttributePair {
  char* name;   ///< the attribute name
  char* value;  ///< its value
};
/** An element of a personality file. */
struct XmlElementInfo {
  char* name;          ///< the element name
  Vector* attributes;  ///< of XmlAttributePair
};

/** Takes: no arguments. Returns: 1, or 99 with "MEMORY_ALLOCATION_FAILURE\\n" at error level. */
TAVRIX_API uint8_t InitPersonality(void);
/// The personalities of a file's element records (in document order) added
/// to the registry: 1, 0 or 99.
TAVRIX_API uint8_t CreateAndAddPersonalityDefn(Vector* elements);
/** Frees an element record with its name and attributes. */
TAVRIX_API void FreeXmlElement(XmlElementInfo* element);
/// Frees a vector of element records and the records.
TAVRIX_API void FreeXmlElements(Vector* elements);
/// Frees every personality and forgets the index tables.
TAVRIX_API void FreeAllPersonalities(void);
/** Takes: name. Returns: PersonalityDefn or none ("Cannot get personality. Personality name is
 * NULL\\n", "Personality \%s not found in gv_personalityDefnVect\\n", both at error level). */
TAVRIX_API PersonalityDefn* GetPersonalityDefn(const char* name);
/** Takes: name. Returns: 1, 0 or 99. */
TAVRIX_API uint8_t PrintPersonalityDefn(const char* name);
/// New arrays of copied texts ended by none: free each text and the array.
TAVRIX_API char** GetConstituentTables(const char* personalityName);
/** → the dominant table names of all personalities, same form; */
TAVRIX_API char** GetDominantTables(void);
/** A new array of copies of every personality name, ended by none; free each text and the array.
 * None when out of memory. */
TAVRIX_API char** GetPersonalityNames(void);
/** Takes: table name. Returns: bool. */
TAVRIX_API bool IsDominantTable(const char* tableName);

/// 1 when the file was read and its personalities added, 0 or 99 otherwise.
TAVRIX_API uint8_t CreatePersonalityFromXMLFile(const char* path);
/// The same for a document in memory (source names it in the log).
TAVRIX_API uint8_t CreatePersonalityFromXMLBuffer(const char* buffer, int32_t size,
                                                  const char* source);

/// Key columns and index tables.
/// A new vector of the key columns' definitions (borrowed), in key order.
TAVRIX_API Vector* GetPKColumnInfo(const char* tableName);
/// The index table's key columns ("ID INT, "); a new text to free, or none
/// when a key column has a type an index table cannot hold.
TAVRIX_API char* ConstructPKColumnString(Vector* keyColumns);
/// The key condition of a unit of the table ("ID = 7 "); a new text to free.
TAVRIX_API char* ConstructPKValueString(const char* tableName, RowUnit* unit);
/** Takes: the element records of a personality file. Returns: bool. */
TAVRIX_API bool CreateIndexTable(Vector* elements);
/** Takes: table name, RowObject. Returns: bool. */
TAVRIX_API bool AddEntryToIndexTable(const char* tableName, RowObject* row);
/** Takes: column name, table name, TableDefn. Returns: position or -1. */
TAVRIX_API int32_t GetColIndex(const char* columnName, const char* tableName, TableDefn* defn);

/// Retrieval.  The objects carry no select query.
TAVRIX_API DataObject* GetDOFromPersonality(const char* personalityName);
/** Takes: Vector of names. Returns: merged DataObject. */
TAVRIX_API DataObject* GetDOFromPersonalities(Vector* personalityNames);
/** Takes: personality name, RowUnit. Returns: DataObject; GetDOFromPersonalitiesByRowUnit: names,
 * RowUnit. */
TAVRIX_API DataObject* GetDOFromPersonalityByRowUnit(const char* personalityName, RowUnit* unit);
/** As GetDOFromPersonalityByRowUnit for each name of the Vector, merged into one object; none
 * when one fails. */
TAVRIX_API DataObject* GetDOFromPersonalitiesByRowUnit(Vector* personalityNames, RowUnit* unit);
/// The condition is borrowed (it may live in any pool).
TAVRIX_API DataObject* GetDOFromPersonalityByCriteria(const char* personalityName,
                                                      QueryCriteriaNode* condition);
/** As GetDOFromPersonalityByCriteria for each name of the Vector, merged into one object; none
 * when one fails. */
TAVRIX_API DataObject* GetDOFromPersonalitiesByCriteria(Vector* personalityNames,
                                                        QueryCriteriaNode* condition);
/** Takes: dominant table name, RowUnit. Returns: DataObject or none. */
TAVRIX_API DataObject* DeepRetrieveDO(const char* dominantTableName, RowUnit* unit);
/** Takes: Vector of table names, RowUnit. Returns: DataObject. */
TAVRIX_API DataObject* GetDataObjectByRowUnit(Vector* tableNames, RowUnit* unit);
/** Takes: Vector of table names, condition. Returns: DataObject. */
TAVRIX_API DataObject* GetDataObjectByCriteria(Vector* tableNames, QueryCriteriaNode* condition);

/** The select text that fetching the personality runs (its dominant table
 * and each constituent joined), in the dialect of the dominant table's data
 * source.  New text to free, or none for an unknown personality. */
TAVRIX_API char* GetPersonalitySelectText(const char* personalityName);

TAVRIX_END_DECLS

#endif /* TAVRIX_PERSONALITY_H */
